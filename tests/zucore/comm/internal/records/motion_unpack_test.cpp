// The motion record unpacker against the test-side reference in the device's arithmetic:
// bit for bit, on edge records, on every value of every field, on random records and on
// every 31-byte window of the fuzz corpus. Both the vector path (what unpackMotion runs
// here) and the portable one are held against it.
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/hubsim/wire/framewriter.h"
#include "tools/hubsim/wire/motion_packer.h"
#include "tools/hubsim/wire/motion_reference.h"
#include "tools/hubsim/wire/streamgen.h"
#include "zucore/comm/internal/factory.h"
#include "zucore/comm/internal/msgcodec.h"
#include "zucore/comm/internal/msgids.h"
#include "zucore/comm/internal/parsers.h"
#include "zucore/comm/internal/records.h"

using namespace zucore::comm;
namespace hw = hubsim::wire;

namespace {

using Packed = std::vector<uint8_t>;

// Empty when all three agree; otherwise which one differs, with the bytes.
std::string mismatch(const uint8_t* packed)
{
    hw::ReferenceSample want[2];
    hw::referenceUnpack(packed, want);
    HWCP_QUATERNION fast[2], portable[2];
    unpackMotion(packed, fast);
    unpackMotionPortable(packed, portable);
    auto hexOf = [](const void* p, size_t n) {
        std::string s;
        char b[4];
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(b, sizeof b, "%02x", static_cast<const uint8_t*>(p)[i]);
            s += b;
        }
        return s;
    };
    std::string out;
    if (std::memcmp(fast, want, sizeof want) != 0)
        out += "unpackMotion " + hexOf(fast, sizeof fast) + " ";
    if (std::memcmp(portable, want, sizeof want) != 0)
        out += "portable " + hexOf(portable, sizeof portable) + " ";
    if (!out.empty())
        out += "want " + hexOf(want, sizeof want) + " for " + hexOf(packed, 31);
    return out;
}

Packed pack(const hw::RawSample& a, const hw::RawSample& b)
{
    Packed p(hw::kPackedMotionBytes);
    hw::packMotion(a, b, p.data());
    return p;
}

hw::RawSample randomSample(hw::Rng& rng)
{
    hw::RawSample s;
    s.x = static_cast<uint16_t>(rng.next());
    s.y = static_cast<uint16_t>(rng.next());
    s.z = static_cast<uint16_t>(rng.next());
    s.wNegative = rng.chance(0.5);
    s.xNegative = rng.chance(0.5);
    s.yNegative = rng.chance(0.5);
    s.zNegative = rng.chance(0.5);
    for (int i = 0; i < 3; ++i) {
        s.first[i] = static_cast<int16_t>(static_cast<int>(rng.range(0, 4095)) - 2048);
        s.second[i] = static_cast<int16_t>(static_cast<int>(rng.range(0, 4095)) - 2048);
    }
    return s;
}

TEST(MotionUnpack, EdgeRecords)
{
    struct Case {
        const char* what;
        Packed bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"all zero", Packed(31, 0x00)});
    cases.push_back({"all ones", Packed(31, 0xFF)});
    cases.push_back({"alternating", Packed(31, 0xAA)});
    cases.push_back({"alternating, other phase", Packed(31, 0x55)});
    for (int bit = 0; bit < 31 * 8; ++bit) {
        Packed p(31, 0);
        p[size_t(bit / 8)] = static_cast<uint8_t>(1u << (bit % 8));
        cases.push_back({"one bit", p});
        Packed q(31, 0xFF);
        q[size_t(bit / 8)] = static_cast<uint8_t>(~(1u << (bit % 8)));
        cases.push_back({"one bit clear", q});
    }
    // the unit square: 65000^2 + 300^2 + z^2 crosses it between z = 190 and 200; the
    // largest x alone stays below it; w at the rounding of its square root
    for (uint16_t z = 186; z <= 202; ++z) {
        hw::RawSample a;
        a.x = 65000;
        a.y = 300;
        a.z = z;
        a.wNegative = z % 2 != 0;
        cases.push_back({"near the unit square", pack(a, a)});
    }
    hw::RawSample big;
    big.x = 65535;
    cases.push_back({"largest x", pack(big, big)});
    big.y = big.z = 65535;
    big.wNegative = true;
    cases.push_back({"past the unit square, w negative", pack(big, big)});
    // the vectors at their ends and at the tenfold cut
    for (int16_t v : {-2048, -2047, -2041, -2040, -2039, -11, -10, -9, -1, 0, 1, 9, 10, 11, 2039, 2040, 2047}) {
        hw::RawSample s;
        for (int i = 0; i < 3; ++i) {
            s.first[i] = v;
            s.second[i] = v;
        }
        cases.push_back({"vector ends", pack(s, s)});
    }
    for (const Case& c : cases)
        EXPECT_EQ(mismatch(c.bytes.data()), "") << c.what;
}

