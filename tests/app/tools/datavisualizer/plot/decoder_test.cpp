// The frame decoders against frames built byte by byte: both BVH header layouts, with and
// without reference and displacement, under every rotation order; calculation frames;
// short, empty, foreign and unknown frames.
#include <gtest/gtest.h>

#include "app/tools/datavisualizer/ytdatavlcanvaswidget.h"
#include "app/tools/datavisualizer/ytdatavldelegate.h"
#include "tests/app/output/frames.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace {

using zucore::solver::_tagBVH_PIPE_DATA_FRAME;
using zucore::solver::_tagQVX_PIPE_DATA_FRAME;

// The two layout words the decoder accepts. Frames with neighbouring words, such as 0x01000002,
// are counted as bad further down.
constexpr uint32_t kCurrent = 0x01000003u;
constexpr uint32_t kOld = 0x01010000u;

// Some joints of the BVH order with their positions in it.
struct Joint {
    int index;
    const char* name;
};
// Numbers 0 and 58 are the two ends of the 59 joints, so an offset error that grows along the
// frame shows at the last one.
const Joint kBvhJoints[] = {{0, "Hips"}, {1, "RightUpLeg"}, {7, "Spine"}, {17, "RightHandThumb1"}, {36, "LeftShoulder"},
    {58, "LeftHandPinky3"}};

// The component of the first, second and third angle per rotation order.
const char* const kAngleLetters[6] = {"XZY", "YXZ", "XYZ", "YZX", "ZXY", "ZYX"};

// The decoder writes into the plot it was given, so the plot is declared first and destroyed last.
// Values are read back from the store, which needs no addToValue().
struct DataVisualizerDecoder : ::testing::Test {
    std::unique_ptr<YTDataVlCanvasWidget> plot{new YTDataVlCanvasWidget};
    std::unique_ptr<YTDataVlDelegate> decoder{new YTDataVlDelegate(plot.get())};

    void SetUp() override
    {
        // Frames are decoded only for the current avatar, and the plot stores only while
        // refreshing, so both calls must come before any frame is fed.
        decoder->setCurrentAvatar(0);
        plot->startRefresh();
    }
    void addBvhCurves()
    {
        for (const Joint& j : kBvhJoints)
            for (const char* channel :
                {"@DisplacementX", "@DisplacementY", "@DisplacementZ", "@AngleX", "@AngleY", "@AngleZ"})
                plot->addCurve(QString::fromLatin1(j.name) + channel);
    }
    // A negative length passes the whole array. A smaller one hands over fewer bytes than the
    // header's count promises, as with a cut frame. The bytes need to live only for the duration
    // of the call.
    void feedBvh(const QByteArray& f, int length = -1)
    {
        decoder->onBvhFrame(
            reinterpret_cast<const _tagBVH_PIPE_DATA_FRAME*>(f.constData()), length < 0 ? f.size() : length);
    }
    void feedCalc(const QByteArray& f, int length = -1)
    {
        decoder->onCalculationFrame(
            reinterpret_cast<const _tagQVX_PIPE_DATA_FRAME*>(f.constData()), length < 0 ? f.size() : length);
    }
    // The newest stored value of a curve; NaN when it holds none.
    double newest(const QString& key) const
    {
        // NaN equals nothing, so a curve without values fails a comparison instead of passing for
        // a zero.
        const QVector<double> v = plot->storedValues(key);
        return v.isEmpty() ? std::nan("") : v.front();
    }
    int storedTotal() const
    {
        int n = 0;
        for (const QString& key : plot->curveKeys())
            n += plot->storedValues(key).size();
        return n;
    }
};

// Joint j of a BVH frame: position 100 j + 1..3 (when carried), angles 100 j + 4..6.
std::vector<float> bvhValues(bool reference, bool displacement)
{
    // The six reference values run from -7 to -12. Joint values are positive, so a decoder that
    // fails to skip the reference is caught at once.
    std::vector<float> v;
    if (reference)
        for (int i = 0; i < 6; ++i)
            v.push_back(-7.0f - float(i));
    for (int j = 0; j < 59; ++j) {
        // The root carries its position even without displacement. That gives 6 + 58 * 3 = 180
        // values, against 59 * 6 = 354 with it.
        if (displacement || j == 0)
            for (int k = 1; k <= 3; ++k)
                v.push_back(float(100 * j + k));
        for (int k = 4; k <= 6; ++k)
            v.push_back(float(100 * j + k));
    }
    return v;
}

