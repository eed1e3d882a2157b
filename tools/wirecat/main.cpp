// wirecat: decodes a device byte stream and prints one line per message, then the
// per-sensor received/lost counts and the noise counts.
//
//   wirecat [--family legacy|kova|pivra] [FILE|-]   decode a file or standard input
//   wirecat --demo [--seed N] [--frames N]          decode a generated noisy Kova motion stream
//   wirecat --link PATH --kova-start [--seconds N]  start a Kova hub over a serial link
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/hubsim/wire/framewriter.h"
#include "tools/hubsim/wire/motion_packer.h"
#include "tools/hubsim/wire/streamgen.h"
#include "zucore/comm/internal/msgcodec.h"
#include "zucore/comm/internal/parsers.h"
#include "zucore/comm/internal/records.h"

using namespace zucore::comm;

namespace {

// The family is a code set by parseFamily: 0 legacy, 1 kova, 2 pivra. An empty path means standard
// input, the same as "-".
struct Options {
    int family = 1;
    std::string path;
    bool demo = false;
    uint64_t seed = 1;
    size_t frames = 2000;
    bool quiet = false;
    bool help = false;
};

// Errors send the text to standard error; --help sends it to standard output, where it can be
// piped.
void usage(std::FILE* to = stderr)
{
    std::fprintf(to,
        "usage: wirecat [--family legacy|kova|pivra] [--quiet] [FILE|-]\n"
        "       wirecat --demo [--seed N] [--frames N] [--verbose]\n"
        "       wirecat --link PATH --kova-start [--seconds N] [--gyro M]\n"
        "Decodes a hub byte stream (FILE, or standard input) and prints one line per\n"
        "message (--quiet: only the counts). --demo runs a seeded, noisy hub motion stream\n"
        "of N frames through the decoder. --link opens a hub on a serial port or\n"
        "pseudo-terminal, starts a Kova capture and decodes what comes for N seconds.\n"
        "--help prints this text.\n");
}

// The match is exact and case-sensitive. An unknown name returns false and leaves *family as it
// was.
bool parseFamily(const char* s, int* family)
{
    if (!std::strcmp(s, "legacy"))
        *family = 0;
    else if (!std::strcmp(s, "kova"))
        *family = 1;
    else if (!std::strcmp(s, "pivra"))
        *family = 2;
    else
        return false;
    return true;
}

// Returns false on the first argument it cannot use, and the caller then prints the usage and
// exits with 2. Options filled in before that point keep their new values, so the result must not
// be used after a false return.
bool parseArgs(int argc, char** argv, Options* o)
{
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances i past the value it takes, so the loop does not read that value again as an
        // option. It fails when the option is the last argument.
        auto value = [&](const char** out) {
            if (i + 1 >= argc)
                return false;
            *out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (a == "--family") {
            if (!value(&v) || !parseFamily(v, &o->family))
                return false;
        } else if (a == "--demo") {
            o->demo = true;
        } else if (a == "--seed") {
            if (!value(&v))
                return false;
            // Text without digits gives 0, which is a valid seed. The frame count below refuses 0,
            // so such text is an error there.
            o->seed = std::strtoull(v, nullptr, 10);
        } else if (a == "--frames") {
            if (!value(&v))
                return false;
            o->frames = std::strtoull(v, nullptr, 10);
            // The upper bound also catches negative input: strtoull turns "-1" into the largest
            // unsigned value, which is far above 10000000.
            if (o->frames == 0 || o->frames > 10000000)
                return false;
        } else if (a == "--quiet") {
            o->quiet = true;
        } else if (a == "--verbose") {
            verbose = true;
        } else if (a == "-h" || a == "--help") {
            // Returns at once, so arguments after --help are not checked.
            o->help = true;
            return true;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            // A lone "-" is let through as a path, for standard input; other words with a leading
            // dash are unknown options.
            return false;
        } else if (o->path.empty()) {
            o->path = a;
        } else {
            return false;
        }
    }
    // Done after the loop so the order of the options does not matter. In a demo only --verbose
    // decides: without it just the counts are printed.
    if (o->demo)
        o->quiet = !verbose;
    return true;
}

// Wipes a buffer so that the compiler keeps the stores.
void wipe(void* p, size_t n)
{
    volatile uint8_t* b = static_cast<volatile uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        b[i] = 0;
}

// Feeds bytes to a codec, empties its message queue after each piece and keeps totals per message
// id. The file decoder and the demo both use it; callers must check ok() before the first feed.
class Reader {
public:
    explicit Reader(int family, bool quiet) : quiet_(quiet)
    {
        ok_ = codec_.create(family) != 0;
        family_ = family;
    }
    bool ok() const { return ok_; }

