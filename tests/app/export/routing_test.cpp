// The routing of BVH output frames to export files, and the centre-of-mass text line.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "app/export/centerofmassexporter.h"
#include "app/export/framerouting.h"
#include "tests/zucore/solver/solver_test_util.h"

namespace routing_test {

// Builds solver frames byte by byte, hands each to a fresh router holding two slots, and checks
// both the slot returned and the drop counters. The second test formats centre-of-mass triples and
// compares them with fixed text and with printf's own output. That test changes the process-wide
// numeric locale, so its order of setlocale calls matters.
constexpr uint32_t kCurrent = 0x01000003u;
constexpr uint32_t kOld = 0x01010000u;

// Two writers: avatar 1 with 180 channels, avatar 4 with 354.
struct Route {
    const char* what;
    uint32_t layout;
    uint32_t count;
    int avatar;
    size_t values;  // values actually present
    // Applied after the frame is built, so the header still claims the full count: cutting 4 bytes
    // from 180 floats leaves 179.
    size_t cut;  // bytes taken off the end
    int slot;  // expected slot, -1 dropped
};

TEST(FrameRouting, FramesGoToTheirAvatarsSlotOrAreDroppedAndCounted)
{
    const Route routes[] = {
        {"current layout, avatar at byte 18", kCurrent, 180, 1, 180, 0, 0},
        {"older layout, avatar at byte 10", kOld, 180, 1, 180, 0, 0},
        {"second writer", kCurrent, 354, 4, 354, 0, 1},
        {"an avatar nobody exports", kCurrent, 180, 2, 180, 0, -1},
        {"value count other than the skeleton's", kCurrent, 186, 1, 186, 0, -1},
        {"count larger than the bytes", kCurrent, 180, 1, 180, 4, -1},
        {"shorter than its header", kCurrent, 0, 1, 0, 10, -1},
    };
    for (const Route& r : routes) {
        SCOPED_TRACE(r.what);
        // A new router for each case starts its counters at zero, which the sum below relies on.
        BvhFrameRouter router;
        ASSERT_EQ(router.addSlot(1, 180), 0);
        ASSERT_EQ(router.addSlot(4, 354), 1);
        std::vector<uint8_t> f = solvertest::makeFrame(r.layout, r.count, false, false, r.avatar, "Char", r.values);
        f.resize(f.size() - r.cut);
        const int slot = router.route(f.data(), f.size());
        EXPECT_EQ(slot, r.slot);
        if (slot >= 0) {
            EXPECT_EQ(router.values()[0], 0.0f);
            // Value i is expected to be i / 2, so the last of 180 is 89.5; checking both ends
            // catches a shifted start or a wrong length.
            EXPECT_EQ(router.values()[r.values - 1], 0.5f * static_cast<float>(r.values - 1));
            EXPECT_EQ(router.slot(slot).routed, 1u);
        }
        const uint64_t dropped = router.slot(0).dropped() + router.slot(1).dropped();
        // A dropped frame is counted once, under one cause; a routed one adds to none of them.
        EXPECT_EQ(router.otherAvatars() + router.malformed() + dropped, slot < 0 ? 1u : 0u);
        if (r.count == 186) {
            EXPECT_EQ(router.slot(0).lastWrongCount, 186);
        }
        if (r.cut == 4) {
            EXPECT_EQ(router.slot(0).cutShort, 1u);
        }
    }
}

TEST(CenterOfMassLine, ValuesAreWrittenAsGeneralNotationWithAPoint)
{
    struct Case {
        float x, y, z;
        const char* line;
    };
    const Case cases[] = {{1.5f, 0.0f, -2.25f, "1.5 0 -2.25\n"},
        {123456789.0f, 0.001f, 1e-7f, "1.23457e+08 0.001 1e-07\n"}, {0.1f, -0.95f, 100000.0f, "0.1 -0.95 100000\n"}};
    // A locale with a decimal comma, where the system has one, changes nothing.
    const char* comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const Case& c : cases) {
        std::string out;
        const float xyz[3] = {c.x, c.y, c.z};
        CenterOfMassExporter::appendLine(out, xyz);
        EXPECT_EQ(out, c.line);
        char expected[96];
        // snprintf takes its decimal sign from the locale, so the expected text is made under "C";
        // the comma locale then returns for the next case's appendLine.
        std::setlocale(LC_NUMERIC, "C");
        std::snprintf(expected, sizeof expected, "%g %g %g\n", double(c.x), double(c.y), double(c.z));
        if (comma)
            std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        EXPECT_EQ(out, expected);
    }
    // The locale belongs to the whole process and would otherwise carry over into later tests.
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace routing_test
