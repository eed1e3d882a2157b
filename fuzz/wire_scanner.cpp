// Scanner fuzz target: the input (after an 8-byte split seed) is scanned whole and in
// seeded pieces; both must find the same frames but for the one allowed difference (a
// frame inside an earlier candidate that was incomplete at a piece boundary is taken in
// its place), every frame found must pass an independent check, and a draining caller
// holds at most one longest candidate plus one piece.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/hubsim/wire/framewriter.h"
#include "tools/hubsim/wire/streamgen.h"
#include "zucore/comm/internal/msgparser.h"

namespace {

class ScanOnly : public zucore::comm::MsgParser {
public:
    size_t decode(uint32_t, const uint8_t*, size_t, void*, size_t) override { return 0; }
};

struct Hit {
    uint64_t offset;
    uint32_t id;
    uint32_t len;
};

[[noreturn]] void fail(const char* what, uint64_t at)
{
    std::fprintf(stderr, "wire_scanner: %s (stream offset %llu)\n", what,
                 static_cast<unsigned long long>(at));
    std::abort();
}

void take(ScanOnly& p, const uint8_t* data, size_t size, std::vector<Hit>& out)
{
    uint32_t id = 0;
    const uint8_t* frame = nullptr;
    size_t len = 0;
    p.current(&id, &frame, &len);
    const uint64_t at = p.currentStreamOffset();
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
    return a.offset < b.offset + b.len && b.offset < a.offset + a.len;
}

void checkOrder(const std::vector<Hit>& list)
{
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint64_t seed = 0;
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
    const bool keepOldest = (seed & 1) != 0;
    const size_t maxPiece = 1 + static_cast<size_t>((seed >> 1) % 512);
    std::vector<Hit> split;
    {
        ScanOnly p;
        bool kept = false;
        for (size_t at = 0; at < size;) {
            const size_t n = std::min<size_t>(rng.range(1, maxPiece), size - at);
            p.feed(data + at, n);
            at += n;
            if (kept) {
                p.pop();
                kept = false;
            }
            while (p.queuedCount()) {
                take(p, data, size, split);
                if (keepOldest && p.queuedCount() == 1) {
                    kept = true;
                    break;
                }
                p.pop();
            }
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

    checkOrder(whole);
    checkOrder(split);
    if (whole.size() == split.size()
        && std::equal(whole.begin(), whole.end(), split.begin(), sameHit))
        return 0;
    checkOverlapOnly(whole, split);
    checkOverlapOnly(split, whole);
    return 0;
}
