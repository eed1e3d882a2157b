#pragma once
// Command generators of the device families.
#include <cstddef>
#include <cstdint>

namespace zucore::comm {

// Command word flags (bits 0-15 index the command table).
constexpr uint32_t kCmdDestFromValue = 0x20000000u; // frame byte 4 = caller's value
constexpr uint32_t kCmdCopyPayload = 0x40000000u;   // payload copied from offset 7
constexpr int kCommandCount = 70;

// The 70-entry command table, 8 bytes per entry: e0 frame type, e1 0, e2..e7 as the
// frame layout of the type uses them.
extern const uint8_t kCommandTable[kCommandCount][8];

class CmdGeneratorBase {
public:
    explicit CmdGeneratorBase(uint8_t hubAddress);
    virtual ~CmdGeneratorBase();
    CmdGeneratorBase(const CmdGeneratorBase&) = delete;
    CmdGeneratorBase& operator=(const CmdGeneratorBase&) = delete;

    // Frame length for the current word and payload length; 0 = no frame. Writes the header.
    virtual size_t prepare(size_t payloadLen) = 0;
    // Writes the payload part of the frame; false = no frame.
    virtual bool fill(const uint8_t* payload, size_t payloadLen, uint8_t value) = 0;
    // Whether the payload meets the rule of the current word; checked before a sequence
    // number is taken.
    virtual bool admits(const uint8_t*, size_t) const { return true; }

    // Builds a frame; nullptr when the word cannot be built (unknown index, a type the
    // family does not build, a payload that does not fit its entry or breaks its rule).
    // Valid until the next build.
    const uint8_t* build(uint32_t word, const void* payload, size_t payloadLen, uint32_t value,
                         size_t* lenOut);
    // The last frame built, for a resend; nullptr when the last build failed or none was made.
    const uint8_t* last(size_t* lenOut) const;

    // Takes over the frame buffer, its capacity and the 8-bit sequence number of another
    // generator (family switch). The other generator is left without a buffer.
    void adoptFrom(CmdGeneratorBase& other);

    uint8_t sequence() const { return seq_; }
    uint8_t hubAddress() const { return hub_; }

protected:
    // Reuses the buffer when it holds at least n bytes, else replaces it by a zeroed one.
    // The first n bytes are cleared either way. False on allocation failure.
    bool reserve(size_t n);
    const uint8_t* entry() const;
    uint16_t index() const { return static_cast<uint16_t>(word_ & 0xFFFFu); }
    // Writes the 13-byte type-1 frame header (bytes 0-10 and the end byte).
    void writeType1Header();
    // Bit 30: payload to offset 7; bit 29: value to byte 4.
    void applyFlags(const uint8_t* payload, size_t payloadLen, uint8_t value);
    // Whether the payload fits the frame of the current word (the bit-30 copy included).
    bool payloadFits(size_t payloadLen) const;

    uint8_t table_[kCommandCount][8];
    uint8_t* buf_ = nullptr;
    size_t cap_ = 0;
    uint8_t seq_ = 0;
    uint8_t hub_ = 0;
    size_t len_ = 0;
    uint32_t word_ = 0;
    uint32_t prevWord_ = 0xFFFFFFFFu;
};

namespace legacy {
class CommandGenerator : public CmdGeneratorBase {
public:
    CommandGenerator();
    size_t prepare(size_t payloadLen) override;
    bool fill(const uint8_t* payload, size_t payloadLen, uint8_t value) override;
    bool admits(const uint8_t* payload, size_t payloadLen) const override;
};
} // namespace legacy

namespace kova {
class CommandGenerator : public CmdGeneratorBase {
public:
    CommandGenerator();
    size_t prepare(size_t payloadLen) override;
    bool fill(const uint8_t* payload, size_t payloadLen, uint8_t value) override;
    bool admits(const uint8_t* payload, size_t payloadLen) const override;
    uint16_t blockSequence() const { return block_; }

private:
    uint16_t block_ = 0;
};
} // namespace kova

namespace pivra {
// The pivra family builds no commands.
class CommandGenerator : public CmdGeneratorBase {
public:
    CommandGenerator();
    size_t prepare(size_t payloadLen) override;
    bool fill(const uint8_t* payload, size_t payloadLen, uint8_t value) override;
};
} // namespace pivra

} // namespace zucore::comm
