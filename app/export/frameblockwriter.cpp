/*
 * Passes frames from the delivering thread to a writer thread through a fixed set of blocks that
 * circulate: filled by push, queued as full, written by run, then spare again. The mutex guards
 * the two lists; a block's contents are touched without it, because one thread holds the block at
 * a time.
 */
#include "app/export/frameblockwriter.h"

#include <cstring>

#include "app/export/bvhskeletonwriter.h"

FrameBlockWriter::FrameBlockWriter(BvhSkeletonWriter* writer, size_t channels)
    : writer_(writer)
    , channels_(channels)
    , blocks_(kBlocks)
{
    for (Block& b : blocks_) {
        b.values.resize(kFramesPerBlock * channels_);
        spare_.push_back(&b);
    }
    filling_ = spare_.back();
    spare_.pop_back();
    thread_ = std::thread([this] { run(); });
}

FrameBlockWriter::~FrameBlockWriter()
{
    finish();
}

void FrameBlockWriter::push(const float* values)
{
    if (!filling_)
        return;
    std::memcpy(filling_->values.data() + filling_->frames * channels_, values, channels_ * sizeof(float));
    if (++filling_->frames < kFramesPerBlock)
        return;
    std::unique_lock<std::mutex> lk(m_);
    full_.push_back(filling_);
    ready_.notify_one();
    free_.wait(lk, [this] { return !spare_.empty(); });
    filling_ = spare_.back();
    spare_.pop_back();
}

void FrameBlockWriter::finish()
{
    {
        std::lock_guard<std::mutex> lk(m_);
        if (finished_)
            return;
        finished_ = true;
        // A partly filled block goes out too: after 600 frames, two blocks of 256 are already
        // queued and this one carries the last 88.
        if (filling_ && filling_->frames > 0)
            full_.push_back(filling_);
        filling_ = nullptr;
        ending_ = true;
    }
    ready_.notify_one();
    thread_.join();
}

void FrameBlockWriter::run()
{
    for (;;) {
        Block* b = nullptr;
        {
            std::unique_lock<std::mutex> lk(m_);
            ready_.wait(lk, [this] { return !full_.empty() || ending_; });
            // The end flag alone does not stop the thread; blocks still queued are written first.
            if (full_.empty())
                return;
            b = full_.front();
            full_.pop_front();
        }
        for (size_t f = 0; f < b->frames; ++f)
            writer_->writeFrame(b->values.data() + f * channels_, static_cast<int>(channels_));
        b->frames = 0;
        {
            std::lock_guard<std::mutex> lk(m_);
            spare_.push_back(b);
        }
        free_.notify_one();
    }
}
