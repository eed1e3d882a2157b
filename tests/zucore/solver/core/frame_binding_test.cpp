// Output-frame header reader and the binding layer's conventions.
#include <gtest/gtest.h>

#include "tests/zucore/solver/solver_test_util.h"
#include "zucore/solver/binding/callbacks.h"
#include "zucore/solver/binding/outputpipebase.h"
#include "zucore/solver/binding/outputsettingsbase.h"
#include "zucore/solver/outputframe.h"

using namespace zucore::solver;
using solvertest::makeFrame;
using solvertest::takeTrace;

namespace {

// One row of the version table. `old` is the layout flag expected from the default read mode, and
// `strictOk` is the return value expected when the same bytes are read in strict mode.
struct HeaderCase {
    uint32_t version;
    bool old;
    bool strictOk;
};

// Stands in for a real pipe and keeps the last arguments of each callback. Frames are kept as bare
// addresses and compared, never read, so a test may pass a count far larger than the buffer behind
// it.
class PipeBaseDouble : public OutputPipeBase {
public:
    void onBvhFrame(const _tagBVH_PIPE_DATA_FRAME* f, int len) override {
        bvhFrame = f;
        bvhLength = len;
    }
    void onCalculationFrame(const _tagQVX_PIPE_DATA_FRAME* f, int len) override {
        calcFrame = f;
        calcLength = len;
    }
    void onActionRecognitionText(int avatar, const char* text, int len) override {
        actionAvatar = avatar;
        // The text is taken by its length, so it needs no NUL at its end and stays readable after
        // the call has returned.
        actionText.assign(text, static_cast<size_t>(len));
    }
    void onCenterOfMass(int avatar, const char* text, int len) override {
        comAvatar = avatar;
        comText.assign(text, static_cast<size_t>(len));
    }
    const void* bvhFrame = nullptr;
    const void* calcFrame = nullptr;
    // The start value -1 tells "never called" apart from avatar 0 or a length of 0.
    int bvhLength = -1, calcLength = -1, actionAvatar = -1, comAvatar = -1;
    std::string actionText, comText;
};

}  // namespace

TEST(OutputFrameHeader, BothLayoutsReadAlike) {
    // The arguments after the layout are count, displacement, reference, avatar index, name and
    // the number of values really stored. The two frames differ in layout alone, so each field
    // read below has to agree.
    const auto cur = makeFrame(kFrameLayoutCurrent, 180, true, false, 3, "Char03", 180);
    const auto old = makeFrame(kFrameLayoutOld, 180, true, false, 3, "Char03", 180);
    OutputFrameHeader a, b;
    ASSERT_TRUE(readOutputFrameHeader(cur.data(), cur.size(), a, FrameHeaderMode::Strict));
    ASSERT_TRUE(readOutputFrameHeader(old.data(), old.size(), b, FrameHeaderMode::Strict));
    EXPECT_FALSE(a.oldLayout);
    EXPECT_TRUE(b.oldLayout);
    for (const OutputFrameHeader* h : {&a, &b}) {
        EXPECT_EQ(h->count, 180);
        EXPECT_TRUE(h->displacement);
        EXPECT_FALSE(h->reference);
        EXPECT_EQ(h->avatarIndex, 3);
        EXPECT_STREQ(h->name, "Char03");
        EXPECT_EQ(h->valuesAvailable, 180);
    }
    EXPECT_EQ(frameValues(old.data())[3], 1.5f);
}

TEST(OutputFrameHeader, VersionTable) {
    // The first two versions are known layouts. The other two are unknown: the default mode still
    // reads them as the current layout, while strict mode refuses them.
    const HeaderCase cases[] = {
        {kFrameLayoutCurrent, false, true},
        {kFrameLayoutOld, true, true},
        {0x01000002u, false, false},
        {0u, false, false},
    };
    for (const HeaderCase& c : cases) {
        const auto f = makeFrame(c.version, 4, false, true, 1, "A", 4);
        OutputFrameHeader any, strict;
        EXPECT_TRUE(readOutputFrameHeader(f.data(), f.size(), any)) << std::hex << c.version;
        EXPECT_EQ(any.oldLayout, c.old);
        EXPECT_EQ(any.count, 4);
        EXPECT_EQ(readOutputFrameHeader(f.data(), f.size(), strict, FrameHeaderMode::Strict), c.strictOk);
        // A refused read leaves no values on offer, so a caller that ignores the return value
        // still finds a count of 0 to walk over.
        EXPECT_EQ(strict.valuesAvailable, c.strictOk ? 4 : 0);
    }
}

TEST(OutputFrameHeader, BadInputGivesAClearResult) {
    OutputFrameHeader h;
    EXPECT_FALSE(readOutputFrameHeader(nullptr, 100, h));
    // The header claims 1000 values but only 2 follow it: 64 header bytes plus 2 * 4 makes 72
    // bytes, and (72 - 64) / 4 gives the 2 expected below.
    const auto f = makeFrame(kFrameLayoutCurrent, 1000, false, false, 0, "", 2);
    // 63 is one byte short of the 64-byte header, the largest size that must still be refused.
    EXPECT_FALSE(readOutputFrameHeader(f.data(), 63, h));
    // a count larger than the bytes handed over is limited to what is there
    ASSERT_TRUE(readOutputFrameHeader(f.data(), f.size(), h));
    EXPECT_EQ(h.count, 1000);
    EXPECT_EQ(h.valuesAvailable, 2);
    // a negative count carries no values; a name without NUL is cut at the header's end
    auto g = makeFrame(kFrameLayoutCurrent, 0xFFFFFFFFu, false, false, 0, "", 0);
    // The name starts at offset 22, and 22 + 42 = 64 fills it exactly to the end of the header.
    // The reader therefore has to add its own NUL, or the string would run on past the 42
    // characters.
    std::memset(g.data() + 22, 'x', 42);
    ASSERT_TRUE(readOutputFrameHeader(g.data(), g.size(), h));
    EXPECT_EQ(h.valuesAvailable, 0);
    EXPECT_EQ(std::string(h.name), std::string(42, 'x'));
}

