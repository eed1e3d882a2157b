#pragma once
// Around the contact editor in a test: the recording host and solver services, the actor
// list and solver listeners, an editor shown at a width where every frame of a two-second
// recording has its own pixels, recordings made by tools/samplerec, the stand-in's call
// trace with arguments, and observers of the play controller and of recalculations.
#include "app/recording/contactedit.h"
#include "app/recording/pixelslider.h"
#include "app/shell/widgets/pixelruler.h"
#include "external/kvlib/include/kvlib_test.h"
#include "tests/app/recording/recording_env.h"
#include "tests/app/recording/stripmenu.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace contacttest {

using zucore::solver::Actor;
using zucore::solver::ActorsManager;
using zucore::solver::ActorSolver;
using zucore::solver::ContactEditor;
using zucore::solver::PlayController;

enum Row { LHand = 0, RHand = 1, LFoot = 2, RFoot = 3, Hip = 4 };
const int kJoints[5] = {14, 10, 6, 3, 0};

// The play controller's notifications as text, in order ("paused", "position 40", ...).
class PlaySpy : public PlayController::IDelegate
{
public:
    PlaySpy() { PlayController::instance().addDelegate(this); }
    ~PlaySpy() override { PlayController::instance().removeDelegate(this); }
    std::vector<std::string> notes;
    void positionChanged(int frame) override { notes.push_back("position " + std::to_string(frame)); }
    void playing(PlayController*) override { notes.push_back("playing"); }
    void reversePlaying(PlayController*) override { notes.push_back("reversePlaying"); }
    void paused(PlayController*) override { notes.push_back("paused"); }
    void stopped(PlayController*) override { notes.push_back("stopped"); }
};

// Recalculations announced by the actor solver.
class CalcSpy : public ActorSolver::ISolvingFactorsListener
{
public:
    CalcSpy() { ActorSolver::instance().addSolvingFactorsListener(this); }
    ~CalcSpy() override { ActorSolver::instance().removeSolvingFactorsListener(this); }
    std::vector<std::string> notes;
    void framesCalculationStarted(int first, int last, Actor*) override
    {
        notes.push_back("started " + std::to_string(first) + " " + std::to_string(last));
    }
    void framesCalculationFinished(int first, int last, Actor*) override
    {
        notes.push_back("finished " + std::to_string(first) + " " + std::to_string(last));
    }
};

// The stand-in's traced contact and recalculation calls since the last take, with arguments.
inline std::vector<std::string> contactCalls()
{
    std::vector<std::string> out;
    std::istringstream in(KVTestTakeTrace());
    std::string line;
    while (std::getline(in, line))
        for (const char* name : {"KVEditContact", "KVBatchEditContact", "KVResetContactEditStatus",
                 "KVBatchResetContactEditStatus", "KVCalculateFrames"})
            if (line.rfind(std::string(name) + " ", 0) == 0)
                out.push_back(line);
    return out;
}

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.reset(new rectest::Env);
        ActorSolver::instance().initialize();
        ActorsManager::instance().initialize();
        ContactEditor::instance();
        PlayController& pc = PlayController::instance();
        pc.setLoop(false);
        pc.setSpeed(1.0f);
        editor.reset(new ContactEdit);
        editor->resize(1300, 220);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    void TearDown() override
    {
        KVTestEnableTrace(0);
        PlayController& pc = PlayController::instance();
        pc.closeFile(PlayController::CloseForOpen);
        pc.setSpeed(1.0f);
        rectest::drain();
        editor.reset();
        env.reset();
    }

    // A two-second recording of one actor (full body unless `mode` says otherwise).
    QString sample(int mode = 2)
    {
        return mode == 2 ? copyOf(rectest::sampleRecording(QStringLiteral("contact2s"), {"--seconds", "2"}))
                         : copyOf(rectest::sampleRecording(QStringLiteral("contact2s_mode%1").arg(mode),
                               {"--seconds", "2", "--mode", QString::number(mode)}));
    }

    // A copy of a made recording in the test's own folder: the solver keeps contact edits in
    // a side file beside the recording, and no test sees another's.
    QString copyOf(const QString& made)
    {
        if (made.isEmpty())
            return QString();
        const QFileInfo info(made);
        const QDir work(env->work.path());
        for (const char* suffix : {".raw", ".xml"}) {
            const QString from = info.dir().filePath(info.completeBaseName() + suffix);
            const QString to = work.filePath(info.completeBaseName() + suffix);
            if (!QFile::exists(to) && QFile::exists(from))
                QFile::copy(from, to);
        }
        return work.filePath(info.fileName());
    }

    // Opens a recording and sets the play range to all of it, as the transport bar does.
    int open(const QString& path)
    {
        EXPECT_FALSE(path.isEmpty());
        EXPECT_FALSE(env->host.openFile(path).isEmpty()) << path.toStdString();
        PlayController& pc = PlayController::instance();
        const int total = pc.totalFrames();
        if (total > 0)
            pc.setPlayRange(0, total - 1);
        rectest::drain();
        return total;
    }

    static Actor* actor() { return ActorsManager::instance().currentActor(); }
    // The solver's decision for a frame, true in contact.
    static bool inContact(int joint, int frame)
    {
        return !ContactEditor::instance().getContactStatus(joint, frame, actor());
    }
    static QVector<bool> solverRow(int joint)
    {
        QVector<bool> v(PlayController::instance().totalFrames());
        for (int i = 0; i < v.size(); ++i)
            v[i] = inContact(joint, i);
        return v;
    }

    PixelSlider* strip(int row) const { return editor->strip(row); }
    QPoint at(int row, long frame) const { return QPoint(strip(row)->markerX(frame), strip(row)->height() / 2); }

    // Right press on `from`, moves over `over`, release on the last, as the user drags.
    void rightDrag(int row, long from, const std::vector<long>& over)
    {
        PixelSlider* s = strip(row);
        QTest::mousePress(s, Qt::RightButton, Qt::NoModifier, at(row, from));
        QPoint last = at(row, from);
        for (long f : over) {
            last = at(row, f);
            QMouseEvent e(QEvent::MouseMove, last, s->mapToGlobal(last), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
            QApplication::sendEvent(s, &e);
        }
        QTest::mouseRelease(s, Qt::RightButton, Qt::NoModifier, last);
    }

    std::unique_ptr<rectest::Env> env;
    std::unique_ptr<ContactEdit> editor;
};

}  // namespace contacttest
