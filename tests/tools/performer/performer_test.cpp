#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/performer/performer.h"

namespace {

// FNV-1a over the bytes of every double of the samples.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void add(double v)
    {
        unsigned char b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        for (unsigned char c : b) {
            h ^= c;
            h *= 1099511628211ull;
        }
    }
    void add(const performer::Sample& s)
    {
        add(s.q.w);
        add(s.q.x);
        add(s.q.y);
        add(s.q.z);
        for (int i = 0; i < 3; ++i) {
            add(s.acc[i]);
            add(s.gyro[i]);
        }
    }
};

// Every kind of phase, several times over, with lengths whose sums are not exact in binary
// (so that sample times fall within a rounding step of a phase's end).
performer::Performer mixedScript(double hz)
{
    performer::Config c;
    c.hz = hz;
    c.seed = 7;
    performer::Performer p(c);
    p.add({performer::Phase::Hold, 0.5, 0, 0});
    for (int round = 0; round < 6; ++round) {
        p.add({performer::Phase::Hold, 0.1 * (round + 1), round % 3, 0});
        p.add({performer::Phase::ArmRaise, 1.0 / 3.0, 0, 0});
        p.add({performer::Phase::Squat, 0.7, 0, 0});
        p.add({performer::Phase::Turn, 0.3, 0, 45.0 * (round + 1)});
        p.add({performer::Phase::Walk, 1.9, 0, 2.2});
        p.add({performer::Phase::Jump, 1.7, 0, 0.3});
        p.add({performer::Phase::Jump, 0.75, 0, 0.3});  // ends in the air
        p.add({performer::Phase::Tumble, 0.2, 0, 0});
        p.add({performer::Phase::Stand, 0.1, 0, 0});
    }
    return p;
}

}  // namespace

// The figures were taken from the performer as it walked every phase from the start for
// each sample; a change to the motion itself changes them on purpose.
TEST(Performer, LongScriptGivesTheSameSamplesAsAWalkFromTheStart)
{
    const struct {
        double hz;
        uint64_t digest;
    } cases[] = {{120, 0x5165eaa3f4ecd6d7ull}, {100, 0xf0b346d4349e1408ull}, {60, 0xe2ddf8d44cf8dae0ull}};
    for (const auto& c : cases) {
        const performer::Performer p = mixedScript(c.hz);
        Digest d;
        for (int n = 0; n < p.instants(); ++n)
            for (size_t s = 0; s < p.sensors().size(); ++s) {
                performer::Sample smp[2];
                p.samples(n, static_cast<int>(s), smp);
                d.add(smp[0]);
                d.add(smp[1]);
            }
        for (int i = 0; i < 2 * p.instants(); ++i) {
            const performer::Truth t = p.truth(i);
            d.add(t.hips.x + t.hips.y + t.hips.z);
            d.add(t.phase + (t.flight ? 0.5 : 0) + (t.footDown[0] ? 0.25 : 0) + (t.footDown[1] ? 0.125 : 0));
        }
        EXPECT_EQ(d.h, c.digest) << "at " << c.hz << " Hz: 0x" << std::hex << d.h;
    }
}

TEST(Performer, AllSamplesAtOnceAreTheSamplesOneByOne)
{
    const performer::Performer p = mixedScript(120);
    std::vector<performer::Sample> all;
    for (int n = 0; n < p.instants(); n += 7) {
        p.allSamples(n, &all);
        ASSERT_EQ(all.size(), 2 * p.sensors().size());
        for (size_t s = 0; s < p.sensors().size(); ++s) {
            performer::Sample one[2];
            p.samples(n, static_cast<int>(s), one);
            for (int k = 0; k < 2; ++k)
                ASSERT_EQ(std::memcmp(&one[k], &all[2 * s + k], sizeof one[k]), 0)
                    << "instant " << n << " sensor " << s;
        }
    }
}

TEST(Performer, PhaseStartsAreTheSumsOfTheLengthsBefore)
{
    const performer::Performer p = mixedScript(120);
    double t = 0;
    for (int i = 0; i <= p.phaseCount(); ++i) {
        EXPECT_EQ(p.startOf(i), t) << "phase " << i;
        if (i < p.phaseCount())
            t += p.phase(i).seconds;
    }
    EXPECT_EQ(p.startOf(-1), 0.0);
    EXPECT_EQ(p.startOf(p.phaseCount() + 5), t);
}
