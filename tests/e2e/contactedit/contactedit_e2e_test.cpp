// Contact editing in the whole capture program: the editor in the "Contact Editing" dock on
// the sample recording, following play and pause, a right-drag with its menu on the left
// foot, a recalculation, the keys Q and Shift+Q, and another recording or live mode after it.
#include "app/recording/contactedit.h"
#include "app/recording/pixelslider.h"
#include "app/recording/ytplaycontrollerpanel.h"
#include "app/shell/application/mainwindow.h"
#include "external/kvlib/include/kvlib_test.h"
#include "tests/app/recording/stripmenu.h"
#include "tests/support/capturerun/capturerun.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/contacteditor.h"
#include "zucore/solver/playcontroller.h"
#include "zusdk/zuapplication.h"

#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <sstream>

namespace {

using capturerun::pumpUntil;
using capturerun::timeout;
using zucore::solver::Actor;
using zucore::solver::ActorsManager;
using zucore::solver::ActorSolver;
using zucore::solver::ContactEditor;
using zucore::solver::PlayController;

const QString kSample = QStringLiteral("Sample_202601010000");
// Row index of the left foot among the editor's strips. The solver calls in these tests name the
// same foot as joint 6, so the two numbers are not interchangeable.
constexpr int kLFoot = 2;

// Recalculations announced by the actor solver.
class CalcSpy : public ActorSolver::ISolvingFactorsListener
{
public:
    // The solver is handed a bare pointer, so the destructor has to take it back before this
    // object's vector is gone.
    CalcSpy() { ActorSolver::instance().addSolvingFactorsListener(this); }
    ~CalcSpy() override { ActorSolver::instance().removeSolvingFactorsListener(this); }
    std::vector<std::pair<int, int>> started;
    void framesCalculationStarted(int first, int last, Actor*) override { started.push_back({first, last}); }
};

// Takes the whole trace and keeps the lines that begin with the name and a space. The space stops
// a name from also matching longer names that start with it. Lines of other calls are dropped, so
// one trace can be asked about one name.
std::vector<std::string> traced(const char* name)
{
    std::vector<std::string> out;
    std::istringstream in(KVTestTakeTrace());
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(std::string(name) + " ", 0) == 0)
            out.push_back(line);
    return out;
}

// The editor's status is true for a frame without contact, so it is negated here and the tests can
// read true as "the foot is down".
bool inContact(int joint, int frame)
{
    return !ContactEditor::instance().getContactStatus(joint, frame, ActorsManager::instance().currentActor());
}

class ContactEditE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here leaves SetUp and skips the test body, yet TearDown still runs. That
        // is why TearDown checks that the program exists.
        ASSERT_TRUE(sandbox.isValid());
        const QString from = QStringLiteral(VS_BINARY_DIR "/share/Tavrel/Vexo Sorbel/motionfiles/") + kSample;
        const QString folder = sandbox.folder(QStringLiteral("sample"));
        for (const char* suffix : {".raw", ".xml"}) {
            ASSERT_TRUE(QFile::exists(from + suffix)) << "made by the sample_recording target";
            ASSERT_TRUE(QFile::copy(from + suffix, QDir(folder).filePath(kSample + suffix)));
            // The second recording is the same data under another name, enough to make the program
            // close one file and open another.
            ASSERT_TRUE(
                QFile::copy(from + suffix, QDir(folder).filePath(QStringLiteral("Other_202601010001") + suffix)));
        }
        sample = QDir(folder).filePath(kSample + ".raw");
        other = QDir(folder).filePath(QStringLiteral("Other_202601010001.raw"));
        capturerun::Options o;
        o.arguments = QStringList{sample};
        program.reset(new capturerun::Program(o));
        QString why;
        CAPTURERUN_REQUIRE_NETWORK();
        ASSERT_TRUE(program->start(&why)) << why.toStdString();
        // The window may not have built the editor at the first try, so the search is repeated
        // inside the condition and its result is kept in the member. The null check has to come
        // first, because the rest of the condition dereferences the pointer.
        ASSERT_TRUE(pumpUntil(
            [&] {
                return (editor = program->window()->findChild<ContactEdit*>()) != nullptr && editor->isEnabled() &&
                    PlayController::instance().totalFrames() > 0;
            },
            timeout(60000)));
        panel = program->window()->findChild<YTPlayControllerPanel*>();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(
            pumpUntil([&] { return panel->findChild<QPushButton*>("Button_Play")->isEnabled(); }, timeout(30000)));
    }
    void TearDown() override
    {
        KVTestEnableTrace(0);
        if (program)
            program->shutDown();
    }

    PixelSlider* strip(int row) const { return editor->strip(row); }
    void click(const char* button) { panel->findChild<QPushButton*>(QLatin1String(button))->click(); }

    // Sends press, move and release to one strip, with frame numbers turned into pixels by the
    // strip's own scale. "from" may be the larger frame, which gives a drag to the left.
    void rightDrag(int row, long from, long to)
    {
        PixelSlider* s = strip(row);
        const QPoint a(s->markerX(from), s->height() / 2), b(s->markerX(to), s->height() / 2);
        QTest::mousePress(s, Qt::RightButton, Qt::NoModifier, a);
        // QTest::mouseMove takes no button, so the move is built by hand: no button changes during
        // it, but the right one is reported as held.
        QMouseEvent move(QEvent::MouseMove, b, s->mapToGlobal(b), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(s, &move);
        QTest::mouseRelease(s, Qt::RightButton, Qt::NoModifier, b);
    }

    // Members are destroyed in reverse order, so the program goes before the sandbox folder
    // holding the recordings it has open.
    capturerun::Sandbox sandbox;
    std::unique_ptr<capturerun::Program> program;
    QString sample, other;
    ContactEdit* editor = nullptr;
    YTPlayControllerPanel* panel = nullptr;
};

