#include "zucore/comm/internal/msgparser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "zucore/comm/internal/crc8.h"
#include "zucore/comm/internal/msgids.h"

namespace zucore::comm {

template <int G, int QI, int QS>
MsgParserBase<G, QI, QS>::~MsgParserBase()
{
    std::free(buf_);
    std::free(ring_);
}

template <int G, int QI, int QS>
void MsgParserBase<G, QI, QS>::reset()
{
    buf_ = nullptr;
    cap_ = start_ = end_ = scan_ = 0;
    base_ = 0;
    ring_ = nullptr;
    ringCap_ = head_ = count_ = 0;
    settled_ = 0;
    noise_.store(0, std::memory_order_relaxed);
    bad_.store(0, std::memory_order_relaxed);
}

template <int G, int QI, int QS>
void MsgParserBase<G, QI, QS>::takeStateFrom(MsgParserBase& other)
{
    if (&other == this)
        return;
    std::free(buf_);
    std::free(ring_);
    buf_ = other.buf_;
    cap_ = other.cap_;
    start_ = other.start_;
    end_ = other.end_;
    scan_ = other.scan_;
    base_ = other.base_;
    ring_ = other.ring_;
    ringCap_ = other.ringCap_;
    head_ = other.head_;
    count_ = other.count_;
    settled_ = other.settled_;
    noise_.store(other.noise_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    bad_.store(other.bad_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    other.reset();
}

template <int G, int QI, int QS>
void MsgParserBase<G, QI, QS>::moveHeldToFront()
{
    if (start_ == 0)
        return;
    const size_t held = end_ - start_;
    if (held)
        std::memmove(buf_, buf_ + start_, held);
    base_ += start_;
    start_ = 0;
    end_ = held;
}

template <int G, int QI, int QS>
void MsgParserBase<G, QI, QS>::appendBytes(const uint8_t* data, size_t n)
{
    // With nothing queued, whatever lies before the scan position can never become part
    // of a frame any more: release it so that noise does not pile up.
    if (count_ == 0 && scan_ > 0) {
        start_ += scan_;
        scan_ = 0;
    }
    moveHeldToFront();
    if (n == 0)
        return;
    const size_t held = end_;
    if (!buf_) {
        const size_t cap = (n / G + 1) * G;
        auto* b = static_cast<uint8_t*>(std::malloc(cap));
        if (!b)
            return;
        buf_ = b;
        cap_ = cap;
    } else if (cap_ - end_ < n) {
        const size_t want = held + n;
        if (want < n)
            return;  // size overflow
        const size_t cap = cap_ * (want / cap_ + 1);
        auto* b = static_cast<uint8_t*>(std::realloc(buf_, cap));
        if (!b)
            return;  // the held bytes stay as they were
        buf_ = b;
        cap_ = cap;
    }
    std::memcpy(buf_ + end_, data, n);
    end_ += n;
}

template <int G, int QI, int QS> bool MsgParserBase<G, QI, QS>::reserveHeldPlus(size_t bytes)
{
    moveHeldToFront();
    if (bytes <= cap_)
        return true;
    const size_t cap = (bytes / G + 1) * G;
    if (cap < bytes)
        return false;
    auto* b = static_cast<uint8_t*>(std::realloc(buf_, cap));
    if (!b)
        return false;
    buf_ = b;
    cap_ = cap;
    return true;
}

template <int G, int QI, int QS> bool MsgParserBase<G, QI, QS>::growRing()
{
    // Geometric growth: queueing n frames copies fewer than 2n entries in all.
    const size_t grow = std::max<size_t>(QS, ringCap_);
    if (ringCap_ > std::numeric_limits<size_t>::max() / sizeof(Entry) - grow)
        return false;
    const size_t cap = ringCap_ ? ringCap_ + grow : QI;
    auto* r = static_cast<Entry*>(std::malloc(cap * sizeof(Entry)));
    if (!r)
        return false;
    // The queued entries in order: from the head to the end of the ring, then from its start.
    const size_t first = std::min(count_, ringCap_ - head_);
    if (first)
        std::memcpy(r, ring_ + head_, first * sizeof(Entry));
    if (count_ > first)
        std::memcpy(r + first, ring_, (count_ - first) * sizeof(Entry));
    std::free(ring_);
    ring_ = r;
    ringCap_ = cap;
    head_ = 0;
    return true;
}

template <int G, int QI, int QS> bool MsgParserBase<G, QI, QS>::growAndEnqueue(uint32_t id, uint64_t at, uint32_t len)
{
    return growRing() && enqueue(id, at, len);
}

template <int G, int QI, int QS> inline bool MsgParserBase<G, QI, QS>::enqueue(uint32_t id, uint64_t at, uint32_t len)
{
    if (count_ == ringCap_)
        return growAndEnqueue(id, at, len);
    size_t tail = head_ + count_;
    if (tail >= ringCap_)
        tail -= ringCap_;
    ring_[tail] = Entry{at, id, len};
    ++count_;
    return true;
}

template <int G, int QI, int QS>
bool MsgParserBase<G, QI, QS>::scan()
{
    const size_t held = end_ - start_;
    const uint8_t* b = buf_ + start_;
    const uint64_t bAt = base_ + start_;
    size_t pos = scan_;
    bool queued = false;
    // First incomplete candidate since the last frame queued in this call. The scan
    // returns to it at the end, so it is tried again once more bytes arrive; it is
    // never placed before a frame already queued, so no frame is queued twice.
    bool saved = false;
    size_t savedPos = 0;
    uint64_t frameBytes = 0;  // bytes of frames queued in this call
    uint64_t badSure = 0;     // failed checks that will not be scanned again
    uint64_t badPending = 0;  // failed checks after the saved candidate

    while (held - pos > kMinFrameBytes) {
        if (b[pos] != kFrameStart) {
            const void* next = std::memchr(b + pos, kFrameStart, held - pos - kMinFrameBytes);
            if (!next) {
                pos = held - kMinFrameBytes;
                break;
            }
            pos = static_cast<size_t>(static_cast<const uint8_t*>(next) - b);
            continue;
        }
        const uint8_t* f = b + pos;
        size_t len = 0;
        if (!candidateLength(f, &len)) {
            pos += 1;
            continue;
        }
        if (held - pos < len) {
            // Incomplete: remember the first such candidate, then keep looking, so that
            // a false start byte with a large length cannot block the frames behind it.
            if (!saved) {
                saved = true;
                savedPos = pos;
            }
            pos += 2;
            continue;
        }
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
        if (enqueue(id, bAt + pos, static_cast<uint32_t>(len))) {
            queued = true;
            frameBytes += len;
        }
        // Candidates before this frame are noise now.
        saved = false;
        badSure += badPending;
        badPending = 0;
        pos += len;
    }
    if (saved)
        pos = savedPos;
    scan_ = pos;

    const uint64_t settledTo = bAt + pos;
    if (settledTo > settled_) {
        const uint64_t passed = settledTo - settled_;
        noise_.fetch_add(passed > frameBytes ? passed - frameBytes : 0, std::memory_order_relaxed);
        settled_ = settledTo;
    }
    if (badSure)
        bad_.fetch_add(badSure, std::memory_order_relaxed);
    return queued;
}

template <int G, int QI, int QS>
bool MsgParserBase<G, QI, QS>::feed(const uint8_t* data, size_t n)
{
    appendBytes(data, data ? n : 0);
    if (!buf_)
        return false;
    return scan();
}

template <int G, int QI, int QS>
uint64_t MsgParserBase<G, QI, QS>::currentStreamOffset() const
{
    return count_ ? ring_[head_].at : 0;
}

template <int G, int QI, int QS> bool MsgParserBase<G, QI, QS>::popSlow(bool wipe)
{
    if (count_ == 0)
        return false;
    const Entry& e = ring_[head_];
    const uint64_t frameEnd = e.at + e.len;
    const uint64_t startAt = base_ + start_;
    const size_t held = end_ - start_;
    if (wipe && e.at >= startAt && frameEnd - startAt <= held) {
        volatile uint8_t* p = buf_ + static_cast<size_t>(e.at - base_);
        for (uint32_t i = 0; i < e.len; ++i)
            p[i] = 0;
    }
    if (frameEnd >= startAt && frameEnd - startAt <= held) {
        const size_t consumed = static_cast<size_t>(frameEnd - startAt);
        if (consumed == held) {
            base_ = frameEnd;
            start_ = end_ = scan_ = 0;
        } else {
            start_ += consumed;
            scan_ = scan_ > consumed ? scan_ - consumed : 0;
        }
    }
    if (++head_ == ringCap_)
        head_ = 0;
    if (--count_ == 0) {
        head_ = 0;
        moveHeldToFront();
    }
    return true;
}

template class MsgParserBase<1024, 256, 256>;

} // namespace zucore::comm
