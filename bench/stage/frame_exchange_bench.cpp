// One write and one read of a 354-value frame per actor, 8 actors round robin.
// Goal: at most 2 us per write+read pair.
#include "stage/frameexchange/actor_frame_manager.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_FlushAndReadFrame(benchmark::State& state)
{
    using FrameExchange::ActorFrameManager;
    constexpr unsigned kActors = 8;
    constexpr std::size_t kValues = 354;
    ActorFrameManager* m = ActorFrameManager::Ins();
    std::vector<float> in(kValues, 1.0f), out(kValues);
    const FrameExchange::FrameRecord rec{2, 1, {0, 0, 0}};
    unsigned actor = 0;
    for (auto _ : state) {
        in[0] += 1.0f;
        BVH_FRAME f{in.size(), in.data()};
        m->FlushFrameData(actor, f, &rec);
        float* p = out.data();
        int idx = 0;
        std::size_t n = out.size();
        FrameExchange::FrameRecord got;
        m->ReadActorFrameBufferData(actor, &p, idx, n, &got);
        benchmark::DoNotOptimize(out.data());
        actor = (actor + 1) % kActors;
    }
    ActorFrameManager::ReleasIns();
}
BENCHMARK(BM_FlushAndReadFrame);

}  // namespace
