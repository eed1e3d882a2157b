/*
 * Takes a private copy of the library's description of a raw recording and answers questions about
 * it. The copy is one malloc block, the 36-byte header followed directly by the 1432-byte
 * character records, and the getters read it at fixed byte offsets. An empty holder or view
 * answers with zeros or empty values instead of failing. Character views only point into the
 * block, so they depend on the holder that owns it.
 */
#include "zucore/solver/rawfileinfo.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace zucore::solver {

namespace {

constexpr size_t kRfiBones = 167;
// Two tables of one int32 per bone fill the record's end: 96 + 167 * 4 = 764 starts the second,
// and 764 + 167 * 4 = 1432 is the record size.
constexpr size_t kRfiBoundOffset = 96;
constexpr size_t kRfiAccelOffset = 764;

template <class T>
T rfiLoad(const uint8_t* p) {
    // Copied byte by byte because the record is a plain byte pointer; a cast to T* would depend on
    // alignment and break the aliasing rules.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Accelerometer codes 0, 1, 2 stand for 8, 16, 24 g; any other code is unknown (0).
int32_t rfiRangeOfCode(int32_t code) {
    static const int32_t ranges[3] = {8, 16, 24};
    return code >= 0 && code < 3 ? ranges[code] : 0;
}

}  // namespace

std::string RawFileCharacterInfo::name() const {
    if (!p_) return {};
    // The name field is 32 bytes and may be filled to the last one without a terminating zero, so
    // the scan stops at 32.
    size_t n = 0;
    while (n < 32 && p_[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(p_), n);
}

int RawFileCharacterInfo::combinationMode() const { return p_ ? rfiLoad<int32_t>(p_ + 32) : 0; }

std::array<float, 3> RawFileCharacterInfo::frontDirection() const {
    std::array<float, 3> v{};
    if (p_) std::memcpy(v.data(), p_ + 36, sizeof(float) * 3);
    return v;
}

std::array<float, 12> RawFileCharacterInfo::bodyDimensions() const {
    std::array<float, 12> v{};
    if (p_) std::memcpy(v.data(), p_ + 48, sizeof(float) * 12);
    return v;
}

std::vector<int> RawFileCharacterInfo::boundBones() const {
    std::vector<int> out;
    if (!p_) return out;
    for (size_t b = 0; b < kRfiBones; ++b)
        if (rfiLoad<int32_t>(p_ + kRfiBoundOffset + 4 * b) != 0) out.push_back(static_cast<int>(b));
    return out;
}

int RawFileCharacterInfo::accelerometerRange(int bone) const {
    if (!p_ || bone < 0 || bone >= static_cast<int>(kRfiBones)) return 0;
    // Already in g: adopt replaced the library's codes when it made the copy.
    return rfiLoad<int32_t>(p_ + kRfiAccelOffset + 4 * static_cast<size_t>(bone));
}

RawFileInfo RawFileInfo::fromLibraryRecord(const void* record) {
    RawFileInfo info;
    info.adopt(record);
    return info;
}

// Checks everything before it allocates and sets the members last, so a rejected record leaves the
// holder as it was.
void RawFileInfo::adopt(const void* record) {
    if (!record) return;
    const uint8_t* h = static_cast<const uint8_t*>(record);
    const int32_t count = rfiLoad<int32_t>(h + 32);
    if (count < 0 || count > kMaxCharacters) return;
    // In the library's record offset 36 holds a pointer to the characters; in our block the
    // characters themselves start there, so the pointer is not carried over.
    const uint8_t* chars = rfiLoad<const uint8_t*>(h + kHeaderSize);
    if (count > 0 && !chars) return;
    // For two characters this is 36 + 2 * 1432 = 2900 bytes. The limit on count keeps the size
    // small.
    const size_t size = kHeaderSize + static_cast<size_t>(count) * RawFileCharacterInfo::kSize;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(size));
    if (!block) return;
    std::memcpy(block, h, kHeaderSize);
    if (count > 0) std::memcpy(block + kHeaderSize, chars, size - kHeaderSize);
    // Turns codes into g in the copy only, for example 1 into 16; the library's record stays
    // untouched.
    for (int32_t c = 0; c < count; ++c) {
        uint8_t* accel = block + kHeaderSize + static_cast<size_t>(c) * RawFileCharacterInfo::kSize + kRfiAccelOffset;
        for (size_t b = 0; b < kRfiBones; ++b) {
            const int32_t range = rfiRangeOfCode(rfiLoad<int32_t>(accel + 4 * b));
            std::memcpy(accel + 4 * b, &range, sizeof range);
        }
    }
    block_ = block;
    size_ = size;
}

RawFileInfo::~RawFileInfo() { std::free(block_); }

RawFileInfo::RawFileInfo(RawFileInfo&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)), size_(std::exchange(other.size_, 0)) {}

RawFileInfo& RawFileInfo::operator=(RawFileInfo&& other) noexcept {
    if (this != &other) {
        // The old block goes here, so views into it end, while views into the other holder's block
        // stay valid because the block itself does not move.
        std::free(block_);
        block_ = std::exchange(other.block_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

int RawFileInfo::creationSecond() const { return block_ ? block_[1] : 0; }
int RawFileInfo::creationMinute() const { return block_ ? block_[2] : 0; }
int RawFileInfo::creationHour() const { return block_ ? block_[3] : 0; }
int RawFileInfo::creationDay() const { return block_ ? block_[4] : 0; }
int RawFileInfo::creationMonth() const { return block_ ? block_[5] : 0; }
int RawFileInfo::creationYear() const { return block_ ? rfiLoad<uint16_t>(block_ + 6) : 0; }

std::array<uint16_t, 4> RawFileInfo::engineVersion() const {
    std::array<uint16_t, 4> v{};
    if (block_) std::memcpy(v.data(), block_ + 8, sizeof(uint16_t) * 4);
    return v;
}

int RawFileInfo::sensorType() const { return block_ ? rfiLoad<int32_t>(block_ + 16) : 0; }
int RawFileInfo::frequency() const { return block_ ? rfiLoad<int32_t>(block_ + 20) : 0; }
int RawFileInfo::totalFrames() const { return block_ ? rfiLoad<int32_t>(block_ + 24) : 0; }
int RawFileInfo::totalTime() const { return block_ ? rfiLoad<int32_t>(block_ + 28) : 0; }
int RawFileInfo::characterCount() const { return block_ ? rfiLoad<int32_t>(block_ + 32) : 0; }

RawFileCharacterInfo RawFileInfo::characterInfo(int index) const {
    // An empty holder counts 0 characters, and the range check keeps the pointer below inside the
    // block.
    if (!block_ || index < 0 || index >= characterCount()) return RawFileCharacterInfo();
    return RawFileCharacterInfo(block_ + kHeaderSize + static_cast<size_t>(index) * RawFileCharacterInfo::kSize);
}

}  // namespace zucore::solver
