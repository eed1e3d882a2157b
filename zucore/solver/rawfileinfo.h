#pragma once
// Information of a raw recording: the 36-byte header and one 1432-byte record per
// character, copied into one block owned by the holder.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zucore::solver {

// A view of one character record inside a RawFileInfo block (valid while the holder lives).
class RawFileCharacterInfo {
public:
    static constexpr size_t kSize = 1432;
    RawFileCharacterInfo() = default;
    explicit RawFileCharacterInfo(const uint8_t* record) : p_(record) {}

    bool isValid() const { return p_ != nullptr; }
    std::string name() const;
    int combinationMode() const;  // the library's numbering
    std::array<float, 3> frontDirection() const;
    std::array<float, 12> bodyDimensions() const;  // metres, body-segment order
    std::vector<int> boundBones() const;           // ascending bone numbers
    // Accelerometer range of a bone in g: 8, 16 or 24; 0 when unknown or bone out of range.
    int accelerometerRange(int bone) const;

private:
    const uint8_t* p_ = nullptr;
};

class RawFileInfo {
public:
    static constexpr size_t kHeaderSize = 36;
    static constexpr int kMaxCharacters = 16;

    RawFileInfo() = default;
    // Reads the information of the recording at `path` (local 8-bit encoding) from the
    // solver library; empty when the library cannot read it.
    explicit RawFileInfo(const char* path);
    // Copies the library's record: its 36-byte header with, at offset 36, a pointer to the
    // character records. A character count below 0 or above 16 leaves the holder empty.
    static RawFileInfo fromLibraryRecord(const void* record);

    ~RawFileInfo();
    RawFileInfo(RawFileInfo&& other) noexcept;
    RawFileInfo& operator=(RawFileInfo&& other) noexcept;
    RawFileInfo(const RawFileInfo&) = delete;
    RawFileInfo& operator=(const RawFileInfo&) = delete;

    bool isEmpty() const { return block_ == nullptr; }
    size_t byteSize() const { return size_; }
    const uint8_t* data() const { return block_; }

    // Header (0 on an empty holder).
    int creationSecond() const;
    int creationMinute() const;
    int creationHour() const;
    int creationDay() const;
    int creationMonth() const;
    int creationYear() const;
    std::array<uint16_t, 4> engineVersion() const;
    int sensorType() const;  // -1 unknown, 0 legacy, 1 Sorbel
    int frequency() const;
    int totalFrames() const;
    int totalTime() const;  // seconds
    int characterCount() const;

    // Record `index` (0 to count - 1); an invalid view otherwise.
    RawFileCharacterInfo characterInfo(int index) const;

private:
    void adopt(const void* record);
    uint8_t* block_ = nullptr;
    size_t size_ = 0;
};

}  // namespace zucore::solver
