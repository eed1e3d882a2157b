// Two hubs stream over fake links in virtual time while actors come and go through the
// actors manager and the hubs' own stops and starts, the dock is shown with a fast refresh,
// and profiles are added and removed in between.
#include "app/actorsetup/actoritem.h"
#include "app/actorsetup/actorlistwidget.h"
#include "app/actorsetup/actorsetupmodules.h"
#include "app/actorsetup/sensormanagermodule.h"
#include "app/actorsetup/ytmodelview.h"
#include "app/actorsetup/ytsensorsmanagerpanel.h"
#include "tests/app/actorsetup/support/actorsetupenv.h"
#include "tests/support/devices/devicekit.h"
#include "zucore/comm/kovahelperimpl.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/equipmentext/equipmentext.h"

#include <QComboBox>

namespace {

using namespace actorsetuptest;

// Seventeen sensor ids, the same for both hubs; start expects one actor from them.
const char* kBody = "1,2,3,4,36,37,38,72,90,91,92,93,94,126,127,128,129";

struct StreamingHub {
    StreamingHub()
        : device(devicekit::kovaHub("1.0.2.0", kBody))
    {}
    bool open() { return device.initialize() && ext.init(&device); }
    bool start()
    {
        // Starting is asynchronous: it counts as done once the facade has its actor, not when the
        // request is accepted.
        return device.kova()->startCapture(0) &&
            devicekit::processUntil([&] { return ext.actors().size() == 1; }, 60000);
    }
    bool stop()
    {
        return device.kova()->stopCapture() && devicekit::processUntil([&] { return ext.actors().empty(); }, 60000);
    }
    // The facade is detached and its actors removed while the device is still up.
    ~StreamingHub()
    {
        ext.detach();
        ext.removeActors();
        device.shutdown();
    }
    // Declared before ext, which is given this device's address, so ext is destroyed first.
    devicekit::FakeLinkEquipment device;
    zucore::EquipmentExt ext;
};

TEST(SensorMapChurn, ActorsComeAndGoWhileTwoHubsStream)
{
    Env env({{"SensorManagerModule", &createSensorManagerModule}});
    SensorManagerModule* module = nullptr;
    for (IModule* m : env.sdk->modules())
        if (auto* s = dynamic_cast<SensorManagerModule*>(m))
            module = s;
    ASSERT_NE(module, nullptr);
    env.host.window.resize(900, 700);
    env.host.window.show();
    YTSensorsManagerPanel* panel = module->panel();
    ActorListWidget* rows = panel->actorList();
    // Shorter than the wait of 3 in each cycle, so the shown view's timer can fire between
    // changes.
    panel->setRefreshInterval(2);
    ActorsManager& list = ActorsManager::instance();

    // Declared after env, so the hubs are taken down before it.
    StreamingHub first, second;
    ASSERT_TRUE(first.open() && second.open());
    ASSERT_TRUE(first.start() && second.start());

    // What has to hold between steps: there are as many rows as actors, each row's actor is still
    // listed, and hidden views have neither timer nor actor. An ASSERT in here leaves the lambda,
    // not the test.
    auto consistent = [&](int cycle) {
        ASSERT_EQ(rows->count(), list.actorCount()) << cycle;
        for (ActorItem* row : rows->rows()) {
            bool listed = false;
            for (int i = 0; i < list.actorCount(); ++i)
                listed = listed || list.actorAt(i) == row->actor();
            ASSERT_TRUE(listed) << "stale row at cycle " << cycle;
            // The box has one entry more than there are profiles.
            ASSERT_EQ(row->bodySizeBox()->count(), env.bodies()->bodyDimensions().size() + 1) << cycle;
        }
        for (YtModelView* v : {panel->view(0), panel->view(1), panel->view(2)}) {
            if (!v || v == panel->currentView())
                continue;
            ASSERT_EQ(v->refreshTimerId(), 0) << "a hidden view with a timer at cycle " << cycle;
            ASSERT_EQ(v->actor(), nullptr) << cycle;
        }
        ASSERT_EQ(panel->currentView()->actor(), list.currentActor()) << cycle;
    };

    QList<BodyDimension*> profiles;
    for (int cycle = 0; cycle < 200; ++cycle) {
        Actor* file = addActor(Actor::FileKind, cycle % 2);
        Actor* device = addActor(Actor::DeviceKind, cycle % 3 == 0 ? 0 : 1);
        // The two hub actors and the two just added make at least four, so the index is in range.
        if (cycle % 4 == 0)
            list.setCurrentActor(list.actorAt(cycle % list.actorCount()), true);
        // A profile comes at cycles 0, 5, 10 and so on, and goes three cycles later, so the rows'
        // boxes grow and shrink during the run.
        if (cycle % 5 == 0)
            profiles << env.addProfile(QStringLiteral("P%1").arg(cycle), 1.0 + cycle / 1000.0);
        if (cycle % 5 == 3 && !profiles.isEmpty())
            env.bodies()->removeBodyDimension(profiles.takeFirst());
        vstest::waitFor([] { return false; }, 3);  // the views tick, the hubs stream
        consistent(cycle);
        // Odd cycles remove the file actor first, even ones the device actor, so both orders are
        // run through.
        list.removeActor(cycle % 2 ? file : device, true);
        list.removeActor(cycle % 2 ? device : file, true);
        // Cycles 10, 60, 110 and 160 restart the first hub, 35, 85, 135 and 185 the second, while
        // the other keeps streaming.
        if (cycle % 25 == 10) {
            StreamingHub& hub = cycle % 50 == 10 ? first : second;
            ASSERT_TRUE(hub.stop()) << cycle;
            consistent(cycle);
            ASSERT_TRUE(hub.start()) << cycle;
        }
        consistent(cycle);
        if (cycle % 10 == 9)
            drain();
    }
    // Just the hubs' own actors are left, one from each.
    EXPECT_EQ(list.actorCount(), 2);
    EXPECT_EQ(rows->count(), 2);
}

}  // namespace
