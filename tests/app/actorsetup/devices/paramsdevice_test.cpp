// The parameter panels over the device actor of a simulated Kova hub on a pseudo-terminal:
// a new actor's defaults, its values saved into the hub's parameter file when the stop
// answer removes it (while the hub streams), and back on the next start.
#include "app/actorsetup/actoritem.h"
#include "app/actorsetup/actorlistwidget.h"
#include "app/actorsetup/actorsetupmodules.h"
#include "app/actorsetup/paramanagermodule.h"
#include "app/actorsetup/sensormanagermodule.h"
#include "app/actorsetup/ytactoralignmentwidget.h"
#include "app/actorsetup/ytkalmancontactwidget.h"
#include "app/actorsetup/ytkalmanparameterswidget.h"
#include "app/actorsetup/ytparameterswidget.h"
#include "app/actorsetup/ytsensorsmanagerpanel.h"
#include "app/actorsetup/ytsmoothfactorwidget.h"
#include "tests/app/actorsetup/support/actorsetupenv.h"
#include "tests/support/devices/devicekit.h"
#include "tests/support/prompts/promptresponder.h"
#include "tools/hubsim/hub.h"
#include "tools/hubsim/ptylink.h"
#include "ui_ytactoralignmentwidget.h"
#include "ui_ytkalmancontactwidget.h"
#include "ui_ytparameterswidget.h"
#include "ui_ytsmoothfactorwidget.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/serialportequipment.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/params/actorfiles.h"
#include "zucore/solver/params/actorparamfile.h"

#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QTest>

namespace {

using namespace actorsetuptest;
using zucore::solver::ActorParamFile;
using zucore::solver::CoreSolver;

// Drives the parameter panels and the sensor panel against a simulated hub and checks that what is
// set for a device actor outlives that actor. Each test builds an Env with one module, opens a
// KovaOnPty and cycles it through start() and stop(). A start yields a fresh actor and a stop
// removes it, so whatever the next actor shows must have come from storage keyed by the hub.
// Panels and tests meet in the shared solver instances, which is why edits made in widgets are
// read back through solver getters. Actor pointers are valid only between a start and the
// following stop.
const char* kHubBody = "1,2,3,4,36,37,38,72,90,91,92,93,94,126,127,128,129";

// Edits a field through key events, because QLineEdit::setText emits neither textEdited nor
// editingFinished. The old text is selected and deleted first so the new text replaces it, and
// Return commits the entry.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Joins the simulated hub, its pseudo-terminal and the real device classes in one fixture. Members
// are built in declaration order, so hub must stay ahead of link, whose constructor takes it.
class KovaOnPty
{
public:
    KovaOnPty()
        : hub(devicekit::kovaHub("1.0.2.0", kHubBody))
        , link(hub)
    {}
    // Teardown runs from consumer to source: ext was given a raw pointer to the device, so it
    // detaches and drops its actors before the device goes, and the link stops last. The device is
    // null when open() failed early, hence the check.
    ~KovaOnPty()
    {
        ext.detach();
        ext.removeActors();
        if (device)
            device->stopLink();
        device.reset();
        link.stop();
    }
    // The link has to be open before slavePath() can name the port, and it is started before the
    // device initializes so the simulated end is already running. Returns false at the first step
    // that fails.
    bool open()
    {
        if (!link.open())
            return false;
        link.start();
        zucore::comm::EquipmentInfo info;
        info.family = 1;
        info.portName = "pts";
        info.devicePath = link.slavePath();
        device.reset(new zucore::comm::SerialportEquipment(info));
        return device->initialize() && ext.init(device.get());
    }
    zucore::comm::KovaHelper* kova() const { return dynamic_cast<zucore::comm::KovaHelper*>(device->helper()); }
    // Waits until exactly one actor exists and returns it, or null if the capture does not start
    // or no actor appears within the limit. The pointer belongs to ext and must not be used after
    // stop().
    zucore::DeviceActor* start()
    {
        if (!kova()->startCapture(2) || !vstest::waitFor([&] { return ext.actors().size() == 1; }, 60000))
            return nullptr;
        return ext.actors().front();
    }
    // The stop answer removes the actor while the hub still streams.
    bool stop()
    {
        // True only once the actor list is empty, so a caller may read the parameter file straight
        // afterwards. The limit is twice that of start().
        return kova()->stopCapture() && vstest::waitFor([&] { return ext.actors().empty(); }, 120000);
    }

