// Workload W: 8 actors x 21 sensors, 60 frames per sensor per second with two samples each
// (120 solved frames per actor per second). Goals: <= 10 us per solved actor frame with
// outputs to null receivers, <= 1 us for a push that completes nothing and no heap
// allocation for it, recording adds <= 10 %, opening a recording <= 1 s per hour,
// pre-calculation >= 100 x real time, random seek p95 <= 50 ms, contact status <= 100 ns,
// export replay >= 100 x real time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <random>
#include <thread>

#include <sys/resource.h>

#include "tests/external/kvlib/kv_motion.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

}  // namespace

// Counting allocator. Out of line, so that no caller sees new and free paired.
__attribute__((noinline)) void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t n) { return operator new(n); }
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace kvt;

constexpr int kActors = 8;

void nullFrame(void*, const void*, int) {}
void nullProgress(void*, int, int) {}

// 21 sensors: the test body and four trunk and neck sensors more.
const std::vector<Bind>& binds21() {
    static const std::vector<Bind> b = [] {
        std::vector<Bind> v = fullBody();
        v.push_back({16, 0x90});
        v.push_back({17, 0x91});
        v.push_back({19, 0x92});
        v.push_back({20, 0x93});
        return v;
    }();
    return b;
}

// The 21 frames of each of `instants` instants, 37 bytes each.
const std::vector<std::vector<uint8_t>>& instantsW(int instants) {
    static std::map<int, std::vector<std::vector<uint8_t>>> cache;
    auto& v = cache[instants];
    if (v.empty())
        for (int n = 0; n < instants; ++n) v.push_back(instantFrames(n, binds21()));
    return v;
}

// CPU time of the whole process (every thread), in seconds.
double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

NullFactory& nullFactory() {
    static NullFactory f;
    return f;
}

void session(bool outputs) {
    KVLibInit(nullptr);
    KVCreateMotreel(&nullFactory());
    KVRegisterBvhDataBoardcastHandle(&nullFrame, nullptr);
    KVRegisterCalculatedDataBoardcastHandle(&nullFrame, nullptr);
    KVRegisterRawDataPlayingProgressHandle(&nullProgress, nullptr);
    KVEnableBvhDataBoardcast(outputs ? 1 : 0);
    KVEnableCalculationDataBoardcast(outputs ? 1 : 0);
    for (int i = 0; i < kActors; ++i) {
        const int a = KVCreateAvatar();
        for (const Bind& b : binds21()) KVBindSensor(a, b.bone, b.sensor);
    }
}

void endSession() {
    KVCloseRawDataFile();
    while (KVGetAvatarCount() > 0) KVRemoveAvatar(KVGetAvatarCount() - 1);
    KVCloseMotreel(&nullFactory());
    KVLibRelease();
}

// Pushes instant n (21 pushes of one frame) for every actor; `waits`, when given, gets
// each push's duration in microseconds.
void pushInstant(int n, std::vector<double>* waits = nullptr) {
    const auto& all = instantsW(256);
    const std::vector<uint8_t>& frames = all[static_cast<size_t>(n) % all.size()];
    for (int a = 0; a < kActors; ++a)
        for (size_t s = 0; s + 37 <= frames.size(); s += 37) {
            if (!waits) {
                KVPushDataForAvatar(a, frames.data() + s, 37);
                continue;
            }
            const auto t0 = std::chrono::steady_clock::now();
            KVPushDataForAvatar(a, frames.data() + s, 37);
            waits->push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
}

// Pushes `instants` instants from `n` on at W's real pace (one every 1/60 s) and returns
// when their time is over.
void pushAtPace(int& n, int instants, std::vector<double>* waits = nullptr) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < instants; ++i) {
        std::this_thread::sleep_until(t0 + std::chrono::microseconds(i * 1000000 / 60));
        pushInstant(n++, waits);
    }
    std::this_thread::sleep_until(t0 + std::chrono::microseconds(instants * 1000000 / 60));
}

