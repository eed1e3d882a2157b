// The compass ellipsoid fit against points on known ellipsoids, its trimming and eigenvalue
// scan, and sample sets that leave no ellipsoid.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "zucore/comm/calibrationparametersolver.h"

using zucore::comm::HWCP_CalibrationParameterSolver;
namespace compassfit = zucore::comm::compassfit;

namespace fittest {

using Mat3 = std::array<double, 9>;

// Checks the compass calibration fit by building samples from ellipsoids whose centre, radii and
// rotation are known, and comparing the solver's results with them. The matrix helpers, row-major
// 3x3 throughout, give the model matrix that the expected transform is factored from. Further
// tests call the solver's stages directly: trimming of extreme rows, the eigenvalue scan and the
// Cholesky factor. Degenerate sets and reuse after release() cover the solver's failure and reset
// behaviour. The random generators have fixed seeds, so a run can be repeated.
Mat3 mul(const Mat3& a, const Mat3& b)
{
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[3 * i + j] += a[3 * i + k] * b[3 * k + j];
    return r;
}

Mat3 transpose(const Mat3& a)
{
    return {a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8]};
}

// Rotation about a unit axis.
Mat3 rotation(double x, double y, double z, double deg)
{
    // The axis may have any length but zero, which would divide by zero here; the cases below pass
    // axes such as (1, 2, 3).
    const double n = std::sqrt(x * x + y * y + z * z);
    x /= n, y /= n, z /= n;
    const double a = deg * M_PI / 180, c = std::cos(a), s = std::sin(a), t = 1 - c;
    return {t * x * x + c, t * x * y - s * z, t * x * z + s * y, t * x * y + s * z, t * y * y + c, t * y * z - s * x,
        t * x * z - s * y, t * y * z + s * x, t * z * z + c};
}

// The columns of rot are the directions of the axes that radii belong to, so a surface point is
// offset + rot * (radii * unit vector).
struct Ellipsoid {
    double offset[3];
    double radii[3];  // along the rotated axes
    Mat3 rot;
    // (p - o)^T M (p - o) = 1
    Mat3 model() const
    {
        // Index 4 * i walks the diagonal 0, 4, 8. Turning p - o back with the transposed rotation
        // and dividing by the radii gives a unit vector, and its squared length is the quadratic
        // form R diag(1/r^2) R^T.
        Mat3 d{};
        for (int i = 0; i < 3; ++i)
            d[4 * i] = 1.0 / (radii[i] * radii[i]);
        return mul(mul(rot, d), transpose(rot));
    }
};

// Samples o + R diag(r) u for random unit u, with Gaussian noise, rounded to int16.
std::vector<int16_t> samples(const Ellipsoid& e, int count, double sigma, unsigned seed)
{
    std::mt19937 gen(seed);
    // Three independent normal values, scaled to length 1, point in all directions with equal
    // density; uniform coordinates would favour the corners of a cube.
    std::normal_distribution<double> normal(0, 1);
    std::vector<int16_t> out;
    for (int i = 0; i < count; ++i) {
        double u[3];
        double n = 0;
        do {
            for (double& v : u)
                v = normal(gen);
            // A vector this short is drawn again, as the division below would blow up its rounding
            // error.
            n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        } while (n < 1e-6);
        for (int k = 0; k < 3; ++k)
            u[k] = u[k] / n * e.radii[k];
        for (int r = 0; r < 3; ++r) {
            // The noise value is drawn even when sigma is 0, so for one seed the exact and the
            // noisy set use the same directions.
            const double v = e.offset[r] + e.rot[3 * r] * u[0] + e.rot[3 * r + 1] * u[1] + e.rot[3 * r + 2] * u[2] +
                sigma * normal(gen);
            // Clamping comes before the narrowing, which would otherwise wrap. Rounding moves a
            // coordinate by up to 0.5, so even sets with sigma 0 lie only nearly on the surface.
            out.push_back(int16_t(std::lround(std::clamp(v, -32768.0, 32767.0))));
        }
    }
    return out;
}

struct FitCase {
    std::string name;
    Ellipsoid e;
    int count;
    double sigma;
};

// gtest finds this by argument-dependent lookup and prints the case name in failures in place of
// the raw bytes of the struct.
void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<FitCase> fitCases()
{
    std::vector<FitCase> out;
    const double b = 600;
    // The radii are listed in ascending order, 480, 600 and 720; the radius check in the test
    // relies on that order.
    const Ellipsoid rotated{{120, -80, 40}, {0.8 * b, 1.0 * b, 1.2 * b}, rotation(1, 2, 3, 35)};
    const Ellipsoid strong{{-900, 2500, 310}, {0.8 * 4000, 1.0 * 4000, 1.2 * 4000}, rotation(-2, 1, 0.5, 70)};
    for (const int count : {150, 1500})
        for (const double sigma : {0.0, 1.0}) {
            // The tail becomes part of the test name, as in field600_150_exact, so it may hold
            // only letters, digits and underscores and must be unique.
            const std::string tail = std::to_string(count) + (sigma > 0 ? "_noise1" : "_exact");
            out.push_back({"field600_" + tail, rotated, count, sigma});
            out.push_back({"field4000_" + tail, strong, count, sigma});
        }
    return out;
}

