// The data visualizer in the capture program started in process while two simulated Kova
// hubs on pseudo-terminals stream two actors with motions of their own: the curves carry
// only the current actor's values, and after a switch of the current actor only the new
// one's.
#include "app/shell/application/mainwindow.h"
#include "app/tools/datavisualizer/ytdatavlcanvaswidget.h"
#include "app/tools/datavisualizer/ytdatavlconfigwidget.h"
#include "app/tools/datavisualizer/ytdatavlpanel.h"
#include "app/tools/datavisualizer/ytdatavltreewidget.h"
#include "platform/ports/portsource.h"
#include "tests/support/capturerun/capturerun.h"
#include "tests/support/devices/devicekit.h"
#include "tools/hubsim/ptylink.h"
#include "tools/performer/performer.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/equipmentsmanager.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"
#include "zucore/solver/actor.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/outputpipe.h"
#include "zucore/solver/outputsettings.h"

#include <QDockWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace datavisualizer_hubs_test {

using capturerun::pumpUntil;
using capturerun::timeout;
using zucore::solver::_tagBVH_PIPE_DATA_FRAME;
using zucore::solver::Actor;
using zucore::solver::ActorsManager;
using zucore::solver::OutputPipe;

// The component of the first, second and third angle per rotation order.
const char* const kAngleLetters[6] = {"XZY", "YXZ", "XYZ", "YZX", "ZXY", "ZYX"};
const QStringList kHipsAngles = {"Hips@AngleX", "Hips@AngleY", "Hips@AngleZ"};

// A subscriber of its own: every Hips angle each avatar's BVH frames carried, by curve key.
struct HipsAngles {
    HipsAngles()
    {
        handle = OutputPipe::instance().createSubscriber(OutputPipe::LiveSubscriber);
        OutputPipe::instance().setBvhCallback(handle, [this](const _tagBVH_PIPE_DATA_FRAME* f, int length) {
            const auto* b = reinterpret_cast<const uint8_t*>(f);
            uint32_t version = 0;
            int32_t count = 0, reference = 0, avatar = -1;
            std::memcpy(&version, b + 2, 4);
            std::memcpy(&count, b + 6, 4);
            std::memcpy(&reference, b + 14, 4);
            std::memcpy(&avatar, b + 18, 4);
            const int at = reference ? 6 : 0;
            if (version != 0x01000003u || count < at + 6 || length < 64 + 4 * count)
                return;
            const int order = zucore::solver::OutputSettings::instance().rotationOrder();
            std::lock_guard<std::mutex> lk(lock);
            for (int k = 0; k < 3; ++k) {
                float v = 0;
                std::memcpy(&v, b + 64 + 4 * (at + 3 + k), 4);
                seen[avatar][QStringLiteral("Hips@Angle") + QChar(kAngleLetters[order][k])].insert(double(v));
            }
        });
    }
    ~HipsAngles() { OutputPipe::instance().destroySubscriber(handle); }
    // Whether every value is one the avatar sent for that key.
    bool allFrom(int avatar, const QString& key, const QVector<double>& values)
    {
        std::lock_guard<std::mutex> lk(lock);
        const std::set<double>& sentValues = seen[avatar][key];
        for (double v : values)
            if (!sentValues.count(v))
                return false;
        return true;
    }
    // Values of the key the avatar sent that the other never did.
    int ownValues(int avatar, int other, const QString& key)
    {
        std::lock_guard<std::mutex> lk(lock);
        int n = 0;
        for (double v : seen[avatar][key])
            n += seen[other][key].count(v) ? 0 : 1;
        return n;
    }
    OutputPipe::Handle handle = nullptr;
    std::mutex lock;
    std::map<int, std::map<QString, std::set<double>>> seen;
};

// A full body on the Kova map's ids: the start needs no mode or sensor-map question.
static hubsim::Config hubOf(double headingDeg, unsigned seed)
{
    performer::Config pc;
    pc.headingDeg = headingDeg;
    pc.seed = seed;
    auto body = std::make_shared<performer::Performer>(pc);
    body->standardScript();
    hubsim::Config c = devicekit::kovaHub("1.0.2.0", "1,2,3,4,36,37,38,72,90,91,92,93,94,126,127,128,129");
    c.performer = body;
    c.identityNumber += seed;
    return c;
}

