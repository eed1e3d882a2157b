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
#include <cstring>

#include "zucore/comm/internal/crc8.h"
#include "zucore/comm/internal/msgids.h"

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

    // feed() for the bulk of a stream: the same frames are accepted, counted as noise or as
    // bad, in the same order, but every motion frame (id kMsgMotion) found before the
    // first other message is handed to sink.take(frame) at once instead of being queued.
    // From the first other message on (or the first motion frame take() refuses, when the
    // caller's room is full) everything is queued as feed() queues it, so what the sink
    // took comes before the whole queue in stream order. With messages queued already,
    // it is feed(). The bytes are scanned where they lie; only what a frame split between
    // two pieces needs, and the bytes from the first queued message or the incomplete
    // candidate on, are copied into the receive buffer. A frame handed over is valid
    // until the next feed or pop. True when a message was queued.
    template <class Sink> bool feedDirect(const uint8_t* data, size_t n, Sink& sink);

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
    // Room for `bytes` from buf_ (held bytes moved to the front first). False when it
    // cannot be had (the buffer is then as it was).
    __attribute__((noinline)) bool reserveHeldPlus(size_t bytes);
    // Whole frame length of the candidate at f by its type (false: never accepted).
    static bool candidateLength(const uint8_t* f, size_t* len);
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

template <int G, int QI, int QS> inline bool MsgParserBase<G, QI, QS>::candidateLength(const uint8_t* f, size_t* len)
{
    switch (f[1]) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 9:
    case 11:
        *len = expectedFrameLength(f);
        return true;
    default:
        return false;
    }
}

