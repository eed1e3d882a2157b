// Scanner fuzz target: the input (after an 8-byte split seed) is scanned whole and in
// seeded pieces; both must find the same frames but for the one allowed difference (a
// frame inside an earlier candidate that was incomplete at a piece boundary is taken in
// its place), every frame found must pass an independent check, and a draining caller
// holds at most one longest candidate plus one piece. The same pieces fed to a codec
// through its batch feed must give what its message-by-message loop gives: the same
// motion records (or frames) and messages in the same order, the same counters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/hubsim/wire/framewriter.h"
#include "tools/hubsim/wire/streamgen.h"
#include "zucore/comm/internal/msgcodec.h"
#include "zucore/comm/internal/msgids.h"
#include "zucore/comm/internal/msgparser.h"

namespace {

// Only the framing is under test, so decode yields nothing and every frame is judged by its raw
// bytes.
class ScanOnly : public zucore::comm::MsgParser {
public:
    size_t decode(uint32_t, const uint8_t*, size_t, void*, size_t) override { return 0; }
};

// A frame as the scanner reported it; offset counts from the first byte after the seed.
struct Hit {
    uint64_t offset;
    uint32_t id;
    uint32_t len;
};

// Aborts rather than asserts, so that a mismatch ends the run as a crash even in builds with
// NDEBUG. Callers that have no stream position pass 0.
[[noreturn]] void fail(const char* what, uint64_t at)
{
    std::fprintf(stderr, "wire_scanner: %s (stream offset %llu)\n", what,
                 static_cast<unsigned long long>(at));
    std::abort();
}

// Checks the oldest queued frame against the input and records it. It does not pop: the caller
// does, which lets the split scan leave a recorded frame in the queue.
void take(ScanOnly& p, const uint8_t* data, size_t size, std::vector<Hit>& out)
{
    uint32_t id = 0;
    const uint8_t* frame = nullptr;
    size_t len = 0;
    p.current(&id, &frame, &len);
    const uint64_t at = p.currentStreamOffset();
    // The bounds test comes first, so the memcmp stays inside the input even when the scanner
    // reports a wrong offset. It relies on each scanner having been fed from data[0] on.
    if (at + len > size || std::memcmp(frame, data + at, len) != 0)
        fail("frame bytes differ from the input", at);
    size_t checked = 0;
    if (!hubsim::wire::isValidFrameAt(data, size, at, &checked) || checked != len)
        fail("queued frame fails the independent check", at);
    if (id != hubsim::wire::messageId(frame, len))
        fail("wrong message id", at);
    out.push_back(Hit{at, id, static_cast<uint32_t>(len)});
}

bool sameHit(const Hit& a, const Hit& b)
{
    return a.offset == b.offset && a.len == b.len && a.id == b.id;
}

bool overlaps(const Hit& a, const Hit& b)
{
    // Half-open ranges: frames at 0 and 10, each 10 long, only touch and do not overlap.
    return a.offset < b.offset + b.len && b.offset < a.offset + a.len;
}

void checkOrder(const std::vector<Hit>& list)
{
    // A frame may start no earlier than the end of the one before it, which also catches a frame
    // reported twice: after offset 20, length 10, the next must start at 30 or later.
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i].offset < list[i - 1].offset + list[i - 1].len)
            fail("frames out of order or found twice", list[i].offset);
}

// Every frame of mine missing from theirs overlaps a frame of theirs missing from mine.
void checkOverlapOnly(const std::vector<Hit>& mine, const std::vector<Hit>& theirs)
{
    auto contains = [](const std::vector<Hit>& l, const Hit& h) {
        for (const auto& x : l)
            if (sameHit(x, h))
                return true;
        return false;
    };
    for (const auto& h : mine) {
        if (contains(theirs, h))
            continue;
        // The excusing frame g must be missing from mine as well. An overlap with a frame both
        // scans found explains nothing.
        bool ok = false;
        for (const auto& g : theirs)
            if (!contains(mine, g) && overlaps(h, g)) {
                ok = true;
                break;
            }
        if (!ok)
            fail("a split lost or added a frame", h.offset);
    }
}