class KnownEllipsoid : public ::testing::TestWithParam<FitCase>
{
};

TEST_P(KnownEllipsoid, CentreRadiiCorrectionAndCorrectedLengths)
{
    const FitCase& fc = GetParam();
    const auto values = samples(fc.e, fc.count, fc.sigma, 7);
    HWCP_CalibrationParameterSolver solver;
    // The size is a number of int16 values, three for each point, not a number of points.
    ASSERT_TRUE(solver.solve(values.data(), values.size()));
    // Trimming drops two rows in each of three rounds, one round for each axis: 150 points leave
    // 144.
    EXPECT_EQ(solver.pointCount(), size_t(fc.count - 6));

    size_t n = 0;
    const double* c = solver.center(&n);
    ASSERT_EQ(n, 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(c[i], fc.e.offset[i], 2.0) << "centre " << i;

    // Ascending eigenvalue of the normalised matrix: the largest radius first.
    const double* radii = solver.radii();
    const double want[3] = {fc.e.radii[2], fc.e.radii[1], fc.e.radii[0]};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(radii[i], want[i], 0.01 * want[i]) << "radius " << i;

    // U against the upper Cholesky factor of the model matrix.
    const Mat3 m = fc.e.model();
    double expected[9];
    // With U^T U = M, the length of U (p - o) is 1 for a point on the surface. The upper factor
    // with a positive diagonal is unique, so it can be compared entry by entry.
    ASSERT_TRUE(compassfit::choleskyUpper(m.data(), 3, expected));
    const double* u = solver.transform(&n);
    ASSERT_EQ(n, 9u);
    // The tolerance is taken from the largest entry, since off-diagonal entries may be close to
    // zero and a relative bound on each would be too tight.
    double largest = 0;
    for (double v : expected)
        largest = std::max(largest, std::fabs(v));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(u[i], expected[i], 0.01 * largest) << "U[" << i << "]";
    // Entries 3, 6 and 7 lie below the diagonal and must be exactly zero, not just small.
    EXPECT_EQ(u[3], 0.0);
    EXPECT_EQ(u[6], 0.0);
    EXPECT_EQ(u[7], 0.0);

    const double* p = solver.correctedPoints();
    for (size_t i = 0; i < solver.pointCount(); ++i) {
        const double len = std::sqrt(p[3 * i] * p[3 * i] + p[3 * i + 1] * p[3 * i + 1] + p[3 * i + 2] * p[3 * i + 2]);
        // ASSERT ends the test at the first bad point, so a wrong fit does not print a failure for
        // each of up to 1494 points.
        ASSERT_NEAR(len, 1.0, 0.02) << "point " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fit, KnownEllipsoid, ::testing::ValuesIn(fitCases()), [](const auto& info) { return info.param.name; });

TEST(CompassFit, SphereGivesTheIdentityOverItsRadius)
{
    const Ellipsoid sphere{{100, -50, 20}, {1000, 1000, 1000}, rotation(0, 0, 1, 0)};
    const auto values = samples(sphere, 600, 0, 3);
    HWCP_CalibrationParameterSolver solver;
    ASSERT_TRUE(solver.solve(values.data(), values.size()));
    const double* c = solver.center();
    EXPECT_NEAR(c[0], 100, 0.5);
    EXPECT_NEAR(c[1], -50, 0.5);
    EXPECT_NEAR(c[2], 20, 0.5);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(solver.radii()[i], 1000, 2);
    const double* u = solver.transform();
    // For a sphere M is the identity over r^2, so U is the identity over r: 1 / 1000 on the
    // diagonal (indices 0, 4, 8) and 0 elsewhere.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(u[i], (i % 4 == 0) ? 1e-3 : 0.0, 2e-6) << i;
}

TEST(CompassFit, TooFewValuesGiveFalseWithoutWork)
{
    const Ellipsoid sphere{{0, 0, 0}, {500, 500, 500}, rotation(0, 0, 1, 0)};
    const auto values = samples(sphere, 20, 0, 1);
    HWCP_CalibrationParameterSolver solver;
    // These are counts of values. 44 makes 14 whole rows and two values over; trimming six rows
    // would leave 8, fewer than the 9 parameters of an ellipsoid.
    for (const size_t count : {size_t(0), size_t(12), size_t(13), size_t(44)}) {
        EXPECT_FALSE(solver.solve(values.data(), count)) << count;
        EXPECT_EQ(solver.pointCount(), 0u) << count;
        EXPECT_EQ(solver.transform(), nullptr);
    }
    // 60 values would be 20 rows, so it is the null pointer and not the count that is refused
    // here.
    EXPECT_FALSE(solver.solve(nullptr, 60));
}

TEST(CompassFit, TrimmingRemovesTheLaterRowFirst)
{
    // 15 rows; x has its minimum in row 5 and its maximum in row 2.
    std::vector<int16_t> v;
    for (int r = 0; r < 15; ++r)
        v.insert(v.end(), {int16_t(100 + r), int16_t(10 * r), int16_t(-r)});
    v[3 * 5] = -500;
    v[3 * 2] = 900;
    // Row 5 has to go before row 2: erasing row 2 first would shift the rows behind it, and index
    // 5 would then name the original row 6.
    const auto rows = compassfit::trimRows(v.data(), v.size());
    ASSERT_EQ(rows.size(), 9u);
    // Round x removed rows 5 and 2; round y removes the rows of y = 0 and y = 140 (the first
    // and the last of what is left); round z, whose extremes are the same rows, the next two.
    std::vector<int> left;
    // y was set to 10 times the row number, so dividing by 10 gives back the original row.
    for (const auto& r : rows)
        left.push_back(r[1] / 10);
    EXPECT_EQ(left, (std::vector<int>{3, 4, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(CompassFit, AnEqualColumnDropsTheLastTwoRows)
{
    std::vector<int16_t> v;
    for (int r = 0; r < 15; ++r)
        v.insert(v.end(), {int16_t(7), int16_t(r % 2 ? 5 : 6), int16_t(r % 3)});
    v.push_back(99);  // a leftover value never forms a row
    // Among equal values the first row counts: y is 5 in all odd rows, yet row 1 is the one
    // removed, and row 0 stands for all the sixes.
    const auto rows = compassfit::trimRows(v.data(), v.size());
    ASSERT_EQ(rows.size(), 9u);
    // Round x: nothing moved, rows 13 and 14 fall away. Round y: min row 1, max row 0. Round
    // z: of rows 2..12, min at row 3 (z 0) and max at row 2 (z 2). Rows 4..12 are left.
    EXPECT_EQ(rows.front(), (std::array<int16_t, 3>{7, 6, 1}));
    EXPECT_EQ(rows.back(), (std::array<int16_t, 3>{7, 6, 0}));
}

// Entry i stands for the generalised eigenvalue alpha[i] / beta[i]; want lists the indices the
// scan has to return, in order.
struct ScanRow {
    std::string name;
    std::vector<std::complex<double>> alpha;
    std::vector<double> beta;
    std::vector<size_t> want;
};

void PrintTo(const ScanRow& r, std::ostream* os)
{
    *os << r.name;
}

class EigenScan : public ::testing::TestWithParam<ScanRow>
{
};

TEST_P(EigenScan, Indices)
{
    EXPECT_EQ(compassfit::positiveEigenvalues(GetParam().alpha, GetParam().beta), GetParam().want);
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

// The sign of the quotient decides, not that of alpha: -2 / -1 counts as positive. Zero, infinite
// and undefined quotients are passed over, but one imaginary part other than zero, even -1e-9,
// empties the whole result, including indices already found.
INSTANTIATE_TEST_SUITE_P(Fit, EigenScan,
    ::testing::Values(ScanRow{"positive_ones_in_order", {{-2, 0}, {3, 0}, {0, 0}, {5, 0}}, {1, 1, 1, 2}, {1, 3}},
        ScanRow{"negative_beta_flips", {{-2, 0}, {2, 0}}, {-1, -1}, {0}},
        ScanRow{"complex_first_empties", {{1, 2}, {3, 0}}, {1, 1}, {}},
        ScanRow{"complex_later_empties_what_was_found", {{3, 0}, {1, -1e-9}, {4, 0}}, {1, 1, 1}, {}},
        ScanRow{"infinite_and_undefined_skipped", {{1, 0}, {0, 0}, {kInf, 0}, {kNan, 0}, {2, 0}}, {0, 0, 1, 1, 1}, {4}},
        ScanRow{"none", {{-1, 0}, {0, 0}}, {1, 1}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(CompassFit, CholeskyRefusesWhatIsNotPositiveDefinite)
{
    double u[9];
    const double zeroPivot[9] = {0, 0, 0, 0, 1, 0, 0, 0, 1};
    // The first pivot is fine here; the second is 1 - 2 * 2 = -3, so the failure shows only after
    // a step of elimination.
    const double negative[9] = {1, 2, 0, 2, 1, 0, 0, 0, 1};
    // NaN fails all ordered comparisons, so a test for "pivot <= 0" alone would let it through.
    const double nan[9] = {kNan, 0, 0, 0, 1, 0, 0, 0, 1};
    // Worked by hand, the rows of the factor are (2, 1, 0), (0, 2, 0.5) and (0, 0, sqrt(2.75)).
    const double good[9] = {4, 2, 0, 2, 5, 1, 0, 1, 3};
    EXPECT_FALSE(compassfit::choleskyUpper(zeroPivot, 3, u));
    EXPECT_FALSE(compassfit::choleskyUpper(negative, 3, u));
    EXPECT_FALSE(compassfit::choleskyUpper(nan, 3, u));
    ASSERT_TRUE(compassfit::choleskyUpper(good, 3, u));
    // u^T u gives the input back.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The sum runs over all k, so entries below the diagonal count as well, and u was
            // never initialised: the factorisation has to write its zeros there.
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += u[3 * k + i] * u[3 * k + j];
            EXPECT_NEAR(s, good[3 * i + j], 1e-12);
        }
}

struct DegenerateRow {
    std::string name;
    std::vector<int16_t> values;
};

void PrintTo(const DegenerateRow& r, std::ostream* os)
{
    *os << r.name;
}

// Sets that determine no single ellipsoid, or strain the arithmetic: a flat ellipse, a line, one
// repeated point, and values at the edge of int16. The noise set has points in general position
// but no surface to find.
std::vector<DegenerateRow> degenerateRows()
{
    std::vector<DegenerateRow> out;
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::vector<int16_t> planar, collinear, same, extreme, corners;
    for (int i = 0; i < 300; ++i) {
        const double a = i * 0.07;
        planar.insert(planar.end(), {int16_t(500 * std::cos(a)), int16_t(300 * std::sin(a)), int16_t(40)});
        collinear.insert(collinear.end(), {int16_t(i), int16_t(2 * i), int16_t(-3 * i)});
        same.insert(same.end(), {int16_t(123), int16_t(-45), int16_t(6)});
        // The signs follow i modulo 2, 3 and 5, so 30 rows cover all eight corners of a cube.
        // Infinitely many ellipsoids pass through those corners.
        extreme.insert(extreme.end(),
            {int16_t(i % 2 ? 32767 : -32767), int16_t(i % 3 ? 32767 : -32767), int16_t(i % 5 ? -32767 : 32767)});
        corners.insert(corners.end(), {int16_t(32767), int16_t(32767), int16_t(32767)});
    }
    out.push_back({"planar", planar});
    out.push_back({"collinear", collinear});
    out.push_back({"identical", same});
    out.push_back({"plus_minus_32767", extreme});
    out.push_back({"all_32767", corners});
    std::vector<int16_t> noise;
    for (int i = 0; i < 900; ++i)
        noise.push_back(int16_t(any(gen)));
    out.push_back({"uniform_noise", noise});
    return out;
}

class DegenerateSet : public ::testing::TestWithParam<DegenerateRow>
{
};

// Which of the two outcomes a set gives is left open. A refusal must leave no results behind, and
// a success must hold no NaN or infinity.
TEST_P(DegenerateSet, FalseOrFinite)
{
    const auto& v = GetParam().values;
    HWCP_CalibrationParameterSolver solver;
    if (!solver.solve(v.data(), v.size())) {
        EXPECT_EQ(solver.transform(), nullptr);
        EXPECT_EQ(solver.center(), nullptr);
        return;
    }
    const double* u = solver.transform();
    const double* c = solver.center();
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(std::isfinite(u[i]));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::isfinite(c[i]));
        EXPECT_TRUE(std::isfinite(solver.radii()[i]));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fit, DegenerateSet, ::testing::ValuesIn(degenerateRows()), [](const auto& info) { return info.param.name; });

// One solver object is used twice: release() must drop the results of the first solve, and the
// second must work from the same input without a new object.
TEST(CompassFit, ReleaseForgetsAndASecondSolveStartsClean)
{
    const Ellipsoid e{{10, 20, 30}, {400, 500, 600}, rotation(1, 0, 0, 20)};
    const auto values = samples(e, 300, 0, 9);
    HWCP_CalibrationParameterSolver solver;
    ASSERT_TRUE(solver.solve(values.data(), values.size()));
    solver.release();
    EXPECT_EQ(solver.pointCount(), 0u);
    EXPECT_EQ(solver.transform(), nullptr);
    ASSERT_TRUE(solver.solve(values.data(), values.size()));
    EXPECT_NEAR(solver.center()[2], 30, 2);
}

}  // namespace fittest