// The scan of scan() over the held bytes followed by the fed ones, as if they had been
// appended. Positions count from the first held byte; a candidate that starts among the
// held bytes is read from a bridge (the held bytes followed by as many fed bytes as it
// needs, copied behind them in the receive buffer), every other one from the fed bytes.
template <int G, int QI, int QS>
template <class Sink>
bool MsgParserBase<G, QI, QS>::feedDirect(const uint8_t* data, size_t n, Sink& sink)
{
    if (count_ != 0 || !data || n == 0)
        return feed(data, n);
    if (scan_ > 0) {
        start_ += scan_;
        scan_ = 0;
    }
    const size_t hLen = end_ - start_;
    // Room for every byte, so that no frame handed over moves when the bridge grows or
    // the rest is copied behind it.
    if (hLen + n < n || !reserveHeldPlus(hLen + n))
        return feed(data, n);
    uint8_t* const bb = buf_ + start_;  // the bridge: held bytes, then fed ones
    size_t bl = hLen;  // its length
    const size_t total = hLen + n;
    const uint64_t bAt = base_ + start_;
    // Extends the bridge to `upto` positions (at most total).
    auto bridgeTo = [&](size_t upto) {
        if (upto > total)
            upto = total;
        if (upto > bl) {
            std::memcpy(bb + bl, data + (bl - hLen), upto - bl);
            bl = upto;
        }
    };
    if (hLen)
        bridgeTo(hLen + 64);
    auto at = [&](size_t pos) { return pos < hLen ? bb + pos : data + (pos - hLen); };

    size_t pos = 0;
    bool saved = false;
    size_t savedPos = 0;
    uint64_t frameBytes = 0;
    uint64_t badSure = 0;
    uint64_t badPending = 0;
    bool queueFrom = false;  // stopped at a frame that is to be queued

    while (total - pos > kMinFrameBytes) {
        const uint8_t* f = at(pos);
        if (*f != kFrameStart) {
            size_t span = total - pos - kMinFrameBytes;
            if (pos < hLen && span > bl - pos)
                span = bl - pos;  // the rest of the bridge; the fed bytes after it next
            const void* next = std::memchr(f, kFrameStart, span);
            if (!next) {
                if (pos + span == total - kMinFrameBytes) {
                    pos = total - kMinFrameBytes;
                    break;
                }
                pos = bl;
                continue;
            }
            pos += static_cast<size_t>(static_cast<const uint8_t*>(next) - f);
            continue;
        }
        if (f[1] == 9 && total - pos >= kMotionFrameBytes) {
            // The bulk: a whole motion frame's place. The same check as below with the
            // length known, so the CRC-8 runs over a fixed count.
            if (pos < hLen && pos + kMotionFrameBytes > bl)
                bridgeTo(pos + kMotionFrameBytes);
            if (f[kMotionFrameBytes - 1] != kFrameEnd ||
                crc8Fixed<kMotionFrameBytes - 2>(f) != f[kMotionFrameBytes - 2]) {
                ++(saved ? badPending : badSure);
                pos += 2;
                continue;
            }
            saved = false;
            badSure += badPending;
            badPending = 0;
            if (!sink.take(f)) {
                queueFrom = true;
                break;
            }
            frameBytes += kMotionFrameBytes;
            pos += kMotionFrameBytes;
            if (pos < hLen)
                continue;
            // The motion frames that follow back to back in the fed bytes: what the loop
            // would find one at a time, without its other cases; anything else goes back
            // to it.
            const size_t left = n - (pos - hLen);  // fed bytes from pos on
            const uint8_t* const from = data + (pos - hLen);
            const uint8_t* const end = from + (left / kMotionFrameBytes) * kMotionFrameBytes;
            const uint8_t* p = from;
            bool refused = false;
            while (p != end && p[0] == kFrameStart && p[1] == 9 && p[kMotionFrameBytes - 1] == kFrameEnd &&
                crc8Fixed<kMotionFrameBytes - 2>(p) == p[kMotionFrameBytes - 2]) {
                if (!sink.take(p)) {
                    refused = true;
                    break;
                }
                p += kMotionFrameBytes;
            }
            frameBytes += static_cast<uint64_t>(p - from);
            pos += static_cast<size_t>(p - from);
            if (refused) {
                queueFrom = true;
                break;
            }
            continue;
        }
        size_t len = 0;
        if (!candidateLength(f, &len)) {
            pos += 1;
            continue;
        }
        if (total - pos < len) {
            if (!saved) {
                saved = true;
                savedPos = pos;
            }
            pos += 2;
            continue;
        }
        if (pos < hLen && pos + len > bl)
            bridgeTo(pos + len);
        if (len < kMinFrameBytes || f[len - 1] != kFrameEnd || crc8(f, len - 2) != f[len - 2]) {
            ++(saved ? badPending : badSure);
            pos += 2;
            continue;
        }
        const uint32_t id = messageIdOf(f, len);
        if (id <= 0x00FFFFFF) {
            pos += 2;
            continue;
        }
        saved = false;
        badSure += badPending;
        badPending = 0;
        if (id != kMsgMotion || !sink.take(f)) {
            queueFrom = true;
            break;
        }
        frameBytes += len;
        pos += len;
    }
    if (saved && !queueFrom)
        pos = savedPos;

    // Everything before pos is settled: noise and failed checks counted as scan() counts them.
    const uint64_t settledTo = bAt + pos;
    if (settledTo > settled_) {
        const uint64_t passed = settledTo - settled_;
        noise_.fetch_add(passed > frameBytes ? passed - frameBytes : 0, std::memory_order_relaxed);
        settled_ = settledTo;
    }
    if (badSure)
        bad_.fetch_add(badSure, std::memory_order_relaxed);

    // The receive buffer takes the bytes from pos on: the bridge's when pos lies inside
    // it (the fed bytes after it joined to them), else a copy of the fed ones behind the
    // bridge, which keeps the frames handed over from it in place.
    if (pos < bl) {
        bridgeTo(total);
        start_ += pos;
        end_ = start_ + (total - pos);
    } else {
        const size_t rest = total - pos;
        start_ += bl;
        if (rest)
            std::memcpy(buf_ + start_, data + (pos - hLen), rest);
        end_ = start_ + rest;
        base_ = bAt + pos - start_;
    }
    scan_ = 0;
    return queueFrom ? scan() : false;
}

extern template class MsgParserBase<1024, 256, 256>;

using MsgParser = MsgParserBase<1024, 256, 256>;

} // namespace zucore::comm