TEST(MotionUnpack, EveryValueOfEveryField)
{
    hw::Rng rng(44);
    // the three magnitudes of both samples over all 65536 values
    for (int field = 0; field < 6; ++field) {
        for (uint32_t v = 0; v <= 0xFFFF; ++v) {
            hw::RawSample s[2] = {randomSample(rng), randomSample(rng)};
            uint16_t* target[6] = {&s[0].x, &s[0].y, &s[0].z, &s[1].x, &s[1].y, &s[1].z};
            *target[field] = static_cast<uint16_t>(v);
            const Packed p = pack(s[0], s[1]);
            const std::string m = mismatch(p.data());
            ASSERT_EQ(m, "") << "magnitude " << field << " = " << v;
        }
    }
    // the twelve vector fields over all 4096 values
    for (int field = 0; field < 12; ++field) {
        for (int v = -2048; v <= 2047; ++v) {
            hw::RawSample s[2] = {randomSample(rng), randomSample(rng)};
            hw::RawSample& t = s[field / 6];
            (field % 6 < 3 ? t.first : t.second)[field % 3] = static_cast<int16_t>(v);
            const Packed p = pack(s[0], s[1]);
            const std::string m = mismatch(p.data());
            ASSERT_EQ(m, "") << "vector field " << field << " = " << v;
        }
    }
}

TEST(MotionUnpack, RandomRecords)
{
    hw::Rng rng(20260144);
    Packed p(31);
    for (int n = 0; n < 200000; ++n) {
        for (uint8_t& b : p)
            b = static_cast<uint8_t>(rng.next());
        const std::string m = mismatch(p.data());
        ASSERT_EQ(m, "") << "record " << n;
    }
}

TEST(MotionUnpack, EveryWindowOfTheFuzzCorpus)
{
    const std::string dir = std::string(VS_SOURCE_DIR) + "/fuzz/corpus/wire_records";
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    size_t windows = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
        const Packed bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t at = 0; at + 31 <= bytes.size(); ++at, ++windows)
            ASSERT_EQ(mismatch(bytes.data() + at), "") << e->d_name << " at " << at;
    }
    closedir(d);
    EXPECT_GT(windows, 0u);
}

// The record as decodeCurrent writes it: the header, then the two samples as unpacked,
// with nothing past its 67 bytes touched.
TEST(MotionUnpack, RecordAroundTheSamples)
{
    hw::Rng rng(7);
    const hw::RawSample a = randomSample(rng), b = randomSample(rng);
    const Packed p = pack(a, b);
    std::vector<uint8_t> frame(37, 0);
    frame[2] = 0x2A;
    frame[3] = 0x11;
    std::memcpy(frame.data() + 4, p.data(), 31);
    auto parser = createParser(1);
    std::vector<uint8_t> out(sizeof(HWCP_MOTIONRECORD) + 8, 0xA5);
    ASSERT_EQ(parser->decode(0x09000001u, frame.data(), 35, out.data(), sizeof(HWCP_MOTIONRECORD)),
        sizeof(HWCP_MOTIONRECORD));
    for (size_t i = sizeof(HWCP_MOTIONRECORD); i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xA5) << i;
    HWCP_MOTIONRECORD rec;
    std::memcpy(&rec, out.data(), sizeof rec);
    EXPECT_EQ(+rec.sensorId, 0x11);
    EXPECT_EQ(+rec.sequence, 0x2A);
    EXPECT_EQ(+rec.sampleCount, 2u);
    hw::ReferenceSample want[2];
    hw::referenceUnpack(p.data(), want);
    EXPECT_EQ(std::memcmp(rec.samples, want, sizeof want), 0);
}

// The codec decodes the motion record without asking the family's decoder: for every family
// and every output size (size query, too small, exact, larger) it gives what the family's
// decoder gives, and writes nothing past the record.
TEST(MotionUnpack, CodecGivesWhatEachFamilyDecoderGives)
{
    hw::Rng rng(11);
    const hw::Bytes frame = hw::fixedFrame(9, 0x3C, 0x07, pack(randomSample(rng), randomSample(rng)));
    ASSERT_EQ(frame.size(), 37u);
    const size_t sizes[] = {0, sizeof(HWCP_MOTIONRECORD) - 1, sizeof(HWCP_MOTIONRECORD), 128};
    for (int family = 0; family <= 2; ++family) {
        auto parser = createParser(family);
        ASSERT_TRUE(parser);
        for (const size_t size : sizes) {
            for (const bool nullOut : {false, true}) {
                if (nullOut && size != 0)
                    continue;
                std::vector<uint8_t> want(136, 0xA5), got(136, 0xA5);
                const size_t wantN =
                    parser->decode(kMsgMotionRecord, frame.data(), frame.size(), nullOut ? nullptr : want.data(), size);
                MsgCodec codec;
                ASSERT_EQ(codec.create(family), 1);
                ASSERT_EQ(codec.feed(frame.data(), frame.size()), 1);
                const size_t gotN = codec.decodeCurrent(kMsgMotionRecord, nullOut ? nullptr : got.data(), size, true);
                EXPECT_EQ(gotN, wantN) << "family " << family << " size " << size;
                EXPECT_EQ(got, want) << "family " << family << " size " << size;
                EXPECT_EQ(codec.queuedCount(), 0u);
            }
        }
    }
}

}  // namespace
