// The props panel: which actors it acts for, Apply, Reset and Remove against the solver and
// the parameter file, the matrix text, the draggers, picking, the listeners' registration
// with the 3D view before and after it is ready, the has-props report, reports from another
// thread, recording and language changes, and the listeners' end.
#include "tests/app/recording/props/props_env.h"

#include <QSignalSpy>
#include <QTranslator>
#include <dlfcn.h>
#include <thread>

namespace propstest {

namespace {
// Guards g_calls. The two wrappers append under it and takePropCalls() empties the list under it.
std::mutex g_callsMutex;
std::vector<PropCall> g_calls;
}  // namespace

// Hands over the noted calls and leaves the list empty, so each take holds only what came since
// the one before. Tests also call it just to drop the calls of their preparation.
std::vector<PropCall> takePropCalls()
{
    std::lock_guard<std::mutex> lock(g_callsMutex);
    return std::exchange(g_calls, {});
}

}  // namespace propstest

// The solver's two prop calls, noted here and passed on to the library.
extern "C" {
// Carries the library function's own C name, so calls to it are resolved to this definition and
// can be noted. The inner block ends the lock before the call is passed on, so the solver never
// runs with the mutex held.
int KVPropSetInstallationPosition(int avatar, int prop, KVPropInstallation position)
{
    {
        std::lock_guard<std::mutex> lock(propstest::g_callsMutex);
        propstest::g_calls.push_back(
            {"install", avatar, prop, std::vector<float>(position.values, position.values + 12)});
    }
    // RTLD_NEXT finds the next definition after this one. A plain lookup by name could return this
    // function and recurse. Being static, the pointer is looked up once, at the first call.
    static auto next =
        reinterpret_cast<int (*)(int, int, KVPropInstallation)>(dlsym(RTLD_NEXT, "KVPropSetInstallationPosition"));
    return next(avatar, prop, position);
}
int KVPropSetParent(int avatar, int prop, int parentJoint)
{
    {
        std::lock_guard<std::mutex> lock(propstest::g_callsMutex);
        // The joint index is kept as a float so that both kinds of call share one values list:
        // LeftHand shows up as {14}, RightHand as {10}.
        propstest::g_calls.push_back({"parent", avatar, prop, {float(parentJoint)}});
    }
    static auto next = reinterpret_cast<int (*)(int, int, int)>(dlsym(RTLD_NEXT, "KVPropSetParent"));
    return next(avatar, prop, parentJoint);
}
}

using namespace propstest;

namespace {

// A full body with one prop sensor (0xA1, joint 160).
const std::string kOneProp = kovaBody() + ",161";

// Prefixes every text of the two contexts, as a language would change them.
class MarkingTranslator : public QTranslator
{
public:
    // Only the two contexts used by the panel's texts are marked, so "Apply" becomes "zz:Apply".
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        const QByteArray c(context);
        if (c == "PropsPanel" || c == "QObject")
            return QStringLiteral("zz:") + QLatin1String(source);
        // A null string tells Qt that there is no translation here, and the text is then looked up
        // elsewhere or shown as its source.
        return QString();
    }
    // QTranslator calls itself empty while no file is loaded. This one makes its texts in
    // translate(), so it must answer false for Qt to accept it as a translator.
    bool isEmpty() const override { return false; }
};

struct GroupState {
    // The order matters: state() and the three constants below fill these flags by position, so a
    // moved field would silently change their meaning.
    bool binding, apply, remove, reset, contact, geometry;
    bool operator==(const GroupState& o) const
    {
        return binding == o.binding && apply == o.apply && remove == o.remove && reset == o.reset &&
            contact == o.contact && geometry == o.geometry;
    }
};
// Lets a failed EXPECT_EQ name each flag instead of printing raw bytes.
std::ostream& operator<<(std::ostream& os, const GroupState& s)
{
    return os << "binding " << s.binding << " apply " << s.apply << " remove " << s.remove << " reset " << s.reset
              << " contact " << s.contact << " geometry " << s.geometry;
}

