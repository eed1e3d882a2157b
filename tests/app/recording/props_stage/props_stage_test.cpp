// The props panel with the real 3D view: a full-body Kova actor with a prop sensor exists
// before the view is first shown; once shown, its listener is registered and picking is on;
// Apply hangs the prop under the right hand, a drag of the stage's dragger reports the
// matrix, the next Apply stores it in the actor's parameter file, and after the hub starts
// again the next report puts the stored matrix back on the prop.
#include "app/recording/propspanel.h"
#include "app/recording/propspropertychange.h"
#include "app/recording/propssettingmodule.h"
#include "app/recording/recordingmodules.h"
#include "app/workspace/mr_module.h"
#include "app/workspace/ytmotionscenewidget.h"
#include "common/folders/ytfoldermanager.h"
#include "external/gizmokit/gizmokit.h"
#include "stage/figurestage/characterization_manager.h"
#include "stage/figurestage/props_manager.h"
#include "stage/frameexchange/scene_cfg_share.h"
#include "tests/support/home/redirecthome.h"
#include "tests/support/sdkhost/testhost.h"
#include "tests/zucore/equipmentext/facade_fixture.h"
#include "zucore/solver/params/actorparamfile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <osg/MatrixTransform>
#include <osgManipulator/Command>
#include <osgViewer/CompositeViewer>

#include <gtest/gtest.h>

#include <optional>

namespace {

using zucore::solver::Actor;
using zucore::solver::ActorParamFile;
using zucore::solver::ActorsManager;
using zucore::solver::ActorSolver;

// A main window whose central capture form takes the scene widget.
struct StageHost : testsupport::TestHost {
    QMainWindow window;
    QWidget* form = new QWidget;
    QVBoxLayout* layout = new QVBoxLayout(form);
    StageHost()
    {
        window.setCentralWidget(form);
        window.resize(900, 600);
    }
    QWidget* mainWindow() override { return &window; }
    QWidget* captureForm() override { return form; }
    void insertWidget(QWidget* w) override { layout->addWidget(w); }
    YTShortCutManager* shortcutManager() override { return nullptr; }
};

struct Device {
    explicit Device(const hubsim::Config& c)
        : equipment(c)
    {}
    ~Device() { equipment.shutdown(); }
    devicekit::FakeLinkEquipment equipment;
    zucore::EquipmentExt ext;
};

bool pump(const std::function<bool()>& done, int ms = 60000)
{
    return devicekit::processUntil(done, ms);
}

// The stage's props object of an actor, once built.
osg::ref_ptr<GizmoKit::PropsGeode> stageProps(Actor* a)
{
    osg::ref_ptr<GizmoKit::PropsGeode> props;
    const auto& actors = FigureStage::CharacterizationManager::instance()->actors();
    const auto it = actors.find(std::to_string(unsigned(a->actorId())));
    if (it == actors.end())
        return props;
    const auto p = it->second.props.find("Props0");
    if (p != it->second.props.end())
        p->second.lock(props);
    return props;
}

// The matrix of the prop's transform, when the view holds one; the view may rebuild the
// props object between two reports.
std::optional<osg::Matrixd> propsMatrix(Actor* a)
{
    const osg::ref_ptr<GizmoKit::PropsGeode> props = stageProps(a);
    osg::MatrixTransform* t = props.valid() ? props->propsTransform() : nullptr;
    if (!t)
        return std::nullopt;
    return t->getMatrix();
}

bool pickingOn()
{
    osgViewer::CompositeViewer* viewer = FrameExchange::SceneCfgShare::instance()->getCompositeViewer();
    if (!viewer || viewer->getNumViews() == 0)
        return false;
    for (unsigned i = 0; i < viewer->getNumViews(); ++i) {
        bool found = false;
        for (auto& h : viewer->getView(i)->getEventHandlers())
            found = found || dynamic_cast<GizmoKit::PropsPickHandler*>(h.get()) != nullptr;
        if (!found)
            return false;
    }
    return true;
}

// Drags the props dragger along x, as a user would in the view.
void drag(GizmoKit::PropsGeode* props, double distance)
{
    osgManipulator::Dragger* dragger = props->propsDragger();
    osg::ref_ptr<osgManipulator::TranslateInLineCommand> cmd = new osgManipulator::TranslateInLineCommand(
        osg::LineSegment::vec_type(0, 0, 0), osg::LineSegment::vec_type(1, 0, 0));
    cmd->setLocalToWorldAndWorldToLocal(osg::Matrix::identity(), osg::Matrix::identity());
    cmd->setStage(osgManipulator::MotionCommand::START);
    dragger->dispatch(*cmd);
    cmd->setTranslation(osg::Vec3d(distance, 0, 0));
    cmd->setStage(osgManipulator::MotionCommand::MOVE);
    dragger->dispatch(*cmd);
    cmd->setStage(osgManipulator::MotionCommand::FINISH);
    dragger->dispatch(*cmd);
}

// True when "Props0" sits inside the block of the joint `parent` in a hierarchy text.
bool propUnder(const std::string& hierarchy, const std::string& parent)
{
    const size_t at = hierarchy.find("JOINT " + parent + "\n");
    const size_t prop = hierarchy.find("Props0");
    if (at == std::string::npos || prop == std::string::npos || prop < at)
        return false;
    int depth = 0;
    for (size_t i = at; i < prop; ++i) {
        if (hierarchy[i] == '{')
            ++depth;
        if (hierarchy[i] == '}' && --depth == 0)
            return false;  // the parent's block closed first
    }
    return depth > 0;
}

TEST(PropsStage, AppliedPropsComeBackAfterTheHubStartsAgain)
{
    StageHost host;
    ZUApplication sdk(&host, {{"MR_Module", &createMRModule}, {"Propssettingmodule", &createPropssettingmodule}});
    sdk.initialize();
    ASSERT_EQ(sdk.modules().size(), 2);
    auto* scene = dynamic_cast<MR_Module*>(sdk.modules()[0]);
    auto* module = dynamic_cast<Propssettingmodule*>(sdk.modules()[1]);
    ASSERT_TRUE(scene && module);
    PropsPanel* panel = module->panel();
    auto button = [&](const char* name) { return panel->findChild<QPushButton*>(QLatin1String(name)); };
    auto group = [&](const char* name) { return panel->findChild<QGroupBox*>(QLatin1String(name)); };
    QComboBox* joints = panel->findChild<QComboBox*>(QStringLiteral("jointCombox"));

    // The hub streams before the view exists.
    std::unique_ptr<Device> hub(
        new Device(devicekit::kovaHub("1.0.2.0", facadetest::kovaBody() + std::string(",161"))));
    ASSERT_TRUE(facadetest::attach(hub->equipment, hub->ext));
    ActorsManager& list = ActorsManager::instance();
    ASSERT_TRUE(hub->equipment.kova()->startCapture(0));
    ASSERT_TRUE(pump([&] { return list.actorCount() == 1; }));
    Actor* actor = list.actorAt(0);
    ASSERT_EQ(panel->currentActor(), actor);
    const auto& entries = panel->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries.begin()->second.registered);