TEST(BindingLayer, FrameLengthsFromTheCount) {
    PipeBaseDouble pipe;
    // u16 count 10 at offset 6 -> 104
    auto bvh = makeFrame(kFrameLayoutCurrent, 10, false, false, 0, "", 0);
    // The length argument 12345 is deliberately absurd: the callback works out the length from the
    // frame itself, 64 + 10 * 4 = 104.
    binding::bvhFrameCallback(&pipe, bvh.data(), 12345);
    EXPECT_EQ(pipe.bvhFrame, bvh.data());
    EXPECT_EQ(pipe.bvhLength, 104);
    // u32 count 70000 -> 280064 (the double reads no values)
    auto calc = makeFrame(kFrameLayoutCurrent, 70000, false, false, 0, "", 0);
    // 70000 does not fit in 16 bits. Reading this count as a u16, as for the other frame type,
    // would give 4464 values and a length of 17920.
    binding::calculationFrameCallback(&pipe, calc.data(), 0);
    EXPECT_EQ(pipe.calcFrame, calc.data());
    EXPECT_EQ(pipe.calcLength, 280064);
    // texts: the library's second argument is the avatar index
    binding::actionRecognitionCallback(&pipe, 2, "walking", 7);
    EXPECT_EQ(pipe.actionAvatar, 2);
    EXPECT_EQ(pipe.actionText, "walking");
    // The layer hands this text on unparsed; 23 is its length without the NUL.
    binding::centerOfMassCallback(&pipe, 1, "AID1-vect_Mass:1 2 3 ||", 23);
    EXPECT_EQ(pipe.comAvatar, 1);
    // a null frame reaches nobody
    pipe.bvhLength = -1;
    binding::bvhFrameCallback(&pipe, nullptr, 0);
    EXPECT_EQ(pipe.bvhLength, -1);
}

TEST(BindingLayer, PipeBaseRegistersAndDestructorRegistersNullFourTimes) {
    KVTestEnableTrace(1);
    // Drops whatever was recorded before, so that the next trace holds the constructor's calls
    // alone.
    takeTrace();
    auto* pipe = new PipeBaseDouble;
    auto trace = takeTrace();
    const std::vector<std::string> regs = {"KVRegisterBvhDataBoardcastHandle", "KVRegisterCalculatedDataBoardcastHandle",
                                           "KVRegisterActionRecognitionStringDataBoardcastHandle",
                                           "KVRegisterBodyCenterMassCallback"};
    EXPECT_EQ(trace, regs);
    delete pipe;
    // The trace holds function names without arguments, so registering and unregistering look the
    // same. What is checked is that the destructor goes through the same four functions in the
    // same order.
    EXPECT_EQ(takeTrace(), regs);
    KVTestEnableTrace(0);
}

TEST(BindingLayer, OutputSettingsBaseStoresOutOfRangeWithoutACall) {
    OutputSettingsBase s;
    KVTestEnableTrace(1);
    takeTrace();
    // Rotation order 7 is out of range: the object remembers it but the library is not called.
    // Order 5, set below, is in range and does reach the library.
    s.setBvhDataFormat(false, 7);
    EXPECT_TRUE(takeTrace().empty());
    EXPECT_FALSE(s.displacement());
    EXPECT_EQ(s.rotationOrder(), 7);
    s.setBvhDataFormat(true, 5);
    EXPECT_EQ(takeTrace(), std::vector<std::string>{"KVSetBvhDataFormat"});
    struct TypeCase {
        void (OutputSettingsBase::*set)(int);
        int (OutputSettingsBase::*get)() const;
        int value;
        const char* call;  // nullptr: stored without a call
    };
    // The rows sit at the edges of the accepted ranges: quaternion type 4 passes and 5 does not,
    // acceleration type -1 is below the range, and gyro type 2 is above it.
    const TypeCase cases[] = {
        {&OutputSettingsBase::setQuaternionType, &OutputSettingsBase::quaternionType, 4, "KVSetCalculatedQuaternionDataType"},
        {&OutputSettingsBase::setQuaternionType, &OutputSettingsBase::quaternionType, 5, nullptr},
        {&OutputSettingsBase::setAccelerationType, &OutputSettingsBase::accelerationType, 1, "KVSetCalculatedAccelerationDataType"},
        {&OutputSettingsBase::setAccelerationType, &OutputSettingsBase::accelerationType, -1, nullptr},
        {&OutputSettingsBase::setGyroType, &OutputSettingsBase::gyroType, 0, "KVSetCalculatedGyroDataType"},
        {&OutputSettingsBase::setGyroType, &OutputSettingsBase::gyroType, 2, nullptr},
    };
    for (const TypeCase& c : cases) {
        (s.*c.set)(c.value);
        EXPECT_EQ((s.*c.get)(), c.value);
        const auto t = takeTrace();
        if (c.call) EXPECT_EQ(t, std::vector<std::string>{c.call});
        else EXPECT_TRUE(t.empty()) << c.value;
    }
    s.setDataOutputFrequencyRatio(2);
    s.compatibleOldBvhHeaderStruct(true);
    EXPECT_EQ(takeTrace(), (std::vector<std::string>{"KVSetDataOutputFrequencyRatio", "KVCompatibleOldBvhHeaderStruct"}));
    KVTestEnableTrace(0);
    // The old-header switch was turned on above, so it is turned off again before other tests run.
    s.compatibleOldBvhHeaderStruct(false);
}
