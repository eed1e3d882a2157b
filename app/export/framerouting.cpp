/*
 * Matches each solver frame to a slot by avatar index and copies its values into one buffer shared
 * by the slots, so they must be used before the next successful route. Slots are numbered in the
 * order they were added.
 */
#include "app/export/framerouting.h"

#include <cstring>

#include "zucore/solver/outputframe.h"

int BvhFrameRouter::addSlot(int avatarIndex, size_t channels)
{
    Slot s;
    s.avatarIndex = avatarIndex;
    s.channels = channels;
    slots_.push_back(s);
    // The buffer fits the widest slot: after slots of 6 and 180 channels it holds 180 floats, so
    // route can copy for either without allocating.
    if (values_.size() < channels)
        values_.resize(channels);
    return static_cast<int>(slots_.size() - 1);
}

void BvhFrameRouter::clear()
{
    slots_.clear();
    otherAvatars_ = 0;
    malformed_ = 0;
}

int BvhFrameRouter::route(const void* frame, size_t length)
{
    zucore::solver::OutputFrameHeader h;
    if (!zucore::solver::readOutputFrameHeader(frame, length, h)) {
        ++malformed_;
        return -1;
    }
    int number = -1;
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].avatarIndex == h.avatarIndex) {
            number = static_cast<int>(i);
            break;
        }
    if (number < 0) {
        ++otherAvatars_;
        return -1;
    }
    Slot& s = slots_[static_cast<size_t>(number)];
    if (h.count != static_cast<int64_t>(s.channels)) {
        ++s.wrongCount;
        s.lastWrongCount = h.count;
        return -1;
    }
    if (h.valuesAvailable != h.count) {
        ++s.cutShort;
        return -1;
    }
    std::memcpy(values_.data(), static_cast<const uint8_t*>(frame) + zucore::solver::kFrameHeaderSize,
        s.channels * sizeof(float));
    ++s.routed;
    return number;
}
