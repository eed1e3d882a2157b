/*
 * Feeds a CalcWork made-up samples by direct calls and reads its signals through spies, so a test
 * can count what each sample caused. A collection takes distinct points up to kMaxPoints; the
 * sample after that ends it and hands over the points with their fit. Samples carry a generation
 * number, and after cleanPointData those with the old number are dropped. The fitter is
 * replaceable and shared by the process, so the fixture resets it after each test. The last test
 * runs fitSamples alone on extreme input.
 */
#include <QSignalSpy>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "app/tools/compass/calcwork.h"
#include "app/tools/compass/compassfit.h"
#include "zucore/comm/calibrationparametersolver.h"

namespace {

struct Sample {
    qint16 x, y, z;
};

// Distinct points of an ellipsoid (radii 510, 600, 690 about (120, -80, 40)), spread evenly.
std::vector<Sample> ellipsoid(int n)
{
    std::vector<Sample> out;
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    // Equal steps in z with a golden-angle turn between them spread the points evenly. The half
    // step keeps z off the poles: for n = 1500 and i = 0, z is 0.99933 and r 0.0365, giving the
    // point (139, -80, 730).
    for (int i = 0; i < n; ++i) {
        const double z = 1.0 - 2.0 * (i + 0.5) / n;
        const double r = std::sqrt(1.0 - z * z);
        const double a = golden * i;
        out.push_back({qint16(std::lround(120 + 510 * r * std::cos(a))),
            qint16(std::lround(-80 + 600 * r * std::sin(a))), qint16(std::lround(40 + 690 * z))});
    }
    return out;
}

class Collector : public ::testing::Test
{
protected:
    // A fitter set by a test may hold references to that test's locals, as the counting lambda
    // below does, and must not outlive it.
    void TearDown() override { compasstool::setFitter({}); }

    void feed(const Sample& s, quint32 generation = 0) { work.onDataArrived(generation, s.x, s.y, s.z); }

