#pragma once
// Record decoders of the legacy, Kova and pivra families.
#include <array>
#include <cstddef>
#include <cstdint>

#include "zucore/comm/internal/msgparser.h"
#include "zucore/comm/internal/records.h"

namespace zucore::comm {

// Unpacks the 31-byte packed sensor record (motion frame offsets 4-34) into two samples.
void unpackMotion(const uint8_t* packed31, HWCP_QUATERNION samples[2]);
// The same one field at a time: what processors without SSE2 run, and what unpackMotion
// is held against.
void unpackMotionPortable(const uint8_t* packed31, HWCP_QUATERNION samples[2]);

// The motion record (kMsgMotionRecord) of a type-9 frame, which every family decodes
// alike; the same result as a family parser's decode() for that id.
size_t decodeMotionRecord(const uint8_t* frame, size_t frameLen, void* out, size_t outSize);

// Decoders every family shares: ids 0, 0x01000000, 0x02000000, 0x03000000, 0x06000000 and
// 0x09000001. Sets *known when the id is one of them.
size_t decodeSharedRecord(uint32_t id, const uint8_t* frame, size_t frameLen, void* out,
                          size_t outSize, bool* known);

// Whether a family (0 legacy, 1 Kova, 2 pivra) decodes the id; decoding an id it does not
// know prints "Unknown message".
bool familyDecodes(int family, uint32_t id);

namespace legacy {
class MsgParser : public zucore::comm::MsgParser {
public:
    size_t decode(uint32_t id, const uint8_t* frame, size_t frameLen, void* out,
                  size_t outSize) override;
};
} // namespace legacy

namespace kova {

using KeyFill = std::array<uint8_t, 4>;
// The four bytes written over bytes 0, 2, 4 and 6 of the key record unless a codec sets its own.
KeyFill defaultKeyFill();

class MsgParser : public zucore::comm::MsgParser {
public:
    MsgParser();
    ~MsgParser() override;
    size_t decode(uint32_t id, const uint8_t* frame, size_t frameLen, void* out,
                  size_t outSize) override;
    // Replaces the key fill bytes (codec option).
    void setKeyFill(const KeyFill& fill) { keyFill_ = fill; }
    const KeyFill& keyFill() const { return keyFill_; }

private:
    // Every id but the motion record, which decode() takes first.
    size_t decodeMessage(uint32_t id, const uint8_t* frame, size_t frameLen, void* out, size_t outSize);

    KeyFill keyFill_;
};

} // namespace kova

namespace pivra {
class MsgParser : public zucore::comm::MsgParser {
public:
    size_t decode(uint32_t id, const uint8_t* frame, size_t frameLen, void* out,
                  size_t outSize) override;
};
} // namespace pivra

} // namespace zucore::comm