    hubsim::Hub hub;
    hubsim::PtyLink link;
    std::unique_ptr<zucore::comm::SerialportEquipment> device;
    zucore::EquipmentExt ext;
};

TEST(ParametersOnAHub, ADeviceActorsValuesGoToItsHubsFileAndComeBack)
{
    Env env({{"ParaManagerModule", &createParaManagerModule}});
    ParaManagerModule* module = dynamic_cast<ParaManagerModule*>(env.sdk->modules().first());
    ASSERT_NE(module, nullptr);
    env.host.window.show();
    auto* params = module->parameters()->widget()->form();
    auto* smooth = module->smoothing()->widget()->form();
    auto* align = module->alignment()->form();
    ActorSolver& s = ActorSolver::instance();

    KovaOnPty hub;
    ASSERT_TRUE(hub.open());
    CoreSolver::instance().enableLostDataFitting(true);
    zucore::DeviceActor* actor = hub.start();
    ASSERT_NE(actor, nullptr);
    // The path is taken while the actor lives and kept as a string, since the file is examined
    // after the actor is gone.
    const QString path = zucore::solver::actorParameterFilePath(actor);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/DevParams/sorbel_") + QString::fromStdString(actor->hubName()) +
        QStringLiteral("_fullbody_param.xml")))
        << path.toStdString();
    // A new actor without a file: the defaults, lost-data fitting and foot lock off.
    float joint = 0, step = 0, constraint = 0;
    s.stiffnessPercent(&joint, &step, &constraint, actor);
    EXPECT_FLOAT_EQ(joint, 0.65f);
    EXPECT_FALSE(s.isSmoothFilterEnabled(actor));
    EXPECT_FALSE(CoreSolver::instance().isFootLockEnabled());
    EXPECT_EQ(params->label_JS->text(), QStringLiteral("0.65"));
    // Copied for the same reason: the probe below needs the hub's name once this actor has been
    // removed.
    const std::string hubName = actor->hubName();
    ASSERT_TRUE(hub.stop());
    ASSERT_TRUE(QFile::exists(path));
    {
        // Another writer's key in the hub's file.
        std::unique_ptr<FakeActor> probe(new FakeActor(Actor::DeviceKind, 1));
        // beginWrite gets only the probe, so the probe must carry the hub's name and mode before
        // the call to lead to the same file as the real actor.
        probe->hub = hubName;
        s.settingsOf(probe.get())->combinationMode = 2;
        ActorParamFile f;
        f.beginWrite(probe.get());
        // This key has no field in the panels edited below. Finding it after the next save shows
        // that saving merges into the file rather than replacing it.
        f.setString(QStringLiteral("PropsMat"), QStringLiteral("1 0 0 0 1 0 0 0 1"));
        ASSERT_TRUE(f.endWrite());
    }

    actor = hub.start();
    ASSERT_NE(actor, nullptr);
    // Every field edited.
    params->horizontalSlider_JS->setValue(41);
    params->horizontalSlider_SS->setValue(52);
    params->horizontalSlider_SC->setValue(33);
    params->comboBox_Mag->setCurrentIndex(1);
    // This box works in reverse: left unchecked, it is expected to give isClimbContactEnabled()
    // true after the restart.
    params->checkBox_GC->setChecked(false);
    // The field holds a hundred times the solver's value: 2.5 typed here reads back as 0.025,
    // while the panel shows 2.5 again. The 101 typed below likewise becomes 1.01, but the 0.65 is
    // not scaled.
    typeInto(params->groundLevel, QStringLiteral("2.5"));
    params->checkBox_Feet->setChecked(false);
    params->checkBox_Hands->setChecked(true);
    params->checkBox_Hip->setChecked(true);
    typeInto(params->lineEdit_HH, QStringLiteral("101"));
    typeInto(params->lineEdit_CoM, QStringLiteral("0.65"));
    params->checkBox_CoM->setChecked(false);
    smooth->checkBox_Enable->setChecked(true);
    const QStringList factors = {"11", "12", "13", "14", "15", "16"};
    // The order matches the SmoothFactors members compared later, and the six numbers all differ,
    // so two swapped fields would show up.
    QLineEdit* fields[6] = {smooth->lineEdit_HD, smooth->lineEdit_FD, smooth->lineEdit_OD, smooth->lineEdit_HR,
        smooth->lineEdit_FR, smooth->lineEdit_OR};
    for (int i = 0; i < 6; ++i)
        fields[i]->setText(factors[i]);
    // setText alone does not count as a user's edit, so the six factors are handed over together
    // by this click.
    smooth->pushButton_Apply->click();
    // Alignment sliders count tenths: -250 becomes -25.0, 30 becomes 3.0 and -40 becomes -4.0.
    align->horizontalSlider_Yaw->setValue(-250);
    align->horizontalSlider_Pitch->setValue(30);
    align->horizontalSlider_Roll->setValue(-40);

    ASSERT_TRUE(hub.stop()) << "the removal did not complete";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray xml = f.readAll();
        // Only the presence of each key is checked here; the values are proved by the restart that
        // follows.
        for (const char* key :
            {"hipH", "acmm", "massSwitch", "MagneticImmune", "jointStiffness", "stepStiffness", "stepConstraint",
                "constrain", "constrainHands", "constrainHip", "ClimbConstrain", "GroundLevel", "HipDisp", "FeetDisp",
                "GlobalDisp", "HipRot", "FeetRot", "GlobalRot", "SmoothEnable", "Yaw", "Pitch", "Roll", "PropsMat"})
            EXPECT_TRUE(xml.contains(QByteArray("key=\"") + key + "\"")) << key;
    }

    // The next start restores every value, in the solver and in the panels.
    actor = hub.start();
    ASSERT_NE(actor, nullptr);
    s.stiffnessPercent(&joint, &step, &constraint, actor);
    EXPECT_FLOAT_EQ(joint, 0.41f);
    EXPECT_FLOAT_EQ(step, 0.52f);
    EXPECT_FLOAT_EQ(constraint, 0.33f);
    EXPECT_EQ(s.magneticImmune(actor), 1);
    EXPECT_TRUE(s.isClimbContactEnabled(actor));
    EXPECT_FLOAT_EQ(s.getGroundHeight(actor), 0.025f);
    // Options 0, 1 and 2 answer to the feet, hands and hip boxes, set above to off, on and on.
    EXPECT_FALSE(s.contactOption(0, actor));
    EXPECT_TRUE(s.contactOption(1, actor));
    EXPECT_TRUE(s.contactOption(2, actor));
    zucore::solver::KalmanParams k;
    s.getKalmanParams(&k, actor);
    EXPECT_FLOAT_EQ(float(k.values2[11]), 1.01f);
    EXPECT_FLOAT_EQ(float(k.values2[12]), 0.65f);
    EXPECT_FALSE(k.switches[0]);
    EXPECT_TRUE(s.isSmoothFilterEnabled(actor));
    const zucore::solver::SmoothFactors f = s.getSmoothFactor(actor);
    EXPECT_EQ(std::vector<int>({f.hipDisp, f.feetDisp, f.globalDisp, f.hipRot, f.feetRot, f.globalRot}),
        std::vector<int>({11, 12, 13, 14, 15, 16}));
    double r[3];
    s.modelRotation(r, actor);
    EXPECT_DOUBLE_EQ(r[0], -25.0);
    EXPECT_DOUBLE_EQ(r[1], 3.0);
    EXPECT_DOUBLE_EQ(r[2], -4.0);
    EXPECT_EQ(params->label_SS->text(), QStringLiteral("0.52"));
    EXPECT_EQ(params->groundLevel->text(), QStringLiteral("2.5"));
    EXPECT_EQ(smooth->lineEdit_OR->text(), QStringLiteral("16"));
    EXPECT_EQ(align->label_Yaw->text(), QStringLiteral("-25.0"));

    // A recording start writes the keys for the actor, then locks three panels.
    s.setJointStiffness(0.3, actor);
    // With the file gone, finding it after beginRecord() proves that the recording start wrote it.
    QFile::remove(path);
    env.beginRecord();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains("key=\"jointStiffness\">0.3<"));
    }
    EXPECT_FALSE(module->parameters()->widget()->isEnabled());
    EXPECT_FALSE(module->smoothing()->widget()->isEnabled());
    EXPECT_FALSE(module->alignment()->isEnabled());
    EXPECT_TRUE(module->kalmanParameters()->widget()->isEnabled());
    EXPECT_TRUE(module->kalmanContact()->widget()->isEnabled());
    env.endRecord();
    ASSERT_TRUE(hub.stop());
}