class PropsPanelTest : public PropsTest
{
protected:
    GroupState state() const
    {
        // isEnabled() is also false when a parent widget is disabled, so these are the states a
        // user would meet, not just the flags set on each widget.
        return {child<QGroupBox>("props_binding_joint_group_box")->isEnabled(), button("props_apply_btn")->isEnabled(),
            button("props_remove_btn")->isEnabled(), button("props_reset_btn")->isEnabled(),
            child<QGroupBox>("AdjustContactGroupBox")->isEnabled(),
            child<QGroupBox>("AdjusPropsGroupBox")->isEnabled()};
    }
};

// The current actor cannot be bound, or there is none.
const GroupState kOff{false, false, false, false, false, false};
// The actor can be bound, but the view has not reported a prop for it: a joint may be chosen and
// applied, and there is nothing yet to adjust.
const GroupState kBindable{true, true, false, false, false, false};
// The view has reported a prop. The joint group is closed, while Apply stays enabled so that the
// adjusted matrix can be stored.
const GroupState kAttached{false, true, true, true, true, true};

TEST_F(PropsPanelTest, TheFormStartsWithItsObjectsTextsAndJointList)
{
    makePanel();
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Form"));
    EXPECT_EQ(child<QGroupBox>("props_binding_joint_group_box")->title(), QStringLiteral("Props binding"));
    EXPECT_EQ(child<QGroupBox>("AdjustContactGroupBox")->title(), QStringLiteral("Adjust contact point"));
    EXPECT_EQ(child<QGroupBox>("AdjusPropsGroupBox")->title(), QStringLiteral("Adjust props geometry"));
    EXPECT_EQ(child<QCheckBox>("ContactManipulatorShowCheckBox")->text(), QStringLiteral("Show manipulator"));
    EXPECT_EQ(child<QCheckBox>("ShowPropsManipulatorCheckBox")->text(), QStringLiteral("Show manipulator"));
    for (const auto& [name, text] : std::vector<std::pair<const char*, const char*>>{
             {"props_remove_btn", "Remove"}, {"props_reset_btn", "Reset"}, {"props_apply_btn", "Apply"}}) {
        EXPECT_EQ(button(name)->text(), QLatin1String(text));
        EXPECT_EQ(button(name)->styleSheet(),
            QStringLiteral("QPushButton::disabled {\n    color: gray;\n    font: Aharoni;\n}"));
    }
    EXPECT_EQ(state(), kOff);
    // The list has 37 joints and starts on index 10, RightHand. Later tests use these positions as
    // numbers, for example 14 for LeftHand and 0 for Hips.
    ASSERT_EQ(joints()->count(), 37);
    EXPECT_EQ(joints()->currentIndex(), 10);
    EXPECT_EQ(joints()->currentText(), QStringLiteral("RightHand"));
    EXPECT_EQ(joints()->itemText(0), QStringLiteral("Hips"));
    EXPECT_GE(joints()->minimumWidth(), 130);
    EXPECT_EQ(joints()->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(panel->joints().size(), 37u);
}

// Each case makes its own actor, checks the panel, then puts the sensor map back and clears the
// file, actors and devices, so no case sees what the last one left.
TEST_F(PropsPanelTest, OnlyAFullBodyKovaActorWithOnePropSensorCanBeBound)
{
    // A joint-162 sensor: 0xA5 put on joint 162 in the Kova map.
    zucore::solver::JoinSensorMap saved = *CoreSolver::instance().joinSensorMap(1);
    // Changed as a copy; the saved map is set again after each case.
    zucore::solver::JoinSensorMap with162 = saved;
    // An empty map is filled first, otherwise 0xA5 would be its only sensor.
    if (with162.sensorMap().empty())
        with162.updateSensorMap();
    with162.sensorMap()[0xA5] = 162;
    struct Case {
        const char* what;
        std::function<Actor*()> make;
        bool bindable;
    };
    // The sensor numbers in the hub texts are decimal: 161 is 0xA1 on joint 160, and 165 is 0xA5,
    // the sensor that the changed map puts on joint 162. A body with 161 and 162 has two prop
    // sensors and is refused.
    const Case cases[] = {
        {"one prop sensor", [&] { return startKova(kOneProp); }, true},
        {"two prop sensors", [&] { return startKova(kOneProp + ",162"); }, false},
        {"legacy device", [&] { return start(devicekit::legacyHub("1-17")); }, false},
        {"upper body mode",
            [&] {
                // The hub is the same as in the first case, so only the combination mode can make
                // the difference.
                Actor* a = startKova(kOneProp);
                ActorSolver::instance().setSensorCombinationMode(1, a);
                return a;
            },
            false},
        {"only joint 162",
            [&] {
                // The changed map must be in place before the hub starts and its actor is made.
                CoreSolver::instance().setKovaJoinSensorMap(with162);
                return startKova(kovaBody() + ",165");
            },
            false},
        {"file actor",
            [&] {
                const QString path = rectest::sampleRecording(QStringLiteral("props2s"), {"--seconds", "2"});
                EXPECT_FALSE(env->host.openFile(path).isEmpty());
                return ActorsManager::instance().currentActor();
            },
            false},
    };
    makePanel();
    for (const Case& c : cases) {
        Actor* a = c.make();
        ASSERT_NE(a, nullptr) << c.what;
        // The new actor may already be the current one. Going through null makes the next call a
        // real change, so the panel looks at the actor again, including a mode set after the actor
        // appeared.
        ActorsManager::instance().setCurrentActor(nullptr, true);
        ActorsManager::instance().setCurrentActor(a, true);
        EXPECT_EQ(PropsPanel::hasOnePropSensor(a), c.bindable) << c.what;
        EXPECT_EQ(state(), c.bindable ? kBindable : kOff) << c.what;
        EXPECT_EQ(joints()->isEnabled(), c.bindable) << c.what;
        CoreSolver::instance().setKovaJoinSensorMap(saved);
        PlayController::instance().closeFile(PlayController::CloseForOpen);
        ActorsManager& list = ActorsManager::instance();
        // Taken from the end, so the positions of the remaining actors do not shift while the list
        // is emptied.
        while (list.actorCount() > 0)
            list.removeActor(list.actorAt(list.actorCount() - 1), true);
        devices.clear();
        rectest::drain();
    }
}

TEST_F(PropsPanelTest, ApplyBindsThePropAndStoresTheJointAndTheReportedMatrix)
{
    Actor* a = startKova(kOneProp);
    makePanel();
    ASSERT_EQ(panel->currentActor(), a);
    ASSERT_EQ(state(), kBindable);
    // Before any report: the joint only; the prop goes under the chosen joint.
    joints()->setCurrentIndex(joints()->findText(QStringLiteral("LeftHand")));
    button("props_apply_btn")->click();
    // No matrix has been reported yet, so Apply leaves PropsMat unwritten instead of storing a
    // made-up one.
    EXPECT_EQ(stored(a, "PropsMat"), "(none)");
    EXPECT_EQ(stored(a, "PropsParentName"), "LeftHand");
    EXPECT_TRUE(ActorSolver::instance().hasProp(160, a));
    const std::vector<PropCall> calls = takePropCalls();
    // Apply makes exactly two solver calls, the position first and the parent joint second.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "install");
    EXPECT_EQ(calls[0].prop, 0);
    // The first three numbers are the contact point, here zero because none was reported. The
    // second Apply below shows 1, 3, -2 in the same places.
    EXPECT_EQ(calls[0].values, (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0.5f}));
    EXPECT_EQ(calls[1].name, "parent");
    EXPECT_EQ(calls[1].values, std::vector<float>{14});

    // A contact report (1, 2, 3) is kept as (1, 3, -2); a reported matrix is written as text.
    view.reportContact(idText(a), 1, 2, 3);
    // Chosen for the text form: 3e-7 and -3e-7 are written as 0 while 1e-6 is kept, and 12345678
    // is cut to six significant digits, 1.23457e+07.
    const double m[16] = {3e-7, 0.5, 12.25, 1.5e-05, 12345678, -2, 0, 1, -3e-7, 1e-6, 100, 0.1, 7, 8, 9, 1};
    view.reportMatrix(idText(a), m, 16);
    rectest::drain();
    EXPECT_EQ(
        panel->entries().at(unsigned(a->actorId())).listener->contactPoint(), (PropsPropertyChange::Vector{1, 3, -2}));
    joints()->setCurrentIndex(10);
    button("props_apply_btn")->click();
    // The space after the last number is part of the stored text.
    EXPECT_EQ(stored(a, "PropsMat"), "0 0.5 12.25 1.5e-05 1.23457e+07 -2 0 1 0 1e-06 100 0.1 7 8 9 1 ");
    EXPECT_EQ(stored(a, "PropsParentName"), "RightHand");
    const std::vector<PropCall> again = takePropCalls();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].values, (std::vector<float>{1, 3, -2, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0.5f}));
    EXPECT_EQ(again[1].values, std::vector<float>{10});
    // The entry starts over: nothing reported, no boxes.
    const PropsPanel::Entry* e = entry(a);
    // The sum is a short way to check that all three flags are 0.
    EXPECT_EQ(e->hasProps + e->showProps + e->showContact, 0);
    EXPECT_FALSE(e->listener->matrix().has_value());
    EXPECT_EQ(e->listener->contactPoint(), (PropsPropertyChange::Vector{0, 0, 0}));
}

