// The hub simulator's firmware sink and compass source on their own: the failure texts, the
// key it issues, the transfer rules, the take-over check and the field model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "tools/fwbundle/fwbundle.h"
#include "tools/hubsim/hub.h"
#include "tools/hubsim/wire/framewriter.h"
#include "tools/hubsim/wire/hubframes.h"
#include "tools/performer/performer.h"

using namespace hubsim;
using hubsim::wire::Bytes;

namespace sinktest {

// The destination 0xC0 goes in front of the given bytes, so it lands at frame byte 4 and the list
// at bytes 5 to 10. Six given bytes make a frame of 13.
Bytes command(uint8_t seq, std::initializer_list<uint8_t> b5to10)
{
    Bytes body(1 + b5to10.size());
    body[0] = 0xC0;
    std::copy(b5to10.begin(), b5to10.end(), body.begin() + 1);
    return wire::fixedFrame(1, seq, 0xA0, body);
}

// Builds a 521-byte block frame: seven header bytes, 512 of data, the checksum and the end byte.
// The block number is split low byte first over bytes 2 and 3. n must not exceed 512; shorter data
// leaves zeros behind it. The checksum covers bytes 0 to 518, so it has to be computed after the
// data is copied.
Bytes block(int number, const uint8_t* data, size_t n)
{
    Bytes f(521, 0);
    f[0] = 0xFD;
    f[1] = 7;
    f[2] = uint8_t(number);
    f[3] = uint8_t(number >> 8);
    f[4] = 0xA0;
    f[5] = 0xC0;
    std::memcpy(f.data() + 7, data, n);
    f[519] = wire::crc8(f.data(), 519);
    f[520] = 0xFE;
    return f;
}

struct Frame {
    uint32_t id;
    Bytes bytes;
};

// Walks the stream and moves on one byte wherever no valid frame begins, so noise and damaged
// frames vanish without a report. len is used only after a frame was accepted, and it is then the
// step to the next one.
std::vector<Frame> frames(const Bytes& stream)
{
    std::vector<Frame> out;
    for (size_t at = 0; at < stream.size();) {
        size_t len = 0;
        if (wire::isValidFrameAt(stream.data(), stream.size(), at, &len)) {
            out.push_back({wire::messageId(stream.data() + at, len),
                Bytes(stream.begin() + long(at), stream.begin() + long(at + len))});
            at += len;
        } else {
            ++at;
        }
    }
    return out;
}

// Sends a frame at time t and returns what the hub answers within 20 ms.
std::vector<Frame> exchange(Hub& hub, const Bytes& f, int64_t& t)
{
    hub.receive(f.data(), f.size(), t);
    Bytes out;
    // Both ends are included, so the hub is polled at 21 instants. t is the caller's clock and is
    // left one past the window: a call at 100 polls 100 to 120 and leaves 121, so the next frame
    // is sent later than anything already taken.
    for (int64_t end = t + 20; t <= end; ++t)
        hub.takeDue(t, out);
    return frames(out);
}

// The acknowledgement has to be the first frame, with a zero result in byte 10. Silence counts as
// not acknowledged.
bool acknowledged(const std::vector<Frame>& got)
{
    return !got.empty() && got[0].id == 0x02000000u && got[0].bytes[10] == 0;
}

// The first answer frame decides, and its three result bytes must all be zero. An acknowledgement
// with no answer after it gives false.
bool answeredOk(const std::vector<Frame>& got)
{
    for (const Frame& f : got)
        if (f.id == 0x03000000u)
            return f.bytes[8] == 0 && f.bytes[9] == 0 && f.bytes[10] == 0;
    return false;
}

Config sinkConfig(const fwbundle::Contents& c)
{
    Config cfg;
    cfg.sensors = makeSensors("1-3");
    // The hub gets its own copy of the contents, so a test may compare against its local ones
    // afterwards.
    cfg.bundle = std::make_shared<fwbundle::Contents>(c);
    return cfg;
}

// The key the host would use: the record with the fill bytes at 0, 2, 4, 6.
std::array<uint8_t, 16> hostKey(const Frame& record, const std::array<uint8_t, 4>& fill)
{
    std::array<uint8_t, 16> key{};
    // The record's sixteen bytes start at frame byte 7. The loop then overwrites the even
    // positions 0 to 6, so a host with other fill bytes ends up with a different key from the same
    // record.
    std::memcpy(key.data(), record.bytes.data() + 7, 16);
    for (size_t i = 0; i < 4; ++i)
        key[2 * i] = fill[i];
    return key;
}

// Sends the image enciphered under key as begin and blocks; true when every step was taken.
bool transfer(Hub& hub, const Bytes& image, const std::array<uint8_t, 16>& key, int64_t& t, uint8_t& seq)
{
    Bytes ciphered = image;
    // Only whole 16-byte blocks are enciphered. An image of 1100 bytes has 68 of them, and its
    // last 12 bytes travel plain.
    for (size_t at = 0; at + 16 <= ciphered.size(); at += 16)
        fwbundle::encipherBlock(key.data(), ciphered.data() + at);
    const uint32_t n = uint32_t(image.size());
    // The begin command announces the length in three bytes, lowest first: 1100 is sent as 4C 04
    // 00. A length that needs a fourth byte can't be expressed.
    if (!answeredOk(exchange(hub, command(seq++, {1, 6, 4, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16)}), t)))
        return false;
    // Each block must be answered before the next is sent, and the first refusal or silence ends
    // the transfer. An image of 1100 bytes goes as 512, 512 and 76 bytes. Blocks carry their own
    // number, so seq advances only for the begin command.
    for (size_t at = 0, b = 0; at < ciphered.size(); at += 512, ++b)
        if (!answeredOk(exchange(hub, block(int(b), ciphered.data() + at, std::min<size_t>(512, n - at)), t)))
            return false;
    return true;
}