// What a codec's caller sees of a stream fed in the given pieces.
struct Seen {
    // One byte log of all that was seen: 'M' and the motion bytes, or 'Q', id, '@', offset and the
    // frame. Comparing two strings therefore checks both content and order.
    std::string events;
    uint64_t noise = 0, bad = 0;
    std::vector<uint32_t> received, lost;
};

// Queue is the message-by-message loop that serves as the yardstick; Records and Frames are the
// two batch feeds held against it.
enum class Way { Queue, Records, Frames };

// Logs and pops everything queued. The batch ways need it too, for the messages that their feed
// call leaves in the queue.
void drainCodec(zucore::comm::MsgCodec& c, bool asFrames, Seen& seen)
{
    using namespace zucore::comm;
    uint32_t id = 0;
    while (c.currentMessageId(&id)) {
        const uint8_t* f = nullptr;
        size_t len = 0;
        if (!c.currentFrame(&f, &len))
            fail("queued message without a frame", 0);
        if (id == kMsgMotion) {
            // The caller counts motion frames here and in the Frames way. The Records way makes no
            // such call for what feedMotion returns, yet its counters must come out equal.
            c.countMotionFrame();
            HWCP_MOTIONRECORD r;
            if (!asFrames && c.decodeCurrent(kMsgMotionRecord, &r, sizeof r, false) != sizeof r)
                fail("motion frame without a record", c.currentStreamOffset());
            seen.events += 'M';
            seen.events.append(asFrames ? reinterpret_cast<const char*>(f) : reinterpret_cast<const char*>(&r),
                asFrames ? len : sizeof r);
        } else {
            // The offset is logged for these messages but not for motion, since the batch feeds
            // return motion without an offset.
            seen.events += 'Q' + std::to_string(id) + '@' + std::to_string(c.currentStreamOffset());
            seen.events.append(reinterpret_cast<const char*>(f), len);
        }
        c.popMessage();
    }
}

// Runs one fresh codec over the pieces, so that the counters of two runs can be compared directly.
// A drainEvery of 2 drains after pieces 2, 4 and so on, and once more at the end.
Seen feedCodec(const uint8_t* data, size_t size, const std::vector<size_t>& pieces, int family, Way way, bool asFrames,
    size_t room, int drainEvery)
{
    using namespace zucore::comm;
    MsgCodec c;
    if (!c.create(family))
        fail("codec not created", 0);
    Seen seen;
    std::vector<HWCP_MOTIONRECORD> records(room);
    std::vector<const uint8_t*> frames(room);
    size_t at = 0;
    int piece = 0;
    for (size_t n : pieces) {
        // the piece alone, so that a read outside it is caught
        std::vector<uint8_t> copy(data + at, data + at + n);
        at += n;
        if (way == Way::Queue) {
            c.feed(copy.data(), n);
        } else if (way == Way::Records) {
            // Returned records are logged at once, but queued messages only at the next drain. The
            // logs thus agree only if no motion frame is returned ahead of an older message still
            // in the queue.
            const size_t k = c.feedMotion(copy.data(), n, records.data(), room);
            // Checked before the loop, which would otherwise read past records. With a room of 0
            // the feed may return nothing.
            if (k > room)
                fail("more records than room", at);
            for (size_t i = 0; i < k; ++i) {
                seen.events += 'M';
                seen.events.append(reinterpret_cast<const char*>(&records[i]), sizeof records[i]);
            }
        } else {
            const size_t k = c.feedMotionFrames(copy.data(), n, frames.data(), room);
            if (k > room)
                fail("more frames than room", at);
            // The frame pointers are read here, before the next feed and while this piece's copy
            // is still alive.
            for (size_t i = 0; i < k; ++i) {
                c.countMotionFrame(frames[i], kMotionFrameBytes);
                seen.events += 'M';
                seen.events.append(reinterpret_cast<const char*>(frames[i]), kMotionFrameBytes);
            }
        }
        if (++piece % drainEvery == 0)
            drainCodec(c, asFrames, seen);
    }
    drainCodec(c, asFrames, seen);
    seen.noise = c.noiseBytes();
    seen.bad = c.badFrames();
    for (int s = 1; s <= 255; ++s) {
        seen.received.push_back(c.receivedCount(s));
        seen.lost.push_back(c.lostCount(s));
    }
    if (size && at != size)
        fail("pieces do not cover the input", at);
    return seen;
}

