#pragma once
// Per-link codec: cuts device bytes into messages, decodes them, builds command frames and
// keeps per-sensor reception counters.
//
// Calling order: create(), then feed() any number of times; after a feed() that returns
// nonzero, loop currentMessageId() -> decodeCurrent(..., pop = true) (or currentFrame() ...
// popMessage()) until the queue is empty. The bulk of a stream may be fed with
// feedMotion() or feedMotionFrames() instead: the motion frames in front of every other
// message come back at once, the rest is queued as feed() queues it. A codec belongs to
// one thread; only the counters (receivedCount, lostCount, receptionRate, noiseBytes,
// badFrames) may be read from others.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "zucore/comm/internal/msgparser.h"
#include "zucore/comm/internal/records.h"

namespace zucore::comm {

struct CodecState;

class MsgCodec {
public:
    enum Family : int { Legacy = 0, Kova = 1, Pivra = 2 };

    MsgCodec();
    ~MsgCodec();
    MsgCodec(const MsgCodec&) = delete;
    MsgCodec& operator=(const MsgCodec&) = delete;

    // Gives the codec the parser and generator of a family (0 legacy, 1 Kova, 2 pivra).
    // 1 on success; 0 when the codec already has a family, for an unknown family or when
    // an allocation fails (nothing half-built is kept). Settings made before (gap
    // counting, expected rate, key fill) are kept.
    int create(int family);
    // Replaces parser and generator by those of another family; buffered bytes, scan
    // state, queued messages, counters, the generator's buffer and sequence number move
    // over. False when the new pair cannot be built; the codec then keeps its old pair.
    bool switchFamily(int family);
    // -1 before create().
    int family() const;

    // Keeps sequence gaps counted after the first rate reading (1 initially).
    void setGapCounting(int flag);
    // Expected messages per second of each sensor; -1 (none) initially.
    void setExpectedRate(int perSecond);
    // Bytes written over record bytes 0, 2, 4 and 6 of the key record (0x04160000) in
    // place of the built-in default. Kept across switchFamily().
    void setKeyFill(const uint8_t bytes[4]);

    // Appends the bytes and scans; nonzero when at least one message was queued by it.
    int feed(const void* bytes, size_t count);
    // feed(), with the motion frames found before the first other message decoded straight
    // into out (at most room records, in stream order; what countMotionFrame() would count
    // is counted when countFrames is set) instead of being queued. Everything from the
    // first other message on, or from the first motion frame out has no room for, is
    // queued as feed() queues it, so the records come before every queued message. With
    // messages queued before the call, it is feed() and 0 comes back. Which frames are
    // accepted, skipped as noise or counted as bad does not change. Returns the records.
    // *queued (when given) tells whether the call queued a message, as feed()'s result does.
    size_t feedMotion(const void* bytes, size_t count, HWCP_MOTIONRECORD* out, size_t room, bool countFrames = true,
        bool* queued = nullptr);
    // The same, handing over the 37-byte motion frames themselves (nothing counted); they
    // lie in the fed bytes or in the receive buffer and are valid until the next feed or
    // pop and while the fed bytes are.
    size_t feedMotionFrames(
        const void* bytes, size_t count, const uint8_t** frames, size_t room, bool* queued = nullptr);
    // The frame handed over by feedMotionFrames() that the caller is passing on, or nullptr:
    // while one is set, countMotionFrame() counts it instead of the oldest queued message,
    // so that a receiver counts a frame the same way however it came.
    void setFrameInHand(const uint8_t* frame) { inHand_ = frame; }
    // Id of the oldest queued message; false when the queue is empty.
    bool currentMessageId(uint32_t* id) const { return parser_ && parser_->current(id, nullptr, nullptr); }
    // The oldest queued frame inside the receive buffer; valid until the next
    // popMessage() or feed().
    bool currentFrame(const uint8_t** frame, size_t* len) const;
    // Decodes the oldest message as id into out. With out == nullptr (or size 0) returns
    // the size the record needs. With pop set, the message is popped afterwards, whatever
    // the result (a size query passes pop = false). 0 when nothing is queued.
    size_t decodeCurrent(uint32_t id, void* out, size_t size, bool pop);
    // Drops the oldest message and releases the bytes up to its end; with wipe set its
    // bytes are zeroed in the receive buffer first (records that carry a secret).
    bool popMessage(bool wipe = false);
    // decodeCurrent() with pop, wiping the frame as popMessage(true) does.
    size_t decodeCurrentWiped(uint32_t id, void* out, size_t size);
    size_t queuedCount() const;
    // Offset in the byte stream fed so far of the oldest queued frame (0 when none).
    uint64_t currentStreamOffset() const;
    // Bytes held by the receive buffer.
    size_t heldBytes() const;
    // Bytes skipped as noise, and candidates that failed the frame check.
    uint64_t noiseBytes() const;
    uint64_t badFrames() const;

    // Builds a command frame (command word, payload, one-byte value); nullptr when the
    // family cannot build it. The frame is valid until the next build.
    const uint8_t* buildCommand(uint32_t word, size_t* lenOut, const void* payload = nullptr,
                                size_t payloadLen = 0, uint32_t value = 0);
    // The last frame built, for a resend.
    const uint8_t* lastCommand(size_t* lenOut) const;

    // If the oldest queued message is a motion frame (or the frame in hand), counts it for
    // its sensor.
    void countMotionFrame();
    // Counts a motion frame (of len bytes) for its sensor as countMotionFrame() does, for a
    // frame handed over by feedMotionFrames() (or the queue's oldest, from currentFrame()).
    void countMotionFrame(const uint8_t* frame, size_t len);
    uint32_t receivedCount(int sensorId) const;
    uint32_t lostCount(int sensorId) const;
    // Reception rate of a sensor: received / (seconds since the last reading x expected
    // rate) with an expected rate and an earlier reading, else received / (received +
    // lost). With reset, the counts are zeroed as they are read.
    float receptionRate(int sensorId, bool reset);
    // Zeroes the received and lost counts and the reading time of every sensor.
    void resetStatistics();

private:
    CodecState* state();

    std::unique_ptr<CodecState> d_;
    // d_->parser, kept here too: the decode loop reaches it several times a frame.
    MsgParser* parser_ = nullptr;
    const uint8_t* inHand_ = nullptr;
};

} // namespace zucore::comm