// The body size chosen for a hub's actor is in the hub's file and chosen again, without the
// question, when the hub reconnects.
TEST(ParametersOnAHub, AHubsActorKeepsItsBodySizeAcrossAReconnect)
{
    Env env({{"SensorManagerModule", &createSensorManagerModule}});
    auto* module = dynamic_cast<SensorManagerModule*>(env.sdk->modules().first());
    ASSERT_NE(module, nullptr);
    env.host.window.show();
    // The added profile becomes entry 1 of the body size box, after the default at entry 0.
    env.addProfile(QStringLiteral("Tall"), 1.2);
    ActorListWidget* rows = module->panel()->actorList();

    KovaOnPty hub;
    ASSERT_TRUE(hub.open());
    ASSERT_NE(hub.start(), nullptr);
    // The row is awaited separately, because an actor in ext does not yet mean that the panel has
    // listed it.
    ASSERT_TRUE(vstest::waitFor([&] { return rows->count() == 1; }));
    {
        // The expected answer is registered before the index changes, since the message box would
        // otherwise block the call that opens it. verify() then confirms that the question was
        // asked.
        PromptResponder prompts;
        prompts.expectMessage(
            QStringLiteral("If you change the actor's body size, we suggest you do the calibration again."),
            QMessageBox::Ok);
        rows->rows().front()->bodySizeBox()->setCurrentIndex(1);
        prompts.verify();
    }
    ASSERT_TRUE(hub.stop());

    ASSERT_NE(hub.start(), nullptr);
    ASSERT_TRUE(vstest::waitFor([&] { return rows->count() == 1; }));
    // The row is fetched afresh because it belongs to a new actor. No responder is active during
    // this restart, so the size has to return without a prompt.
    EXPECT_EQ(rows->rows().front()->bodySizeBox()->currentText(), QStringLiteral("Tall"));
    // Back to the default: that is kept too.
    {
        PromptResponder prompts;
        prompts.expectMessage(
            QStringLiteral("If you change the actor's body size, we suggest you do the calibration again."),
            QMessageBox::Ok);
        rows->rows().front()->bodySizeBox()->setCurrentIndex(0);
        prompts.verify();
    }
    ASSERT_TRUE(hub.stop());
    ASSERT_NE(hub.start(), nullptr);
    ASSERT_TRUE(vstest::waitFor([&] { return rows->count() == 1; }));
    // Entry 0 must win over the stored "Tall", so choosing the default has to replace the earlier
    // choice in storage.
    EXPECT_EQ(rows->rows().front()->bodySizeBox()->currentIndex(), 0);
    ASSERT_TRUE(hub.stop());
}

}  // namespace