    CalcWork work;
    QSignalSpy progress{&work, &CalcWork::sig_stateValue};
    QSignalSpy added{&work, &CalcWork::sig_NewPointArrived};
    QSignalSpy ended{&work, &CalcWork::sig_endCollectPoint};
};

TEST_F(Collector, DuplicatesChangeNothingAndTheSampleAfterTheLastPointEndsOnce)
{
    const std::vector<Sample> samples = ellipsoid(CalcWork::kMaxPoints);
    feed(samples[0]);
    feed(samples[0]);  // equal in x, y and z
    ASSERT_EQ(progress.count(), 1);
    EXPECT_EQ(progress.last().at(1).toInt(), 0);  // 1 / 1500 truncated
    EXPECT_EQ(work.points().size(), 1);

    for (size_t i = 1; i < samples.size(); ++i)
        feed(samples[i]);
    ASSERT_EQ(work.points().size(), CalcWork::kMaxPoints);
    EXPECT_EQ(progress.last().at(1).toInt(), 100);
    EXPECT_EQ(progress.at(progress.count() - 2).at(1).toInt(), 99);  // 1499 / 1500 truncated
    EXPECT_EQ(added.last().at(0).value<QVector<CalcWork::DataPoint>>().size(), CalcWork::kMaxPoints);
    EXPECT_EQ(ended.count(), 0);

    // The next sample ends the collection even as a duplicate; twenty more queued behind it
    // neither store a point nor end it again.
    feed(samples[5]);
    // These twenty differ from one another and lie well inside the ellipsoid, so being duplicates
    // cannot be why they are refused.
    for (int i = 0; i < 20; ++i)
        feed({qint16(i), 7, 7});
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(work.ended());
    EXPECT_EQ(work.points().size(), CalcWork::kMaxPoints);
    EXPECT_EQ(ended.first().at(1).value<QVector<CalcWork::DataPoint>>().size(), CalcWork::kMaxPoints);
}

TEST_F(Collector, SamplesOfAnEarlierCollectionAreNotCounted)
{
    const std::vector<Sample> samples = ellipsoid(40);
    for (int i = 0; i < 10; ++i)
        feed(samples[i]);
    work.cleanPointData(1);
    EXPECT_TRUE(work.points().isEmpty());
    progress.clear();

    // None of these ten was fed before, so only the old generation number can keep them out.
    for (int i = 10; i < 20; ++i)
        feed(samples[i], 0);  // queued before the restart
    EXPECT_EQ(progress.count(), 0);
    EXPECT_TRUE(work.points().isEmpty());

    // The points of the old collection count again in the new one.
    for (int i = 0; i < 20; ++i)
        feed(samples[i], 1);
    // Ten of the twenty were stored before the restart; comparing against the old points would
    // leave only ten here.
    EXPECT_EQ(work.points().size(), 20);
    EXPECT_EQ(progress.count(), 20);
}

TEST_F(Collector, EndedCollectionStartsAgainAfterARestart)
{
    const std::vector<Sample> samples = ellipsoid(CalcWork::kMaxPoints + 1);
    for (const Sample& s : samples)
        feed(s);
    ASSERT_EQ(ended.count(), 1);
    work.cleanPointData(1);
    EXPECT_FALSE(work.ended());
    feed(samples[0], 1);
    EXPECT_EQ(work.points().size(), 1);
}

TEST_F(Collector, TheEndCarriesTheFitOfTheFinalPoints)
{
    const std::vector<Sample> samples = ellipsoid(CalcWork::kMaxPoints + 1);
    for (const Sample& s : samples)
        feed(s);
    ASSERT_EQ(ended.count(), 1);
    const auto points = ended.first().at(1).value<QVector<CalcWork::DataPoint>>();
    const auto fit = ended.first().at(2).value<compasstool::CompassFit>();
    ASSERT_TRUE(fit.ok);

    // A second solver gets the same values in the same order, three per point and so 4500, which
    // is why the results can be compared exactly.
    zucore::comm::HWCP_CalibrationParameterSolver separate;
    const std::vector<int16_t> values = CalcWork::values(points);
    ASSERT_TRUE(separate.solve(values.data(), values.size()));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(fit.transform[size_t(i)], separate.transform()[i]) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fit.center[size_t(i)], separate.center()[i]) << i;
    EXPECT_NEAR(fit.center[0], 120, 2);
    EXPECT_NEAR(fit.center[1], -80, 2);
    EXPECT_NEAR(fit.center[2], 40, 2);
}

TEST_F(Collector, AFailingFitEndsTheCollectionWithoutAResult)
{
    int calls = 0;
    compasstool::setFitter([&calls](const std::vector<int16_t>& values) {
        ++calls;
        EXPECT_EQ(values.size(), size_t(CalcWork::kMaxPoints) * 3);
        return compasstool::CompassFit{};
    });
    for (const Sample& s : ellipsoid(CalcWork::kMaxPoints + 1))
        feed(s);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(ended.first().at(2).value<compasstool::CompassFit>().ok);
}

TEST(CompassFit, ExtremeSampleSetsFailOrStayFinite)
{
    const std::vector<std::vector<int16_t>> sets = {
        std::vector<int16_t>(4500, 32767),
        std::vector<int16_t>(4500, -32767),
        std::vector<int16_t>(4500, 0),
        [] {
            // The low three bits of i pick a cube corner: i = 5 gives (32767, -32767, 32767) and i
            // = 13 the same again, so the 1500 points hold only eight distinct ones.
            std::vector<int16_t> v;
            for (int i = 0; i < 1500; ++i)
                for (int a = 0; a < 3; ++a)
                    v.push_back(int16_t(((i >> a) & 1) ? 32767 : -32767));
            return v;
        }(),
    };
    for (const auto& set : sets) {
        // A refused fit is a valid outcome; an accepted one has to be free of infinities and NaN.
        const compasstool::CompassFit fit = compasstool::fitSamples(set);
        if (!fit.ok)
            continue;
        for (double v : fit.transform)
            EXPECT_TRUE(std::isfinite(v));
        for (double v : fit.center)
            EXPECT_TRUE(std::isfinite(v));
    }
}

}  // namespace