TEST_F(PropsPanelTest, ResetStoresTheIdentityAndRemoveTakesOnlyAHeldProp)
{
    Actor* a = startKova(kOneProp);
    makePanel();
    attached(a);
    ASSERT_EQ(state(), kAttached);
    // Without Reset clearing it, this contact point would reach the solver as 4, 6, -5. The zeros
    // expected below show that it is dropped.
    view.reportContact(idText(a), 4, 5, 6);
    rectest::drain();
    takePropCalls();
    button("props_reset_btn")->click();
    EXPECT_EQ(stored(a, "PropsMat"), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 ");
    const std::vector<PropCall> calls = takePropCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].values, (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0.5f}));
    EXPECT_EQ(state(), kBindable);  // back to unattached until the view reports again

    // The first take empties the trace, so the one read after the click holds only what happened
    // since.
    KVTestEnableTrace(2);
    KVTestTakeTrace();
    attached(a);
    button("props_remove_btn")->click();  // held: removed
    EXPECT_FALSE(ActorSolver::instance().hasProp(160, a));
    std::string trace = KVTestTakeTrace();
    EXPECT_NE(trace.find("KVPropHandleNodeAsBVHPart " + std::to_string(a->avatarIndex()) + " 0 0"), std::string::npos)
        << trace;
    // The view's report enables Remove again although the solver no longer holds the prop. The
    // click must then skip the solver, yet still clear the entry's flags.
    attached(a);
    button("props_remove_btn")->click();  // not held: no solver call
    trace = KVTestTakeTrace();
    EXPECT_EQ(trace.find("KVPropHandleNodeAsBVHPart"), std::string::npos) << trace;
    const PropsPanel::Entry* e = entry(a);
    EXPECT_EQ(e->hasProps + e->showProps + e->showContact, 0);
}