// Seed bits pick the setup. For seed 0x15400: 85 % 3 gives family 1, 21 is odd so frames are
// compared, 10 % 5 gives room 0, and 1 + 1 % 3 drains after every second piece.
void checkBatchFeed(const uint8_t* data, size_t size, const std::vector<size_t>& pieces, uint64_t seed)
{
    const int family = static_cast<int>((seed >> 10) % 3);
    const bool asFrames = ((seed >> 12) & 1) != 0;
    const size_t rooms[] = {0, 1, 3, 64, 4096};
    const size_t room = rooms[(seed >> 13) % 5];
    const int drainEvery = 1 + static_cast<int>((seed >> 16) % 3);
    // Both runs share pieces, room and drain rhythm, so only the way of feeding can make them
    // differ.
    const Seen want = feedCodec(data, size, pieces, family, Way::Queue, asFrames, room, drainEvery);
    const Seen got =
        feedCodec(data, size, pieces, family, asFrames ? Way::Frames : Way::Records, asFrames, room, drainEvery);
    if (got.events != want.events)
        fail("the batch feed gives other records or messages, or another order", 0);
    if (got.noise != want.noise || got.bad != want.bad)
        fail("the batch feed counts noise or bad frames otherwise", 0);
    if (got.received != want.received || got.lost != want.lost)
        fail("the batch feed counts received or lost frames otherwise", 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint64_t seed = 0;
    // An input of 3 bytes sets three bytes of the seed, leaves the other five zero and has nothing
    // left to scan.
    const size_t head = size < 8 ? size : 8;
    std::memcpy(&seed, data, head);
    data += head;
    size -= head;

    std::vector<Hit> whole;
    {
        ScanOnly p;
        p.feed(data, size);
        while (p.queuedCount()) {
            take(p, data, size, whole);
            p.pop();
        }
    }

    hubsim::wire::Rng rng(seed);
    // Bit 0 chooses whether the last frame stays queued across feeds, the bits above it the
    // longest piece, 1 to 512. Seed 7 keeps the frame and cuts pieces of 1 to 4 bytes.
    const bool keepOldest = (seed & 1) != 0;
    const size_t maxPiece = 1 + static_cast<size_t>((seed >> 1) % 512);
    std::vector<Hit> split;
    std::vector<size_t> pieces;
    {
        ScanOnly p;
        bool kept = false;
        for (size_t at = 0; at < size;) {
            const size_t n = std::min<size_t>(rng.range(1, maxPiece), size - at);
            pieces.push_back(n);
            p.feed(data + at, n);
            at += n;
            // The kept frame was recorded before this feed, so it is popped without take;
            // recording it again would fail checkOrder.
            if (kept) {
                p.pop();
                kept = false;
            }
            while (p.queuedCount()) {
                take(p, data, size, split);
                // Leaves the last frame queued while the next piece is fed, which makes the
                // scanner take in data with a frame still unpopped.
                if (keepOldest && p.queuedCount() == 1) {
                    kept = true;
                    break;
                }
                p.pop();
            }
            // The bound holds only for a caller that drains fully, so it is not checked when a
            // frame is kept back. For a piece of 100 bytes the limit is 65635.
            if (!keepOldest && p.heldBytes() > 65535 + n)
                fail("held bytes over one candidate plus one piece", at);
        }
        if (kept)
            p.pop();
        while (p.queuedCount()) {
            take(p, data, size, split);
            p.pop();
        }
    }

    // Runs before the early return below, so that inputs whose two scans agree are tested as well.
    checkBatchFeed(data, size, pieces, seed);

    checkOrder(whole);
    checkOrder(split);
    // The sizes are compared first because this form of std::equal reads as many elements from
    // split as whole has.
    if (whole.size() == split.size()
        && std::equal(whole.begin(), whole.end(), split.begin(), sameHit))
        return 0;
    // Both directions are needed: the first finds frames the split lost, the second frames it
    // added.
    checkOverlapOnly(whole, split);
    checkOverlapOnly(split, whole);
    return 0;
}
