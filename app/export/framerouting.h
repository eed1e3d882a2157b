#pragma once
// Routing of the solver's BVH output frames to the files of an export: a table from avatar
// index to a slot, fixed before the frames arrive, and the copy of a frame's values out of
// the solver's buffer. Frames of other avatars, short frames and frames whose value count
// is not the slot's are dropped and counted.
#include <cstddef>
#include <cstdint>
#include <vector>

class BvhFrameRouter
{
public:
    struct Slot {
        int avatarIndex = -1;
        size_t channels = 0;
        uint64_t routed = 0;
        uint64_t wrongCount = 0;  // frames whose value count is not `channels`
        int64_t lastWrongCount = 0;  // the value count of the last of them
        uint64_t cutShort = 0;  // frames with fewer bytes than their count needs
        uint64_t dropped() const { return wrongCount + cutShort; }
    };

    // A slot for the frames of `avatarIndex` carrying `channels` values; its number.
    int addSlot(int avatarIndex, size_t channels);
    void clear();

    // Reads the frame's header (either layout) and copies its values: the slot to write
    // them to, or -1 when the frame is dropped. Never reads past `length` bytes.
    int route(const void* frame, size_t length);
    // The values copied by the last successful route(), aligned for reading as floats.
    const float* values() const { return values_.data(); }

    const Slot& slot(int number) const { return slots_[static_cast<size_t>(number)]; }
    size_t slotCount() const { return slots_.size(); }
    uint64_t otherAvatars() const { return otherAvatars_; }
    uint64_t malformed() const { return malformed_; }

private:
    std::vector<Slot> slots_;
    std::vector<float> values_;
    uint64_t otherAvatars_ = 0;
    uint64_t malformed_ = 0;
};