TEST_F(PropsPanelTest, TheBoxesShowTheDraggersOfTheCurrentActor)
{
    Actor* a = startKova(kOneProp);
    makePanel();
    attached(a);
    // Drops the calls made by the preparation, so the list below holds only those of the three
    // clicks.
    view.take();
    child<QCheckBox>("ContactManipulatorShowCheckBox")->click();
    child<QCheckBox>("ShowPropsManipulatorCheckBox")->click();
    // A second click on the same box clears it, which gives the final "Props0 0" call and
    // showProps 0, while the contact box stays on.
    child<QCheckBox>("ShowPropsManipulatorCheckBox")->click();
    const std::string id = idText(a);
    EXPECT_EQ(view.take(),
        (std::vector<std::string>{"ShowContactPointDragger " + id + " Props0 1", "ShowPropsDragger " + id + " Props0 1",
            "ShowPropsDragger " + id + " Props0 0"}));
    EXPECT_EQ(entry(a)->showContact, 1);
    EXPECT_EQ(entry(a)->showProps, 0);
}

TEST_F(PropsPanelTest, TheStoredMatrixAndJointComeBackWithTheNextReport)
{
    Actor* a = startKova(kOneProp);
    makePanel();
    struct Case {
        QString matrix, parent;
        int selectedBefore;
        bool applied;
        int selectedAfter;
    };
    const QString identity = QStringLiteral("1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 ");
    // Matrix and joint are judged apart. An unusable matrix does not stop a known joint from being
    // selected ("junk" with Hips gives 0), and a joint missing from the list leaves the selection
    // alone but does not stop a good matrix (identity with Spine).
    const Case cases[] = {
        {identity, QStringLiteral("LeftHand"), 3, true, 14},
        {QStringLiteral("1 0 0 0 0 1 0 0 0 0 1 0 0 0 0"), QStringLiteral("Nowhere"), 3, false, 3},  // 15 numbers
        {QStringLiteral("junk"), QStringLiteral("Hips"), 3, false, 0},
        {QStringLiteral("1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 nan"), QStringLiteral("Head"), 3, false, 15},
        {identity, QStringLiteral("Spine"), 3, true, 3},  // a joint a prop cannot hang from
        {QString(), QStringLiteral("RightHand"), 3, false, 10},
    };
    for (const Case& c : cases) {
        store(a, "PropsMat", c.matrix);
        store(a, "PropsParentName", c.parent);
        // Starts on 3, so an untouched selection can be told from one that was set.
        joints()->setCurrentIndex(c.selectedBefore);
        view.take();
        attached(a);
        const std::vector<std::string> calls = view.take();
        const std::string set = "SetPropsGemoetryMat " + idText(a) + " Props0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
        // Compares the whole list of calls, so an applied matrix means this one call and no other.
        EXPECT_EQ(calls == std::vector<std::string>{set}, c.applied) << c.matrix.toStdString();
        EXPECT_EQ(joints()->currentIndex(), c.selectedAfter) << c.parent.toStdString();
    }
}

