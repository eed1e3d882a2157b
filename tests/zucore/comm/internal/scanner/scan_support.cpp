/*
 * Cuts a byte stream into pieces, feeds them to a fresh parser under one of several reading
 * habits, and compares the frames found. The piece lists drive scanStream(), which copies each
 * message as it is read and returns the copies with the noise count and the peak of held bytes.
 * overlapOnlyDifference() then judges two such lists and returns an empty string when they differ
 * only in an allowed way.
 */
#include "scan_support.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace scantest {

std::vector<size_t> wholePieces(size_t n)
{
    return {n};
}

// The last piece takes the remainder: 20 bytes in sevens give 7, 7, 6. The piece size must be
// above zero, since the loop advances by it.
std::vector<size_t> fixedPieces(size_t n, size_t piece)
{
    std::vector<size_t> p;
    for (size_t at = 0; at < n; at += piece)
        p.push_back(std::min(piece, n - at));
    return p;
}

// Each length is at least 1, so the loop always advances, and the same seed gives the same split
// again.
std::vector<size_t> randomPieces(size_t n, uint64_t seed, size_t maxPiece)
{
    hubsim::wire::Rng rng(seed);
    std::vector<size_t> p;
    for (size_t at = 0; at < n;) {
        // Mostly small pieces, now and then a large one.
        size_t len = rng.chance(0.1) ? rng.range(1, maxPiece) : rng.range(1, 48);
        len = std::min(len, n - at);
        p.push_back(len);
        at += len;
    }
    return p;
}

namespace {

// Needs a queued message. The bytes are copied, so the result outlives the pop and later feeds.
Found readHead(const ScanOnlyParser& p)
{
    Found f;
    uint32_t id = 0;
    const uint8_t* frame = nullptr;
    size_t len = 0;
    p.current(&id, &frame, &len);
    f.offset = p.currentStreamOffset();
    f.id = id;
    f.bytes.assign(frame, frame + len);
    return f;
}

} // namespace

// The pieces must not add up to more than the stream, as the position is not checked against its
// end.
ScanResult scanStream(const Bytes& bytes, const std::vector<size_t>& pieces, Caller caller)
{
    ScanOnlyParser p;
    ScanResult r;
    bool kept = false;  // the head message was read already and left queued
    size_t at = 0;
    for (size_t len : pieces) {
        p.feed(bytes.data() + at, len);
        at += len;
        r.maxHeld = std::max(r.maxHeld, p.heldBytes());
        if (caller == Caller::Lazy)
            continue;
        if (caller == Caller::Behind) {
            if (p.queuedCount() > 0) {
                r.found.push_back(readHead(p));
                p.pop();
            }
            continue;
        }
        // The message left over from the last round is popped only now, after the feed has run
        // with it queued. It is in the result already and must not be read twice.
        if (kept) {
            p.pop();
            kept = false;
        }
        while (p.queuedCount() > 0) {
            r.found.push_back(readHead(p));
            if (caller == Caller::KeepOldest && p.queuedCount() == 1) {
                kept = true;
                break;
            }
            p.pop();
        }
    }
    if (kept)
        p.pop();
    // Lazy reads everything here, and Behind whatever it has not caught up with.
    while (p.queuedCount() > 0) {
        r.found.push_back(readHead(p));
        p.pop();
    }
    r.noise = p.noiseBytes();
    return r;
}

std::vector<Found> expectedFrames(const hubsim::wire::Stream& s)
{
    std::vector<Found> out;
    out.reserve(s.frames.size());
    for (const auto& f : s.frames)
        out.push_back(Found{f.offset, f.id, f.bytes});
    return out;
}

namespace {

// Spans are half-open, so frames that merely touch do not overlap.
bool overlaps(const Found& a, const Found& b)
{
    return a.offset < b.offset + b.bytes.size() && b.offset < a.offset + a.bytes.size();
}

std::vector<Found> onlyIn(const std::vector<Found>& a, const std::vector<Found>& b)
{
    std::vector<Found> out;
    for (const auto& f : a)
        if (std::find(b.begin(), b.end(), f) == b.end())
            out.push_back(f);
    return out;
}

std::string checkSide(const std::vector<Found>& mine, const std::vector<Found>& theirs)
{
    for (const auto& f : mine) {
        const bool ok = std::any_of(theirs.begin(), theirs.end(),
                                    [&](const Found& g) { return overlaps(f, g); });
        if (!ok) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "frame at %llu (id 0x%08x, %zu bytes) has no overlap",
                          static_cast<unsigned long long>(f.offset), f.id, f.bytes.size());
            return buf;
        }
    }
    return {};
}

} // namespace

std::string overlapOnlyDifference(const std::vector<Found>& a, const std::vector<Found>& b)
{
    // Each list must be in stream order without repeats.
    for (const auto* list : {&a, &b})
        for (size_t i = 1; i < list->size(); ++i)
            if ((*list)[i].offset < (*list)[i - 1].offset + (*list)[i - 1].bytes.size())
                return "frames out of order or found twice";
    // Shared frames are removed first, so that they cannot excuse a missing neighbour.
    const auto onlyA = onlyIn(a, b);
    const auto onlyB = onlyIn(b, a);
    std::string e = checkSide(onlyA, onlyB);
    // The second direction is needed because an empty first list passes, even when the other has
    // extra frames.
    if (e.empty())
        e = checkSide(onlyB, onlyA);
    return e;
}

} // namespace scantest
