#pragma once
// One actor's BVH file: the HIERARCHY from the actor's skeleton record, the MOTION header
// at the actor's output frame time, optional T-pose frames and the frame lines handed in.
// The file is written under a temporary name beside its target and put in place when it is
// complete, never over a file that is there.
#include <cstdint>
#include <string>

#include "common/bvhtext/bvhtext.h"

namespace zucore::solver {
class Actor;
}

class BvhSkeletonWriter {
public:
    explicit BvhSkeletonWriter(zucore::solver::Actor* actor);
    // An unfinished file is completed as close() does.
    ~BvhSkeletonWriter();
    BvhSkeletonWriter(const BvhSkeletonWriter&) = delete;
    BvhSkeletonWriter& operator=(const BvhSkeletonWriter&) = delete;

    // Set between construction and open. T-pose: 0 none, 1 head, 2 tail, 3 both.
    void setTposeMode(int mode) { file_.setTposeMode(mode); }
    // The count written on the "Frames:" line (the caller counts the T-pose frames in).
    void setFrameCount(int count)
    {
        frameCount_ = count;
        file_.setFrameCount(count);
    }

    // Builds the skeleton, creates the temporary file beside `path` and writes the header;
    // false (see reason()) when the file cannot be made.
    bool open(const std::string& path);
    bool isOpen() const { return file_.isOpen(); }
    void writeFrame(const float* values, int count);
    // Writes the tail T-pose line and closes the file. When the frame lines written differ
    // from the "Frames:" count the file is rewritten once with the true count. Then it is put
    // in place at the target. False (see reason()) when the file is not at its target.
    bool close();

    zucore::solver::Actor* actor() const { return actor_; }
    const bvhtext::BvhStreamParser& skeleton() const { return file_.skeleton(); }
    size_t channelCount() const { return file_.skeleton().channelCount(); }
    float frameTime() const { return frameTime_; }
    const std::string& target() const { return target_; }
    // The file being written (empty when none was made).
    const std::string& temporaryPath() const { return temporary_; }
    // Frame lines written, T-pose lines included.
    int64_t linesWritten() const { return file_.linesWritten(); }
    // Why the file is not (or not fully) at its target; empty when it is.
    const std::string& reason() const { return reason_; }

private:
    bool rewriteWithCount(int64_t count);

    zucore::solver::Actor* actor_;
    bvhtext::BvhFileWriter file_;
    float frameTime_ = 0.01f;
    int frameCount_ = 0;
    std::string target_;
    std::string temporary_;
    std::string reason_;
};
