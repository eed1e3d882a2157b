// The compass road on the device side: the hub simulator turns sensor 161 through all
// orientations in a known field, the samples are fitted and the fit is written back to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "tests/support/devices/devicekit.h"
#include "tools/performer/performer.h"
#include "zucore/comm/calibrationparametersolver.h"

using namespace zucore::comm;
using devicekit::FakeLinkEquipment;

namespace compassroad {

// Gathers the samples as one flat array, three values each, which is the layout the solver is
// given. The lock is needed because the callback appends while the test polls samples().
struct Collector : KovaHelper::IAsyncCompassDataDelegate {
    void onCompassData(HWCP_SENSORID id, uint16_t x, uint16_t y, uint16_t z) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The cap is 4500 values, so samples still arriving between the 1500th and the stop are
        // ignored and the fit gets exactly 1500.
        if (id != 161 || values.size() >= 3 * 1500)
            return;
        // The bit patterns of signed samples.
        values.insert(values.end(), {int16_t(x), int16_t(y), int16_t(z)});
    }
    size_t samples()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return values.size() / 3;
    }
    std::mutex mutex;
    std::vector<int16_t> values;
};

struct PostureLog : KovaHelper::IAsyncSensorPostureDelegate {
    explicit PostureLog(const testlink::VirtualClock& c)
        : clock(c)
    {}
    void onPosture(HWCP_SENSORID, const HWCP_QUATERNION* first, const HWCP_MOTIONRECORD*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back({double(clock.nowMs()), {first->w, first->x, first->y, first->z}});
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    }
    const testlink::VirtualClock& clock;
    std::mutex mutex;
    std::vector<std::pair<double, std::array<double, 4>>> seen;
};

// The distortion set here is the known answer: the first test expects the fit to recover this
// offset, and the matrix correctionFactor() derives from the same settings, despite the noise.
hubsim::Config tumblingSensor()
{
    hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", "161");
    cfg.tumble = true;
    cfg.compass.offset = {120, -80, 40};
    cfg.compass.setSoftIron({0.85, 1.0, 1.15}, 1, -2, 0.5, 40);
    cfg.compass.field = 600;
    cfg.compass.noise = 1;
    cfg.compass.rate = 400;
    return cfg;
}

TEST(CompassRoad, FifteenHundredSamplesFittedAndWrittenBack)
{
    const hubsim::Config cfg = tumblingSensor();
    FakeLinkEquipment d(cfg);
    ASSERT_TRUE(d.initialize());
    Collector collector;
    ASSERT_TRUE(d.kova()->startCompassData(161, &collector));
    // Results are read by request order: index 0 belongs to the start, 1 to the stop and 2 to the
    // write-back.
    ASSERT_TRUE(d.results.waitCount(1));
    EXPECT_EQ(d.results.seen[0].id, 25);
    EXPECT_EQ(d.results.seen[0].code, 0);
    ASSERT_TRUE(devicekit::processUntil([&] { return collector.samples() >= 1500; }));
    ASSERT_TRUE(d.kova()->stopCompassData(161));
    ASSERT_TRUE(d.results.waitCount(2));

    HWCP_CalibrationParameterSolver solver;
    std::vector<int16_t> values;
    {
        std::lock_guard<std::mutex> lock(collector.mutex);
        values = collector.values;
    }
    ASSERT_TRUE(solver.solve(values.data(), values.size()));
    size_t n = 0;
    const double* u = solver.transform(&n);
    ASSERT_EQ(n, 9u);
    const double* c = solver.center(&n);
    ASSERT_EQ(n, 3u);
    ASSERT_TRUE(d.kova()->setCompassParameters(161, u, c));
    ASSERT_TRUE(d.results.waitCount(3));
    EXPECT_EQ(d.results.seen[2].id, 14);
    EXPECT_EQ(d.results.seen[2].code, 0);

    const auto params = d.hub.compassParams();
    ASSERT_EQ(params.count(161), 1u);
    const auto& written = params.at(161);
    const auto want = cfg.compass.correctionFactor();
    // One tolerance serves all nine entries, scaled by the largest, because a percentage of an
    // entry near zero would allow almost nothing. A largest entry of 1.2 allows 0.012 everywhere.
    const double largest = *std::max_element(want.begin(), want.end());
    for (size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(written[i], want[i], 0.01 * largest) << "U[" << i << "]";
    // The offset follows the nine matrix entries, at indices 9 to 11. The first may lie between
    // 118 and 122.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(written[9 + i], cfg.compass.offset[i], 2.0) << "offset " << i;
}

TEST(CompassRoad, PosturesTurnWithTheSameOrientation)
{
    FakeLinkEquipment d(tumblingSensor());
    ASSERT_TRUE(d.initialize());
    PostureLog postures(d.clock);
    ASSERT_TRUE(d.kova()->setAsyncSensorPostureDelegate(&postures));
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(d.results.waitCount(1));
    ASSERT_TRUE(devicekit::processUntil([&] { return postures.count() >= 200; }));
    // The delegate is detached first because postures is declared after d and so is destroyed
    // before it.
    ASSERT_TRUE(d.kova()->clearAsyncSensorPostureDelegate());
    std::lock_guard<std::mutex> lock(postures.mutex);
    // Each posture is the tumble at a moment shortly before it arrived.
    for (size_t i = 0; i < postures.seen.size(); i += 20) {
        const auto& [at, q] = postures.seen[i];
        double best = 1;
        // Tries 201 moments, from 50 ms before the arrival up to it, in virtual milliseconds;
        // tumbleOrientation takes seconds.
        for (double t = at - 50; t <= at; t += 0.25) {
            const performer::Quat r = performer::tumbleOrientation(t / 1000.0);
            // A quaternion and its negative are the same rotation, so the sign of the dot product
            // is dropped.
            const double dot = std::fabs(r.w * q[0] + r.x * q[1] + r.y * q[2] + r.z * q[3]);
            best = std::min(best, 1 - dot);
        }
        // For unit quaternions 1 - |dot| is 1 - cos(half the angle between them), so 1e-4 allows
        // about 1.6 degrees.
        EXPECT_LT(best, 1e-4) << "posture " << i;
    }
}

}  // namespace compassroad
