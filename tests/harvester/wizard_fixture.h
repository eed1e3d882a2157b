#pragma once
// The import wizard in the test's own process, over a fake parent: a local server of the
// test whose connection the channel takes as its parent, with the test writing the parent's
// frames with its own encoder. The reader and the converter run in their own threads.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <functional>
#include <memory>

#include "app/shell/appcomm/appcommchannel.h"
#include "app/shell/feedback/prompts.h"
#include "harvester/bodysize.h"
#include "harvester/candidatepage.h"
#include "harvester/exportfiledetail.h"
#include "harvester/fileitemwidget.h"
#include "harvester/rawfilelist.h"
#include "harvester/sensormap.h"
#include "harvester/wizardpagemanager.h"
#include "tests/harvester/harvester_fixture.h"

namespace wiztest {

using namespace harvtest;

// ---- the parent's frames, encoded here ----

inline QByteArray varint(uint64_t v)
{
    QByteArray out;
    while (v >= 0x80) {
        out.append(char(v | 0x80));
        v >>= 7;
    }
    out.append(char(v));
    return out;
}

inline QByteArray field(int number, const QByteArray& bytes)
{
    return varint(uint64_t(number) << 3 | 2) + varint(uint64_t(bytes.size())) + bytes;
}

inline QByteArray doubleField(int number, double v)
{
    QByteArray b = varint(uint64_t(number) << 3 | 1);
    b.append(reinterpret_cast<const char*>(&v), 8);
    return b;
}

// An answer as the capture program lays it out: header (type, size), then the body.
inline QByteArray answer(int type, const QByteArray& body)
{
    return QByteArray("\x08", 1) + varint(uint64_t(type)) + QByteArray("\x10", 1) + varint(uint64_t(body.size())) +
        body;
}

inline QByteArray pathBody(const QString& path)
{
    return field(1, path.toUtf8());
}

inline QByteArray profileBody(const QString& title, double head = 15.94)
{
    QByteArray b = field(1, title.toUtf8());
    const double values[12] = {55.84, 25.0, 26.0, head, 7.69, 18.5, 41.87, 9.47, 17.5, 32.0, 26.5, 41.87};
    for (int i = 0; i < 12; ++i)
        b += doubleField(i + 2, values[i]);
    return b;
}

// One channel frame: "AAAA", length, AppCommMsg(type, action, data).
inline QByteArray frame(int type, int action, const QByteArray* data)
{
    QByteArray msg = QByteArray("\x08", 1) + varint(uint64_t(type)) + QByteArray("\x10", 1) + varint(uint64_t(action));
    if (data)
        msg += field(3, *data);
    QByteArray f("AAAA");
    const uint32_t n = uint32_t(msg.size());
    for (int i = 0; i < 4; ++i)
        f.append(char(n >> (8 * i)));
    return f + msg;
}

inline QByteArray userFrame(const QByteArray& data)
{
    return frame(1, 1, &data);
}

// Records every prompt; messages are answered from the queue (Ok when it is empty),
// directory dialogs with `directory`.
class Prompter : public PromptHandler
{
public:
    Prompter()
        : previous_(Prompts::setHandler(this))
    {}
    ~Prompter() override { Prompts::setHandler(previous_); }
    PromptAnswer answer(const PromptRequest& r) override
    {
        shown << r;
        PromptAnswer a;
        if (r.kind == PromptKind::Directory) {
            a.path = directory;
        } else {
            a.button = buttons.isEmpty() ? QMessageBox::Ok : buttons.takeFirst();
        }
        return a;
    }
    QStringList texts() const
    {
        QStringList t;
        for (const PromptRequest& r : shown)
            t << (r.kind == PromptKind::Directory ? QStringLiteral("dir:") + r.title : r.text);
        return t;
    }
    QList<PromptRequest> shown;
    QList<int> buttons;
    QString directory;

private:
    PromptHandler* previous_;
};

inline sdcardgen::RecordingSpec quickRecording(unsigned seed = 1)
{
    sdcardgen::RecordingSpec rec;
    rec.seed = seed;
    rec.captureSeconds = 1.0;
    for (double& s : rec.poseSeconds)
        s = 0.5;
    return rec;
}

class WizardTest : public HarvesterTest
{
protected:
    void SetUp() override
    {
        HarvesterTest::SetUp();
        reader_ = new SDReader;
        reader_->moveToThread(reader_);
        op_ = new RawFileOperator(reader_);
        op_->moveToThread(op_);
        const QString name = QStringLiteral("harvester-wizard-test-%1").arg(QCoreApplication::applicationPid());
        QLocalServer::removeServer(name);
        ASSERT_TRUE(server_.listen(name));
        auto* socket = new QLocalSocket;
        socket->connectToServer(name);
        ASSERT_TRUE(socket->waitForConnected(5000));
        ASSERT_TRUE(server_.waitForNewConnection(5000));
        parent_ = server_.nextPendingConnection();
        channel_.languageWaitMs = 200;
        channel_.attachParent(socket);
        wizard_.reset(new WizardPageManager(reader_, op_));
    }
    void TearDown() override
    {
        wizard_.reset();
        for (QThread* t : {static_cast<QThread*>(reader_), static_cast<QThread*>(op_)}) {
            t->quit();
            t->wait();
        }
        delete op_;
        delete reader_;
        HarvesterTest::TearDown();
    }
    // Connects the wizard to the fake parent; the parent's frames read so far.
    void init() { wizard_->onInitChannel(&channel_); }
    QByteArray fromWizard()
    {
        parent_->waitForReadyRead(200);
        return parent_->readAll();
    }
    void send(const QByteArray& bytes)
    {
        parent_->write(bytes);
        parent_->flush();
    }
    // Answers as the capture program would.
    void answerAll(const QString& search, const QStringList& profiles, const QString& save)
    {
        send(userFrame(answer(0, pathBody(search))));
        for (const QString& p : profiles)
            send(userFrame(answer(1, profileBody(p))));
        send(userFrame(answer(2, pathBody(save))));
        pump([&] { return wizard_->saveDir() == save; }, 20000);
    }
    // A card of the given recordings, searched and listed.
    void cardWith(const QList<QPair<QString, sdcardgen::RecordingSpec>>& recordings, const QStringList& profiles)
    {
        for (const auto& r : recordings)
            writeCard(r.first, r.second);
        wizard_->show();
        init();
        answerAll(card(), profiles, saveFolder());
        pump([&] { return wizard_->fileList()->rows().size() >= recordings.size(); }, 60000);
    }
    FileItemWidget* row(const QString& name) const
    {
        for (FileItemWidget* r : wizard_->fileList()->rows())
            if (r->name() == name)
                return r;
        return nullptr;
    }
    void tick(const QString& name)
    {
        FileItemWidget* r = row(name);
        ASSERT_NE(r, nullptr) << name.toStdString();
        r->pickButton()->click();
    }
    // A take whose right thigh and left upper arm sensors can sit either way round, ticked
    // and taken to the candidate page; `actor` is the actor the page places.
    void openAmbiguousTakeOnTheCandidatePage(zucore::solver::Actor** actor)
    {
        sdcardgen::RecordingSpec rec = quickRecording();
        rec.ids[1] = 0xA3;  // right thigh
        rec.ids[12] = 0xA4;  // left upper arm
        cardWith({{QStringLiteral("Take02"), rec}}, {QStringLiteral("Male170")});
        tick(QStringLiteral("Take02"));
        wizard_->next();
        ASSERT_TRUE(op_->placementAmbiguous());
        wizard_->next();
        ASSERT_EQ(wizard_->currentId(), 2);
        *actor = zucore::solver::ActorsManager::instance().currentActor();
    }
    bool waitImport(int ends = 1)
    {
        return pump([&] { return !wizard_->isImporting() && wizard_->isEnabled() && importEnds() >= ends; }, 120000);
    }
    int importEnds() const { return ends_; }
    void watchEnds()
    {
        QObject::connect(
            op_, &RawFileOperator::sig_Importend, wizard_.get(), [this] { ++ends_; }, Qt::QueuedConnection);
    }

    QLocalServer server_;
    QLocalSocket* parent_ = nullptr;
    AppCommChannel channel_;
    SDReader* reader_ = nullptr;
    RawFileOperator* op_ = nullptr;
    std::unique_ptr<WizardPageManager> wizard_;
    int ends_ = 0;
};

}  // namespace wiztest
