// The FBX export of long takes against Assimp's own import and export of the same BVH files:
// - BM_FbxExport/<writer>/<take>: writer 0 binary, 1 ascii; take 0 is one actor-hour (one
//   file of 432,000 frames at 120 Hz), take 1 is eight actors of ten minutes (eight files of
//   72,000 frames, converted one after another as an export run does). Each side runs in a
//   process of its own (this program started again), so its peak resident memory is its
//   own; goal: ours no more than Assimp's in time and in peak memory.
// FBX_BENCH_BEFORE=<another build of this program> adds that build's conversion to the same
// run (before_*), to set a change beside the build it replaces.
// The solver-layout BVH files (59 joints, 180 values a frame) are made once under
// VS_BENCH_DATA; about 1.7 GB of them.
#include <benchmark/benchmark.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/export/ytfbxexporter.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHour = 432000;
constexpr int kTenMinutes = 72000;
constexpr int kActors = 8;

// The solver's 59-joint header of the test fixture with `frames` frame lines of values that
// differ from actor to actor; made once (a temporary file put in place).
std::string solverLayoutFile(const std::string& name, int frames, int actor)
{
    const std::string path = std::string(VS_BENCH_DATA) + "/" + name;
    struct stat st = {};
    if (::stat(path.c_str(), &st) == 0)
        return path;
    ::mkdir(VS_BENCH_DATA, 0755);
    const std::string temp = path + ".part";
    std::ifstream in(std::string(VS_SOURCE_DIR) + "/tests/app/export/fixtures/solver_two_frames.bvh");
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (!in || !out)
        return std::string();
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
            const double v = std::sin(f * 0.01 + i + actor * 0.7) * (i < 3 ? 100.0 : 90.0);
            text.append(buf, static_cast<size_t>(std::snprintf(buf, sizeof buf, "%.6f ", v)));
        }
        text += '\n';
        if (text.size() > (1u << 20)) {
            std::fwrite(text.data(), 1, text.size(), out);
            text.clear();
        }
    }
    std::fwrite(text.data(), 1, text.size(), out);
    if (std::fclose(out) != 0 || std::rename(temp.c_str(), path.c_str()) != 0)
        return std::string();
    return path;
}

std::vector<std::string> takeFiles(int take)
{
    if (take == 0)
        return {solverLayoutFile("fbx_actor_hour.bvh", kHour, 0)};
    std::vector<std::string> files;
    for (int a = 0; a < kActors; ++a)
        files.push_back(solverLayoutFile("fbx_actor" + std::to_string(a) + "_10min.bvh", kTenMinutes, a));
    return files;
}

std::string outputOf(const std::string& dir, size_t i)
{
    return dir + "/out_" + std::to_string(i) + ".fbx";
}

// The child: converts every input in turn ("ours": the conversion layer; "assimp": Assimp's
// import and export with default settings).
int childMain(int argc, char** argv)
{
    if (argc < 6)
        return 2;
    const std::string side = argv[2];
    const int writer = std::atoi(argv[3]);
    const std::string dir = argv[4];
    for (int i = 5; i < argc; ++i) {
        const std::string output = outputOf(dir, static_cast<size_t>(i - 5));
        if (side == "ours") {
            YTFbxExporter converter;
            if (!converter.convertWith(argv[i], output, writer)) {
                std::fprintf(stderr, "%s\n", converter.error().c_str());
                return 1;
            }
        } else {
            Assimp::Importer importer;
            const aiScene* scene = importer.ReadFile(argv[i], 0);
            Assimp::Exporter exporter;
            if (!scene || exporter.Export(scene, writer == 0 ? "fbx" : "fbxa", output) != aiReturn_SUCCESS)
                return 1;
        }
    }
    return 0;
}

struct Run {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
    double fileMiB = 0;
};

// One child of `program`, its time and peak resident memory; its outputs are removed.
Run runChild(const std::string& program, const char* side, int writer, const std::vector<std::string>& inputs)
{
    char dirTemplate[] = "/tmp/fbx_export_bench_XXXXXX";
    Run run;
    if (!::mkdtemp(dirTemplate))
        return run;
    const std::string dir = dirTemplate;
    std::vector<std::string> args{program, "--fbx-child", side, std::to_string(writer), dir};
    args.insert(args.end(), inputs.begin(), inputs.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage = {};
    if (spawned == 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        run.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
        run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        struct stat st = {};
        if (::stat(outputOf(dir, i).c_str(), &st) == 0)
            run.fileMiB += static_cast<double>(st.st_size) / (1024.0 * 1024.0);
        std::remove(outputOf(dir, i).c_str());
    }
    ::rmdir(dir.c_str());
    return run;
}

std::string self()
{
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    return n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
}

void BM_FbxExport(benchmark::State& state)
{
    const int writer = static_cast<int>(state.range(0));
    const std::vector<std::string> inputs = takeFiles(static_cast<int>(state.range(1)));
    for (const std::string& f : inputs)
        if (f.empty()) {
            state.SkipWithError("the BVH files could not be made");
            return;
        }
    const char* before = std::getenv("FBX_BENCH_BEFORE");
    // The fastest run of each side and the highest peak (with more iterations than one): the
    // machine's other work only ever adds time, and the peak does not move with it.
    Run ours{true, 1e30, 0, 0}, assimp{true, 1e30, 0, 0}, previous{true, 1e30, 0, 0};
    const auto keep = [](Run& best, const Run& r) {
        best.ok = best.ok && r.ok;
        best.seconds = std::min(best.seconds, r.seconds);
        best.peakMiB = std::max(best.peakMiB, r.peakMiB);
        best.fileMiB = r.fileMiB;
    };
    for (auto _ : state) {
        keep(ours, runChild(self(), "ours", writer, inputs));
        keep(assimp, runChild(self(), "assimp", writer, inputs));
        if (before && *before)
            keep(previous, runChild(before, "ours", writer, inputs));
    }
    if (!ours.ok || !assimp.ok || !previous.ok) {
        state.SkipWithError("a conversion failed");
        return;
    }
    state.counters["ours_s"] = ours.seconds;
    state.counters["assimp_s"] = assimp.seconds;
    state.counters["ours_peak_MiB"] = ours.peakMiB;
    state.counters["assimp_peak_MiB"] = assimp.peakMiB;
    state.counters["x_time(<=1)"] = ours.seconds / assimp.seconds;
    state.counters["x_peak(<=1)"] = ours.peakMiB / assimp.peakMiB;
    state.counters["file_MiB"] = ours.fileMiB;
    if (before && *before) {
        state.counters["before_s"] = previous.seconds;
        state.counters["before_peak_MiB"] = previous.peakMiB;
    }
}
BENCHMARK(BM_FbxExport)
    ->ArgNames({"writer", "take"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--fbx-child") == 0)
        return childMain(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
