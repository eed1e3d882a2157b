#pragma once
// The writing side of a processed-BVH export: a live output-pipe subscriber and one
// skeleton writer per exported actor, fed with that actor's BVH output frames.
#include <memory>
#include <vector>

#include "app/export/bvhskeletonwriter.h"
#include "app/export/frameblockwriter.h"
#include "app/export/framerouting.h"
#include "zucore/solver/baseexporter.h"
#include "zucore/solver/outputpipe.h"

class HPBVHManager
{
public:
    HPBVHManager() = default;
    // Detaches and completes what is still open.
    ~HPBVHManager();
    HPBVHManager(const HPBVHManager&) = delete;
    HPBVHManager& operator=(const HPBVHManager&) = delete;

    // T-pose frames: 0 none, 1 before the motion, 2 after it, 3 both.
    void setTposeMode(int mode) { tposeMode_ = mode; }
    int tposeMode() const { return tposeMode_; }

    // GUI thread, before the replay: one writer per target with the count of `frames` motion
    // frames (plus the T-pose frames), routed by the actor's avatar index as it is now.
    void openWriters(const zucore::solver::BaseExporter::Targets& targets, int frames);
    // A live subscriber whose BVH frames reach onBvhFrame, enabled.
    void attach();
    // Solver thread, under the pipe's BVH lock: the values are copied; each writer's own
    // thread writes them.
    void onBvhFrame(const void* frame, int length);
    // Detaches the subscriber (no frame is being written afterwards), completes every writer
    // and returns each actor's outcome. Once; later calls return nothing.
    std::vector<zucore::solver::BaseExporter::Result> finish();

    const BvhFrameRouter& router() const { return router_; }

private:
    struct Entry {
        zucore::solver::BaseActor* actor = nullptr;
        std::unique_ptr<BvhSkeletonWriter> writer;
        std::unique_ptr<FrameBlockWriter> lines;  // the writer's frame lines, on a thread of their own
        int slot = -1;  // -1: no file, nothing routed
    };

    zucore::solver::OutputPipe::Handle subscriber_ = nullptr;
    std::vector<Entry> entries_;
    std::vector<FrameBlockWriter*> bySlot_;
    BvhFrameRouter router_;
    int tposeMode_ = 0;
};
