// The processed-BVH path against its peers, each in the same run:
// - BM_ProcessedPath: solver output frames (64-byte header and values) routed by avatar
//   index, copied and written through a temporary file put in place, against the bare
//   writer on the same values (goal: >= 0.9x) and Assimp's BVH import of the written file
//   (goal: >= 1.2x), for 59 joints/180 values and 29 joints/90 channels, 10k and 100k frames;
// - BM_ProcessedLinear: 100k frames against 10k (goal: <= 11x the time);
// - BM_ExportRunTenMinutes: the processed export of a two-actor ten-minute recording against
//   the plain BVH export of the same range (goal: <= 1.1x) and the same replay with a
//   subscriber that does nothing (the exporter's share is printed);
// - BM_BipedConversion: both passes of the biped conversion of a solver-layout file of 10k
//   and 100k frames against Assimp's BVH import of the same file (goal: >= 0.5x its rate),
//   and 100k frames against 10k (goal: <= 11x the time);
// - BM_FbxConversion: a solver-layout file of 10k frames to FBX binary and ascii through the
//   conversion layer against Assimp's own import and export of it (goal: <= 1.3x the time).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/export/bipedbvh.h"
#include "app/export/custombvhexporter.h"
#include "app/export/exportfile.h"
#include "app/export/framerouting.h"
#include "app/export/ytfbxexporter.h"
#include "common/bvhtext/bvhtext.h"
#include "tests/zucore/solver/exports_recording.h"
#include "tests/zucore/solver/solver_services.h"
#include "tests/zucore/solver/solver_test_util.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/baseexporter.h"
#include "zucore/solver/outputpipe.h"
#include "zucore/solver/playcontroller.h"

using namespace zucore::solver;
using Clock = std::chrono::steady_clock;