void BM_SolvedActorFrame(benchmark::State& state) {
    session(true);
    const bool recording = state.range(0) != 0;
    const std::string dir = tempDir();
    KVSetDataFolders(dir.c_str(), dir.c_str());
    for (int n = 0; n < 16; ++n) pushInstant(n);
    if (recording) KVExportRawData();
    int n = 16;
    const uint64_t allocBefore = g_allocations.load();
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) pushInstant(n++);
    const double cpu = processCpuSeconds() - cpuBefore;
    const uint64_t allocs = g_allocations.load() - allocBefore;
    if (recording) KVStopExportRawData();
    // each instant solves two frames per actor
    const double frames = static_cast<double>(state.iterations()) * kActors * 2;
    state.counters["per_solved_actor_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // CPU time of all threads (pusher, delivery, writer) per frame, in microseconds
    state.counters["cpu_us_per_solved_actor_frame"] = cpu * 1e6 / frames;
    // pushes that complete a step included (one in 21 here)
    state.counters["allocations_per_push"] = static_cast<double>(allocs) / (frames / 2 * 21);
    endSession();
    std::string cmd = "rm -rf " + dir;
    (void)std::system(cmd.c_str());
}
BENCHMARK(BM_SolvedActorFrame)->Arg(0)->Arg(1)->ArgName("recording")->UseRealTime();

// What recording adds to pushing W at full speed: blocks of instants with and without a
// recording, alternated (which goes first alternates too) so that the machine's own drift
// falls on both; the median of the pairs' ratios. Starting and stopping are not timed.
void BM_RecordingCost(benchmark::State& state) {
    session(true);
    const std::string dir = tempDir();
    KVSetDataFolders(dir.c_str(), dir.c_str());
    for (int n = 0; n < 16; ++n) pushInstant(n);
    constexpr int kBlock = 600;
    int n = 16;
    bool recordFirst = false;
    std::vector<double> ratios;
    for (auto _ : state) {
        double t[2] = {};
        for (int k = 0; k < 2; ++k) {
            const bool rec = (k == 0) == recordFirst;
            std::string path;
            if (rec) path = KVExportRawData();
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kBlock; ++i) pushInstant(n++);
            t[rec] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (rec) {
                KVStopExportRawData();
                std::remove(path.c_str());
            }
        }
        recordFirst = !recordFirst;
        ratios.push_back(t[1] / t[0]);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["recording_adds_percent"] = 100.0 * (ratios[ratios.size() / 2] - 1.0);
    state.counters["best_pair_percent"] = 100.0 * (ratios.front() - 1.0);
    state.counters["worst_pair_percent"] = 100.0 * (ratios.back() - 1.0);
    endSession();
    (void)std::system(("rm -rf " + dir).c_str());
}
BENCHMARK(BM_RecordingCost)->Iterations(21)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same cost at W's real pace: blocks with and without a recording alternate (which
// comes first alternates too). A block pushes one second unmeasured (a recording's first
// second fills buffers it has not used yet), then three seconds measured as the CPU time of
// the whole process, the writer thread's included. Starting and stopping are not measured.
void BM_RecordingCostAtRealPace(benchmark::State& state) {
    session(true);
    const std::string dir = tempDir();
    KVSetDataFolders(dir.c_str(), dir.c_str());
    for (int n = 0; n < 16; ++n) pushInstant(n);
    int n = 16;
    bool recordFirst = false;
    double cpuShare[2] = {};
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const bool rec = (k == 0) == recordFirst;
            std::string path;
            if (rec) path = KVExportRawData();
            pushAtPace(n, 60);
            const double cpu0 = processCpuSeconds();
            pushAtPace(n, 180);
            cpuShare[rec] += (processCpuSeconds() - cpu0) / 3;
            if (rec) {
                KVStopExportRawData();
                std::remove(path.c_str());
            }
        }
        recordFirst = !recordFirst;
    }
    // the blocks' totals: a single block's CPU time moves by several per cent
    state.counters["recording_adds_percent"] = 100.0 * (cpuShare[1] / cpuShare[0] - 1.0);
    state.counters["percent_of_one_core"] = 100.0 * cpuShare[0] / static_cast<double>(state.iterations());
    state.counters["percent_of_one_core_recording"] = 100.0 * cpuShare[1] / static_cast<double>(state.iterations());
    endSession();
    (void)std::system(("rm -rf " + dir).c_str());
}
BENCHMARK(BM_RecordingCostAtRealPace)->Iterations(6)->UseRealTime()->Unit(benchmark::kMillisecond);