TEST_F(ContactEditE2E, TheDockShowsTheStripsThatFollowPlaybackAndTakeMouseEdits)
{
    // In the "Contact Editing" dock, five labelled strips over the ruler.
    QDockWidget* dock = nullptr;
    for (QWidget* w = editor; w && !dock; w = w->parentWidget())
        dock = qobject_cast<QDockWidget*>(w);
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->objectName(), QStringLiteral("PlayController"));
    EXPECT_TRUE(dock->windowTitle().contains(QStringLiteral("Contact Editing")));
    EXPECT_TRUE(editor->isVisible());
    // Shown: the contact groups the full-body actor uses.
    const QStringList labels = {"LHand", "RHand", "LFoot", "RFoot", "Hip"};
    // Both hands share one contact option and both feet another, so switching a group shows or
    // hides two strips together. A hidden strip still counts as used.
    const int groups[5] = {ActorSolver::HandsContact, ActorSolver::HandsContact, ActorSolver::FeetContact,
        ActorSolver::FeetContact, ActorSolver::HipContact};
    Actor* actor = ActorsManager::instance().currentActor();
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(ActorSolver::instance().sensorCombinationMode(actor), 2);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(editor->label(row)->text(), labels[row]);
        EXPECT_TRUE(strip(row)->isUsed()) << row;
        EXPECT_EQ(strip(row)->isVisible(), ActorSolver::instance().contactOption(groups[row], actor)) << row;
    }
    EXPECT_TRUE(strip(kLFoot)->isVisible());

    // Play, then pause: every strip stands on the play head.
    PlayController& pc = PlayController::instance();
    click("Button_Play");
    ASSERT_TRUE(pumpUntil([&] { return strip(0)->value() > 20; }, timeout(30000)));
    click("Button_Play");
    ASSERT_TRUE(pumpUntil([&] { return pc.state() == PlayController::Paused; }, timeout(10000)));
    // The state can turn to paused before the strips have handled their last update, so the event
    // loop gets a little more time before the exact comparison.
    capturerun::pumpFor(200);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(strip(row)->value(), pc.playingPosition()) << row;

    // A right-drag over a..b of the left foot and "Contact", then "Default".
    pc.setPlayRange(0, 99);
    capturerun::pumpFor(100);
    const long a = 30, b = 42;
    // The solver's own result is saved before any edit, one entry for each frame from 30 to 42.
    // Entry f - 30 is what "Default" has to bring back.
    std::vector<bool> own;
    for (long f = a; f <= b; ++f)
        own.push_back(inContact(6, int(f)));
    // This edit goes straight to the solver, with a start and a length (42 - 30 + 1 = 13 frames),
    // not a last frame. The strips are not involved, so they are refreshed by hand on the next
    // line.
    ContactEditor::instance().batchEditContact(6, 1, int(a), int(b - a + 1), ActorsManager::instance().currentActor());
    editor->setJointsPixmap();
    {
        // Each StripMenu lives in a block of its own, so the one choosing "Contact" is gone before
        // the one choosing "Default" is made.
        rectest::StripMenu menu(rectest::StripMenu::Contact);
        rightDrag(kLFoot, a, b);
        ASSERT_EQ(menu.opened, 1);
    }
    for (long f = a; f <= b; ++f)
        EXPECT_TRUE(inContact(6, int(f))) << f;
    capturerun::pumpFor(100);
    const QImage image = strip(kLFoot)->grab().toImage();
    for (long f = a; f <= b; ++f) {
        // Samples one pixel to the right of the frame's left edge. With a lower bound of 0 and 6.5
        // pixels per frame, frame 30 starts at 195 and is read at 196.
        const int x = int((f - strip(kLFoot)->minBound()) * strip(kLFoot)->pixelsPerFrame()) + 1;
        EXPECT_EQ(QColor(image.pixel(x, image.height() / 2)), strip(kLFoot)->contactColour()) << f;
    }
    {
        rectest::StripMenu menu(rectest::StripMenu::Default);
        rightDrag(kLFoot, a, b);
    }
    for (long f = a; f <= b; ++f)
        EXPECT_EQ(inContact(6, int(f)), own[size_t(f - a)]) << f;

    // "Recalculate the selected frames".
    CalcSpy calcs;
    int rebuilt = 0;
    QObject::connect(editor, &ContactEdit::sigActorRecalculated, editor, [&] { ++rebuilt; });
    KVTestEnableTrace(2);
    // The trace so far is thrown away, so that the lines read after the drag come from the drag
    // alone.
    KVTestTakeTrace();
    {
        rectest::StripMenu menu(rectest::StripMenu::RecalcSelected);
        // Dragged backwards on purpose: the solver must still be asked for 50 to 60, in rising
        // order and with both ends included.
        rightDrag(kLFoot, 60, 50);
    }
    EXPECT_EQ(calcs.started, (std::vector<std::pair<int, int>>{{50, 60}}));
    EXPECT_EQ(traced("KVCalculateFrames"), std::vector<std::string>{"KVCalculateFrames 0 50 60"});
    EXPECT_EQ(rebuilt, 1);
    // Compares all 100 frames, not just the recalculated ones, so a strip left with old data
    // outside 50 to 60 is noticed too.
    for (int f = 0; f < 100; ++f)
        EXPECT_EQ(strip(kLFoot)->frameInfo()[f], inContact(6, f)) << f;
}