TEST(HubsimFirmware, FailureTexts)
{
    struct Case {
        const char* text;
        bool ok;
        Failure::Kind kind;
        int value;
        const char* command;
        int sensor, part, times;
    };
    // Short stall names are stored as the command names the hub uses, such as begin as
    // firmware-begin and 39 as versions. In a refusal, part 1 is the application and part 0 the
    // bootloader, and the x suffix gives the number of times. For texts that must be refused, the
    // remaining columns are filler.
    const Case cases[] = {
        {"fw-cut=50", true, Failure::FwCut, 50, "", 0, 0, 0},
        {"fw-cut=10@hub-boot", true, Failure::FwCut, 10, "hub-boot", 0, 0, 0},
        {"fw-cut=99@sensor-app", true, Failure::FwCut, 99, "sensor-app", 0, 0, 0},
        {"fw-cut=50@hub", false, Failure::FwCut, 0, "", 0, 0, 0},
        {"fw-cut=0", false, Failure::FwCut, 0, "", 0, 0, 0},
        {"fw-cut", false, Failure::FwCut, 0, "", 0, 0, 0},
        {"fw-stall=key", true, Failure::FwStall, 0, "key", 0, 0, 0},
        {"fw-stall=begin", true, Failure::FwStall, 0, "firmware-begin", 0, 0, 0},
        {"fw-stall=block", true, Failure::FwStall, 0, "firmware-block", 0, 0, 0},
        {"fw-stall=take-over", true, Failure::FwStall, 0, "take-over", 0, 0, 0},
        {"fw-stall=48", true, Failure::FwStall, 0, "cmd48", 0, 0, 0},
        {"fw-stall=versions", true, Failure::FwStall, 0, "hub-versions", 0, 0, 0},
        {"fw-stall=39", true, Failure::FwStall, 0, "versions", 0, 0, 0},
        {"fw-stall=later", false, Failure::FwStall, 0, "", 0, 0, 0},
        {"fw-refuse=2:app", true, Failure::FwRefuse, 0, "", 2, 1, 0},
        {"fw-refuse=17:bootx3", true, Failure::FwRefuse, 0, "", 17, 0, 3},
        {"fw-refuse=2", false, Failure::FwRefuse, 0, "", 0, 0, 0},
        {"fw-refuse=0:app", false, Failure::FwRefuse, 0, "", 0, 0, 0},
        {"fw-refuse=2:appx0", false, Failure::FwRefuse, 0, "", 0, 0, 0},
        {"fw-refuse=2:both", false, Failure::FwRefuse, 0, "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Failure f{};
        ASSERT_EQ(parseFailure(c.text, f), c.ok);
        // After a refused text the fields of f carry no promise, so only the return value is
        // tested.
        if (!c.ok)
            continue;
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.value, c.value);
        EXPECT_EQ(f.command, c.command);
        EXPECT_EQ(f.sensor, c.sensor);
        EXPECT_EQ(f.part, c.part);
        EXPECT_EQ(f.times, c.times);
    }
    std::array<uint8_t, 4> k{};
    EXPECT_TRUE(parseKeyBytes("00112233", k));
    EXPECT_EQ(k, (std::array<uint8_t, 4>{0x00, 0x11, 0x22, 0x33}));
    // Four bytes need exactly eight hex digits: seven are refused, and so is a letter outside the
    // hex range.
    EXPECT_FALSE(parseKeyBytes("0011223", k));
    EXPECT_FALSE(parseKeyBytes("0011223X", k));
}