TEST_F(DataVisualizerDecoder, BvhFramesGiveEachJointItsDisplacementAndItsAnglesUnderTheRotationOrder)
{
    addBvhCurves();
    // Two layouts, reference and displacement on or off, and six orders make 48 frames.
    for (uint32_t layout : {kCurrent, kOld})
        for (bool reference : {false, true})
            for (bool displacement : {false, true})
                for (int order = 0; order < 6; ++order) {
                    SCOPED_TRACE(testing::Message() << std::hex << layout << std::dec << " ref " << reference
                                                    << " disp " << displacement << " order " << order);
                    // Fresh curves for each frame, so that a value left by the previous one cannot
                    // satisfy a check.
                    plot->removeAllCurves();
                    addBvhCurves();
                    decoder->setRotationOrder(order);
                    const std::vector<float> values = bvhValues(reference, displacement);
                    ASSERT_EQ(values.size(), size_t((reference ? 6 : 0) + (displacement ? 354 : 180)));
                    feedBvh(testframes::frame(layout, 0, "Char00", values, reference, displacement));
                    for (const Joint& j : kBvhJoints) {
                        const QString name = QString::fromLatin1(j.name);
                        for (int k = 0; k < 3; ++k) {
                            const QString disp = name + "@Displacement" + QChar("XYZ"[k]);
                            // Without displacement the Hips curves must stay empty too, although
                            // the frame still holds the root's position: it is stepped over, not
                            // plotted.
                            if (displacement)
                                EXPECT_EQ(newest(disp), 100 * j.index + k + 1) << disp.toStdString();
                            else
                                EXPECT_TRUE(plot->storedValues(disp).isEmpty()) << disp.toStdString();
                            // The frame holds angles by turn, not by axis. Under order 0, "XZY",
                            // the second angle of joint 17 is 1705 and belongs to AngleZ.
                            const QString angle = name + "@Angle" + QChar(kAngleLetters[order][k]);
                            EXPECT_EQ(newest(angle), 100 * j.index + k + 4) << angle.toStdString();
                        }
                    }
                }
}

TEST_F(DataVisualizerDecoder, UnknownLayoutsEmptyFramesAndOtherActorsAddNothing)
{
    addBvhCurves();
    const std::vector<float> values = bvhValues(false, true);
    // The frames up to the check of badFrames() are rejected for their form: two unknown layouts,
    // an empty frame in each known layout, a negative number and a cut header.
    feedBvh(testframes::frame(0x01000002u, 0, "Char00", values, false, true));
    feedBvh(testframes::frame(0x02000000u, 0, "Char00", values, false, true));
    feedBvh(testframes::frame(kCurrent, 0, "Char00", {}, false, true));
    feedBvh(testframes::frame(kOld, 0, "Char00", {}, false, true));
    QByteArray negative = testframes::frame(kCurrent, 0, "Char00", values, false, true);
    // As a signed 32-bit number this word is -256, so a decoder that tests only for zero would let
    // it through.
    testframes::putU32(negative, 6, 0xffffff00u);
    feedBvh(negative);
    feedBvh(testframes::frame(kCurrent, 0, "Char00", values, false, true), 40);  // shorter than a header
    EXPECT_EQ(decoder->badFrames(), 6u);
    // Well-formed frames from here on. The first belongs to avatar 1 while 0 is current, the
    // second meets a current avatar of -1; they count as another actor's, not as bad.
    feedBvh(testframes::frame(kCurrent, 1, "Char01", values, false, true));
    decoder->setCurrentAvatar(-1);
    feedBvh(testframes::frame(kCurrent, 0, "Char00", values, false, true));
    EXPECT_EQ(decoder->otherActorFrames(), 2u);
    EXPECT_EQ(decoder->decodedFrames(), 0u);
    EXPECT_EQ(storedTotal(), 0);
}

