// The visualizer's dock in a module host: where it stands, its title, and the option
// column's joints and channels turning into curves as the user ticks them, across source
// switches, format changes, actor changes and opened recordings.
#include "app/actorsetup/actorsetupmodules.h"
#include "app/tools/datavisualizer/ytdatavlcanvaswidget.h"
#include "app/tools/datavisualizer/ytdatavlconfigwidget.h"
#include "app/tools/datavisualizer/ytdatavldelegate.h"
#include "app/tools/datavisualizer/ytdatavlpanel.h"
#include "app/tools/datavisualizer/ytdatavltreewidget.h"
#include "app/tools/datavisualizer/ytdvmodule.h"
#include "tests/app/actorsetup/support/actorsetupenv.h"
#include "zucore/solver/outputpipe.h"
#include "zucore/solver/outputsettings.h"
#include "zucore/solver/playcontroller.h"

#include <QDockWidget>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTranslator>

namespace {

using namespace actorsetuptest;
using zucore::solver::OutputPipe;
using zucore::solver::OutputSettings;
using zucore::solver::PlayController;

// Every text of the context "YTDVmodule" marked.
class Marks : public QTranslator
{
public:
    // Brackets make a freshly fetched text differ from its source: "Data Visualizer" becomes
    // "[Data Visualizer]". The null string for other contexts lets Qt go on to the next translator
    // or the source text.
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        return QByteArray(context) == "YTDVmodule" ? QStringLiteral("[") + QString::fromUtf8(source) + "]" : QString();
    }
    // No translation file is loaded, so the base class would report this translator as empty, and
    // Qt announces no language change when an empty one is installed.
    bool isEmpty() const override { return false; }
};

// Qt shows tabbed docks through QTabBar children of the main window, so the group is found by the
// text of its tabs. The result is empty when no bar carries the title.
QStringList tabGroupOf(QMainWindow& w, const QString& title)
{
    for (QTabBar* bar : w.findChildren<QTabBar*>()) {
        QStringList tabs;
        for (int i = 0; i < bar->count(); ++i)
            tabs << bar->tabText(i);
        if (tabs.contains(title))
            return tabs;
    }
    return {};
}