// W at its real pace for 3 s (an instant of all actors every 1/60 s): the share of one core
// the whole library takes, its threads' waiting included.
void BM_RealTimeW(benchmark::State& state) {
    session(true);
    for (int n = 0; n < 16; ++n) pushInstant(n);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpu0 = processCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        int n = 16;
        pushAtPace(n, 180);
        cpu += processCpuSeconds() - cpu0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["percent_of_one_core"] = 100.0 * cpu / wall;
    endSession();
}
BENCHMARK(BM_RealTimeW)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Recording W at its real pace for 3 s: the slowest pushes (p99.9, a push must never wait
// on the disk) and the file's size against the pushed bytes.
void BM_RecordingPushes(benchmark::State& state) {
    session(true);
    const std::string dir = tempDir();
    KVSetDataFolders(dir.c_str(), dir.c_str());
    for (int n = 0; n < 16; ++n) pushInstant(n);
    std::vector<double> waits;
    waits.reserve(180 * kActors * 21);
    auto sizeOf = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary | std::ios::ate);
        return static_cast<double>(f.tellg());
    };
    // what a recording holds before its first push: every avatar's set-up and state
    const std::string empty = KVExportRawData();
    KVStopExportRawData();
    const double head = sizeOf(empty);
    double pushed = 0, fileBytes = 0;
    int files = 0;
    for (auto _ : state) {
        const std::string path = KVExportRawData();
        const size_t before = waits.size();
        int n = 16;
        pushAtPace(n, 180, &waits);
        pushed += 37.0 * static_cast<double>(waits.size() - before);
        KVStopExportRawData();
        fileBytes += sizeOf(path);
        ++files;
    }
    std::sort(waits.begin(), waits.end());
    state.counters["push_p999_us"] = waits.empty() ? 0 : waits[waits.size() * 999 / 1000];
    state.counters["push_max_us"] = waits.empty() ? 0 : waits.back();
    state.counters["raw_bytes_per_pushed_byte"] = pushed > 0 ? fileBytes / pushed : 0;
    // the same without the set-up at the start: what a long recording tends to
    state.counters["raw_bytes_per_pushed_byte_after_setup"] = pushed > 0 ? (fileBytes - files * head) / pushed : 0;
    endSession();
    (void)std::system(("rm -rf " + dir).c_str());
}
BENCHMARK(BM_RecordingPushes)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A push that completes nothing: one sensor's frame of an instant that waits for others.
void BM_PushWithoutStep(benchmark::State& state) {
    session(true);
    KVBindSensor(0, 21, 0xA0);  // a bound sensor that never reports
    const std::vector<uint8_t> frames = instantsW(1)[0];
    const uint8_t* first = frames.data();
    KVPushDataForAvatar(0, first, 37);
    for (int i = 0; i < 1000; ++i) KVPushDataForAvatar(0, first, 37);
    const uint64_t before = g_allocations.load();
    for (auto _ : state) KVPushDataForAvatar(0, first, 37);
    state.counters["allocations_per_push"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
    endSession();
}
BENCHMARK(BM_PushWithoutStep);

// A recording of `seconds` of W (made once).
std::string recordingOf(int seconds) {
    static std::map<int, std::string> made;
    auto it = made.find(seconds);
    if (it != made.end()) return it->second;
    session(false);
    const std::string dir = tempDir();
    static std::vector<std::string> dirs;  // removed at exit
    if (dirs.empty())
        std::atexit([] {
            for (const std::string& d : dirs) (void)std::system(("rm -rf " + d).c_str());
        });
    dirs.push_back(dir);
    KVSetDataFolders(dir.c_str(), dir.c_str());
    const std::string path = KVExportRawData();
    for (int n = 0; n < seconds * 60; ++n) pushInstant(n);
    KVStopExportRawData();
    endSession();
    made[seconds] = path;
    return path;
}

void BM_OpenAndPrecalculate(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const std::string path = recordingOf(seconds);
    session(false);
    double openS = 0, precalcS = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        KVOpenRawDataFile(path.c_str());
        const auto t1 = std::chrono::steady_clock::now();
        KVPreCalculateRawFile(1);
        const auto t2 = std::chrono::steady_clock::now();
        openS += std::chrono::duration<double>(t1 - t0).count();
        precalcS += std::chrono::duration<double>(t2 - t1).count();
        KVCloseRawDataFile();
    }
    const double it = static_cast<double>(state.iterations());
    state.counters["open_s_per_hour"] = openS / it * 3600.0 / seconds;
    state.counters["precalc_times_real_time"] = seconds * it / precalcS;
    endSession();
}
BENCHMARK(BM_OpenAndPrecalculate)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Opening alone, for recordings of different lengths: what grows with the length and what
// each opening costs once. KVLIB_BENCH_HOUR=1 adds a real one-hour recording (about 1.5 GB).
void BM_Open(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const std::string path = recordingOf(seconds);
    session(false);
    for (auto _ : state) {
        KVOpenRawDataFile(path.c_str());
        state.PauseTiming();
        KVCloseRawDataFile();
        state.ResumeTiming();
    }
    endSession();
}
BENCHMARK(BM_Open)->Arg(20)->Arg(120)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_OpenOneHour(benchmark::State& state) {
    if (!std::getenv("KVLIB_BENCH_HOUR")) {
        state.SkipWithError("set KVLIB_BENCH_HOUR=1 to record and open a one-hour recording");
        for (auto _ : state) {
        }
        return;
    }
    BM_Open(state);
    std::remove(recordingOf(3600).c_str());
}
BENCHMARK(BM_OpenOneHour)->Arg(3600)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RandomSeek(benchmark::State& state) {
    const std::string path = recordingOf(20);
    session(true);
    KVOpenRawDataFile(path.c_str());
    KVPreCalculateRawFile(1);
    const int total = KVRawDataPlayGetTotalFrames();
    std::mt19937 rng(7);
    std::vector<double> ms;
    for (auto _ : state) {
        const int f = static_cast<int>(rng() % static_cast<unsigned>(total));
        const auto t0 = std::chrono::steady_clock::now();
        KVRawDataPlaySetPlayingPosition(f);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
    endSession();
}
BENCHMARK(BM_RandomSeek)->Iterations(200)->UseRealTime();

void BM_ContactStatus(benchmark::State& state) {
    const std::string path = recordingOf(20);
    session(false);
    KVOpenRawDataFile(path.c_str());
    KVPreCalculateRawFile(1);
    const int total = KVRawDataPlayGetTotalFrames();
    int f = 0, s = 0;
    static const int kContacts[5] = {0, 3, 6, 10, 14};
    for (auto _ : state) {
        KVGetContactStatus(f % kActors, f % total, kContacts[f % 5], &s);
        ++f;
        benchmark::DoNotOptimize(s);
    }
    endSession();
}
BENCHMARK(BM_ContactStatus);

struct Done {
    std::mutex m;
    std::condition_variable cv;
    int last = -1, want = 0;
    // wakes the waiting bench only for the frame it waits for: a wake-up per frame would
    // put the bench's own scheduling cost on the player thread
    static void on(void* u, int frame, int) {
        auto* d = static_cast<Done*>(u);
        std::lock_guard<std::mutex> lk(d->m);
        d->last = frame;
        if (frame == d->want) d->cv.notify_all();
    }
};

// The whole 20 s recording replayed at top speed for every actor with no file, BVH files,
// or BVH and calculation files written.
void BM_ExportReplay(benchmark::State& state) {
    const std::string path = recordingOf(20);
    session(false);
    KVOpenRawDataFile(path.c_str());
    KVPreCalculateRawFile(1);
    const int total = KVRawDataPlayGetTotalFrames();
    Done done;
    KVRegisterRawDataPlayingProgressHandle(&Done::on, &done);
    double seconds = 0;
    for (auto _ : state) {
        KVRawDataPlaySetPlayingPosition(0);
        std::vector<std::string> files;
        for (int a = 0; a < kActors; ++a) {
            if (state.range(0) >= 1) files.push_back(KVExportBvhData(a));
            if (state.range(0) >= 2) files.push_back(KVExportCalculationData(a));
        }
        {
            std::lock_guard<std::mutex> lk(done.m);
            done.last = -1;
            done.want = total - 1;
        }
        const auto t0 = std::chrono::steady_clock::now();
        KVRawDataPlaySetSpeed(FLT_MAX);
        KVRawDataPlayStart();
        {
            std::unique_lock<std::mutex> lk(done.m);
            done.cv.wait(lk, [&] { return done.last == total - 1; });
        }
        for (int a = 0; a < kActors; ++a) {
            KVStopExportBvhData(a);
            KVStopExportCalculationData(a);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (const auto& f : files) std::remove(f.c_str());
    }
    state.counters["times_real_time"] = total / 120.0 * static_cast<double>(state.iterations()) / seconds;
    KVRegisterRawDataPlayingProgressHandle(nullptr, nullptr);
    endSession();
}
BENCHMARK(BM_ExportReplay)->Arg(0)->Arg(1)->Arg(2)->ArgName("files")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
