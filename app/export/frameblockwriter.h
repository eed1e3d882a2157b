#pragma once
// Frame lines written on a thread of their own: the thread that delivers the frames only
// copies their values into blocks; the writer thread formats and writes them in the order
// they came. Memory stays bounded: when every block is in use, delivery waits for the writer.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class BvhSkeletonWriter;

class FrameBlockWriter
{
public:
    static constexpr size_t kFramesPerBlock = 256;
    static constexpr size_t kBlocks = 4;

    // Starts the writer thread for `writer`, whose frames carry `channels` values.
    FrameBlockWriter(BvhSkeletonWriter* writer, size_t channels);
    // Finishes first.
    ~FrameBlockWriter();
    FrameBlockWriter(const FrameBlockWriter&) = delete;
    FrameBlockWriter& operator=(const FrameBlockWriter&) = delete;

    // Delivering thread: one frame of `channels` values.
    void push(const float* values);
    // Hands over the last block and waits until every frame is written; the writer is then
    // the caller's again. Nothing may be pushed afterwards.
    void finish();

private:
    struct Block {
        std::vector<float> values;
        size_t frames = 0;
    };
    void run();

    BvhSkeletonWriter* writer_;
    size_t channels_;
    std::mutex m_;
    std::condition_variable ready_;  // a full block, or the end
    std::condition_variable free_;  // a block given back
    std::deque<Block*> full_;
    std::vector<Block*> spare_;
    std::vector<Block> blocks_;
    Block* filling_ = nullptr;
    bool ending_ = false;
    bool finished_ = false;
    std::thread thread_;
};
