#pragma once
// One actor's BVH file: the HIERARCHY from the actor's skeleton record, the MOTION header
// at the actor's acquisition frequency, optional T-pose frames and the frame lines handed in.
#include <string>

#include "common/bvhtext/bvhtext.h"

namespace zucore::solver {
class Actor;
}

class BvhSkeletonWriter {
public:
    explicit BvhSkeletonWriter(zucore::solver::Actor* actor);
    BvhSkeletonWriter(const BvhSkeletonWriter&) = delete;
    BvhSkeletonWriter& operator=(const BvhSkeletonWriter&) = delete;

    // Set between construction and open. T-pose: 0 none, 1 head, 2 tail, 3 both.
    void setTposeMode(int mode) { file_.setTposeMode(mode); }
    // The count written on the "Frames:" line (the caller counts the T-pose frames in).
    void setFrameCount(int count) { file_.setFrameCount(count); }

    // Builds the skeleton, creates the file and writes the header; false when it cannot.
    bool open(const std::string& path);
    bool isOpen() const { return file_.isOpen(); }
    void writeFrame(const float* values, int count);
    void close();

    zucore::solver::Actor* actor() const { return actor_; }
    const bvhtext::BvhStreamParser& skeleton() const { return file_.skeleton(); }
    float frameTime() const { return frameTime_; }

private:
    zucore::solver::Actor* actor_;
    bvhtext::BvhFileWriter file_;
    float frameTime_ = 0.01f;
};
