// Each actor's values in its parameter file: saved when the actor goes and when a recording
// starts, applied when it comes again; what a file cannot give takes the defaults, and keys
// of other writers stay.
#include "app/actorsetup/bodysizebrowser.h"
#include "app/actorsetup/rolemanagerwidget.h"
#include "app/actorsetup/ytactoralignmentwidget.h"
#include "app/actorsetup/ytkalmancontactwidget.h"
#include "app/actorsetup/ytkalmanparameterswidget.h"
#include "app/actorsetup/ytparameterswidget.h"
#include "app/actorsetup/ytsmoothfactorwidget.h"
#include "tests/app/actorsetup/panels/panelsenv.h"
#include "ui_ytactoralignmentwidget.h"
#include "ui_ytparameterswidget.h"
#include "ui_ytsmoothfactorwidget.h"
#include "zucore/solver/params/actorfiles.h"
#include "zucore/solver/params/actorparamfile.h"

#include <QFile>

namespace {

using namespace panelstest;
using zucore::solver::ActorParamFile;

// The 22 keys a save has to write. The test looks for each one after an actor is removed, and
// compares this list's size with a file written from nothing, so a key added to or dropped from
// the saved set must change here too.
const QStringList kKeys = {"hipH", "acmm", "massSwitch", "MagneticImmune", "jointStiffness", "stepStiffness",
    "stepConstraint", "constrain", "constrainHands", "constrainHip", "ClimbConstrain", "GroundLevel", "HipDisp",
    "FeetDisp", "GlobalDisp", "HipRot", "FeetRot", "GlobalRot", "SmoothEnable", "Yaw", "Pitch", "Roll"};

// The file of a Kova full-body actor of hub `hub`.
std::map<QString, QString> fileOfHub(const std::string& hub);

// A Kova device actor of hub `hub` on a full body, not yet listed.
FakeActor* kovaActor(const std::string& hub)
{
    // Nothing is listed or freed here: fileOfHub deletes its actor after one read, while the test
    // hands its actors to ActorsManager.
    auto* a = new FakeActor(Actor::DeviceKind, 1);
    a->hub = hub;
    // Set before anyone asks for the file: the path the test expects carries both the hub and
    // "fullbody", as in sorbel_HUB7_fullbody_param.xml.
    ActorSolver::instance().settingsOf(a)->combinationMode = 2;
    return a;
}

std::map<QString, QString> fileOf(Actor* a)
{
    // No actor gives an empty map, so a later at() throws and fails the test instead of yielding a
    // default value.
    if (!a)
        return {};
    ActorParamFile f;
    f.beginRead(a);
    // The values are copied while the read is still open, so the result does not depend on the
    // reader after endRead().
    const std::map<QString, QString> values = f.values();
    f.endRead();
    return values;
}

// The file is looked up through an actor, so an unlisted one with the same hub and body mode
// replaces the actor that has already been removed.
std::map<QString, QString> fileOfHub(const std::string& hub)
{
    std::unique_ptr<FakeActor> probe(kovaActor(hub));
    return fileOf(probe.get());
}

TEST_F(PanelsTest, EachActorsValuesLiveInItsFile)
{
    ActorSolver& s = ActorSolver::instance();
    FakeActor* first = kovaActor("HUB7");
    const QString path = zucore::solver::actorParameterFilePath(first);
    ASSERT_TRUE(path.endsWith(QStringLiteral("DevParams/sorbel_HUB7_fullbody_param.xml"))) << path.toStdString();
    // A file left by an earlier run would add keys of its own to the ones written next.
    QFile::remove(path);
    {
        // Another writer's key, a value that is no number and a key nobody knows.
        ActorParamFile f;
        f.beginWrite(first);
        f.setString(QStringLiteral("PropsMat"), QStringLiteral("1 0 0 0 1 0 0 0 1"));
        f.setString(QStringLiteral("jointStiffness"), QStringLiteral("stiff"));
        f.setString(QStringLiteral("Foreign"), QStringLiteral("kept"));
        f.setString(QStringLiteral("HipDisp"), QStringLiteral("9"));
        ASSERT_TRUE(f.endWrite());
    }
    // Listing the actor is what reads the file, so the keys above must be on disk by now.
    ASSERT_TRUE(ActorsManager::instance().addActor(first, true));
    float joint = 0, step = 0, constraint = 0;
    s.stiffnessPercent(&joint, &step, &constraint, first);
    EXPECT_FLOAT_EQ(joint, 0.65f) << "no number: the default";
    EXPECT_EQ(s.getSmoothFactor(first).hipDisp, 9);

    auto* params = module->parameters()->widget()->form();
    auto* smooth = module->smoothing()->widget()->form();
    auto* align = module->alignment()->form();
    // The slider counts hundredths: 40 becomes a stiffness of 0.4.
    params->horizontalSlider_JS->setValue(40);
    type(params->lineEdit_HH, QStringLiteral("150"));
    params->checkBox_Hip->setChecked(true);
    params->comboBox_Mag->setCurrentIndex(2);
    smooth->checkBox_Enable->setChecked(true);
    type(smooth->lineEdit_FR, QStringLiteral("7"));
    // Smoothing factors wait for Apply; the 7 typed above would otherwise not be in the solver
    // when the actor is saved.
    smooth->pushButton_Apply->click();
    // The slider counts tenths of a degree, so 100 is a yaw of 10.0.
    align->horizontalSlider_Yaw->setValue(100);

    // Removal writes the file. From here on the test reads it through fileOfHub and leaves `first`
    // alone.
    ActorsManager::instance().removeActor(first, true);
    const std::map<QString, QString> saved = fileOfHub("HUB7");
    for (const QString& key : kKeys)
        EXPECT_TRUE(saved.count(key)) << key.toStdString();
    EXPECT_EQ(saved.at(QStringLiteral("PropsMat")), QStringLiteral("1 0 0 0 1 0 0 0 1"));
    EXPECT_EQ(saved.at(QStringLiteral("Foreign")), QStringLiteral("kept"));
    // Compared exactly, so the text in the file must read back as the very double 0.4.
    EXPECT_EQ(saved.at(QStringLiteral("jointStiffness")).toDouble(), 0.4);
    EXPECT_EQ(saved.at(QStringLiteral("FeetRot")), QStringLiteral("7"));
    EXPECT_EQ(saved.at(QStringLiteral("Yaw")).toDouble(), 10.0);

    // The same hub again: every value back in the solver and in the panels.
    FakeActor* again = kovaActor("HUB7");
    ASSERT_TRUE(ActorsManager::instance().addActor(again, true));
    s.stiffnessPercent(&joint, &step, &constraint, again);
    EXPECT_FLOAT_EQ(joint, 0.4f);
    zucore::solver::KalmanParams k;
    s.getKalmanParams(&k, again);
    // The 150 typed into the field is held as 150 / 100 = 1.5.
    EXPECT_FLOAT_EQ(float(k.values2[11]), 1.5f);
    EXPECT_TRUE(s.contactOption(2, again));
    EXPECT_EQ(s.magneticImmune(again), 2);
    EXPECT_TRUE(s.isSmoothFilterEnabled(again));
    EXPECT_EQ(s.getSmoothFactor(again).feetRot, 7);
    double r[3];
    s.modelRotation(r, again);
    EXPECT_DOUBLE_EQ(r[0], 10.0);
    EXPECT_EQ(params->label_JS->text(), QStringLiteral("0.40"));
    EXPECT_EQ(params->lineEdit_HH->text(), QStringLiteral("150.0"));
    EXPECT_EQ(smooth->lineEdit_FR->text(), QStringLiteral("7"));
    EXPECT_EQ(align->horizontalSlider_Yaw->value(), 100);

    // A recording start writes every actor's keys, then locks three panels.
    FakeActor* other = kovaActor("HUB8");
    // Starting without a file lets the size check below find the saved keys and nothing else.
    QFile::remove(zucore::solver::actorParameterFilePath(other));
    ASSERT_TRUE(ActorsManager::instance().addActor(other, true));
    // Set in the solver, not in a panel: the file still says 0.4 until the recording start writes
    // 0.3.
    s.setJointStiffness(0.3, again);
    env->beginRecord();
    EXPECT_EQ(fileOf(again).at(QStringLiteral("jointStiffness")).toDouble(), 0.3);
    EXPECT_EQ(fileOf(other).size(), size_t(kKeys.size()));
    EXPECT_FALSE(module->parameters()->widget()->isEnabled());
    EXPECT_FALSE(module->smoothing()->widget()->isEnabled());
    EXPECT_FALSE(module->alignment()->isEnabled());
    EXPECT_TRUE(module->kalmanParameters()->widget()->isEnabled());
    EXPECT_TRUE(module->kalmanContact()->widget()->isEnabled());
    EXPECT_FALSE(module->bodySizes()->tree()->isEnabled());
    env->endRecord();
    EXPECT_TRUE(module->parameters()->widget()->isEnabled());

    // Clearing the list saves every actor.
    s.setJointStiffness(0.2, other);
    // The recording start saved this actor before its stiffness was changed, so 0.2 can only reach
    // the file through clear().
    ActorsManager::instance().clear();
    EXPECT_EQ(fileOfHub("HUB8").at(QStringLiteral("jointStiffness")).toDouble(), 0.2);
}

}  // namespace