    // The view is made at the first show; the waiting listener is registered then.
    host.window.show();
    ASSERT_TRUE(pump([&] { return scene->sceneWidget()->isInitialised(); }));
    EXPECT_TRUE(entries.begin()->second.registered);
    EXPECT_EQ(FigureStage::BVHPropsProertyManager::instance()->listenerCount(), 1u);
    ASSERT_TRUE(pump([] { return pickingOn(); }));

    // Apply with "RightHand": the prop joins the skeleton under bone 10.
    ASSERT_TRUE(button("props_apply_btn")->isEnabled());
    ASSERT_EQ(joints->currentText(), QStringLiteral("RightHand"));
    button("props_apply_btn")->click();
    EXPECT_TRUE(ActorSolver::instance().hasProp(160, actor));
    EXPECT_TRUE(propUnder(ActorSolver::instance().bvhHeader(actor), "RightHand"))
        << ActorSolver::instance().bvhHeader(actor);
    ASSERT_TRUE(pump([&] { return stageProps(actor).valid(); })) << "the view built no props object";

    // The geometry's manipulator, then a drag: the view reports the matrix and the prop.
    panel->findChild<QCheckBox*>(QStringLiteral("ShowPropsManipulatorCheckBox"))->setChecked(true);
    ASSERT_TRUE(pump([&] {
        const osg::ref_ptr<GizmoKit::PropsGeode> props = stageProps(actor);
        return props.valid() && props->propsDraggerShown();
    }));
    drag(stageProps(actor).get(), 5);
    ASSERT_TRUE(pump([&] { return entries.begin()->second.hasProps == 1; }));
    for (const char* b : {"props_remove_btn", "props_reset_btn"})
        EXPECT_TRUE(button(b)->isEnabled()) << b;
    for (const char* g : {"AdjustContactGroupBox", "AdjusPropsGroupBox"})
        EXPECT_TRUE(group(g)->isEnabled()) << g;
    const std::optional<osg::Matrixd> draggedMatrix = propsMatrix(actor);
    ASSERT_TRUE(draggedMatrix.has_value());
    const osg::Matrixd dragged = *draggedMatrix;
    PropsPanel::Matrix draggedValues;
    for (int i = 0; i < 16; ++i)
        draggedValues[size_t(i)] = dragged.ptr()[i];