TEST_F(PropsPanelTest, MatrixTextIsWrittenAndReadAsStored)
{
    PropsPanel::Matrix m{};
    const double values[5] = {3e-7, 0.5, 12.25, 1.5e-05, 12345678};
    for (int i = 0; i < 5; ++i)
        m[size_t(i)] = values[i];
    // A tiny negative number must come out as "0", not "-0" or "-1e-09".
    m[15] = -1e-9;
    EXPECT_EQ(PropsPanel::matrixText(m).toStdString(), "0 0.5 12.25 1.5e-05 1.23457e+07 0 0 0 0 0 0 0 0 0 0 0 ");
    struct Case {
        QString text;
        bool used;
    };
    QString many;
    // Ten thousand numbers, 1 to 10000. Text longer than needed is accepted and its first 16
    // numbers are used, so element 15 is 16.
    for (int i = 0; i < 10000; ++i)
        many += QStringLiteral("%1 ").arg(i + 1);
    const Case cases[] = {
        {PropsPanel::matrixText(m), true},
        {QStringLiteral("  1\t2\n3 4 5 6 7 8 9 10 11 12 13 14 15 16"), true},
        {many, true},
        {QStringLiteral("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"), false},
        {QStringLiteral("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 inf"), false},
        {QStringLiteral("1 2 3 4 5 6 7 8 x 10 11 12 13 14 15 16"), false},
        {QString(), false},
        {QStringLiteral("\xff\xfe junk"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PropsPanel::matrixFromText(c.text).has_value(), c.used) << c.text.left(40).toStdString();
    // Reading also turns tiny values of either sign into 0, so a text that was not written by
    // matrixText() gives the same clean zeros.
    const auto back = PropsPanel::matrixFromText(QStringLiteral("3e-7 0.5 1 1 1 1 1 1 1 1 1 1 1 1 1 -2e-7"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ((*back)[0], 0.0);
    EXPECT_EQ((*back)[1], 0.5);
    EXPECT_EQ((*back)[15], 0.0);
    EXPECT_EQ((*PropsPanel::matrixFromText(many))[15], 16.0);
}

TEST_F(PropsPanelTest, PickingFollowsTheEntriesAndTheListChangesActForEveryActor)
{
    makePanel();
    view.take();
    ActorsManager& list = ActorsManager::instance();
    Actor* a = list.addActor(new Actor(Actor::DeviceKind, &ActorSolver::instance()), true);
    Actor* b = list.addActor(new Actor(Actor::DeviceKind, &ActorSolver::instance()), true);
    ASSERT_TRUE(a && b);
    // Picking is switched on once, after the first actor's listener; the second actor adds only
    // its registration.
    EXPECT_EQ(
        view.take(), (std::vector<std::string>{"Regist " + idText(a), "EnablePropsPick 1", "Regist " + idText(b)}));
    // The ids are taken while the actors still exist, because the pointers must not be used after
    // removal.
    const std::string aId = idText(a), bId = idText(b);
    list.removeActor(a, true);
    list.removeActor(b, true);
    // Picking goes off only when the last entry has gone, not after the first removal.
    EXPECT_EQ(view.take(), (std::vector<std::string>{"UnRegist " + aId, "UnRegist " + bId, "EnablePropsPick 0"}));
    EXPECT_TRUE(panel->entries().empty());

    // A recording's actors come and go together.
    const QString path = rectest::sampleRecording(QStringLiteral("props2actors"), {"--seconds", "1", "--actors", "2"});
    ASSERT_FALSE(env->host.openFile(path).isEmpty());
    ASSERT_EQ(list.actorCount(), 2);
    EXPECT_EQ(panel->entries().size(), 2u);
    EXPECT_EQ(view.registered(), 2u);
    PlayController::instance().closeFile(PlayController::CloseForOpen);
    EXPECT_TRUE(panel->entries().empty());
    EXPECT_EQ(view.registered(), 0u);
    const std::vector<std::string> calls = view.take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "EnablePropsPick 0");
}

TEST_F(PropsPanelTest, NothingReachesTheViewUntilItIsReadyThenEveryListenerOnce)
{
    // Set before the panel is made, so that its constructor already meets a view that is not
    // ready.
    view.initialised = false;
    Actor* a = startKova(kOneProp);
    makePanel();
    ActorsManager& list = ActorsManager::instance();
    Actor* b = list.addActor(new Actor(Actor::DeviceKind, &ActorSolver::instance()), true);
    ActorsManager::instance().setCurrentActor(a, true);
    button("props_apply_btn")->click();
    child<QCheckBox>("ContactManipulatorShowCheckBox")->setChecked(true);
    // Called directly on the panel, because no listener is registered that could bring a report
    // from the view.
    panel->NotifyProHasPropsFlag(int(a->actorId()));
    EXPECT_TRUE(view.take().empty());

    view.initialised = true;
    env->sdk->notifySceneReady();
    std::vector<std::string> calls = view.take();
    // Both lists are sorted since the order of the registrations is not what is checked here.
    std::sort(calls.begin(), calls.end());
    std::vector<std::string> want = {"EnablePropsPick 1", "Regist " + idText(a), "Regist " + idText(b)};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(calls, want);
    // A second ready notice must not register the listeners again, nor must a change of the
    // current actor.
    env->sdk->notifySceneReady();
    ActorsManager::instance().setCurrentActor(b, true);
    EXPECT_TRUE(view.take().empty());

    // A panel made when the view is ready registers what exists.
    panel.reset();
    // Drops the calls made by the old panel's end, leaving only those of the new one.
    view.take();
    makePanel();
    calls = view.take();
    // rfind with position 0 tests for a prefix, so "UnRegist " lines are not counted.
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("Regist ", 0) == 0; }), 2);
}