namespace {

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Root with 6 channels, then 3 per joint; every fifth joint hangs off the root.
bvhtext::BvhJoint* skeleton(int joints)
{
    auto* root = new bvhtext::BvhJoint;
    root->name = "Hips";
    root->channels = {0, 1, 2, 5, 3, 4};
    std::vector<bvhtext::BvhJoint*> all{root};
    for (int i = 1; i < joints; ++i) {
        auto* j = new bvhtext::BvhJoint;
        j->name = "J" + std::to_string(i);
        j->offset[1] = 5;
        j->channels = {5, 3, 4};
        bvhtext::BvhJoint* p = all[static_cast<size_t>(i % 5 == 0 ? 0 : all.size() - 1)];
        j->parent = p;
        p->children.push_back(j);
        all.push_back(j);
    }
    for (bvhtext::BvhJoint* j : all)
        if (j->children.empty()) {
            j->hasEndSite = 1;
            j->endSiteOffset[1] = 3;
        }
    return root;
}

// Output frames in the solver's current layout, one buffer per frame, for avatar 1.
std::vector<std::vector<uint8_t>> outputFrames(size_t channels, int frames)
{
    std::vector<std::vector<uint8_t>> out(static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        std::vector<uint8_t>& b = out[static_cast<size_t>(f)];
        b.assign(64 + 4 * channels, 0);
        const uint32_t layout = 0x01000003u;
        const int32_t count = static_cast<int32_t>(channels), avatar = 1;
        std::memcpy(b.data() + 2, &layout, 4);
        std::memcpy(b.data() + 6, &count, 4);
        std::memcpy(b.data() + 18, &avatar, 4);
        for (size_t k = 0; k < channels; ++k) {
            const float v = static_cast<float>(std::sin(0.01 * f + static_cast<double>(k)) * 90.0);
            std::memcpy(b.data() + 64 + 4 * k, &v, 4);
        }
    }
    return out;
}

// The bare writer on the frames' values.
double bareSeconds(int joints, const std::vector<std::vector<uint8_t>>& frames, const std::string& path)
{
    std::vector<float> values;
    const auto t0 = Clock::now();
    bvhtext::BvhFileWriter w;
    w.setSkeleton(skeleton(joints));
    w.setFrameCount(static_cast<int>(frames.size()));
    w.open(path, 1.0f / 120);
    const size_t channels = w.skeleton().channelCount();
    values.resize(channels);
    for (const auto& f : frames) {
        std::memcpy(values.data(), f.data() + 64, channels * 4);  // the values as a caller holds them
        w.writeFrame(values.data(), channels);
    }
    w.close();
    return secondsSince(t0);
}

// The processed path: header read, routing, value copy, writer on a temporary file, put in
// place at the end.
double processedSeconds(int joints, const std::vector<std::vector<uint8_t>>& frames, const std::string& path)
{
    const auto t0 = Clock::now();
    bvhtext::BvhFileWriter w;
    w.setSkeleton(skeleton(joints));
    w.setFrameCount(static_cast<int>(frames.size()));
    std::string temp, why;
    w.open(exportfile::createBeside(path, &temp, &why), 1.0f / 120);
    BvhFrameRouter router;
    router.addSlot(0, w.skeleton().channelCount());
    router.addSlot(1, w.skeleton().channelCount());
    for (const auto& f : frames) {
        const int slot = router.route(f.data(), f.size());
        if (slot >= 0)
            w.writeFrame(router.values(), router.slot(slot).channels);
    }
    w.close();
    exportfile::putInPlace(temp, path, &why);
    return secondsSince(t0);
}

void BM_ProcessedPath(benchmark::State& state)
{
    const int joints = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1));
    bvhtext::BvhStreamParser probe;
    probe.adoptTree(skeleton(joints));
    const auto frames = outputFrames(probe.channelCount(), count);
    const std::string bare = scratch().filePath("bare.bvh").toStdString();
    const std::string processed = scratch().filePath("processed.bvh").toStdString();
    double tBare = 0, tProcessed = 0, tAssimp = 0;
    for (auto _ : state) {
        std::remove(processed.c_str());
        tBare += bareSeconds(joints, frames, bare);
        tProcessed += processedSeconds(joints, frames, processed);
        const auto t0 = Clock::now();
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(processed, 0);
        benchmark::DoNotOptimize(scene);
        tAssimp += secondsSince(t0);
    }
    const double n = static_cast<double>(count) * static_cast<double>(state.iterations());
    state.counters["processed_frames/s"] = n / tProcessed;
    state.counters["bare_frames/s"] = n / tBare;
    state.counters["assimp_frames/s"] = n / tAssimp;
    state.counters["x_bare(>=0.9)"] = tBare / tProcessed;
    state.counters["x_assimp(>=1.2)"] = tAssimp / tProcessed;
    std::remove(processed.c_str());
    std::remove(bare.c_str());
}
BENCHMARK(BM_ProcessedPath)
    ->Args({59, 10000})
    ->Args({59, 100000})
    ->Args({29, 10000})
    ->Args({29, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_ProcessedLinear(benchmark::State& state)
{
    const int joints = static_cast<int>(state.range(0));
    bvhtext::BvhStreamParser probe;
    probe.adoptTree(skeleton(joints));
    const auto small = outputFrames(probe.channelCount(), 10000);
    const auto large = outputFrames(probe.channelCount(), 100000);
    const std::string path = scratch().filePath("linear.bvh").toStdString();
    // The fastest of the runs of each size: the machine's other work only ever adds time.
    double tSmall = 1e30, tLarge = 1e30;
    for (auto _ : state) {
        std::remove(path.c_str());
        tSmall = std::min(tSmall, processedSeconds(joints, small, path));
        std::remove(path.c_str());
        tLarge = std::min(tLarge, processedSeconds(joints, large, path));
    }
    state.counters["100k_over_10k(<=11)"] = tLarge / tSmall;
    std::remove(path.c_str());
}
BENCHMARK(BM_ProcessedLinear)->Arg(59)->Arg(29)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---- the biped conversion

// The solver's 59-joint header of the test fixture with `frames` frame lines of varied values.
std::string solverLayoutFile(int frames)
{
    const std::string path = scratch().filePath(QStringLiteral("solver_%1.bvh").arg(frames)).toStdString();
    std::ifstream in(std::string(VS_SOURCE_DIR) + "/tests/app/export/fixtures/solver_two_frames.bvh");
    std::ofstream out(path, std::ios::binary);
    std::string text;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Frames:", 0) == 0)
            line = "Frames: " + std::to_string(frames);
        text += line + "\n";
        if (line.rfind("Frame Time", 0) == 0)
            break;
    }
    char buf[32];
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < 180; ++i) {
            std::snprintf(buf, sizeof buf, "%.6f ", std::sin(f * 0.01 + i) * (i < 3 ? 100.0 : 90.0));
            text += buf;
        }
        text += '\n';
        if (text.size() > (1u << 20)) {
            out << text;
            text.clear();
        }
    }
    out << text;
    return path;
}

void BM_BipedConversion(benchmark::State& state)
{
    static double tenThousand = 0;
    const int frames = static_cast<int>(state.range(0));
    const std::string source = solverLayoutFile(frames);
    const std::string output = scratch().filePath("biped.bvh").toStdString();
    // The fastest of the runs of each kind: the machine's other work only ever adds time.
    double tBiped = 1e30, tAssimp = 1e30;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::string reason;
        if (bipedbvh::convertFile(source, output, &reason) != bipedbvh::Outcome::Converted)
            state.SkipWithError(reason.c_str());
        tBiped = std::min(tBiped, secondsSince(t0));
        t0 = Clock::now();
        Assimp::Importer importer;
        benchmark::DoNotOptimize(importer.ReadFile(source, 0));
        tAssimp = std::min(tAssimp, secondsSince(t0));
    }
    state.counters["biped_frames/s"] = frames / tBiped;
    state.counters["assimp_frames/s"] = frames / tAssimp;
    state.counters["x_assimp(>=0.5)"] = tAssimp / tBiped;
    if (frames == 10000)
        tenThousand = tBiped;
    else if (tenThousand > 0)
        state.counters["100k_over_10k(<=11)"] = tBiped / tenThousand;
    std::remove(source.c_str());
    std::remove(output.c_str());
}
BENCHMARK(BM_BipedConversion)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---- the FBX conversion