TEST_F(DataVisualizerDecoder, ShortFramesPlotOnlyTheirCompleteJoints)
{
    // Without displacement: 6 values for the root, 3 for every other joint. 100 values hold
    // joints 0 to 31 wholly (RightHandRing3) and one value of joint 32 (RightInHandPinky).
    plot->addCurve("RightHandRing3@AngleZ");
    plot->addCurve("RightInHandPinky@AngleX");
    plot->addCurve("LeftHandPinky3@AngleX");
    // Order 2 is "XYZ", so AngleX is a joint's first value and AngleZ its last. The single value
    // of joint 32 that fits is therefore the AngleX asked for below, and it must still be dropped.
    decoder->setRotationOrder(2);
    std::vector<float> values = bvhValues(false, false);
    // Joints 0 to 31 take 6 + 31 * 3 = 99 values, which leaves one for joint 32.
    const std::vector<float> first100(values.begin(), values.begin() + 100);
    struct Case {
        const char* what;
        QByteArray frame;
        int length;
    };
    // A count of 100, and a count of 180 in a frame whose bytes hold 100 values.
    const Case cases[] = {{"count 100", testframes::frame(kCurrent, 0, "Char00", first100), -1},
        {"length clips", testframes::frame(kCurrent, 0, "Char00", values), 64 + 4 * 100},
        {"old layout length clips", testframes::frame(kOld, 0, "Char00", values), 64 + 4 * 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plot->removeAllCurves();
        plot->addCurve("RightHandRing3@AngleZ");
        plot->addCurve("RightInHandPinky@AngleX");
        plot->addCurve("LeftHandPinky3@AngleX");
        // The smaller of the count and the bytes handed over decides: 64 header bytes and 4 * 100
        // bytes of floats stop at the same joint as a count of 100.
        feedBvh(c.frame, c.length);
        // The last value of the last complete joint, 3106, shows that nothing was cut too early.
        EXPECT_EQ(newest("RightHandRing3@AngleZ"), 100 * 31 + 6);
        EXPECT_TRUE(plot->storedValues("RightInHandPinky@AngleX").isEmpty());
        EXPECT_TRUE(plot->storedValues("LeftHandPinky3@AngleX").isEmpty());
    }
}

TEST_F(DataVisualizerDecoder, CalculationFramesSkipTheTwoValuesAfterSpine)
{
    std::vector<float> values;
    // 59 joints of 16 values plus the two extra ones make 946. Each value is its own index plus a
    // half, which a float holds exactly, so a result tells where it was read.
    for (int i = 0; i < 946; ++i)
        values.push_back(float(i) + 0.5f);
    struct Case {
        const char* key;
        int index;
    };
    // Within a joint, displacement starts at 0, velocity at 3, the quaternion at 6, acceleration
    // at 10 and gyro at 13. Joint 20, Spine, is the last before the gap, so joint 21 starts at 21
    // * 16 + 2 = 338 and the last value is at 58 * 16 + 2 + 15 = 945.
    const Case cases[] = {{"Hips@DisplacementX", 0}, {"Hips@VelocityZ", 5}, {"Hips@QuatS", 6}, {"Hips@QuatZ", 9},
        {"Hips@AccelerationX", 10}, {"Hips@GyroZ", 15}, {"Head@QuatX", 15 * 16 + 7}, {"Spine@GyroZ", 20 * 16 + 15},
        {"RightHandThumb1@DisplacementX", 21 * 16 + 2}, {"RightHandPinky3@QuatS", 39 * 16 + 2 + 6},
        {"LeftHandThumb1@DisplacementY", 40 * 16 + 2 + 1}, {"LeftHandPinky3@GyroZ", 945}};
    for (const Case& c : cases)
        plot->addCurve(c.key);
    feedCalc(testframes::frame(kCurrent, 0, "Char00", values));
    for (const Case& c : cases)
        EXPECT_EQ(newest(c.key), c.index + 0.5) << c.key;

    // A frame cut after the first finger joint's values: only the joints complete in it.
    plot->removeAllCurves();
    for (const Case& c : cases)
        plot->addCurve(c.key);
    // 22 * 16 + 2 = 354 values cover joints 0 to 21 and the gap. Leaving the gap out of the length
    // would cut joint 21 short by two values.
    feedCalc(testframes::frame(kCurrent, 0, "Char00", values), 64 + 4 * (22 * 16 + 2));
    EXPECT_EQ(newest("RightHandThumb1@DisplacementX"), 21 * 16 + 2 + 0.5);
    EXPECT_TRUE(plot->storedValues("RightHandPinky3@QuatS").isEmpty());
    EXPECT_TRUE(plot->storedValues("LeftHandPinky3@GyroZ").isEmpty());

    // Empty and foreign frames add nothing.
    const int before = storedTotal();
    feedCalc(testframes::frame(kCurrent, 0, "Char00", {}));
    feedCalc(testframes::frame(kCurrent, 3, "Char03", values));
    EXPECT_EQ(storedTotal(), before);
}

TEST_F(DataVisualizerDecoder, NothingIsStoredWhileTheRefreshIsStopped)
{
    plot->addCurve("Hips@AngleX");
    // Undoes the start made in SetUp(). The block must hold on both ways in: through a decoded
    // frame and through a direct addValue().
    plot->stopRefresh();
    feedBvh(testframes::frame(kCurrent, 0, "Char00", bvhValues(false, false)));
    plot->addValue("Hips@AngleX", 3.0);
    EXPECT_TRUE(plot->storedValues("Hips@AngleX").isEmpty());
}

}  // namespace