    void feed(const uint8_t* data, size_t n)
    {
        // The input may be cut anywhere, even inside a message, so one call can complete no
        // message or several. Draining here keeps finished messages from piling up in the codec.
        codec_.feed(data, n);
        drain();
    }

    void summary(FILE* out) const
    {
        std::fprintf(out, "messages: %" PRIu64 "\n", total_);
        // The map is ordered, so the ids print in ascending order.
        for (const auto& [id, count] : byId_)
            std::fprintf(out, "  0x%08" PRIx32 "  %" PRIu64 "\n", id, count);
        std::fprintf(out, "sensors (received / lost):\n");
        bool any = false;
        for (int s = 1; s <= 255; ++s) {
            const uint32_t rx = codec_.receivedCount(s);
            const uint32_t lost = codec_.lostCount(s);
            // Sensors with neither received nor lost frames are left out; if that leaves nobody,
            // "none" is printed.
            if (rx == 0 && lost == 0)
                continue;
            any = true;
            std::fprintf(out, "  sensor %3d: %u / %u\n", s, rx, lost);
        }
        if (!any)
            std::fprintf(out, "  none\n");
        std::fprintf(out, "bytes skipped: %" PRIu64 ", frames failing the check: %" PRIu64 "\n",
                     codec_.noiseBytes(), codec_.badFrames());
    }

    uint64_t total() const { return total_; }
    uint64_t count(uint32_t id) const
    {
        // Uses find because operator[] would insert a zero entry, which a const method cannot do.
        auto it = byId_.find(id);
        return it == byId_.end() ? 0 : it->second;
    }

private:
    void drain()
    {
        uint32_t id = 0;
        // The loop ends when the codec has no current message. Each path through the body must pop
        // exactly once: without a pop the same message would come up again for ever.
        while (codec_.currentMessageId(&id)) {
            ++total_;
            ++byId_[id];
            const uint64_t at = codec_.currentStreamOffset();
            const uint8_t* frame = nullptr;
            size_t len = 0;
            codec_.currentFrame(&frame, &len);
            // Counted while the message is still current, and before the quiet test, so the sensor
            // table is the same with and without --quiet.
            if (id == 0x09000000u)
                codec_.countMotionFrame();
            if (quiet_) {
                codec_.popMessage();
                continue;
            }
            std::printf("@%" PRIu64 " 0x%08" PRIx32 " %zu ", at, id, len);
            // Has to come before the pop, because describe decodes the codec's current message.
            describe(id);
            codec_.popMessage();
        }
    }

