// The parameter docks in the capture program started in process on a copy of the sample
// recording: one tab group beside the work directory, edits that reach the solver, Apply
// recalculating the recording, and the values kept in the recording's ".xml".
#include "app/actorsetup/ytactoralignmentwidget.h"
#include "app/actorsetup/ytparameterswidget.h"
#include "app/shell/application/mainwindow.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/shellcontext.h"
#include "external/kvlib/include/kvlib_test.h"
#include "tests/support/capturerun/capturerun.h"
#include "ui_ytactoralignmentwidget.h"
#include "ui_ytparameterswidget.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/playcontroller.h"

#include <QDockWidget>
#include <QFile>
#include <QTabBar>
#include <gtest/gtest.h>

#include <sstream>

namespace {

using capturerun::pumpUntil;
using capturerun::timeout;
using zucore::solver::Actor;
using zucore::solver::ActorsManager;
using zucore::solver::ActorSolver;
using zucore::solver::PlayController;

const char* kSampleRaw = VS_BINARY_DIR "/share/Tavrel/Vexo Sorbel/motionfiles/Sample_202601010000.raw";

// Records the solver's calculation starts for as long as the object lives: the constructor
// registers it and the destructor takes it off again, so the solver never keeps a pointer to a
// dead listener.
struct Calculations : ActorSolver::ISolvingFactorsListener {
    Calculations() { ActorSolver::instance().addSolvingFactorsListener(this); }
    ~Calculations() override { ActorSolver::instance().removeSolvingFactorsListener(this); }
    void framesCalculationStarted(int first, int last, Actor* a) override { started.push_back({first, last, a}); }
    struct Run {
        int first, last;
        Actor* actor;
    };
    std::vector<Run> started;
};

// Copies the sample and its side file under a new base name, so that the program writes to the
// copies and never to the sample. The copy results are not checked here; a missing recording shows
// when the program opens it. QString::replace works in place, hence the temporary strings.
QString copySet(const capturerun::Sandbox& box, const QString& base)
{
    const QString raw = box.folder(QStringLiteral("takes")) + "/" + base + ".raw";
    QFile::copy(QString::fromUtf8(kSampleRaw), raw);
    QFile::copy(QString::fromUtf8(kSampleRaw).replace(".raw", ".xml"), QString(raw).replace(".raw", ".xml"));
    return raw;
}

// A file that cannot be opened gives the same empty array as an empty file, so a comparison of two
// reads means something only once one of them is known to hold data.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Splits the library's call trace into lines and drops the empty ones, so each entry can be
// compared as a whole.
std::vector<std::string> trace()
{
    std::vector<std::string> out;
    std::istringstream in(KVTestTakeTrace());
    for (std::string l; std::getline(in, l);)
        if (!l.empty())
            out.push_back(l);
    return out;
}

TEST(ParametersEndToEnd, TheDocksEditTheRecordingsActorAndKeepItsValues)
{
    capturerun::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    const QString first = copySet(sandbox, QStringLiteral("Sample_202601010000"));
    const QString second = copySet(sandbox, QStringLiteral("Other_202601010000"));
    const QString firstXml = QString(first).replace(".raw", ".xml");
    capturerun::Options options;
    options.arguments = QStringList{first};
    capturerun::Program program(options);
    QString why;
    CAPTURERUN_REQUIRE_NETWORK();
    ASSERT_TRUE(program.start(&why)) << why.toStdString();
    MainWindow* window = program.window();
    ActorsManager& list = ActorsManager::instance();
    ASSERT_TRUE(pumpUntil([&] { return list.currentActor() != nullptr; }, timeout(60000)));

    // One tab group in its fixed order, beside the work directory; the data visualizer's
    // tab stands right behind the model alignment.
    const QStringList titles = {"Model Alignment", "Data Visualizer", "Parameters", "Body Size Manager",
        "Smooth Factor", "Kalman Contact", "KalmanParameters"};
    QStringList group;
    // The window may hold several tab bars; the one that has the "Model Alignment" tab is the
    // group looked for. If none has it, group stays empty and the comparison below fails.
    for (QTabBar* bar : window->findChildren<QTabBar*>()) {
        QStringList tabs;
        for (int i = 0; i < bar->count(); ++i)
            tabs << bar->tabText(i);
        if (tabs.contains(titles[0]))
            group = tabs;
    }
    EXPECT_EQ(group, titles) << group.join(QLatin1Char(',')).toStdString();
    auto* work = window->findChild<QDockWidget*>(QStringLiteral("WorkDirectoryPanel"));
    auto* alignDock = window->findChild<QDockWidget*>(QStringLiteral("RoleAlignmentPanel"));
    ASSERT_TRUE(work && alignDock);
    EXPECT_EQ(window->dockWidgetArea(work), window->dockWidgetArea(alignDock));
    // The same dock area but not the same tab group: both docks are visible beside each other.
    EXPECT_FALSE(window->tabifiedDockWidgets(work).contains(alignDock));

    auto* params = window->findChild<YTParametersWidget*>();
    auto* align = window->findChild<YTActorAlignmentWidget*>();
    ASSERT_TRUE(params && align);
    Actor* actor = list.currentActor();
    ActorSolver& s = ActorSolver::instance();
    // The slider counts in hundredths: 37 shows as "0.37" and reaches the solver as 0.37. The
    // solver is read straight after, without pumping events, so the edit must arrive within
    // setValue.
    params->form()->horizontalSlider_JS->setValue(37);
    EXPECT_EQ(params->form()->label_JS->text(), QStringLiteral("0.37"));
    float joint = 0, step = 0, constraint = 0;
    s.stiffnessPercent(&joint, &step, &constraint, actor);
    EXPECT_FLOAT_EQ(joint, 0.37f);
    // This slider counts in tenths: 123 becomes 12.3, found in the first of the three rotation
    // values.
    align->form()->horizontalSlider_Yaw->setValue(123);
    EXPECT_EQ(align->form()->label_Yaw->text(), QStringLiteral("12.3"));
    double r[3];
    s.modelRotation(r, actor);
    EXPECT_DOUBLE_EQ(r[0], 12.3);

    // Apply in both recalculates the whole recording for the actor.
    const int total = PlayController::instance().totalFrames();
    ASSERT_GT(total, 0);
    // Created after the slider edits, so that only the calculations started from here on are
    // counted.
    Calculations runs;
    KVTestEnableTrace(2);
    // The result is dropped on purpose: lines traced before the clicks must not count towards the
    // two calls expected below.
    trace();
    params->form()->btnApply->click();
    align->form()->btnApply->click();
    const std::vector<std::string> calls = trace();
    KVTestEnableTrace(0);
    // One run for each Apply. No events are pumped after the clicks, so both runs must have been
    // announced before click() returned.
    ASSERT_EQ(runs.started.size(), 2u);
    for (const auto& run : runs.started) {
        EXPECT_EQ(run.first, 0);
        EXPECT_EQ(run.last, total - 1);
        EXPECT_EQ(run.actor, actor);
    }
    // Frames count from 0 and the last one is included: for avatar 0 and 300 frames the line reads
    // "KVCalculateFrames 0 0 299".
    const std::string expected =
        "KVCalculateFrames " + std::to_string(actor->avatarIndex()) + " 0 " + std::to_string(total - 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), expected), 2) << expected;
    ASSERT_TRUE(pumpUntil(
        [] {
            YTStatusBar* bar = shellContext().statusBar;
            return bar && bar->htmlLog().contains(QStringLiteral("Calculating from 0 to"));
        },
        timeout(20000)));

    // Opening another recording saves the first one's values beside its other keys.
    const QByteArray before = readAll(firstXml);
    const QString secondXml = QString(second).replace(".raw", ".xml");
    const QByteArray secondAsCopied = readAll(secondXml);
    // Without this check, two failed reads would compare as equal at the end and prove nothing.
    ASSERT_FALSE(secondAsCopied.isEmpty());
    ASSERT_FALSE(program.app()->OpenFile(second).isEmpty());
    // The new path is awaited with the event loop running, because the first recording's side file
    // is read next and must have been saved by then.
    ASSERT_TRUE(
        pumpUntil([&] { return QString::fromLocal8Bit(PlayController::instance().filePath().c_str()) == second; },
            timeout(60000)));
    const QByteArray saved = readAll(firstXml);
    // The angle brackets pin the whole stored text, so a value written as 0.3700001 would not
    // match.
    EXPECT_TRUE(saved.contains("key=\"jointStiffness\">0.37<")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("key=\"Yaw\">12.3<")) << saved.toStdString();
    // The file has to grow, which shows that the values were added and did not take the place of
    // the other content.
    EXPECT_TRUE(saved.size() > before.size());

    // Reopening it shows them again; the second recording, opened and closed without a
    // change, keeps its side file as it was.
    ASSERT_FALSE(program.app()->OpenFile(first).isEmpty());
    ASSERT_TRUE(pumpUntil(
        [&] {
            // Both conditions are needed: the sliders checked next show the values of the current
            // actor, and the path tells that it belongs to the first recording.
            return list.currentActor() != nullptr &&
                QString::fromLocal8Bit(PlayController::instance().filePath().c_str()) == first;
        },
        timeout(60000)));
    EXPECT_EQ(params->form()->horizontalSlider_JS->value(), 37);
    EXPECT_EQ(align->form()->horizontalSlider_Yaw->value(), 123);
    EXPECT_EQ(readAll(secondXml), secondAsCopied);
    // Read before the shutdown, so that the last comparison shows that ending the program leaves
    // the saved values byte for byte as they were.
    const QByteArray firstAsSaved = readAll(firstXml);
    program.shutDown();
    EXPECT_EQ(readAll(firstXml), firstAsSaved);
}

}  // namespace
