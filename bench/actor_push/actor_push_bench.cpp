// Push path per motion frame: EquipmentExtImpl::onMotionData -> ActorSolverBase::
// pushDataForAvatar -> the library's push, which returns at once (push bypass). Reports
// nanoseconds and heap allocations per frame, for one Kova actor and for three legacy actors.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "external/kvlib/include/kvlib_test.h"
#include "tests/support/devices/devicekit.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/coresolver.h"

namespace {
// Per thread: the device's IO thread and the library's threads keep running beside the loop.
thread_local uint64_t t_allocations = 0;
}

void* operator new(std::size_t n) {
    ++t_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    ++t_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace zucore::solver;

void startServices() {
    static bool started = false;
    if (started) return;
    started = true;
    devicekit::app();
    CoreSolver::instance().initialize();
    ActorSolver::instance().initialize();
    ActorsManager::instance().initialize();
}

void BM_PushPath(benchmark::State& state) {
    startServices();
    const bool legacy = state.range(0) != 0;
    hubsim::Config cfg = legacy ? devicekit::legacyHub("1-51")
                                : devicekit::kovaHub("1.0.2.0", "1,2,3,4,36,37,38,72,90,91,92,93,94,126,127,128,129");
    devicekit::FakeLinkEquipment d(cfg);
    d.initialize();
    zucore::EquipmentExt ext;
    ext.init(&d);
    if (legacy) {
        d.legacy()->startCapture();
        devicekit::processFor(200);
        d.legacy()->startStreaming();
    } else {
        d.kova()->startCapture(0);
    }
    devicekit::processUntil([&] { return ActorsManager::instance().actorCount() > 0; }, 10000);
    d.setAsyncDelegate(nullptr);  // the hub's own frames stop; the loop feeds the facade
    KVTestSetPushBypass(1);
    // Frames of the last actor's range (legacy: the walk visits every actor).
    std::vector<uint8_t> frame(37, 0);
    frame[0] = 0xFD;
    frame[3] = legacy ? 40 : 1;
    zucore::comm::Equipment::IAsyncDelegate* road = ext.motionReceiver();
    const uint64_t before = t_allocations;
    for (auto _ : state) road->onMotionData(frame.data(), 37);
    const uint64_t allocations = t_allocations - before;
    state.counters["actors"] = ActorsManager::instance().actorCount();
    state.counters["allocs/frame"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    KVTestSetPushBypass(0);
    ext.detach();
}

}  // namespace

BENCHMARK(BM_PushPath)->Arg(0)->Arg(1);
BENCHMARK_MAIN();
