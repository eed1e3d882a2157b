#pragma once
// Compass calibration of one sensor from raw magnetometer samples: outliers trimmed, an
// ellipsoid fitted by the ellipsoid-specific least-squares method (constraint kJ - I^2 > 0),
// and from it the centre (hard-iron offset) and the upper-triangular correction matrix U
// that maps the ellipsoid onto the unit sphere: |U (p - c)| = 1.
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zucore::comm {

class HWCP_CalibrationParameterSolver
{
public:
    // Fewer values than this give false before any work: nine rows after trimming.
    static constexpr size_t kMinValues = 45;
    static constexpr double kFirstK = 100000.0;

    HWCP_CalibrationParameterSolver();
    ~HWCP_CalibrationParameterSolver();
    HWCP_CalibrationParameterSolver(const HWCP_CalibrationParameterSolver&) = delete;
    HWCP_CalibrationParameterSolver& operator=(const HWCP_CalibrationParameterSolver&) = delete;

    // values: x0, y0, z0, x1, ...; one or two values left over never form a row. True when an
    // ellipsoid was accepted and every result is finite. A failed fit keeps only the
    // trimmed points.
    bool solve(const int16_t* values, size_t count);
    // Forgets every result; the solver can solve again.
    void release();

    // Rows kept after trimming.
    size_t pointCount() const { return points_.size(); }
    const std::vector<std::array<int16_t, 3>>& trimmedPoints() const { return points_; }
    // U row by row (count 9); null and count 0 without an accepted fit.
    const double* transform(size_t* count = nullptr) const;
    // The centre (count 3); null and count 0 without an accepted fit.
    const double* center(size_t* count = nullptr) const;
    // pointCount rows of U (p - c); null without an accepted fit.
    const double* correctedPoints() const;
    // Radii by ascending eigenvalue of the normalised ellipsoid matrix.
    const double* radii() const;
    bool accepted() const { return accepted_; }
    double k() const { return k_; }
    double residualMean() const { return residualMean_; }
    double residualDeviation() const { return residualDeviation_; }
    double maxRadius() const { return maxRadius_; }

private:
    bool fit();

    std::vector<std::array<int16_t, 3>> points_;
    bool accepted_ = false;
    double k_ = 0;
    std::array<double, 9> u_{};
    std::array<double, 3> c_{};
    std::array<double, 3> radii_{};
    std::vector<double> lengthProducts_;
    std::vector<double> rawLengths_;
    std::vector<double> residuals_;
    std::vector<double> corrected_;
    double residualDeviation_ = 0;
    double residualMean_ = 0;
    double maxRadius_ = 0;
};

namespace compassfit {

// The three trimming rounds (x, y, z): each removes the rows of the column's first minimum
// and first maximum (the later row first) and shortens the value count by six, also when
// both fell on one row. The rows that remain.
std::vector<std::array<int16_t, 3>> trimRows(const int16_t* values, size_t count);

// Indices of the positive real eigenvalues alpha[i] / beta[i], in order. A complex one
// (nonzero imaginary part of alpha) empties the list and ends the scan; infinite, undefined
// and non-positive values are skipped.
std::vector<size_t> positiveEigenvalues(
    const std::vector<std::complex<double>>& alpha, const std::vector<double>& beta);

// Upper Cholesky factor u of the symmetric n x n matrix m (row by row), m = u^T u. False
// when a pivot is not above 0 or not finite.
bool choleskyUpper(const double* m, size_t n, double* u);

}  // namespace compassfit

}  // namespace zucore::comm
