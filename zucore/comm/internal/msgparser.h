#pragma once
// Frame scanner shared by the three device families. Owned by one thread; only the
// noise and bad-frame counters may be read from another.
//
// Bytes are appended with feed(); every complete frame that passes its check (end byte
// 0xFE, CRC-8) is queued as a message that points into the receive buffer. The caller
// reads the oldest message with current() and drops it with pop(), which releases the
// bytes up to the end of that frame. No allocation happens per frame: the buffer grows
// in BufGranule steps and the queue by its own size (at least QueueStep entries).
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zucore::comm {

template <int BufGranule, int QueueInit, int QueueStep>
class MsgParserBase {
public:
    MsgParserBase() = default;
    MsgParserBase(const MsgParserBase&) = delete;
    MsgParserBase& operator=(const MsgParserBase&) = delete;
    virtual ~MsgParserBase();

    // Decodes a queued frame as the given id into out (outSize bytes) and returns the
    // record size. With out == nullptr or outSize == 0 returns the size the record needs
    // and writes nothing; 0 when the id is unknown, the frame too short for the record,
    // or outSize smaller than the record (then nothing is written).
    virtual size_t decode(uint32_t id, const uint8_t* frame, size_t frameLen,
                          void* out, size_t outSize) = 0;

    // Appends n bytes and scans them. True when this call queued at least one message.
    // While the queue is empty, the bytes before the scan position (noise, frames already
    // popped) are released first, so a link that never sends a frame holds at most one
    // incomplete candidate (up to 64 KiB) plus the bytes of one feed.
    bool feed(const uint8_t* data, size_t n);

    size_t queuedCount() const { return count_; }

    // The oldest queued message; false when the queue is empty. The frame pointer is
    // valid until the next pop() or feed().
    bool current(uint32_t* id, const uint8_t** frame, size_t* frameLen) const;

    // Offset of the oldest queued frame in the whole byte stream fed so far (bytes
    // released plus its offset in the buffer); 0 when the queue is empty.
    uint64_t currentStreamOffset() const;

    // Drops the oldest message and releases the bytes up to its end. False when empty.
    // With wipe set, the frame's bytes are zeroed first (a record holding a secret must
    // not linger in the buffer until later bytes happen to overwrite it).
    bool pop(bool wipe = false)
    {
        // The common case inline: nothing to wipe, the frame inside the held bytes and
        // more queued behind it.
        if (!wipe && count_ > 1) {
            const Entry& e = ring_[head_];
            const uint64_t frameEnd = e.at + e.len;
            const uint64_t startAt = base_ + start_;
            const size_t held = end_ - start_;
            if (frameEnd >= startAt && frameEnd - startAt < held) {
                const size_t consumed = static_cast<size_t>(frameEnd - startAt);
                start_ += consumed;
                scan_ = scan_ > consumed ? scan_ - consumed : 0;
                if (++head_ == ringCap_)
                    head_ = 0;
                --count_;
                return true;
            }
        }
        return popSlow(wipe);
    }

    // Bytes held in the receive buffer (not yet released).
    size_t heldBytes() const { return end_ - start_; }

    // Bytes skipped as noise (not part of a queued frame) and candidates that failed
    // the check (length, end byte or CRC-8), counted once each. Readable from any thread.
    uint64_t noiseBytes() const { return noise_.load(std::memory_order_relaxed); }
    uint64_t badFrames() const { return bad_.load(std::memory_order_relaxed); }

    // Moves other's buffered bytes, scan state, queue and counters into this parser,
    // dropping what this one held; other is left empty. Used when a codec changes family.
    void takeStateFrom(MsgParserBase& other);

private:
    struct Entry {
        uint64_t at;   // stream offset of the frame's first byte
        uint32_t id;
        uint32_t len;
    };

    void reset();
    void appendBytes(const uint8_t* data, size_t n);
    bool scan();
    bool enqueue(uint32_t id, uint64_t at, uint32_t len);
    // The rare paths, out of line so that the per-frame ones need no set-up.
    __attribute__((noinline)) bool growRing();
    __attribute__((noinline)) bool growAndEnqueue(uint32_t id, uint64_t at, uint32_t len);
    __attribute__((noinline)) void moveHeldToFront();
    __attribute__((noinline)) bool popSlow(bool wipe);

    uint8_t* buf_ = nullptr;
    size_t cap_ = 0;
    size_t start_ = 0;      // first byte not yet released
    size_t end_ = 0;        // one past the last byte held
    size_t scan_ = 0;       // scan position, relative to start_
    uint64_t base_ = 0;     // stream offset of buf_[0]

    Entry* ring_ = nullptr;
    size_t ringCap_ = 0;
    size_t head_ = 0;
    size_t count_ = 0;

    uint64_t settled_ = 0;  // stream offset below which every byte has been counted
    std::atomic<uint64_t> noise_{0};
    std::atomic<uint64_t> bad_{0};
};

// Inline: the decode loop asks for it several times a frame.
template <int G, int QI, int QS>
inline bool MsgParserBase<G, QI, QS>::current(uint32_t* id, const uint8_t** frame, size_t* frameLen) const
{
    if (count_ == 0)
        return false;
    const Entry& e = ring_[head_];
    if (id)
        *id = e.id;
    if (frame)
        *frame = buf_ + static_cast<size_t>(e.at - base_);
    if (frameLen)
        *frameLen = e.len;
    return true;
}

extern template class MsgParserBase<1024, 256, 256>;

using MsgParser = MsgParserBase<1024, 256, 256>;

} // namespace zucore::comm
