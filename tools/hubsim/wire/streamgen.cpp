/*
 * Generates repeatable byte streams of valid frames mixed with junk, and locates valid frames in
 * raw bytes. generateStream has writeStream build a whole stream and draws again from another seed
 * while hasStrayFrame finds a valid frame that was not injected, up to a limit. One Writer per
 * stream holds the random generator and the sequence counters, so adding or reordering a single
 * draw changes everything generated after it.
 */
#include "tools/hubsim/wire/streamgen.h"

#include <algorithm>
#include <unordered_set>

namespace hubsim::wire {

// SplitMix64: the state advances by a fixed step and the output is mixed from it, so equal seeds
// give equal sequences.
uint64_t Rng::next()
{
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

Bytes Rng::bytes(size_t n)
{
    Bytes b(n);
    for (auto& v : b)
        v = byte();
    return b;
}

namespace {

struct Writer {
    Rng rng;
    // Held by reference, so the options must outlive the writer.
    const StreamOptions& opt;
    uint8_t hubSeq = 0;
    // Indexed directly by sensor id, which starts at 1; slot 0 stays unused. The count is clamped
    // to 255 because the id must fit a byte.
    std::vector<uint8_t> sensorSeq;

    Writer(uint64_t seed, const StreamOptions& o)
        : rng(seed), opt(o), sensorSeq(static_cast<size_t>(std::clamp(o.sensors, 1, 255)) + 1, 0)
    {
    }

    uint8_t hub() const { return opt.family == 1 ? kKovaHub : kLegacyHub; }

    Bytes motion()
    {
        const auto sensor = static_cast<uint8_t>(rng.range(1, sensorSeq.size() - 1));
        // A reference, so the increment below lasts. Each sensor has its own counter, separate
        // from hubSeq, and it wraps from 255 to 0.
        uint8_t& seq = sensorSeq[sensor];
        if (rng.chance(0.02))
            seq = static_cast<uint8_t>(seq + rng.range(1, 5));  // a few lost frames
        const Bytes f = fixedFrame(9, seq, sensor, rng.bytes(31));
        ++seq;
        return f;
    }

    Bytes shortFrame(uint8_t type)
    {
        // Six bytes are header and trailer, leaving 7 body bytes for the 13-byte types and 11 for
        // type 5. The type must be a fixed-length one, as a length of 0 would wrap here.
        Bytes body = rng.bytes(fixedLength(type) - 6);
        if (type != 5) {
            body[0] = kHost;  // destination
            if (type == 6 && rng.chance(0.5))
                body[4] = 9;  // frame byte 8: the 0x06090000 event
        }
        return fixedFrame(type, hubSeq++, hub(), body);
    }

    // Type-4 answers of the family: subtype and a payload length it uses.
    Bytes dataAnswer()
    {
        struct Kind {
            uint8_t subtype;
            size_t base;   // payload bytes
            size_t group;  // plus 0..20 groups of this many bytes (0 = fixed)
        };
        static const Kind legacy[] = {
            {0x00, 3, 0}, {0x12, 1, 0}, {0x70, 0, 1}, {0x71, 0, 3}, {0x72, 0, 3},
        };
        static const Kind kova[] = {
            {0x01, 8, 0}, {0x06, 0, 0}, {0x07, 1, 0}, {0x08, 2, 0}, {0x09, 6, 0},
            {0x0A, 0, 0}, {0x0B, 48, 0}, {0x15, 9, 0}, {0x16, 16, 0}, {0x18, 0, 1},
            {0x19, 0, 1}, {0x21, 18, 0}, {0x30, 0, 5}, {0x40, 4, 0}, {0x50, 4, 0},
            {0x51, 20, 0}, {0x71, 0, 7}, {0x73, 0, 7}, {0x75, 0, 2}, {0x77, 0, 2},
            {0x79, 0, 2}, {0x7A, 0, 5}, {0x7C, 4, 7},
        };
        // The 12-byte payload of subtype 0x01 makes a 21-byte frame, the size at which messageId
        // adds 0xB000. The 8-byte one in the kova table makes 17 and gets no addition.
        static const Kind pivra[] = {
            {0x01, 12, 0}, {0x00, 3, 0}, {0x30, 0, 5},
        };
        // This table serves every family value except 0 and 2.
        const Kind* kinds = kova;
        size_t count = sizeof kova / sizeof kova[0];
        if (opt.family == 0) {
            kinds = legacy;
            count = sizeof legacy / sizeof legacy[0];
        } else if (opt.family == 2) {
            kinds = pivra;
            count = sizeof pivra / sizeof pivra[0];
        }
        const Kind& k = kinds[rng.range(0, count - 1)];
        // Subtype 0x7C with three groups gets 4 + 7 * 3 = 25 bytes.
        size_t n = k.base + (k.group ? k.group * rng.range(0, 20) : 0);
        // dataFrame returns an empty frame above 246 bytes. The tables reach 144 at most, so the
        // cap matters only if a larger entry is added.
        n = std::min<size_t>(n, 246);
        return dataFrame(hubSeq++, hub(), kHost, k.subtype, rng.bytes(n));
    }

    Bytes longAnswer()
    {
        // Payloads from 246 bytes up make a frame of 256 or more, which puts the high length byte
        // to use.
        const size_t n = rng.chance(0.1) ? rng.range(600, 3000) : rng.range(0, 300);
        return longDataFrame(hubSeq++, hub(), kHost, 0x30, rng.bytes(n));
    }

    Bytes anyFrame()
    {
        if (opt.motionOnly)
            return motion();
        // Draws 8 to 11 fall to the default, so motion frames are the most frequent kind.
        switch (rng.range(0, 11)) {
        case 0: return shortFrame(1);
        case 1: return shortFrame(2);
        case 2: return shortFrame(3);
        case 3: case 4: return dataAnswer();
        case 5: return shortFrame(5);
        case 6: return shortFrame(6);
        case 7: return longAnswer();
        default: return motion();
        }
    }

    Bytes randomJunk()
    {
        Bytes b = rng.bytes(rng.range(1, 40));
        // Extra start bytes lure a scanner into trying false frame starts.
        for (auto& v : b)
            if (rng.chance(0.08))
                v = kStart;
        return b;
    }

    Bytes junk()
    {
        if (opt.randomJunkOnly)
            return randomJunk();
        switch (rng.range(0, 7)) {
        case 0: case 1: return randomJunk();
        case 2: {  // bad CRC
            Bytes f = anyFrame();
            // XOR with a nonzero value always changes the CRC byte.
            f[f.size() - 2] ^= static_cast<uint8_t>(rng.range(1, 255));
            return f;
        }
        case 3: {  // wrong end byte
            Bytes f = anyFrame();
            // The range stops at 0xFD, just below the real end byte 0xFE.
            f.back() = static_cast<uint8_t>(rng.range(0, 0xFD));
            return f;
        }
        case 4: {  // truncated
            Bytes f = anyFrame();
            // At least one byte is cut off, so whatever follows in the stream takes the place of
            // the missing end.
            f.resize(rng.range(1, f.size() - 1));
            return f;
        }
        case 5: {  // start byte with a large length
            Bytes f = rng.bytes(rng.range(8, 20));
            f[0] = kStart;
            if (rng.chance(0.5)) {
                f[1] = 11;
                // The declared length is far beyond the 20 bytes this item can have, so it reaches
                // into the frames that follow.
                const auto len = static_cast<uint32_t>(rng.range(200, 65535));
                f[6] = static_cast<uint8_t>(len & 0xFF);
                f[7] = static_cast<uint8_t>(len >> 8);
            } else {
                f[1] = 4;
                f[6] = static_cast<uint8_t>(rng.range(100, 255));
            }
            return f;
        }
        case 6: {  // type-4 length below 8
            // Eight bytes or more, so that the length byte at offset 6 exists.
            Bytes f = rng.bytes(rng.range(8, 14));
            f[0] = kStart;
            f[1] = 4;
            f[6] = static_cast<uint8_t>(rng.range(0, 7));
            return f;
        }
        default: {  // a type no receiver accepts
            static const uint8_t bad[] = {0, 7, 8, 10, 12, 16, 0x7F, 0xFD, 0xFF};
            Bytes f = rng.bytes(rng.range(2, 14));
            f[0] = kStart;
            f[1] = bad[rng.range(0, sizeof bad - 1)];
            return f;
        }
        }
    }
};

Stream writeStream(const StreamOptions& opt, uint64_t seed)
{
    Writer w(seed, opt);
    Stream s;
    s.frames.reserve(opt.frames);
    for (size_t i = 0; i < opt.frames; ++i) {
        // A loop, so several junk items can pile up before one frame.
        while (w.rng.chance(opt.junkChance)) {
            const Bytes j = w.junk();
            s.bytes.insert(s.bytes.end(), j.begin(), j.end());
            ++s.junkItems;
            s.junkBytes += j.size();
        }
        InjectedFrame f;
        f.bytes = w.anyFrame();
        // Taken before the bytes are appended, so it is the position where the frame starts.
        f.offset = s.bytes.size();
        f.id = messageId(f.bytes.data(), f.bytes.size());
        s.bytes.insert(s.bytes.end(), f.bytes.begin(), f.bytes.end());
        s.frames.push_back(std::move(f));
    }
    if (w.rng.chance(opt.junkChance)) {
        const Bytes j = w.junk();
        s.bytes.insert(s.bytes.end(), j.begin(), j.end());
        ++s.junkItems;
        s.junkBytes += j.size();
    }
    return s;
}

// True when a valid frame starts anywhere but at an injected frame.
bool hasStrayFrame(const Stream& s)
{
    std::unordered_set<uint64_t> starts;
    starts.reserve(s.frames.size() * 2);
    for (const auto& f : s.frames)
        starts.insert(f.offset);
    const uint8_t* d = s.bytes.data();
    const size_t n = s.bytes.size();
    for (size_t at = 0; at < n; ++at) {
        // Tests every position, including those inside injected frames, since random payload bytes
        // can form a valid frame too.
        if (d[at] == kStart && !starts.count(at) && isValidFrameAt(d, n, at))
            return true;
    }
    return false;
}

} // namespace

Stream generateStream(const StreamOptions& options)
{
    for (int attempt = 0;; ++attempt) {
        // Attempt 0 uses the given seed unchanged; later ones shift it by a multiple of a large
        // constant, so the retries are repeatable as well.
        Stream s = writeStream(options, options.seed + 0xA24BAED4963EE407ull * attempt);
        s.attempts = attempt + 1;
        // After 1001 tries the last stream is returned even if it holds a stray frame.
        if (!hasStrayFrame(s) || attempt >= 1000)
            return s;
    }
}

std::vector<uint64_t> findValidFrames(const Bytes& bytes)
{
    std::vector<uint64_t> found;
    const uint8_t* d = bytes.data();
    const size_t n = bytes.size();
    size_t at = 0;
    while (at < n) {
        size_t len = 0;
        if (d[at] == kStart && n - at > 8 && isValidFrameAt(d, n, at, &len)) {
            found.push_back(at);
            // Jumps over the whole frame, so a valid frame nested in its payload is not reported.
            // After a failed test the scan moves on by one byte only, because a real start may lie
            // inside the rejected bytes.
            at += len;
        } else {
            ++at;
        }
    }
    return found;
}

} // namespace hubsim::wire