TEST_F(PropsPanelTest, AReportForAnotherActorAppliesThatActorsMatrixToIt)
{
    Actor* a = startKova(kOneProp, 100001);
    Actor* b = startKova(kOneProp, 100002);
    makePanel();
    ActorsManager::instance().setCurrentActor(a, true);
    // The two matrices differ in elements 12 to 14, so the call below shows whose matrix was used.
    store(a, "PropsMat", QStringLiteral("1 0 0 0 0 1 0 0 0 0 1 0 1 1 1 1 "));
    store(b, "PropsMat", QStringLiteral("1 0 0 0 0 1 0 0 0 0 1 0 2 2 2 1 "));
    view.take();
    // The report is for b while a is current: b's own stored matrix goes to b's prop, and the
    // buttons keep following a.
    attached(b);
    EXPECT_EQ(view.take(),
        (std::vector<std::string>{"SetPropsGemoetryMat " + idText(b) + " Props0 1 0 0 0 0 1 0 0 0 0 1 0 2 2 2 1"}));
    EXPECT_EQ(entry(b)->hasProps, 1);
    EXPECT_EQ(state(), kBindable);  // the current actor has no report

    // A matrix report of 15 numbers, a null one or a non-finite one changes nothing.
    const double good[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 5, 5, 1};
    double bad[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 9, 9, 9, 1};
    view.reportMatrix(idText(a), good, 16);
    view.reportMatrix(idText(a), bad, 15);
    view.reportMatrix(idText(a), nullptr, 16);
    // Full length this time, so the one non-finite number is the only reason to refuse it.
    bad[3] = std::nan("");
    view.reportMatrix(idText(a), bad, 16);
    const auto m = entry(a)->listener->matrix();
    ASSERT_TRUE(m.has_value());
    // Element 12 is still the 5 of the good matrix; any accepted bad one would have made it 9.
    EXPECT_EQ((*m)[12], 5.0);

    // Reports for ids nobody has, and for an actor without an entry.
    view.reportHasProps("4242", true);
    panel->NotifyProHasPropsFlag(4242);
    rectest::drain();
    EXPECT_TRUE(view.take().empty());
}

