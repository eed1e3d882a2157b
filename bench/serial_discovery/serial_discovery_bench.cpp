// A simulated hub plugged in on a pseudo-terminal: the time from its port appearing to the
// serial side reporting the hub found (goal: under 3 s). Two roads in one run:
//  - Arrival: this build. The port is probed when the port source reports it; without a
//    udev daemon the source rescans every 2 s, so the report comes at a random point of
//    that period after the plug (the slow case; a udev monitor reports at once).
//  - Listing: the earlier road. Besides the arrival, every device listing (twice a second,
//    the hub watch's timer) probed the unknown ports; emulated by a search start every
//    500 ms, which lists and probes the same way.
// Each plug is a fresh manager and hub; the phases of the rescan and of the listing timer
// are random. Counters: mean and worst seconds over the plugs.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "platform/ports/portsource.h"
#include "tools/hubsim/hub.h"
#include "tools/hubsim/ptylink.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/serialportmanager.h"

using namespace zucore::comm;
using namespace zucore::comm::internal;

namespace {

constexpr int kPlugs = 8;
constexpr int kRescanMs = platform::UdevPortSource::kRescanMs;
constexpr int kListingMs = 500;

struct Found : SerialportManager::IDelegate {
    bool found = false;
    void onNewEquipment(Equipment*) override { found = true; }
};

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "serial_discovery_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

// Seconds from the plug to the report; negative when the hub was not found in 20 s.
double plugOnce(bool listing, std::mt19937& rng)
{
    hubsim::Config cfg;
    cfg.sensors = hubsim::makeSensors("1-17");
    cfg.dataFrequency = 0;
    hubsim::wire::parseVersion("1.0.0.0", cfg.boot);
    hubsim::wire::parseVersion("1.0.2.0", cfg.app);
    hubsim::Hub hub(cfg);
    hubsim::PtyLink link(hub);
    if (!link.open())
        return -1;
    link.start();
    platform::PortInfo port;
    port.name = QStringLiteral("ttyUSB0");
    port.path = QString::fromStdString(link.slavePath());

    platform::ScriptedPortSource source;
    Found observer;
    SerialportManager manager;
    manager.setPortSource(&source);
    manager.start(&observer, 5);
    QTimer lister;
    if (listing) {
        QObject::connect(&lister, &QTimer::timeout, [&] {
            manager.startSearch();
            manager.stopSearch();
        });
        lister.start(kListingMs);
    }
    // Let the listing timer run at a random phase before the plug.
    std::uniform_int_distribution<int> phase(0, kRescanMs - 1);
    QElapsedTimer wait;
    wait.start();
    const int before = phase(rng) % kListingMs;
    while (wait.elapsed() < before)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    QElapsedTimer clock;
    clock.start();
    source.setPorts({port});  // listed from now on
    QTimer::singleShot(kRescanMs - phase(rng), [&] { emit source.arrived(port); });
    while (!observer.found && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = observer.found ? double(clock.nsecsElapsed()) / 1e9 : -1;
    lister.stop();
    manager.stop();
    link.stop();
    return seconds;
}

void run(benchmark::State& state, bool listing)
{
    app();
    std::mt19937 rng(listing ? 7 : 11);
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        for (int i = 0; i < kPlugs; ++i) {
            const double s = plugOnce(listing, rng);
            if (s < 0) {
                state.SkipWithError("the hub was not found within 20 s");
                return;
            }
            times.push_back(s);
        }
    }
    double sum = 0;
    for (double t : times)
        sum += t;
    state.counters["mean_s"] = times.empty() ? 0 : sum / double(times.size());
    state.counters["worst_s"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    state.counters["goal_s"] = 3.0;
}

void BM_PluggedHubFoundByArrival(benchmark::State& state)
{
    run(state, false);
}

void BM_PluggedHubFoundWithTheEarlierListing(benchmark::State& state)
{
    run(state, true);
}

}  // namespace

BENCHMARK(BM_PluggedHubFoundByArrival)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PluggedHubFoundWithTheEarlierListing)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
