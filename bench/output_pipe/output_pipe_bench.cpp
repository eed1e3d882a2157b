// Cost of delivering one BVH frame through the output pipe to 1, 4 and 16 subscribers, as
// the library's callback does it, and the heap allocations made per frame (must be 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "zucore/solver/binding/callbacks.h"
#include "zucore/solver/outputpipe.h"

namespace {
// Replaces the global operator new with one that counts, then calls the library's BVH and
// centre-of-mass callbacks directly with fixed input. Each benchmark registers its subscribers on
// the shared pipe, runs the callback in the timed loop, and destroys the subscribers before
// releasing the pipe. The subscribers add into a local sum, which keeps their work observable. The
// BVH benchmark alone reads the allocation counter, and reports an error when it moved during
// delivery.
std::atomic<uint64_t> g_allocations{0};
}

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would pass for running out of memory here, so a request of
    // zero bytes asks for one.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The replaced operator new gets its memory from malloc, so each form of delete must hand it to
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace zucore::solver;

static void BM_DeliverBvhFrame(benchmark::State& state) {
    OutputPipe& pipe = OutputPipe::instance();
    pipe.initialize();
    const int subscribers = static_cast<int>(state.range(0));
    std::vector<OutputPipe::Handle> handles;
    uint64_t sink = 0;
    for (int i = 0; i < subscribers; ++i) {
        auto* h = pipe.createSubscriber(OutputPipe::LiveSubscriber);
        pipe.setBvhCallback(h, [&sink](const _tagBVH_PIPE_DATA_FRAME* f, int n) {
            sink += static_cast<uint64_t>(n) + f->header[2];
        });
        handles.push_back(h);
    }
    // a 180-value frame in the current layout: 784 bytes
    std::vector<uint8_t> frame(784, 0);
    const uint32_t version = 0x01000003u, count = 180;
    // Offsets 2 and 6 are not aligned for a uint32_t, hence memcpy.
    std::memcpy(frame.data() + 2, &version, 4);
    std::memcpy(frame.data() + 6, &count, 4);
    void* user = pipe.pipe();

    // Taken after subscribers, handles and frame are set up, so their allocations stay out of the
    // difference.
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        binding::bvhFrameCallback(user, frame.data(), 784);
        benchmark::DoNotOptimize(sink);
    }
    // Read before the counters are filled, because inserting into that map allocates.
    const uint64_t allocs = g_allocations.load() - before;
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
    // Reported beside the result, not enforced: 600 ns for 1 subscriber, 2100 ns for 16.
    state.counters["budget_ns"] = 500.0 + 100.0 * subscribers;
    // The callbacks hold a reference to the local sink, so they must be gone before it is.
    for (auto* h : handles) pipe.destroySubscriber(h);
    pipe.release();
    if (allocs != 0) state.SkipWithError("heap allocation while delivering");
}
BENCHMARK(BM_DeliverBvhFrame)->Arg(1)->Arg(4)->Arg(16);

// Centre of mass: the text is parsed once per item whatever the number of subscribers.
static void BM_DeliverCenterOfMass(benchmark::State& state) {
    OutputPipe& pipe = OutputPipe::instance();
    pipe.initialize();
    std::vector<OutputPipe::Handle> handles;
    float sink = 0;
    for (int i = 0; i < state.range(0); ++i) {
        auto* h = pipe.createSubscriber(OutputPipe::LiveSubscriber);
        pipe.setCenterOfMassCallback(h, [&sink](int, float* xyz) { sink += xyz[1]; });
        handles.push_back(h);
    }
    const char text[] = "AID0-vect_Mass:0.012345 0.981234 -0.004321 ||";
    void* user = pipe.pipe();
    for (auto _ : state) {
        // The length leaves out the terminating NUL: 45 characters.
        binding::centerOfMassCallback(user, 0, text, sizeof text - 1);
        benchmark::DoNotOptimize(sink);
    }
    for (auto* h : handles) pipe.destroySubscriber(h);
    pipe.release();
}
BENCHMARK(BM_DeliverCenterOfMass)->Arg(1)->Arg(4);

BENCHMARK_MAIN();