TEST_F(ContactEditE2E, KeysFlipAndResetAndAnotherRecordingOrLiveModeRestartsTheEditor)
{
    MainWindow* window = program->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, timeout(5000)));
    PlayController& pc = PlayController::instance();
    // The keys act on the frame under the play head, so it is placed on 80 before any key is sent.
    pc.setPlayingPosition(80);
    capturerun::pumpFor(100);
    const bool own = inContact(6, 80);
    QTest::keyClick(window, Qt::Key_Q);
    EXPECT_EQ(inContact(6, 80), !own);
    EXPECT_EQ(strip(kLFoot)->frameInfo()[80], !own);
    QTest::keyClick(window, Qt::Key_Q);
    EXPECT_EQ(inContact(6, 80), own);
    // This press leaves the frame edited again. Without it Shift+Q would find the frame already at
    // its own value, and the check after it would pass even if the reset did nothing.
    QTest::keyClick(window, Qt::Key_Q);
    QTest::keyClick(window, Qt::Key_Q, Qt::ShiftModifier);
    EXPECT_EQ(inContact(6, 80), own);

    // Another recording: closed (disabled, cleared) first, then open for the new one.
    // (The editor's own state: the transport bar around it follows a moment later.)
    std::vector<std::string> steps;
    // Reads the attribute for an explicit disable, because isEnabled() is also false while a
    // parent widget is disabled.
    auto note = [&](const char* what) {
        steps.push_back(std::string(what) + (editor->testAttribute(Qt::WA_ForceDisabled) ? " disabled " : " enabled ") +
            (strip(kLFoot)->isUsed() ? "used" : "cleared"));
    };
    QObject::connect(editor, QOverload<>::of(&ContactEdit::fileClosed), editor, [&] { note("closed"); });
    QObject::connect(editor, QOverload<>::of(&ContactEdit::fileOpened), editor, [&] { note("opened"); });
    ASSERT_TRUE(ZUApplication::instance()->openFile(other));
    // Nothing pumps events between openFile and this check, so both signals must have been sent,
    // in this order, before openFile returned.
    EXPECT_EQ(steps, (std::vector<std::string>{"closed disabled cleared", "opened enabled used"}));
    ASSERT_TRUE(pumpUntil([&] { return editor->isEnabled(); }, timeout(10000)));

    // Live mode: the editor is off and Q reaches no solver.
    pc.closeFile(PlayController::CloseToLive);
    capturerun::pumpFor(200);
    EXPECT_FALSE(editor->isEnabled());
    KVTestEnableTrace(2);
    KVTestTakeTrace();
    QTest::keyClick(window, Qt::Key_Q);
    QTest::keyClick(window, Qt::Key_Q, Qt::ShiftModifier);
    // Called directly, past the keyboard, so the editor itself has to refuse the edit in live
    // mode, not just its keys.
    editor->toggleCurrentFrame(ContactEdit::jointOfRow(kLFoot));
    const std::string calls = KVTestTakeTrace();
    EXPECT_EQ(calls.find("KVEditContact"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("KVResetContactEditStatus"), std::string::npos) << calls;
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