    void describe(uint32_t id)
    {
        if (id == 0x09000000u) {
            HWCP_MOTIONRECORD rec;
            // The record is requested under 0x09000001, not under the message's own id. Any
            // returned size other than the full record counts as not decoded, so rec is read only
            // when it was filled completely.
            if (codec_.decodeCurrent(0x09000001u, &rec, sizeof rec, false) != sizeof rec) {
                std::printf("motion, not decoded\n");
                return;
            }
            std::printf("motion sensor %u seq %u", rec.sensorId, unsigned(rec.sequence));
            for (const HWCP_QUATERNION& q : rec.samples) {
                const float w = q.w, x = q.x, y = q.y, z = q.z;
                std::printf(" | q %.4f %.4f %.4f %.4f v %d %d %d / %d %d %d", w, x, y, z,
                            q.first[0], q.first[1], q.first[2], q.second[0], q.second[1],
                            q.second[2]);
            }
            std::printf("\n");
            return;
        }
        // This test and the next must stay ahead of the general dump below, which would print the
        // first 24 bytes of these records as hex.
        if (id == 0x04160000u) {
            // The key record is never shown: only that it came.
            std::printf("key record, 16 bytes\n");
            return;
        }
        if (id == 0x04180000u) {
            // The router record carries the router password: never shown.
            std::printf("router record, masked\n");
            return;
        }
        if (!familyDecodes(family_, id)) {
            std::printf("not decoded by this family\n");
            return;
        }
        // Asks for the size first, with no buffer; 0 means there is no record. The second call
        // must then return the same size.
        const size_t need = codec_.decodeCurrent(id, nullptr, 0, false);
        if (need == 0) {
            std::printf("no record\n");
            return;
        }
        std::vector<uint8_t> rec(need);
        if (codec_.decodeCurrent(id, rec.data(), rec.size(), false) != need) {
            std::printf("no record\n");
            return;
        }
        std::printf("record %zu bytes:", need);
        // At most 24 bytes are shown: a 40-byte record prints 24 and then " ...".
        const size_t shown = need < 24 ? need : 24;
        for (size_t i = 0; i < shown; ++i)
            std::printf(" %02x", rec[i]);
        std::printf("%s\n", shown < need ? " ..." : "");
        // Clears the decoded copy before the vector gives its memory back.
        wipe(rec.data(), rec.size());
    }