TEST(HubsimFirmware, CommandNames)
{
    // The length bytes E8 03 00 announce 1000 bytes; the name depends on the command bytes, with
    // no transfer under way.
    const Bytes begin = command(0, {1, 6, 4, 0xE8, 3, 0});
    const Bytes take = command(0, {1, 0, 0x0B, 0xC0, 1, 1});
    const uint8_t zero[512] = {};
    const Bytes blk = block(3, zero, 512);
    EXPECT_EQ(Hub::commandName(Family::Kova, begin.data(), begin.size()), "firmware-begin");
    EXPECT_EQ(Hub::commandName(Family::Kova, take.data(), take.size()), "take-over");
    EXPECT_EQ(Hub::commandName(Family::Kova, blk.data(), blk.size()), "firmware-block");
}

TEST(HubsimFirmware, TakesAnImageThatDeciphersToTheBundlesAndInstallsItsVersion)
{
    fwbundle::Contents c = fwbundle::fixtureContents();
    c.images[fwbundle::HubBoot] = fwbundle::seededImage(3, 1100);  // three blocks, a plain tail of 12
    Hub hub(sinkConfig(c));
    int64_t t = 100;
    uint8_t seq = 1;
    const auto keyAnswer = exchange(hub, command(seq++, {2, 0x16, 0, 0, 0, 0}), t);
    // Two frames are expected: the acknowledgement, then the key record that hostKey reads.
    ASSERT_EQ(keyAnswer.size(), 2u);
    EXPECT_EQ(keyAnswer[1].id, 0x04160000u);
    const auto second = exchange(hub, command(seq++, {2, 0x16, 0, 0, 0, 0}), t);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NE(Bytes(keyAnswer[1].bytes.begin() + 7, keyAnswer[1].bytes.begin() + 23),
        Bytes(second[1].bytes.begin() + 7, second[1].bytes.begin() + 23))
        << "a fresh key per request";
    ASSERT_EQ(hub.issuedKeys().size(), 2u);
    // The configuration left the hub's fill bytes at their default, so a default Config supplies
    // the host's matching half. The key comes from the later of the two records.
    const auto key = hostKey(second[1], Config{}.keyBytes);

    ASSERT_TRUE(transfer(hub, c.images[fwbundle::HubBoot], key, t, seq));
    // 1100 bytes need three blocks, the last one partly filled.
    EXPECT_EQ(hub.firmwareCounts().blocks, 3u);
    EXPECT_EQ(hub.firmwareCounts().imagesReceived, 1u);
    // A block past the announced size is refused.
    const uint8_t zero[512] = {};
    EXPECT_FALSE(acknowledged(exchange(hub, block(3, zero, 512), t)));
    // The resend of the last block is acknowledged again and changes nothing.
    EXPECT_TRUE(acknowledged(exchange(hub, block(2, zero, 512), t)));
    EXPECT_EQ(hub.firmwareCounts().blocks, 3u);

    // Take-over of the hub's bootloader (byte 10: 0 bootloader).
    EXPECT_TRUE(answeredOk(exchange(hub, command(seq++, {1, 0, 0x0B, 0xC0, 1, 0}), t)));
    ASSERT_EQ(hub.takeOvers().size(), 1u);
    // The hub keeps the deciphered image, so this equality covers the key, the block order and the
    // plain tail together.
    EXPECT_EQ(hub.takeOvers()[0].image, c.images[fwbundle::HubBoot]);
    EXPECT_TRUE(hub.takeOvers()[0].accepted);
    const auto installed = hub.installedVersions();
    EXPECT_TRUE(std::equal(
        std::begin(installed.boot.f), std::end(installed.boot.f), std::begin(c.versions[fwbundle::HubBoot].f)));
    // The same image offered as the application is not the bundle's application.
    EXPECT_FALSE(answeredOk(exchange(hub, command(seq++, {1, 0, 0x0B, 0xC0, 1, 1}), t)));
    EXPECT_EQ(hub.firmwareCounts().imagesEqual, 1u);
    EXPECT_EQ(hub.firmwareCounts().imagesRefused, 1u);
}

