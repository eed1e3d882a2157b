// A Kova hub's Wi-Fi set-up end to end: the capture program in-process under the test
// display, a simulated hub on a pseudo-terminal run in the hubs' network namespace. The
// wizard behind the Setup button lists the hub's routers and sends the picked one; once
// unplugged, the hub joins over UDP from the hubs' namespace and connects as a network hub.
#include "app/shell/application/mainwindow.h"
#include "app/shell/debuglog.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/ytsettings.h"
#include "app/workspace/routerpair.h"
#include "app/workspace/ytcandidateactorlist.h"
#include "tests/support/capturerun/capturerun.h"
#include "tests/support/home/redirecthome.h"
#include "tests/support/netns/testnetwork.h"
#include "tests/support/prompts/modaldriver.h"
#include "tests/support/prompts/promptresponder.h"
#include "zucore/comm/equipment.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QAbstractItemModel>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

using capturerun::pumpUntil;
using capturerun::timeout;

// The value of QMessageBox::Ok, handed to the prompt responder as the answer to the refusal
// message.
constexpr int kOkPressed = 0x400;
// One spelling serves the hub's router file, the typed keys and the final search. It is plain
// ASCII, so the Latin-1 conversions and the raw byte search look for the same text.
const char kPassword[] = "S3cret:pw-17";

// Scans the top-level rows from the top and returns the first whose text in `column` matches
// exactly, or null. The row belongs to the list, so the polling code looks it up again on each
// pass instead of keeping an old pointer.
QTreeWidgetItem* rowNamed(ytCandidateActorList* list, const QString& name, int column)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(column) == name)
            return list->topLevelItem(i);
    return nullptr;
}

// Cell texts in display order, top to bottom: the test checks the sorting with it and prints it
// when a wait fails.
QStringList column(ytCandidateActorList* list, int c)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(c);
    return out;
}

// Maps the child's corner into `area` and asks for the full rectangle: in an area 200 wide, a
// button 40 wide at x 180 ends at 219 and fails. A null child gives false; `child` must sit below
// `area` in the widget tree, as mapTo() needs.
bool whole(QWidget* child, QWidget* area)
{
    return child && child->isVisible() && area->rect().contains(QRect(child->mapTo(area, QPoint(0, 0)), child->size()));
}

// Files under `root` holding `needle`.
QStringList filesHolding(const QString& root, const QByteArray& needle)
{
    QStringList out;
    // Without QDir::Hidden a dot file holding the needle would go unnoticed.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // Each file is read whole, so no match is lost at the edge of a block; a file that does
        // not open is passed over.
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
            out << f.fileName();
    }
    return out;
}

// The process's standard output and error go to `path` while it lives; both come back
// afterwards and get what was written meanwhile, so the test's log still shows it.
class OutputCapture
{
public:
    // Text still buffered belongs to the old output, so it is flushed before the descriptors
    // change. If the file cannot be opened, the saved descriptors stay -1 and the output is left
    // as it was.
    explicit OutputCapture(const QString& path)
        : path_(path)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        savedOut_ = ::dup(1);
        savedErr_ = ::dup(2);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // Brings the output back when a failed ASSERT leaves the test early.
    ~OutputCapture() { restore(); }
    void restore()
    {
        // Also makes a second call do nothing: the test calls restore() itself and the destructor
        // calls it again.
        if (savedOut_ < 0)
            return;
        // Flushed while 1 and 2 still lead to the file; any later, and buffered text would reach
        // the real output and be missing from the file.
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(savedOut_, 1);
        ::dup2(savedErr_, 2);
        ::close(savedOut_);
        ::close(savedErr_);
        savedOut_ = savedErr_ = -1;
        QFile f(path_);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray all = f.readAll();
            std::fwrite(all.constData(), 1, size_t(all.size()), stderr);
        }
    }

private:
    QString path_;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

