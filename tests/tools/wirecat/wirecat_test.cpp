// wirecat as a user runs it: a fixture file, standard input, and the demo.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs the wirecat binary through a shell and checks what it prints and how it exits. Each test
// hands run() an argument string and gets back the exit state with stdout and stderr merged. The
// fixture test then cuts that text into lines, so that single decoded records can be compared by
// position. The tests share no state, but they need the built binary and the sample at these two
// paths.
const std::string kWirecat = std::string(VS_BINARY_DIR) + "/bin/wirecat";
const std::string kSample = std::string(VS_SOURCE_DIR) + "/tests/tools/wirecat/fixtures/sample.bin";

struct WirecatRun {
    int status = -1;
    std::string out;
};

// The arguments reach the shell as they are, so a caller can redirect input with '<' and must
// quote paths itself. The status is what pclose returns, a wait status and not an exit code, so
// compare it with 0 only. It stays -1 when popen fails.
WirecatRun run(const std::string& args)
{
    WirecatRun r;
    FILE* p = popen(("'" + kWirecat + "' " + args + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    r.status = pclose(p);
    return r;
}

std::vector<std::string> lines(const std::string& s)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < s.size()) {
        const size_t nl = s.find('\n', at);
        // A last line without a newline is kept, while a final newline adds no empty entry: "a\nb"
        // and "a\nb\n" both give two lines.
        out.push_back(s.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        at = nl == std::string::npos ? s.size() : nl + 1;
    }
    return out;
}

} // namespace

using testing::HasSubstr;
using testing::Not;

// The fixture: 4 noise bytes, motion frames of sensor 3 (sequence 0, then 2) and sensor 4,
// an acknowledgement, the key record (payload 40..4F), an acknowledgement with a bad CRC,
// a version answer and a text list.
TEST(Wirecat, DecodesTheFixtureFile)
{
    const WirecatRun r = run("--family kova '" + kSample + "'");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> l = lines(r.out);
    ASSERT_GE(l.size(), 7u) << r.out;
    EXPECT_THAT(l[0], HasSubstr("@4 0x09000000 37 motion sensor 3 seq 0 | q 1.0000 0.0000"));
    EXPECT_THAT(l[1], HasSubstr("@41 0x09000000 37 motion sensor 3 seq 2"));
    EXPECT_THAT(l[2], HasSubstr("@78 0x09000000 37 motion sensor 4 seq 7"));
    EXPECT_EQ(l[3], "@115 0x02000000 13 record 8 bytes: c0 01 01 00 03 00 00 00");
    EXPECT_EQ(l[4], "@128 0x04160000 25 key record, 16 bytes");
    EXPECT_EQ(l[5], "@166 0x04010000 17 record 17 bytes: c0 03 00 01 00 02 00 05 00 07 00 05 "
                    "00 06 00 09 00");
    EXPECT_THAT(l[6], HasSubstr("@183 0x04300000 22 record 86 bytes: 02 00 00 00 00 00 00 00 61 62"));
    EXPECT_THAT(r.out, HasSubstr("messages: 7\n"));
    EXPECT_THAT(r.out, HasSubstr("  0x09000000  3\n"));
    // Sequence 0 followed by 2 leaves one number out, hence the 1 after the slash.
    EXPECT_THAT(r.out, HasSubstr("  sensor   3: 2 / 1\n"));
    EXPECT_THAT(r.out, HasSubstr("  sensor   4: 1 / 0\n"));
    // The 17 are the 4 noise bytes and the 13 of the acknowledgement with the bad CRC: the key
    // record ends at 128 + 25 = 153 and the next message starts at 166.
    EXPECT_THAT(r.out, HasSubstr("bytes skipped: 17, frames failing the check: 1\n"));
    // Nothing of the key record's bytes is shown.
    EXPECT_THAT(r.out, Not(HasSubstr("41 42")));
    EXPECT_THAT(r.out, Not(HasSubstr("41 43")));
    EXPECT_THAT(r.out, Not(HasSubstr("40 41")));
}

TEST(Wirecat, ReadsStandardInputForAnotherFamily)
{
    const WirecatRun r = run("--family legacy < '" + kSample + "'");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("@166 0x04010000 17 not decoded by this family\n"));
    EXPECT_THAT(r.out, HasSubstr("messages: 7\n"));
}

TEST(Wirecat, RefusesBadArguments)
{
    EXPECT_NE(run("--family nova").status, 0);
    EXPECT_NE(run("/nonexistent/stream.bin").status, 0);
    EXPECT_NE(run("--demo --frames 0").status, 0);
}

TEST(Wirecat, DemoDecodesEveryInjectedFrame)
{
    const WirecatRun r = run("--demo --seed 7 --frames 3000");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("wirecat demo: seed 7, 3000 motion frames from 17 sensors"));
    EXPECT_THAT(r.out, HasSubstr("messages: 3000\n  0x09000000  3000\n"));
    EXPECT_THAT(r.out, HasSubstr("  sensor   1: "));
    EXPECT_THAT(r.out, HasSubstr("bytes skipped: "));
    EXPECT_THAT(r.out, HasSubstr("frames injected 3000, decoded 3000\n"));
    EXPECT_THAT(r.out, Not(HasSubstr("MISMATCH")));
    // Same seed, same output.
    EXPECT_EQ(run("--demo --seed 7 --frames 3000").out, r.out);
}