    MsgCodec codec_;
    bool ok_ = false;
    bool quiet_ = false;
    int family_ = 1;
    uint64_t total_ = 0;
    std::map<uint32_t, uint64_t> byId_;
};

// Returns 2 when the file cannot be opened, the codec is not available or reading fails. Noise and
// bad frames are not failures: they appear in the summary and the result is still 0.
int decodeStream(const Options& o)
{
    FILE* in = stdin;
    if (!o.path.empty() && o.path != "-") {
        in = std::fopen(o.path.c_str(), "rb");
        if (!in) {
            std::fprintf(stderr, "wirecat: cannot open %s\n", o.path.c_str());
            return 2;
        }
    }
    Reader reader(o.family, o.quiet);
    if (!reader.ok()) {
        std::fprintf(stderr, "wirecat: no codec for the family\n");
        return 2;
    }
    std::vector<uint8_t> buf(4096);
    size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
        reader.feed(buf.data(), n);
    // fread returns 0 both at the end and on an error, so only ferror tells them apart. It is
    // asked before fclose, after which the stream may not be used.
    const bool failed = std::ferror(in) != 0;
    if (in != stdin)
        std::fclose(in);
    if (failed) {
        std::fprintf(stderr, "wirecat: read error\n");
        return 2;
    }
    reader.summary(stdout);
    return 0;
}

// A slow rotation per sensor, written over the generator's random motion records.
void packDemoMotion(hubsim::wire::Bytes& frame, size_t tick)
{
    // Byte 3 holds the sensor id, the same place the link mode reads it from. The id gives each
    // sensor its own phase and rotation axis.
    const uint8_t sensor = frame[3];
    hubsim::wire::RawSample samples[2];
    for (int k = 0; k < 2; ++k) {
        // Each frame carries two samples, so sample time runs on without a gap: tick 5 gives 0.10
        // and 0.11, tick 6 gives 0.12 and 0.13, each plus 0.3 per sensor number.
        const double t = 0.01 * static_cast<double>(2 * tick + k) + 0.3 * sensor;
        // A quaternion takes half the rotation angle. The full angle is sin(t), so the sensor
        // swings between -1 and 1 radian about its axis.
        const double half = 0.5 * std::sin(t);
        const double ax[3] = {std::cos(0.7 * sensor), std::sin(0.7 * sensor), 0.5};
        // The axis is divided by this length below to keep the quaternion at unit length. It is
        // about 1.118 for each sensor, since cos² + sin² + 0.25 = 1.25.
        const double axLen = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
        const double s = std::sin(half);
        const double first[3] = {100 * std::sin(t), 50 * std::cos(t), -980.0};
        const double second[3] = {std::round(300 * std::cos(t)), std::round(-200 * std::sin(t)),
                                  42.0};
        samples[k] = hubsim::wire::sampleFromQuaternion(std::cos(half), s * ax[0] / axLen,
                                                        s * ax[1] / axLen, s * ax[2] / axLen,
                                                        first, second);
    }
    // The payload begins after the first four bytes, so the sensor id at byte 3 is kept. The frame
    // is sealed last, when its contents are final.
    hubsim::wire::packMotion(samples[0], samples[1], frame.data() + 4);
    hubsim::wire::seal(frame);
}

int demo(const Options& o)
{
    hubsim::wire::StreamOptions so;
    so.seed = o.seed;
    so.family = 1;
    so.frames = o.frames;
    so.motionOnly = true;
    so.junkChance = 0.2;
    so.sensors = 17;
    hubsim::wire::Stream stream = hubsim::wire::generateStream(so);
    size_t tick = 0;
    for (const hubsim::wire::InjectedFrame& f : stream.frames) {
        hubsim::wire::Bytes frame = f.bytes;
        packDemoMotion(frame, tick++);
        // Written back over the same place in the stream. This relies on the frame keeping its
        // length; a longer one would overwrite the bytes behind it and spoil the later offsets.
        std::copy(frame.begin(), frame.end(), stream.bytes.begin() + static_cast<long>(f.offset));
    }

    std::printf("wirecat demo: seed %" PRIu64 ", %zu motion frames from %d sensors, "
                "%zu bytes with %zu junk items (%zu bytes)\n",
                o.seed, stream.frames.size(), so.sensors, stream.bytes.size(), stream.junkItems,
                stream.junkBytes);
    // Fixed to family 1, matching the generated stream, so --family has no effect in a demo.
    Reader reader(1, o.quiet);
    if (!reader.ok())
        return 2;
    // Fed in datagram-sized pieces of varying length.
    hubsim::wire::Rng rng(o.seed ^ 0x5eedu);
    for (size_t at = 0; at < stream.bytes.size();) {
        // The last piece is cut to what is left: a draw of 900 with 500 bytes remaining feeds 500.
        // The sizes come from a generator seeded from the run's seed, so a run can be repeated.
        const size_t piece = std::min<size_t>(rng.range(1, 1400), stream.bytes.size() - at);
        reader.feed(stream.bytes.data() + at, piece);
        at += piece;
    }
    reader.summary(stdout);
    const uint64_t decoded = reader.count(0x09000000u);
    std::printf("frames injected %zu, decoded %" PRIu64 "%s\n", stream.frames.size(), decoded,
                decoded == stream.frames.size() ? "" : "  MISMATCH");
    // The injected junk must cost no motion frame: only equal counts give 0, and a difference in
    // either direction gives 1.
    return decoded == stream.frames.size() ? 0 : 1;
}

} // namespace

int runLinkMode(int argc, char** argv);

int main(int argc, char** argv)
{
    // --link is looked for in any position, before normal parsing. The link mode then parses the
    // whole line by its own rules, so options such as --quiet are refused there.
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--link"))
            return runLinkMode(argc, argv);
    Options o;
    if (!parseArgs(argc, argv, &o)) {
        usage();
        return 2;
    }
    if (o.help) {
        usage(stdout);
        return 0;
    }
    return o.demo ? demo(o) : decodeStream(o);
}