// Our conversion (the layer's four fixes included) against Assimp's own import and export of
// the same file with default settings, per writer (0 binary, 1 ascii).
void BM_FbxConversion(benchmark::State& state)
{
    const int writer = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    const std::string source = solverLayoutFile(frames);
    const std::string output = scratch().filePath("out.fbx").toStdString();
    const char* assimpId = writer == 0 ? "fbx" : "fbxa";
    double tOurs = 1e30, tAssimp = 1e30;
    for (auto _ : state) {
        auto t0 = Clock::now();
        YTFbxExporter converter;
        if (!converter.convertWith(source, output, writer))
            state.SkipWithError(converter.error().c_str());
        tOurs = std::min(tOurs, secondsSince(t0));
        t0 = Clock::now();
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(source, 0);
        Assimp::Exporter exporter;
        if (!scene || exporter.Export(scene, assimpId, output) != aiReturn_SUCCESS)
            state.SkipWithError("Assimp could not convert the file");
        tAssimp = std::min(tAssimp, secondsSince(t0));
    }
    state.counters["ours_frames/s"] = frames / tOurs;
    state.counters["assimp_frames/s"] = frames / tAssimp;
    state.counters["x_assimp_time(<=1.3)"] = tOurs / tAssimp;
    std::remove(source.c_str());
    std::remove(output.c_str());
}
BENCHMARK(BM_FbxConversion)
    ->Args({0, 10000})
    ->Args({1, 10000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// ---- the export run of a recording

struct Finisher : BaseExporter::IDelegate {
    void exportProgress(BaseExporter* e, double f) override
    {
        if (f >= 1.0) {
            e->finishExport();
            done = true;
        }
    }
    std::atomic<bool> done{false};
};

// A replay with a live subscriber that does nothing with the frames.
class NullExporter : public BaseExporter
{
public:
    ~NullExporter() override { stopBeforeDestruction(); }
    void beginExport() override
    {
        OutputPipe& pipe = OutputPipe::instance();
        if (!handle_) {
            handle_ = pipe.createSubscriber(OutputPipe::LiveSubscriber);
            pipe.setBvhCallback(handle_, [](const _tagBVH_PIPE_DATA_FRAME* f, int n) {
                benchmark::DoNotOptimize(f), benchmark::DoNotOptimize(n);
            });
        }
        pipe.setSubscriberEnabled(handle_, true);
    }
    void endExport() override { OutputPipe::instance().setSubscriberPaused(handle_, true); }

private:
    OutputPipe::Handle handle_ = nullptr;
};

double runSeconds(BaseExporter& exporter, const BaseExporter::Targets& targets, int last)
{
    Finisher driver;
    const auto t0 = Clock::now();
    if (!exporter.startExport(targets, &driver, 0, last))
        return 0;
    while (!driver.done)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return secondsSince(t0);
}

void BM_ExportRunTenMinutes(benchmark::State& state)
{
    static bool started = false;
    if (!started) {
        started = true;
        solvertest::ensureApp();
        solvertest::SolverServices::startUp(scratch().path().toStdString());
        ActorSolver::instance().initialize();
        ActorsManager::instance().initialize();
    }
    const QString take = scratch().filePath("ten_minutes.raw");
    static bool recorded = exportstest::makeTwoActorRecording(take, 36000);  // 72000 frames
    PlayController& pc = PlayController::instance();
    if (!recorded || !pc.openFile(take.toStdString(), false)) {
        state.SkipWithError("no recording");
        return;
    }
    const int last = pc.totalFrames() - 1;
    ActorsManager& list = ActorsManager::instance();
    auto targets = [&](const char* name) {
        const QString dir = scratch().filePath(name);
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        return BaseExporter::Targets{{list.actorAt(0), QDir(dir).filePath("a.bvh").toStdString()},
            {list.actorAt(1), QDir(dir).filePath("b.bvh").toStdString()}};
    };
    // The fastest run of each kind: the machine's other work only ever adds time.
    double tNull = 1e30, tPlain = 1e30, tProcessed = 1e30;
    for (auto _ : state) {
        NullExporter none;
        tNull = std::min(tNull, runSeconds(none, targets("null"), last));
        BvhExporter plain;
        tPlain = std::min(tPlain, runSeconds(plain, targets("plain"), last));
        CustomBvhExporter processed;
        tProcessed = std::min(tProcessed, runSeconds(processed, targets("processed"), last));
    }
    state.counters["null_s"] = tNull;
    state.counters["plain_s"] = tPlain;
    state.counters["processed_s"] = tProcessed;
    state.counters["processed_over_plain(<=1.1)"] = tProcessed / tPlain;
    state.counters["exporter_share_of_run"] = (tProcessed - tNull) / tProcessed;
    state.counters["times_real_time"] = (last + 1) / 120.0 / tProcessed;
    pc.closeFile(PlayController::CloseToLive);
}
BENCHMARK(BM_ExportRunTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