static std::vector<zucore::comm::KovaHelper*> kovaHelpers()
{
    std::vector<zucore::EquipmentExt*> devices;
    zucore::EquipmentsManagerExt::instance()->equipments(devices);
    std::vector<zucore::comm::KovaHelper*> out;
    for (zucore::EquipmentExt* d : devices)
        if (d && d->equipment())
            if (auto* k = dynamic_cast<zucore::comm::KovaHelper*>(d->equipment()->helper()))
                out.push_back(k);
    return out;
}

TEST(DataVisualizerEndToEnd, PlotsOnlyTheCurrentOfTwoLiveActors)
{
    capturerun::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    // Two performers: one holds still facing one way, the other walks facing another.
    hubsim::Hub still(hubOf(37, 1));
    hubsim::Hub walking(hubOf(150, 2));
    ASSERT_TRUE(still.setPose(hubsim::PerformerPose::Steady));
    ASSERT_TRUE(walking.setPose(hubsim::PerformerPose::Walk));
    hubsim::PtyLink stillLink(still), walkingLink(walking);
    ASSERT_TRUE(stillLink.open());
    ASSERT_TRUE(walkingLink.open());
    stillLink.start();
    walkingLink.start();
    platform::ScriptedPortSource ports;
    int n = 0;
    for (const hubsim::PtyLink* link : {&stillLink, &walkingLink}) {
        platform::PortInfo port;
        port.name = QStringLiteral("ttyUSB%1").arg(n++);
        port.path = QString::fromStdString(link->slavePath());
        ports.add(port);
    }
    {
        capturerun::Options options;
        options.beforeDevices = [&ports] { zucore::comm::EquipmentsManager::instance()->setPortSource(&ports); };
        capturerun::Program program(options);
        QString why;
        CAPTURERUN_REQUIRE_NETWORK();
        ASSERT_TRUE(program.start(&why)) << why.toStdString();
        MainWindow* window = program.window();

        std::vector<zucore::comm::KovaHelper*> hubs;
        ASSERT_TRUE(pumpUntil([&] { return (hubs = kovaHelpers()).size() == 2; }));
        ActorsManager& actors = ActorsManager::instance();
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(hubs[size_t(i)]->startCapture(0));
            ASSERT_TRUE(pumpUntil([&] { return actors.actorCount() == i + 1; }));
        }
        Actor* char00 = actors.actorAt(0);
        Actor* char01 = actors.actorAt(1);
        ASSERT_EQ(char00->name(), "Char00");
        ASSERT_EQ(char01->name(), "Char01");
        actors.setCurrentActor(char00, true);

        auto* panel = window->findChild<QDockWidget*>(QStringLiteral("DataVlPanel"))->findChild<YTDataVlPanel*>();
        ASSERT_NE(panel, nullptr);
        YTDataVlConfigWidget* config = panel->configWidget();
        YTDataVlCanvasWidget* plot = panel->plot();
        window->OnLayout(2);  // brings the dock to the front: plotting starts
        ASSERT_TRUE(pumpUntil([&] { return plot->isRefreshing(); }, timeout(10000)));

        HipsAngles sent;
        // Ticks Hips and the angles, then waits until every curve holds values, each one a
        // value the current actor sent.
        const auto plotsOnly = [&](Actor* current, Actor* other) {
            config->table()->item(0, 1)->setCheckState(Qt::Checked);
            emit config->table()->cellClicked(0, 1);
            QTreeWidgetItem* angle = config->tree()->itemOf(QStringLiteral("@Angle"));
            ASSERT_NE(angle, nullptr);
            angle->setCheckState(1, Qt::Checked);
            emit config->tree()->itemClicked(angle, 1);
            ASSERT_EQ(plot->curveKeys(), kHipsAngles);
            const int own = current->avatarIndex(), theirs = other->avatarIndex();
            ASSERT_TRUE(pumpUntil([&] {
                for (const QString& key : kHipsAngles) {
                    const QVector<double> stored = plot->storedValues(key);
                    if (stored.size() < 60 || !sent.allFrom(own, key, stored))
                        return false;
                }
                return true;
            })) << current->name();
            // The other actor's motion differs: its values were there to be plotted.
            for (const QString& key : kHipsAngles)
                EXPECT_GT(sent.ownValues(theirs, own, key), 0) << key.toStdString();
        };
        plotsOnly(char00, char01);
        // The switch rebuilds the rows unticked and drops the curves.
        actors.setCurrentActor(char01, true);
        EXPECT_TRUE(plot->curveKeys().isEmpty());
        plotsOnly(char01, char00);
        program.shutDown();
    }
    zucore::comm::EquipmentsManager::instance()->setPortSource(nullptr);
    stillLink.stop();
    walkingLink.stop();
}

}  // namespace datavisualizer_hubs_test