TEST(WifiSetupEndToEnd, AHubSetUpOverUsbJoinsOverWifiAndConnects)
{
    NETNS_REQUIRE();
    capturerun::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    QTemporaryDir hubFiles;
    const QString routerFile = hubFiles.filePath(QStringLiteral("routers.txt"));
    {
        // The block closes the file, and so flushes it, before the hub is started with it.
        QFile f(routerFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The strengths -48, -70, -55 and -90 are out of order, so the list's sorting shows; the
        // colon in "Lab:5G" is what gets that router refused.
        f.write(QByteArray("LabNet\t-48\t6\tsecured\t") + kPassword +
            "\nGuest\t-70\t1\topen\nLab:5G\t-55\t36\tsecured\tpw5\nFar\t-90\t11\tsecured\tfar-away\n");
    }
    // These arguments return in the checks below: the identity KVHUB:123 is listed as KVHUB000123,
    // the router Guest is the one marked Current, and the join address names the first network
    // row.
    auto hub = capturerun::Hubsim::serialInHubs(
        {"--family", "kova", "--sensors", capturerun::fullBodySensors(), "--rate", "60", "--identity", "KVHUB:123",
            "--router-file", routerFile, "--router", "Guest", "--join-address", "10.213.0.2"});
    ASSERT_TRUE(hub->ready()) << "hubsim did not start";

    // Everything the program says, debug messages included, lands in the sandbox.
    OutputCapture output(sandbox.root() + QStringLiteral("/program-output.txt"));
    qputenv("VEXO_DEBUG_STDERR", "1");
    ASSERT_TRUE(DebugLog::install(sandbox.root() + QStringLiteral("/Logs/debug.log")));

    PromptResponder prompts;
    capturerun::Options options;
    options.hostAddress = QString::fromLatin1(netns::kHostAddress);
    options.hostPort = 7009;
    options.serialPorts << hub->ptyPath();
    options.settings = [](YTSettings& s) { s.setValue(QStringLiteral("Settings/General/EnableWifi"), true); };
    capturerun::Program program(options);
    QString why;
    ASSERT_TRUE(program.start(&why)) << why.toStdString();
    MainWindow* window = program.window();
    window->activateWindow();
    // Qt matches window shortcuts in the active window, so the Ctrl+1 further down has to wait for
    // this.
    ASSERT_TRUE(pumpUntil([&] { return window->isActiveWindow(); }, timeout(5000)));

    bool done = false;
    bool connected = false;
    // Declared out here because it is made inside the wizard's handler, yet must outlive it to be
    // asked for done() afterwards.
    std::unique_ptr<ModalDriver> password;
    // "Finish" opens over the wizard once the hub has taken the router and the host address.
    bool finished = false;
    // A timer fires in whichever event loop is running, so it can answer the dialog while the
    // wizard's own loop has control.
    QTimer finish;
    finish.setInterval(20);
    QObject::connect(&finish, &QTimer::timeout, [&] {
        QDialog* f = capturerun::dialogTitled(QStringLiteral("Finish"));
        if (f && f->isVisible()) {
            // Stopped before the click, so no further tick can click the dialog again.
            finish.stop();
            finished = true;
            ModalDriver::click(f, "pushButton");
        }
    });
    finish.start();
    capturerun::runSoon([&] {
        QDialog* dialog = nullptr;
        ytCandidateActorList* devices = nullptr;
        QTreeWidgetItem* row = nullptr;
        const bool listed = pumpUntil(
            [&] {
                dialog = capturerun::equipmentList();
                devices = dialog ? dialog->findChild<ytCandidateActorList*>() : nullptr;
                row = devices ? rowNamed(devices, QStringLiteral("KVHUB000123"), 1) : nullptr;
                return row && devices->connectButton(row) && devices->setupButton(row);
            },
            timeout(10000));
        // A failed ASSERT leaves only this lambda. Setting `done` first lets the outer wait end at
        // once instead of running its full 120 seconds.
        done = !listed;
        ASSERT_TRUE(listed) << "no serial row with Connect and Setup";
        EXPECT_TRUE(whole(devices->connectButton(row), devices->viewport()));
        EXPECT_TRUE(whole(devices->setupButton(row), devices->viewport()));

        // Built before the Setup button is clicked, because the wizard is driven while that click
        // is still being handled.
        ModalDriver wizard([&](QDialog* w) {
            EXPECT_EQ(w->windowTitle(), "Wizard");
            EXPECT_EQ(w->findChild<QLabel*>("label_info")->text(), "10.213.0.1:7009");
            ModalDriver::click(w, "Next");
            auto* routers = w->findChild<ytCandidateActorList*>();
            auto* back = w->findChild<QPushButton*>("Previous");
            ASSERT_TRUE(routers && back);
            // The router list fills in only after Next, so the checks wait until Previous is
            // enabled again and the hub's present router is marked.
            ASSERT_TRUE(pumpUntil(
                [&] {
                    QTreeWidgetItem* guest = rowNamed(routers, "Guest", 0);
                    return back->isEnabled() && guest && guest->text(2) == "Current";
                },
                timeout(10000)))
                << column(routers, 0).join('|').toStdString();
            // By strength: LabNet -48, Lab:5G -55, Guest -70, Far -90, then one row without a
            // name.
            EXPECT_EQ(column(routers, 0), QStringList({"LabNet", "Lab:5G", "Guest", "Far", ""}));  // strongest first
            EXPECT_TRUE(w->findChild<QPushButton*>("choose_bt")->isEnabled());
            EXPECT_TRUE(w->findChild<QPushButton*>("Skip")->isEnabled());

            // The expectation comes before the signal, since the message is answered while the
            // signal is still being delivered.
            prompts.expectMessage(routerpair::refusalText(routerpair::Verdict::BadSsid), kOkPressed);
            emit routers->itemClicked(rowNamed(routers, "Lab:5G", 0), 0);
            prompts.verify();
            // A refused name must send the hub nothing, neither router nor host.
            EXPECT_EQ(hub->count("set-router"), 0);
            EXPECT_EQ(hub->count("set-host"), 0);

            // Like the wizard's driver, it has to exist before the signal that opens its dialog.
            // LabNet is secured, so picking it asks for a password.
            password = std::make_unique<ModalDriver>([&](QDialog* p) {
                auto* edit = p->findChild<QLineEdit*>("lineEdit");
                auto* apply = p->findChild<QPushButton*>("pushButton_connect");
                ASSERT_TRUE(edit && apply);
                EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
                EXPECT_FALSE(apply->isEnabled());
                // Typed as keys, so the dialog itself has to enable the button that was disabled
                // while the field was empty.
                QTest::keyClicks(edit, QString::fromLatin1(kPassword));
                apply->click();
            });
            emit routers->itemClicked(rowNamed(routers, "LabNet", 0), 0);
        });
        QTest::mouseClick(devices->setupButton(row), Qt::LeftButton);
        EXPECT_TRUE(wizard.done());
        EXPECT_TRUE(password && password->done());
        EXPECT_TRUE(finished);
        finish.stop();
        EXPECT_EQ(hub->count("set-router"), 1);
        // The hub's log masks the password, so this line shows only that one was sent; the later
        // join shows it was the right one.
        EXPECT_EQ(hub->count("router=\"LabNet\" password=****"), 1);
        EXPECT_EQ(hub->count("host=\"10.213.0.1"), 1);

        // Unplugged, the hub leaves the list and comes back over the network: first under its
        // address, then under its identity.
        QStringList texts;
        // Recorded as changes happen, because the row may carry the bare address too briefly for a
        // poll to see it. The connection is made before the unplug so that no change is missed.
        const QMetaObject::Connection watch = QObject::connect(devices->model(), &QAbstractItemModel::dataChanged,
            devices, [&](const QModelIndex& from, const QModelIndex& to) {
                for (int r = from.row(); r <= to.row(); ++r)
                    texts << devices->model()->index(r, 1, from.parent()).data().toString();
            });
        auto* bar = window->findChild<YTStatusBar*>();
        hub->command("unplug");
        const QString lost = QStringLiteral("Sorbel(KVHUB000123) is Lost!");
        EXPECT_TRUE(pumpUntil([&] { return bar->htmlLog().contains(lost); }, timeout(10000)))
            << "rows " << column(devices, 1).join('|').toStdString();
        for (int i = 0; i < devices->topLevelItemCount(); ++i) {
            zucore::comm::Equipment* e = devices->equipmentOf(devices->topLevelItem(i));
            // Link type 2 is the serial link and 1, in the wait below, the network.
            EXPECT_FALSE(e && e->linkType() == 2) << "the serial row stayed";
        }
        QTreeWidgetItem* network = nullptr;
        const bool joined = pumpUntil(
            [&] {
                network = rowNamed(devices, QStringLiteral("KVHUB000123"), 1);
                zucore::comm::Equipment* e = network ? devices->equipmentOf(network) : nullptr;
                // The name alone would not do, as the serial row had the same one; the link type
                // tells the two apart.
                return e && e->linkType() == 1 && devices->connectButton(network) &&
                    devices->connectButton(network)->isVisible();
            },
            timeout(20000));
        std::string hubLog;
        for (const std::string& l : hub->lines())
            hubLog += l + "\n";
        // EXPECT rather than ASSERT, so that the lines below still disconnect the watcher, close
        // the list and set `done`.
        EXPECT_TRUE(joined) << column(devices, 1).join('|').toStdString() << "\n" << hubLog;
        QObject::disconnect(watch);
        EXPECT_TRUE(texts.contains(QStringLiteral("10.213.0.2(7009)"))) << texts.join('|').toStdString();
        if (joined) {
            QTest::mouseClick(devices->connectButton(network), Qt::LeftButton);
            connected = true;
        } else {
            dialog->reject();
        }
        done = true;
    });
    QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
    // The longest waits inside the queued work add up to 50 seconds (10 + 10 + 10 + 20), well
    // within this limit.
    ASSERT_TRUE(pumpUntil([&] { return done; }, timeout(120000)));
    ASSERT_TRUE(connected);
    // The join itself proves the password reached the hub byte for byte.
    EXPECT_GE(hub->count("join host=10.213.0.1:7009"), 1);
    EXPECT_TRUE(pumpUntil([] { return capturerun::actorCount() == 1; }, timeout(10000))) << "no actor";
    // The password is nowhere the program writes: output, debug log, settings, status log.
    auto* bar = window->findChild<YTStatusBar*>();
    ASSERT_NE(bar, nullptr);
    // Read while the window still exists; the files are searched after the shutdown, when nothing
    // more is written to them.
    EXPECT_FALSE(bar->htmlLog().contains(QString::fromLatin1(kPassword)));
    program.shutDown();
    DebugLog::uninstall();
    output.restore();
    // Both places did take the program's debug messages.
    EXPECT_EQ(filesHolding(sandbox.root() + QStringLiteral("/Logs"), "Bind host address").size(), 1);
    // The debug log and the captured output make two. Without this check, the search for the
    // password could pass on empty files.
    EXPECT_EQ(filesHolding(sandbox.root(), "Bind host address").size(), 2);
    QStringList holding = filesHolding(sandbox.root(), kPassword);
    // The test wrote the password into this file itself, so it does not count should its folder
    // lie inside the sandbox.
    holding.removeAll(routerFile);
    EXPECT_TRUE(holding.isEmpty()) << holding.join(", ").toStdString();
}

}  // namespace

int main(int argc, char** argv)
{
    // Asked before InitGoogleTest(), which removes the flags it knows from argv. Merely listing
    // the tests needs no network namespace.
    const bool listing = vstest::listingOnly(argc, argv);
    if (!listing)
        capturerun::enterNetwork();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