// Each test calls start() first, because the raw pointers below stay null until then. They are
// borrowed from what env set up and must not be used after TearDown() resets it.
class DataVisualizerPanel : public ::testing::Test
{
protected:
    void start(std::vector<zusdk::ModuleEntry> modules)
    {
        env.reset(new Env(std::move(modules)));
        // The cast picks the visualizer out wherever it stands in the module list, so a test may
        // load other modules before it.
        for (IModule* m : env->sdk->modules())
            if (auto* p = dynamic_cast<YTDVmodule*>(m))
                module = p;
        ASSERT_NE(module, nullptr);
        panel = module->panel();
        config = panel->configWidget();
        plot = panel->plot();
        tree = config->tree();
    }
    void TearDown() override
    {
        // Actors go while the modules are still there to react to their removal; only then is the
        // environment destroyed, and drain() comes last.
        removeAllActors();
        env.reset();
        drain();
    }
    // The user ticks or unticks a joint row's "Select" box.
    void tickRow(int row, bool on)
    {
        // Column 1 holds the check box. The state is set before the signal is emitted, as in a
        // real click, so the slot already reads the new state; setCheckState alone would not emit
        // cellClicked.
        QTableWidgetItem* item = config->table()->item(row, 1);
        ASSERT_NE(item, nullptr);
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        emit config->table()->cellClicked(row, 1);
    }
    // The user ticks or unticks a group ("@Angle") or channel ("@AngleX") of the tree.
    void tick(const QString& text, bool on)
    {
        QTreeWidgetItem* item = tree->itemOf(text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        // Groups and channels share this path, since itemOf() finds both by their text. As in
        // tickRow(), the box changes first and the click is emitted by hand.
        item->setCheckState(1, on ? Qt::Checked : Qt::Unchecked);
        emit tree->itemClicked(item, 1);
    }
    // The expected lists in the tests are in alphabetical order, not ticking order: Head@AngleX
    // comes before Hips@AngleX although Hips is ticked first.
    QStringList keys() const { return plot->curveKeys(); }

    std::unique_ptr<Env> env;
    YTDVmodule* module = nullptr;
    YTDataVlPanel* panel = nullptr;
    YTDataVlConfigWidget* config = nullptr;
    YTDataVlCanvasWidget* plot = nullptr;
    YTDataVlTreeWidget* tree = nullptr;
};

TEST_F(DataVisualizerPanel, DockStandsAloneWithoutTheAlignmentDockAndIsTranslatedAgain)
{
    // Made before start() so that it is already in place while the module loads; the missing
    // alignment dock must not lead to a message.
    Boxes boxes;
    start({{"YTDVmodule", &createYTDVmodule}});
    QMainWindow& w = env->host.window;
    auto* dock = w.findChild<QDockWidget*>(QStringLiteral("DataVlPanel"));
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(env->sdk->uiManager()->dockPanel(QStringLiteral("DataVlPanel")), module->dock());
    EXPECT_EQ(dock->windowTitle(), "Data Visualizer");
    EXPECT_TRUE(w.tabifiedDockWidgets(dock).isEmpty());
    EXPECT_TRUE(boxes.texts.isEmpty());

    Marks marks;
    QCoreApplication::installTranslator(&marks);
    // The title changes only if the module fetches its text again on this notice. The same notice
    // after the translator is removed must bring the plain title back.
    env->sdk->notifyLanguageChanged();
    EXPECT_EQ(dock->windowTitle(), "[Data Visualizer]");
    QCoreApplication::removeTranslator(&marks);
    env->sdk->notifyLanguageChanged();
    EXPECT_EQ(dock->windowTitle(), "Data Visualizer");
}

TEST_F(DataVisualizerPanel, DockIsTabbedBehindTheModelAlignment)
{
    // With the alignment module loaded too, the visualizer's dock has a neighbour to join, unlike
    // in the test above.
    start({{"ParaManagerModule", &createParaManagerModule}, {"YTDVmodule", &createYTDVmodule}});
    QMainWindow& w = env->host.window;
    w.resize(1200, 800);
    // Tab bars and dock visibility settle only once the window is shown and its events have run,
    // hence the processEvents() here and after each raise().
    w.show();
    QCoreApplication::processEvents();
    auto* dock = w.findChild<QDockWidget*>(QStringLiteral("DataVlPanel"));
    auto* alignment = w.findChild<QDockWidget*>(QStringLiteral("RoleAlignmentPanel"));
    ASSERT_NE(dock, nullptr);
    ASSERT_NE(alignment, nullptr);
    EXPECT_TRUE(w.tabifiedDockWidgets(alignment).contains(dock));
    const QStringList tabs = tabGroupOf(w, QStringLiteral("Model Alignment"));
    EXPECT_TRUE(tabs.contains("Data Visualizer")) << tabs.join(',').toStdString();
    // Behind it: not plotting until the user brings it to the front.
    EXPECT_FALSE(plot->isRefreshing());
    dock->raise();
    QCoreApplication::processEvents();
    EXPECT_TRUE(plot->isRefreshing());
    alignment->raise();
    QCoreApplication::processEvents();
    EXPECT_FALSE(plot->isRefreshing());
    // Losing the front tab stops more than the drawing: the subscriber to the output pipe is
    // switched off as well.
    EXPECT_FALSE(OutputPipe::instance().isSubscriberEnabled(config->bvhSubscriber()));
}

TEST_F(DataVisualizerPanel, TickedJointsAndChannelsBecomeCurves)
{
    start({{"YTDVmodule", &createYTDVmodule}});
    addActor(Actor::FileKind, 1);
    ASSERT_EQ(config->table()->rowCount(), 59);
    EXPECT_EQ(plot->names().size(), 59);
    EXPECT_EQ(plot->names().front(), "Hips");
    // Rows follow the joint order of the calculation frames, where this joint is number 21. In the
    // BVH frames of the decoder tests it is number 17, so a row number is no BVH index.
    EXPECT_EQ(plot->names().at(21), "RightHandThumb1");

    // A joint with no channel makes no curve; a channel then makes one per ticked joint.
    tickRow(0, true);
    tickRow(15, true);  // Head
    EXPECT_TRUE(keys().isEmpty());
    tick("@AngleX", true);
    EXPECT_EQ(keys(), QStringList({"Head@AngleX", "Hips@AngleX"}));
    // A group tick reaches its three channels: two joints times X, Y and Z give 6 curves, with the
    // AngleX pair that was already there not doubled.
    tick("@Angle", true);
    EXPECT_EQ(keys().size(), 6);
    EXPECT_EQ(tree->itemOf("@Angle")->checkState(1), Qt::Checked);
    // One channel leaves for both joints, so 6 curves become 4. Unticking the Head row below then
    // takes only that joint's two.
    tick("@AngleY", false);
    EXPECT_EQ(keys(), QStringList({"Head@AngleX", "Head@AngleZ", "Hips@AngleX", "Hips@AngleZ"}));
    tickRow(15, false);
    EXPECT_EQ(keys(), QStringList({"Hips@AngleX", "Hips@AngleZ"}));

    // Switching the source removes every curve and keeps the joints.
    config->calculationButton()->setChecked(true);
    EXPECT_TRUE(keys().isEmpty());
    // The selected rows are kept by the tree, apart from the curves, so a channel ticked after the
    // switch finds its joint without another click on the table.
    EXPECT_TRUE(tree->isRowSelected(0));
    EXPECT_EQ(tree->topLevelItemCount(), 5);
    tick("@Quat", true);
    // Hips alone is still ticked, and a quaternion has four components, so one group tick gives
    // four curves.
    EXPECT_EQ(keys(), QStringList({"Hips@QuatS", "Hips@QuatX", "Hips@QuatY", "Hips@QuatZ"}));
    // Going back does not restore the angle curves that were shown before the first switch; only
    // the joint's tick survives.
    config->bvhButton()->setChecked(true);
    EXPECT_TRUE(keys().isEmpty());
    EXPECT_EQ(config->table()->item(0, 1)->checkState(), Qt::Checked);
}

TEST_F(DataVisualizerPanel, OutputWithoutDisplacementRemovesOnlyTheDisplacementCurves)
{
    // Set before the module exists, so no change notice can reach it: the delegate has to read the
    // order in force when it is created.
    OutputSettings::instance().setBvhDataFormat(true, 3);
    start({{"YTDVmodule", &createYTDVmodule}});
    EXPECT_EQ(config->frameDelegate()->rotationOrder(), 3);  // the order in force, before any change
    addActor(Actor::FileKind, 1);
    tickRow(0, true);
    tick("@Displacement", true);
    tick("@Angle", true);
    ASSERT_EQ(keys().size(), 6);
    // One call changes both things: the three displacement curves go, leaving 3 of 6, and the
    // delegate takes over order 4.
    OutputSettings::instance().setBvhDataFormat(false, 4);
    EXPECT_EQ(keys(), QStringList({"Hips@AngleX", "Hips@AngleY", "Hips@AngleZ"}));
    EXPECT_EQ(config->frameDelegate()->rotationOrder(), 4);
    OutputSettings::instance().setBvhDataFormat(true, 1);
    // Both groups count again without a new click, so the displacement ticks were remembered while
    // the output lacked those values.
    EXPECT_EQ(keys().size(), 6);
}

TEST_F(DataVisualizerPanel, WithoutACurrentActorTheRowsStayAndTheirClicksDoNothing)
{
    start({{"YTDVmodule", &createYTDVmodule}});
    Actor* a = addActor(Actor::FileKind, 1);
    tickRow(0, true);
    tick("@Angle", true);
    ASSERT_EQ(keys().size(), 3);
    EXPECT_EQ(config->frameDelegate()->currentAvatar(), a->avatarIndex());

    ActorsManager::instance().setCurrentActor(nullptr, true);
    EXPECT_TRUE(keys().isEmpty());
    // An index of -1 matches no frame, so the decoder plots nothing while no actor is current.
    EXPECT_EQ(config->frameDelegate()->currentAvatar(), -1);
    EXPECT_EQ(config->table()->item(0, 1)->checkState(), Qt::Unchecked);
    // A recording opened with no actor current: no row names, the table keeps its rows.
    panel->fileOpened("take.raw", 0, &PlayController::instance());
    EXPECT_TRUE(plot->names().isEmpty());
    EXPECT_EQ(config->table()->rowCount(), 59);
    // The helper sets the box itself, so the box proves nothing here. What counts is that the
    // click neither selects the row in the tree nor makes a curve.
    tickRow(3, true);
    EXPECT_TRUE(keys().isEmpty());
    EXPECT_FALSE(tree->isRowSelected(3));

    // Opened with an actor: rows rebuilt from the bone names, every curve gone.
    ActorsManager::instance().setCurrentActor(a, true);
    // The joint and the channel group are both ticked again, because losing the current actor
    // cleared the earlier choice.
    tickRow(0, true);
    tick("@Angle", true);
    ASSERT_EQ(keys().size(), 3);
    panel->fileOpened("take.raw", 0, &PlayController::instance());
    EXPECT_TRUE(keys().isEmpty());
    EXPECT_EQ(plot->names().size(), 59);
    EXPECT_EQ(config->table()->item(0, 1)->checkState(), Qt::Unchecked);
}

TEST_F(DataVisualizerPanel, PlottedAvatarFollowsTheCurrentActorThroughRemovals)
{
    start({{"YTDVmodule", &createYTDVmodule}});
    Actor* first = addActor(Actor::FileKind, 1);
    Actor* second = addActor(Actor::FileKind, 1);
    Actor* third = addActor(Actor::FileKind, 1);
    ASSERT_TRUE(first && second && third);
    // A newly added actor becomes the current one, so the third, with index 2, is plotted.
    EXPECT_EQ(config->frameDelegate()->currentAvatar(), 2);
    // The current actor stays the same but its index drops from 2 to 1. Frames are matched by
    // index, so a delegate keeping the old number would miss this actor's frames.
    ActorsManager::instance().removeActor(first, true);  // the third becomes avatar 1
    EXPECT_EQ(third->avatarIndex(), 1);
    EXPECT_EQ(config->frameDelegate()->currentAvatar(), 1);
    // With the first actor gone, the second holds index 0.
    ActorsManager::instance().setCurrentActor(second, true);
    EXPECT_EQ(config->frameDelegate()->currentAvatar(), 0);
    ActorsManager::instance().removeActor(third, true);  // after the current one: no change
    EXPECT_EQ(config->frameDelegate()->currentAvatar(), 0);
    // The last actor is also the current one, so nothing is left to plot and the index falls back
    // to -1.
    ActorsManager::instance().removeActor(second, true);
    EXPECT_EQ(config->frameDelegate()->currentAvatar(), -1);
}

}  // namespace
