/*
 * Unpacks raw output frames into a fixed grid of joints by channels and hands the grid to the
 * plot. Both handlers follow the same path: check the header, drop frames of other actors, walk
 * the values joint by joint until they run out, then store the joints that were complete. The
 * actor index, the rotation order and the counters are atomics, because the GUI thread sets or
 * reads them while frames arrive on other threads.
 */
#include "app/tools/datavisualizer/ytdatavldelegate.h"

#include "app/tools/datavisualizer/datavltables.h"
#include "app/tools/datavisualizer/ytdatavlcanvaswidget.h"

#include <cstring>

using namespace zucore::solver;

namespace {

// Copies the bytes rather than dereferencing, so the read does not depend on how the frame's
// values are aligned.
inline float loadFloat(const float* values, int at)
{
    float f;
    std::memcpy(&f, values + at, sizeof f);
    return f;
}

}  // namespace

YTDataVlDelegate::YTDataVlDelegate(YTDataVlCanvasWidget* plot, QObject* parent)
    : QObject(parent)
    , plot_(plot)
{}

void YTDataVlDelegate::onBvhFrame(const _tagBVH_PIPE_DATA_FRAME* frame, int length)
{
    if (!plot_)
        return;
    OutputFrameHeader h;
    // The sign test must come first: a negative length cast to size_t would turn into a huge size
    // and pass as a long frame.
    if (length < 0 || !readOutputFrameHeader(frame, size_t(length), h, FrameHeaderMode::Strict)) {
        bad_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (h.avatarIndex != currentAvatar()) {
        otherActor_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const int n = h.valuesAvailable;  // the count, clipped to the bytes given
    if (n <= 0) {
        bad_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const int order = rotationOrder();
    const float* v = frameValues(frame);
    // Left uninitialised on purpose of speed is not needed to rely on here: just the first
    // "complete" joints and the channels named in the mask may be read from it.
    float values[datavl::kJointCount * datavl::kBvhChannels];
    int at = h.reference ? 6 : 0;
    int complete = 0;
    for (int j = 0; j < datavl::kJointCount; ++j) {
        const bool position = h.displacement || j == 0;
        // A joint counts when all its values are present. With 20 values, no reference block and
        // no displacement, joint 0 takes 6 and joints 1 to 4 take 3 each, reaching 18; joint 5
        // would need 21, so complete ends at 5.
        if (at + (position ? 6 : 3) > n)
            break;
        float* out = values + j * datavl::kBvhChannels;
        if (position) {
            for (int k = 0; k < 3; ++k)
                out[k] = loadFloat(v, at + k);
            at += 3;
        }
        for (int k = 0; k < 3; ++k) {
            const int ch = datavl::angleChannel(order, k);
            if (ch >= 0)
                out[ch] = loadFloat(v, at + k);
        }
        at += 3;
        complete = j + 1;
    }
    // Bits 0 to 2 stand for the position slots and bits 3 to 5 for the angles. Without
    // displacement the position bits stay clear, although joint 0 still carries a position.
    uint32_t mask = 0;
    if (h.displacement)
        mask |= 0x7u;
    if (datavl::angleChannel(order, 0) >= 0)
        mask |= 0x38u;
    decoded_.fetch_add(1, std::memory_order_relaxed);
    plot_->storeFrame(datavl::BvhSource, values, complete, mask);
}

void YTDataVlDelegate::onCalculationFrame(const _tagQVX_PIPE_DATA_FRAME* frame, int length)
{
    if (!plot_)
        return;
    OutputFrameHeader h;
    if (length < 0 || !readOutputFrameHeader(frame, size_t(length), h)) {
        bad_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (h.avatarIndex != currentAvatar()) {
        otherActor_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const int n = h.valuesAvailable;
    if (n <= 0) {
        bad_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const float* v = frameValues(frame);
    float values[datavl::kJointCount * datavl::kCalcChannels];
    int at = 0;
    int complete = 0;
    for (int j = 0; j < datavl::kJointCount; ++j) {
        if (at + datavl::kCalcChannels > n)
            break;
        std::memcpy(values + j * datavl::kCalcChannels, v + at, sizeof(float) * datavl::kCalcChannels);
        at += datavl::kCalcChannels;
        // The skip moves each later joint by two places: joint 21 starts at 21 * kCalcChannels +
        // 2.
        if (j == 20)
            at += 2;  // two values follow "Spine"
        complete = j + 1;
    }
    decoded_.fetch_add(1, std::memory_order_relaxed);
    plot_->storeFrame(datavl::CalculationSource, values, complete, 0xffffu);
}