TEST(HubsimFirmware, BlocksOutOfOrderAndAForeignKeyAreRefused)
{
    const fwbundle::Contents c = fwbundle::fixtureContents();
    Hub hub(sinkConfig(c));
    int64_t t = 100;
    uint8_t seq = 1;
    const auto keyAnswer = exchange(hub, command(seq++, {2, 0x16, 0, 0, 0, 0}), t);
    ASSERT_EQ(keyAnswer.size(), 2u);
    const uint8_t zero[512] = {};
    EXPECT_FALSE(acknowledged(exchange(hub, block(0, zero, 512), t))) << "no transfer begun";
    // The announced 1024 bytes make two blocks, so block 1 is within the size and is refused below
    // purely for coming before block 0.
    EXPECT_TRUE(answeredOk(exchange(hub, command(seq++, {1, 6, 4, 0x00, 0x04, 0}), t)));
    EXPECT_FALSE(acknowledged(exchange(hub, block(1, zero, 512), t))) << "block 1 before block 0";
    EXPECT_TRUE(acknowledged(exchange(hub, block(0, zero, 512), t)));

    // The right image under the host's default bytes, while the hub keeps others.
    Config cfg = sinkConfig(c);
    cfg.keyBytes = {1, 2, 3, 4};
    Hub other(cfg);
    t = 100;
    seq = 1;
    const auto k = exchange(other, command(seq++, {2, 0x16, 0, 0, 0, 0}), t);
    ASSERT_EQ(k.size(), 2u);
    // The transfer succeeds although the keys differ, because blocks are accepted without judging
    // their content. The mismatch appears only at the take-over, when the deciphered image is
    // compared with the bundle's.
    ASSERT_TRUE(transfer(other, c.images[fwbundle::HubApp], hostKey(k[1], Config{}.keyBytes), t, seq));
    EXPECT_FALSE(answeredOk(exchange(other, command(seq++, {1, 0, 0x0B, 0xC0, 1, 1}), t)));
    EXPECT_EQ(other.firmwareCounts().imagesEqual, 0u);
}

TEST(HubsimFirmware, CutClosesTheLinkAtItsShareOfTheRecognisedImage)
{
    const fwbundle::Contents c = fwbundle::fixtureContents();  // hub application: 10 blocks
    Config cfg = sinkConfig(c);
    // The fields are those the text fw-cut=30@hub-app stands for: a cut at 30 percent of that
    // image alone.
    cfg.failures.push_back(Failure{Failure::FwCut, 30, "hub-app"});
    Hub hub(cfg);
    int64_t t = 100;
    uint8_t seq = 1;
    const auto k = exchange(hub, command(seq++, {2, 0x16, 0, 0, 0, 0}), t);
    const auto key = hostKey(k[1], Config{}.keyBytes);
    // The bootloader is not the image named: it goes through whole.
    ASSERT_TRUE(transfer(hub, c.images[fwbundle::HubBoot], key, t, seq));
    EXPECT_FALSE(transfer(hub, c.images[fwbundle::HubApp], key, t, seq));
    EXPECT_TRUE(hub.disconnected());
    // The bootloader's five blocks all count, and 30 percent of the application's ten blocks gives
    // the other three.
    EXPECT_EQ(hub.firmwareCounts().blocks, 5u + 3u);
}

TEST(HubsimCompass, SamplesFollowTheModelAndTheTumble)
{
    Config cfg;
    cfg.sensors = makeSensors("161");
    cfg.tumble = true;
    cfg.compass.offset = {120, -80, 40};
    cfg.compass.setSoftIron({0.85, 1.0, 1.15}, 1, 1, 0, 30);
    cfg.compass.field = 600;
    cfg.compass.rate = 400;
    Hub hub(cfg);
    EXPECT_TRUE(hub.tumbling());
    int64_t t = 1000;
    uint8_t seq = 1;
    // Compass start for sensor 161, then start-transmission.
    const Bytes start = wire::fixedFrame(1, seq++, 0xA0, Bytes{161, 3, 0, 0x21, 1, 0, 0});
    exchange(hub, start, t);
    exchange(hub, command(seq++, {1, 2, 1, 0, 0, 0}), t);
    ASSERT_TRUE(hub.compassRunning());
    Bytes out;
    // The window covers about a tenth of a second, which at 400 samples per second gives the 40
    // expected below. That count also keeps the checks in the loop from passing because no sample
    // arrived.
    for (int64_t end = t + 100; t <= end; ++t)
        hub.takeDue(t, out);
    const auto got = frames(out);
    const auto m = cfg.compass.ellipsoidMatrix();
    int samples = 0;
    for (const Frame& f : got) {
        if (f.id != 0x04210000u)
            continue;
        ++samples;
        EXPECT_EQ(f.bytes[3], 161);
        double p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = double(int16_t(f.bytes[size_t(19 + 2 * i)] | f.bytes[size_t(20 + 2 * i)] << 8)) -
                cfg.compass.offset[size_t(i)];
        // Computes p transposed times M times p, with M stored row by row; the result is 1 for a
        // point on the surface. The tolerance leaves room for the samples being whole numbers.
        double q = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                q += p[i] * m[size_t(3 * i + j)] * p[j];
        EXPECT_NEAR(q, 1.0, 0.01) << "on the model's ellipsoid";
    }
    EXPECT_NEAR(samples, 40, 2) << "400 per second";

    // U^T U of the correction factor is the ellipsoid matrix.
    const auto u = cfg.compass.correctionFactor();
    // Index 3 is row 1, column 0, an element below the diagonal.
    EXPECT_EQ(u[3], 0.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += u[size_t(3 * k + i)] * u[size_t(3 * k + j)];
            EXPECT_NEAR(s, m[size_t(3 * i + j)], 1e-12);
        }
}