    // Apply stores the dragged matrix and the joint beside the values of other panels.
    {
        ActorParamFile f;
        f.beginWrite(actor);
        f.setString(QStringLiteral("Yaw"), QStringLiteral("12"));
        f.endWrite();
    }
    button("props_apply_btn")->click();
    const QString file = YTFolderManager::userAppDataFolder() + QStringLiteral("/DevParams/sorbel_") +
        QString::fromStdString(actor->hubName()) + QStringLiteral("_fullbody_param.xml");
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    {
        ActorParamFile f;
        f.beginRead(actor);
        QString matrix, parent, yaw;
        EXPECT_TRUE(f.getString(QStringLiteral("PropsMat"), matrix));
        EXPECT_TRUE(f.getString(QStringLiteral("PropsParentName"), parent));
        EXPECT_TRUE(f.getString(QStringLiteral("Yaw"), yaw));
        f.endRead();
        EXPECT_EQ(matrix, PropsPanel::matrixText(draggedValues));
        EXPECT_EQ(parent, QStringLiteral("RightHand"));
        EXPECT_EQ(yaw, QStringLiteral("12"));
    }

    // The hub stops and starts again: a new actor, Apply again, and the next report of
    // the view puts the stored matrix back on the prop.
    ASSERT_TRUE(hub->equipment.kova()->stopCapture());
    ASSERT_TRUE(pump([&] { return list.actorCount() == 0; }));
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(FigureStage::BVHPropsProertyManager::instance()->listenerCount(), 0u);
    ASSERT_TRUE(hub->equipment.kova()->startCapture(0));
    ASSERT_TRUE(pump([&] { return list.actorCount() == 1; }));
    actor = list.actorAt(0);
    ASSERT_EQ(panel->currentActor(), actor);
    EXPECT_TRUE(entries.begin()->second.registered);
    ASSERT_TRUE(pump([&] { return button("props_apply_btn")->isEnabled(); }));
    button("props_apply_btn")->click();
    ASSERT_TRUE(pump([&] { return stageProps(actor).valid(); }));
    drag(stageProps(actor).get(), -3);
    // The stored text's numbers (six significant digits) are what comes back.
    const std::optional<PropsPanel::Matrix> storedValues =
        PropsPanel::matrixFromText(PropsPanel::matrixText(draggedValues));
    ASSERT_TRUE(storedValues.has_value());
    const osg::Matrixd stored(storedValues->data());
    ASSERT_TRUE(pump([&] { return propsMatrix(actor) == stored; })) << "the stored matrix was not applied";
    EXPECT_NE(stored, osg::Matrixd::identity());

    hub->equipment.kova()->stopCapture();
    pump([&] { return list.actorCount() == 0; }, 20000);
    while (list.actorCount() > 0)
        list.removeActor(list.actorAt(0), true);
    hub.reset();
    sdk.release();
}

}  // namespace

int main(int argc, char** argv)
{
    // Listing the tests needs neither a display nor the solver's services.
    const bool listing = vstest::listingOnly(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    vstest::redirectHome(root.path());
    // Run by hand, outside the display the gl label gives it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrel"));
    QCoreApplication::setApplicationName(QStringLiteral("PropsStageTest"));
    // Kept to the end of the process (the GL driver and the offscreen platform's screens).
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    static QTemporaryDir data;
    solvertest::SolverServices::startUp(data.path().toStdString());
    ActorSolver::instance().initialize();
    ActorsManager::instance().initialize();
    const int rc = RUN_ALL_TESTS();
    solvertest::SolverServices::shutDown();
    return rc;
}