TEST_F(PropsPanelTest, ReportsFromTheViewsThreadReachThePanelOnTheGuiThread)
{
    Actor* a = startKova(kOneProp);
    makePanel();
    // Atomic because the lambda below would run on the reporting thread if delivery were wrong.
    std::atomic<int> onGui{0}, elsewhere{0};
    const PropsPanel::Entry* e = entry(a);
    // The panel is given as context object, so Qt delivers to the panel's thread. A lambda
    // connected without one would run on the thread that emits.
    QObject::connect(e->listener, &PropsPropertyChange::NotifyProHasPropsFlag, panel.get(),
        [&](int) { (QThread::currentThread() == panel->thread() ? onGui : elsewhere)++; });
    std::thread scene([&] {
        view.reportContact(idText(a), 1, 1, 1);
        view.reportHasProps(idText(a), true);
    });
    // join() runs no events, so the finished report still waits in the queue and hasProps is 0
    // until waitFor() lets the event loop run.
    scene.join();
    EXPECT_EQ(entry(a)->hasProps, 0);  // not yet: queued
    ASSERT_TRUE(rectest::waitFor([&] { return entry(a)->hasProps == 1; }));
    EXPECT_EQ(onGui.load(), 1);
    EXPECT_EQ(elsewhere.load(), 0);
    EXPECT_EQ(state(), kAttached);
}

TEST_F(PropsPanelTest, RecordingAndLanguageChanges)
{
    startKova(kOneProp);
    makePanel();
    env->sdk->notifyBeginRecord(QStringLiteral("/tmp/x.raw"));
    EXPECT_FALSE(panel->isEnabled());
    env->sdk->notifyEndRecord(QStringLiteral("/tmp/x.raw"));
    EXPECT_TRUE(panel->isEnabled());

    // Moved off the default, so that index 10 after the language change shows that the list was
    // filled anew.
    joints()->setCurrentIndex(2);
    MarkingTranslator marks;
    QCoreApplication::installTranslator(&marks);
    env->sdk->notifyLanguageChanged();
    EXPECT_EQ(child<QGroupBox>("props_binding_joint_group_box")->title(), QStringLiteral("zz:Props binding"));
    EXPECT_EQ(button("props_apply_btn")->text(), QStringLiteral("zz:Apply"));
    // Still 37: the translated names replace the old ones and are not added to them.
    ASSERT_EQ(joints()->count(), 37);
    EXPECT_EQ(joints()->currentIndex(), 10);
    EXPECT_EQ(joints()->currentText(), QStringLiteral("zz:RightHand"));
    QCoreApplication::removeTranslator(&marks);
    // With the translator gone, this second notice brings the plain texts back.
    env->sdk->notifyLanguageChanged();
    EXPECT_EQ(joints()->currentText(), QStringLiteral("RightHand"));
}

TEST_F(PropsPanelTest, TheListenersLeaveTheViewBeforeTheyAreDeleted)
{
    ActorsManager& list = ActorsManager::instance();
    // Both actors exist before the panel, so their listeners are registered while it is being
    // made.
    list.addActor(new Actor(Actor::DeviceKind, &ActorSolver::instance()), true);
    list.addActor(new Actor(Actor::DeviceKind, &ActorSolver::instance()), true);
    makePanel();
    ASSERT_EQ(view.registered(), 2u);
    view.take();
    panel.reset();
    EXPECT_EQ(view.registered(), 0u);
    const std::vector<std::string> calls = view.take();
    // One UnRegist for each of the two actors. A listener left behind would give the view a
    // pointer to a deleted object.
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("UnRegist ", 0) == 0; }),
        2);
}

}  // namespace