TEST(HubsimCompass, ParametersAreRecordedPerSensor)
{
    Config cfg;
    cfg.sensors = makeSensors("161");
    Hub hub(cfg);
    Bytes f(57, 0);
    // The length byte counts the whole frame: 7 header bytes, 12 floats of 4 bytes, the checksum
    // and the end byte make 57. Byte 4 names the sensor the values belong to.
    const uint8_t head[7] = {0xFD, 0x0A, 4, 0xA0, 161, 0x0B, 57};
    std::copy(head, head + 7, f.begin());
    float values[12];
    for (int i = 0; i < 12; ++i)
        values[i] = float(i) * 0.5f;
    std::memcpy(f.data() + 7, values, sizeof values);
    f[55] = wire::crc8(f.data(), 55);
    f[56] = 0xFE;
    int64_t t = 0;
    EXPECT_TRUE(acknowledged(exchange(hub, f, t)));
    const auto params = hub.compassParams();
    ASSERT_EQ(params.count(161), 1u);
    // Halves are exact in binary, so 11 * 0.5 can be compared without a tolerance.
    EXPECT_EQ(params.at(161)[11], 5.5f);
}

TEST(HubsimCompass, TumbleControlAndFailControl)
{
    Config cfg;
    cfg.sensors = makeSensors("1");
    Hub hub(cfg);
    EXPECT_FALSE(hub.tumbling());
    std::string error;
    EXPECT_TRUE(applyControl(hub, "pose tumble", &error)) << error;
    EXPECT_TRUE(hub.tumbling());
    EXPECT_TRUE(applyControl(hub, "fail fw-stall=key", &error)) << error;
    EXPECT_FALSE(applyControl(hub, "fail fw-stall=soon", &error));
    int64_t t = 0;
    // The stall silences the acknowledgement as well as the key record, and the refused text
    // before it did not disturb the failure already set.
    EXPECT_TRUE(exchange(hub, command(1, {2, 0x16, 0, 0, 0, 0}), t).empty()) << "silent from the key on";
}

TEST(PerformerTumble, TurnsThroughAllOrientations)
{
    // The field direction in the sensor frame visits every octant within four seconds.
    int octants[8] = {};
    for (double s = 0; s < 4.0; s += 0.01) {
        // The conjugate turns the fixed direction into the sensor's own frame, which is what a
        // tumbling sensor would measure.
        const performer::Vec b =
            performer::rotate(performer::conj(performer::tumbleOrientation(s)), performer::Vec{0.5, 0, -0.866});
        // The three signs form a number from 0 to 7, with x as bit 0, y as bit 1 and z as bit 2:
        // positive x and z with negative y count in octant 5.
        ++octants[(b.x > 0) | (b.y > 0) << 1 | (b.z > 0) << 2];
    }
    for (int o = 0; o < 8; ++o)
        EXPECT_GT(octants[o], 5) << o;
    performer::Performer p(performer::Config{});
    p.add({performer::Phase::Tumble, 2.0});
    performer::Sample s[2];
    // With two samples per call, index 10 starts at sample 20, which at 120 per second is the time
    // 20/120 s used for the expected orientation.
    p.samples(10, 0, s);
    const performer::Quat q = performer::tumbleOrientation(20 / 120.0);
    EXPECT_NEAR(s[0].q.w, q.w, 1e-12);
    // The length of the acceleration must stay 1 while the direction turns, so tumbling adds
    // nothing to gravity.
    EXPECT_NEAR(
        std::sqrt(s[0].acc[0] * s[0].acc[0] + s[0].acc[1] * s[0].acc[1] + s[0].acc[2] * s[0].acc[2]), 1.0, 1e-9);
}

}  // namespace sinktest
