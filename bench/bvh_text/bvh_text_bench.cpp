// BVH text: the writer and the parser against Assimp's BVH import of the same files, for a
// 29-joint/90-channel and a 59-joint/180-channel skeleton at 10k and 100k frames. Counters:
// frames per second of each; the parser's peak pending bytes (its memory stays flat).
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/bvhtext/bvhtext.h"

namespace {

// A chain-and-limbs skeleton with `joints` joints: root (6 channels), then 3 each.
bvhtext::BvhJoint* skeleton(int joints) {
    // Each call builds a new tree: 29 joints give 6 + 28 x 3 = 90 channels, 59 give 6 + 58 x 3 =
    // 180.
    auto* root = new bvhtext::BvhJoint;
    root->name = "Hips";
    root->channels = {0, 1, 2, 5, 3, 4};
    std::vector<bvhtext::BvhJoint*> parents{root};
    for (int i = 1; i < joints; ++i) {
        auto* j = new bvhtext::BvhJoint;
        j->name = "J" + std::to_string(i);
        j->offset[1] = 5;
        j->channels = {5, 3, 4};
        // Every fifth joint hangs from the root, any other from the joint made just before it: J1
        // to J4 form a chain under Hips, and J5 starts the next limb there.
        bvhtext::BvhJoint* p = parents[static_cast<size_t>(i % 5 == 0 ? 0 : parents.size() - 1)];
        j->parent = p;
        p->children.push_back(j);
        parents.push_back(j);
    }
    // Leaves get End Sites; joints with children none.
    for (bvhtext::BvhJoint* j : parents)
        if (j->children.empty()) {
            j->hasEndSite = 1;
            j->endSiteOffset[1] = 3;
        }
    return root;
}

std::vector<float> frameValues(size_t channels, int frame) {
    std::vector<float> v(channels);
    // The channel index shifts the phase by one radian, so neighbouring channels differ: frame 0
    // has 0 in channel 0 and about 75.7 in channel 1. Values stay within -90 and 90.
    for (size_t k = 0; k < channels; ++k) v[k] = static_cast<float>(std::sin(0.01 * frame + k) * 90.0);
    return v;
}

std::string tempFile(int joints, int frames) {
    return "/tmp/bench_bvh_text_" + std::to_string(joints) + "_" + std::to_string(frames) + ".bvh";
}

// Writes the file once per configuration; returns the channel count.
size_t ensureFile(int joints, int frames) {
    // The benchmark library may enter a benchmark function several times while it settles the
    // iteration count; the map spares a rewrite each time. It starts empty in every process, so a
    // file left by an earlier run is not reused.
    static std::map<std::pair<int, int>, size_t> done;
    auto key = std::make_pair(joints, frames);
    if (done.count(key)) return done[key];
    bvhtext::BvhFileWriter w;
    w.setSkeleton(skeleton(joints));
    w.setFrameCount(frames);
    w.open(tempFile(joints, frames), 1.0f / 120);
    const size_t channels = w.skeleton().channelCount();
    for (int f = 0; f < frames; ++f) {
        std::vector<float> v = frameValues(channels, f);
        w.writeFrame(v.data(), v.size());
    }
    w.close();
    return done[key] = channels;
}

void BM_Writer(benchmark::State& state) {
    const int joints = static_cast<int>(state.range(0)), frames = static_cast<int>(state.range(1));
    // The extra suffix keeps the remove at the end away from the file that BM_AssimpImport reads.
    const std::string path = tempFile(joints, frames) + ".w";
    bvhtext::BvhStreamParser probe;
    probe.adoptTree(skeleton(joints));
    // Computed once, outside the timed loop, so the sines do not count against the writer; the
    // loop changes channel 0 alone.
    std::vector<float> v = frameValues(probe.channelCount(), 1);
    for (auto _ : state) {
        bvhtext::BvhFileWriter w;
        w.setSkeleton(skeleton(joints));
        w.setFrameCount(frames);
        w.open(path, 1.0f / 120);
        for (int f = 0; f < frames; ++f) {
            v[0] = static_cast<float>(f);
            w.writeFrame(v.data(), v.size());
        }
        w.close();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
    std::remove(path.c_str());
}

// Counts the frames and keeps none: the pointer is taken by value and dropped on return, so
// delivered frames do not pile up here.
struct FreeingListener : bvhtext::BvhStreamParser::Listener {
    size_t frames = 0;
    void onFrame(bvhtext::BvhFrameValues::Ptr) override { ++frames; }
    void onHierarchy(bvhtext::BvhJoint*) override {}
};

// The hierarchy, then the frames as "||"-ended lines, in pieces of `piece` bytes.
void BM_Parser(benchmark::State& state) {
    const int joints = static_cast<int>(state.range(0)), frames = static_cast<int>(state.range(1));
    const size_t piece = static_cast<size_t>(state.range(2));
    bvhtext::BvhStreamParser probe;
    probe.adoptTree(skeleton(joints));
    std::vector<bvhtext::BvhJoint*> list;
    for (size_t i = 0; i < probe.jointCount(); ++i) list.push_back(probe.joint(i));
    std::string header;
    bvhtext::appendHeader(header, list, frames, 1.0f / 120);
    // Cuts from MOTION onwards, leaving the hierarchy alone without frame count or frame time. The
    // word must be present, since resize to npos would throw.
    header.resize(header.find("MOTION"));
    // The leading terminator separates the hierarchy from the first frame: frames A and B give
    // ||A||B||.
    std::string body = "||";
    for (int f = 0; f < frames; ++f) {
        std::vector<float> v = frameValues(probe.channelCount(), f);
        std::string line;
        bvhtext::appendFrameLine(line, v.data(), v.size());
        line.resize(line.size() - 2);  // no CR LF: the terminator ends the line
        body += line + "||";
    }
    size_t peak = 0;
    for (auto _ : state) {
        bvhtext::BvhStreamParser p;
        FreeingListener l;
        p.setListener(&l);
        p.feed(header.data(), header.size());
        // The last piece may be shorter: a body of 150,000 bytes in pieces of 65,536 is fed as
        // 65,536, 65,536 and 18,928.
        for (size_t at = 0; at < body.size(); at += piece) {
            p.feed(body.data() + at, std::min(piece, body.size() - at));
            // Sampled after each feed, so it shows what the parser holds over between pieces, not
            // what it uses within a call.
            peak = std::max(peak, p.pendingSize());
        }
        benchmark::DoNotOptimize(l.frames);
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_pending_bytes"] = static_cast<double>(peak);
}

void BM_AssimpImport(benchmark::State& state) {
    const int joints = static_cast<int>(state.range(0)), frames = static_cast<int>(state.range(1));
    // Written before the loop, so the import time does not include making the file.
    ensureFile(joints, frames);
    for (auto _ : state) {
        Assimp::Importer importer;
        // Flags of 0 ask for no post-processing. The importer owns the scene and frees it at the
        // end of the iteration, so that cost is timed too.
        const aiScene* scene = importer.ReadFile(tempFile(joints, frames), 0);
        benchmark::DoNotOptimize(scene);
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
}

void configs(benchmark::internal::Benchmark* b) {
    for (int joints : {29, 59})
        for (int frames : {10000, 100000}) b->Args({joints, frames});
}
// The third argument is the piece size BM_Parser reads as range(2): 65,536 bytes for the four main
// configurations.
void parserConfigs(benchmark::internal::Benchmark* b) {
    for (int joints : {29, 59})
        for (int frames : {10000, 100000}) b->Args({joints, frames, 1 << 16});
    b->Args({59, 10000, 1});  // one byte at a time
}

}  // namespace

BENCHMARK(BM_Writer)->Apply(configs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parser)->Apply(parserConfigs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpImport)->Apply(configs)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
