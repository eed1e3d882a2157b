/*
 * Fits an ellipsoid to trimmed three-axis samples and derives the centre, correction matrix and
 * radii from it. solve() drops the previous result, trims the samples and hands the rows to fit(),
 * which solves a generalized eigenproblem for a falling k until an eigenvector can be tried as the
 * quadric. fit() works on locals and writes the result members only after its last check, so the
 * accessors that test accepted_ show a complete result or null. The GSL objects sit in owning
 * pointers, which lets each early return free what was allocated.
 */
#include "zucore/comm/calibrationparametersolver.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include <gsl/gsl_blas.h>
#include <gsl/gsl_eigen.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_permutation.h>
#include <gsl/gsl_statistics_double.h>
#include <gsl/gsl_vector.h>

namespace zucore::comm {

namespace fit_detail {

// GSL's default handler stops the program; failures come back as status codes instead.
void gslErrorsAsStatus()
{
    // The handler is global to GSL, so one switch serves every solver, and call_once makes
    // concurrent first callers wait for it. Without it a singular matrix would end the program
    // before its status could be checked.
    static std::once_flag once;
    std::call_once(once, [] { gsl_set_error_handler_off(); });
}

// unique_ptr skips its deleter for null, so a failed allocation needs no special case in this
// deleter or the ones below.
struct MatrixFree {
    void operator()(gsl_matrix* m) const { gsl_matrix_free(m); }
};
struct VectorFree {
    void operator()(gsl_vector* v) const { gsl_vector_free(v); }
};
struct ComplexMatrixFree {
    void operator()(gsl_matrix_complex* m) const { gsl_matrix_complex_free(m); }
};
struct ComplexVectorFree {
    void operator()(gsl_vector_complex* v) const { gsl_vector_complex_free(v); }
};
struct PermutationFree {
    void operator()(gsl_permutation* p) const { gsl_permutation_free(p); }
};
struct GenvFree {
    void operator()(gsl_eigen_genv_workspace* w) const { gsl_eigen_genv_free(w); }
};
struct SymmvFree {
    void operator()(gsl_eigen_symmv_workspace* w) const { gsl_eigen_symmv_free(w); }
};
using Matrix = std::unique_ptr<gsl_matrix, MatrixFree>;
using Vector = std::unique_ptr<gsl_vector, VectorFree>;
using ComplexMatrix = std::unique_ptr<gsl_matrix_complex, ComplexMatrixFree>;
using ComplexVector = std::unique_ptr<gsl_vector_complex, ComplexVectorFree>;
using Permutation = std::unique_ptr<gsl_permutation, PermutationFree>;

// Zero-filled, and null when the allocation fails, so callers test the result before use.
Matrix matrix(size_t rows, size_t cols)
{
    return Matrix(gsl_matrix_calloc(rows, cols));
}

// Determinant by LU decomposition; false on a GSL error.
bool determinant(const gsl_matrix* m, double* det)
{
    // The decomposition overwrites its input, so it runs on a copy and m stays intact.
    Matrix lu = matrix(m->size1, m->size2);
    Permutation p(gsl_permutation_alloc(m->size1));
    if (!lu || !p || gsl_matrix_memcpy(lu.get(), m) != GSL_SUCCESS)
        return false;
    int sign = 0;
    if (gsl_linalg_LU_decomp(lu.get(), p.get(), &sign) != GSL_SUCCESS)
        return false;
    *det = gsl_linalg_LU_det(lu.get(), sign);
    return std::isfinite(*det);
}

// Solves S v = lambda C(k) v; false on a GSL error.
struct GeneralizedEigen {
    // Keeps only a pointer to s, which must outlive this object. Allocations may have failed, so
    // ready() has to be true before solve() is called.
    explicit GeneralizedEigen(const gsl_matrix* s)
        : s_(s)
        , a(matrix(10, 10))
        , b(matrix(10, 10))
        , alpha(gsl_vector_complex_alloc(10))
        , beta(gsl_vector_alloc(10))
        , vectors(gsl_matrix_complex_alloc(10, 10))
        , work(gsl_eigen_genv_alloc(10))
    {}
    bool ready() const { return a && b && alpha && beta && vectors && work; }
    bool solve(double k)
    {
        // Builds C(k) so that q^T C q = kJ - I^2: -1 on the first three diagonal entries, k/2 - 1
        // between them, -k on the next three and zero elsewhere. For k = 4 these are -1, 1 and -4.
        // Both matrices are set up again on each call because the eigen solver destroys its
        // inputs.
        gsl_matrix_set_zero(b.get());
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < 3; ++j)
                gsl_matrix_set(b.get(), i, j, i == j ? -1.0 : k / 2 - 1);
        for (size_t i = 3; i < 6; ++i)
            gsl_matrix_set(b.get(), i, i, -k);
        if (gsl_matrix_memcpy(a.get(), s_) != GSL_SUCCESS)
            return false;
        return gsl_eigen_genv(a.get(), b.get(), alpha.get(), beta.get(), vectors.get(), work.get()) == GSL_SUCCESS;
    }
    // The indices are also column numbers in vectors and hold only until the next solve(), which
    // overwrites the eigenvalues and the vectors together.
    std::vector<size_t> positive() const
    {
        std::vector<std::complex<double>> al(10);
        std::vector<double> be(10);
        for (size_t i = 0; i < 10; ++i) {
            const gsl_complex z = gsl_vector_complex_get(alpha.get(), i);
            al[i] = {GSL_REAL(z), GSL_IMAG(z)};
            be[i] = gsl_vector_get(beta.get(), i);
        }
        return compassfit::positiveEigenvalues(al, be);
    }

    const gsl_matrix* s_;
    Matrix a, b;
    ComplexVector alpha;
    Vector beta;
    ComplexMatrix vectors;
    std::unique_ptr<gsl_eigen_genv_workspace, GenvFree> work;
};

// The four conditions of an ellipsoid on the quadric's coefficients q0..q9.
bool isEllipsoid(const double q[10])
{
    const double I = q[0] + q[1] + q[2];
    const double J = q[0] * q[1] + q[1] * q[2] + q[0] * q[2] - q[3] * q[3] - q[4] * q[4] - q[5] * q[5];
    Matrix a3 = matrix(3, 3), a4 = matrix(4, 4);
    if (!a3 || !a4)
        return false;
    const double m3[9] = {q[0], q[3], q[4], q[3], q[1], q[5], q[4], q[5], q[2]};
    const double m4[16] = {
        q[0], q[3], q[4], q[6], q[3], q[1], q[5], q[7], q[4], q[5], q[2], q[8], q[6], q[7], q[8], q[9]};
    // Copying straight into data relies on a freshly allocated GSL matrix having no padding
    // between its rows.
    std::copy(m3, m3 + 9, a3->data);
    std::copy(m4, m4 + 16, a4->data);
    double d3 = 0, d4 = 0;
    if (!determinant(a3.get(), &d3) || !determinant(a4.get(), &d4))
        return false;
    // An eigenvector's sign is arbitrary, so the test must accept q and -q alike. The unit sphere
    // has I = 3, J = 3, d3 = 1, d4 = -1; negated, I = -3 and d3 = -1, so I * d3 stays 3 while J
    // and d4 do not change.
    return I != 0 && J > 0 && I * d3 > 0 && d4 < 0;
}

bool allFinite(const double* v, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

}  // namespace fit_detail

using namespace fit_detail;

// ---- the free functions ----

namespace compassfit {

std::vector<std::array<int16_t, 3>> trimRows(const int16_t* values, size_t count)
{
    std::vector<int16_t> v(values, values + count);
    // n counts the values that still belong to rows; v itself may be longer, so later rounds and
    // the output go by n.
    size_t n = count;
    for (size_t col = 0; col < 3; ++col) {
        const size_t rows = n / 3;
        if (rows > 0) {
            size_t minRow = 0, maxRow = 0;
            for (size_t r = 1; r < rows; ++r) {
                const int16_t x = v[3 * r + col];
                if (x < v[3 * minRow + col])
                    minRow = r;
                if (x > v[3 * maxRow + col])
                    maxRow = r;
            }
            // The strict comparisons keep the first of equal values, so both indices meet only
            // when the whole column holds one value. Nothing is erased then, and the shorter n
            // drops rows from the end instead.
            if (minRow != maxRow) {
                // The later row first, so the earlier one keeps its place.
                for (const size_t row : {std::max(minRow, maxRow), std::min(minRow, maxRow)})
                    v.erase(v.begin() + long(3 * row), v.begin() + long(3 * row + 3));
            }
        }
        // Clamped because n is unsigned and would wrap. With 45 values the rounds leave 39, 33 and
        // 27, which is nine rows.
        n = n >= 6 ? n - 6 : 0;
    }
    std::vector<std::array<int16_t, 3>> out(n / 3);
    for (size_t r = 0; r < out.size(); ++r)
        out[r] = {v[3 * r], v[3 * r + 1], v[3 * r + 2]};
    return out;
}

std::vector<size_t> positiveEigenvalues(const std::vector<std::complex<double>>& alpha, const std::vector<double>& beta)
{
    std::vector<size_t> out;
    const size_t n = std::min(alpha.size(), beta.size());
    for (size_t i = 0; i < n; ++i) {
        if (alpha[i].imag() != 0) {
            out.clear();
            break;
        }
        // C(k) is singular, so beta may be 0. The quotient is then infinite or NaN and the next
        // test skips it.
        const double lambda = alpha[i].real() / beta[i];
        if (!std::isfinite(lambda) || !(lambda > 0))
            continue;
        out.push_back(i);
    }
    return out;
}

bool choleskyUpper(const double* m, size_t n, double* u)
{
    if (!m || !u || n == 0)
        return false;
    std::vector<double> q(m, m + n * n);  // the shrinking remainder, kept in place
    std::vector<double> l(n * n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        // The pivot is what the earlier columns have left of the diagonal. For {4, 2, 2, 5} the
        // first root is 2 and the entry below it 1, leaving 5 - 1 = 4 and a second root of 2, so u
        // becomes {2, 1, 0, 2}.
        const double pivot = q[i * n + i];
        if (!std::isfinite(pivot) || !(pivot > 0))
            return false;  // not positive definite
        const double c = std::sqrt(pivot);
        l[i * n + i] = c;
        for (size_t j = i + 1; j < n; ++j)
            l[j * n + i] = q[j * n + i] / c;
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = i + 1; k < n; ++k)
                q[j * n + k] -= l[j * n + i] * l[k * n + i];
    }
    // Writes the transpose of l, zeros below the diagonal included. u stays untouched when a pivot
    // was refused, but is already filled when the final finiteness check fails.
    for (size_t r = 0; r < n; ++r)
        for (size_t c = 0; c < n; ++c)
            u[r * n + c] = l[c * n + r];
    return allFinite(u, n * n);
}

}  // namespace compassfit

// ---- the solver ----

HWCP_CalibrationParameterSolver::HWCP_CalibrationParameterSolver() = default;
HWCP_CalibrationParameterSolver::~HWCP_CalibrationParameterSolver() = default;

// Clearing accepted_ turns the result accessors back to null. Pointers taken from them earlier
// must not be used for the old results after this.
void HWCP_CalibrationParameterSolver::release()
{
    points_.clear();
    points_.shrink_to_fit();
    accepted_ = false;
    k_ = 0;
    u_.fill(0);
    c_.fill(0);
    radii_.fill(0);
    lengthProducts_.clear();
    rawLengths_.clear();
    residuals_.clear();
    corrected_.clear();
    residualDeviation_ = residualMean_ = maxRadius_ = 0;
}

bool HWCP_CalibrationParameterSolver::solve(const int16_t* values, size_t count)
{
    // Comes before the argument check, so a rejected call also forgets the previous result.
    release();
    if (!values || count < kMinValues)
        return false;
    points_ = compassfit::trimRows(values, count);
    // Ten coefficients that matter only up to a common factor need at least nine points.
    if (points_.size() < 9)
        return false;
    if (fit())
        return true;
    // Only the trimmed points stay.
    auto kept = std::move(points_);
    // release() empties points_ as well, which is why the rows are moved out first and put back
    // afterwards.
    release();
    points_ = std::move(kept);
    return false;
}

bool HWCP_CalibrationParameterSolver::fit()
{
    gslErrorsAsStatus();
    const size_t n = points_.size();
    Matrix d = matrix(n, 10), s = matrix(10, 10);
    if (!d || !s)
        return false;
    for (size_t i = 0; i < n; ++i) {
        // 64-bit because 2 * x * y reaches 2147483648 for x = y = -32768, one more than a 32-bit
        // int holds.
        const int64_t x = points_[i][0], y = points_[i][1], z = points_[i][2];
        const int64_t row[10] = {x * x, y * y, z * z, 2 * x * y, 2 * x * z, 2 * y * z, 2 * x, 2 * y, 2 * z, 1};
        for (size_t j = 0; j < 10; ++j)
            gsl_matrix_set(d.get(), i, j, double(row[j]));
    }
    // S = D^T D, so q^T S q is the sum of the squared quadric values over all points.
    if (gsl_blas_dgemm(CblasTrans, CblasNoTrans, 1.0, d.get(), d.get(), 0.0, s.get()) != GSL_SUCCESS)
        return false;

    GeneralizedEigen eig(s.get());
    if (!eig.ready())
        return false;
    double k = kFirstK;
    if (!eig.solve(k))
        return false;
    std::vector<size_t> list = eig.positive();
    double q[10] = {};
    // Copies one eigenvector into q. When it returns false q is partly overwritten, so the caller
    // has to give up.
    auto takeVector = [&](size_t column, bool requireReal) {
        for (size_t j = 0; j < 10; ++j) {
            const gsl_complex z = gsl_matrix_complex_get(eig.vectors.get(), j, column);
            if (requireReal && GSL_IMAG(z) != 0)
                return false;
            q[j] = GSL_REAL(z);
        }
        return true;
    };
    bool found = !list.empty() && takeVector(list.front(), false) && isEllipsoid(q);
    if (!found) {
        // Each step halves the distance of k to 3: 100000, 50001.5, 25002.25 and so on, until the
        // distance is at most 0.001 after 27 steps. The first k with a positive eigenvalue ends
        // the search, and its vector is the last one tried.
        for (;;) {
            k = (k + 3) * 0.5;
            if (!eig.solve(k))
                return false;
            list = eig.positive();
            if (!list.empty())
                break;
            if (!(std::fabs(k - 3) > 0.001))
                return false;
        }
        if (!takeVector(list.front(), true) || !isEllipsoid(q))
            return false;
    }

    // Centre c = -A3^-1 b; M = A3 / (c^T A3 c - d).
    Matrix a3 = matrix(3, 3), inv = matrix(3, 3);
    Permutation perm(gsl_permutation_alloc(3));
    if (!a3 || !inv || !perm)
        return false;
    const double m3[9] = {q[0], q[3], q[4], q[3], q[1], q[5], q[4], q[5], q[2]};
    std::copy(m3, m3 + 9, a3->data);
    {
        Matrix lu = matrix(3, 3);
        int sign = 0;
        if (!lu || gsl_matrix_memcpy(lu.get(), a3.get()) != GSL_SUCCESS ||
            gsl_linalg_LU_decomp(lu.get(), perm.get(), &sign) != GSL_SUCCESS ||
            gsl_linalg_LU_invert(lu.get(), perm.get(), inv.get()) != GSL_SUCCESS)
            return false;
    }
    const double b[3] = {q[6], q[7], q[8]};
    double c[3];
    for (size_t i = 0; i < 3; ++i)
        c[i] = -(gsl_matrix_get(inv.get(), i, 0) * b[0] + gsl_matrix_get(inv.get(), i, 1) * b[1] +
            gsl_matrix_get(inv.get(), i, 2) * b[2]);
    double cAc = 0;
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            cAc += c[i] * m3[3 * i + j] * c[j];
    // For (x - 5)^2 + y^2 + z^2 = 4, q has ones in front, q[6] = -5 and q[9] = 21. The centre is
    // (5, 0, 0), cAc is 25 and the scale 1 / (25 - 21) = 0.25. A negated q flips both this scale
    // and m3, so m is the same.
    const double scale = 1.0 / (cAc - q[9]);
    double m[9];
    for (size_t i = 0; i < 9; ++i)
        m[i] = scale * m3[i];

    // R = T A4 T^T with T the identity whose last row is [c, 1]; E3 = -R3 / R[3][3].
    Matrix a4 = matrix(4, 4), t = matrix(4, 4), ta = matrix(4, 4), r = matrix(4, 4);
    if (!a4 || !t || !ta || !r)
        return false;
    const double m4[16] = {
        q[0], q[3], q[4], q[6], q[3], q[1], q[5], q[7], q[4], q[5], q[2], q[8], q[6], q[7], q[8], q[9]};
    std::copy(m4, m4 + 16, a4->data);
    // T moves the origin to the centre, where the linear terms vanish. In the example above
    // R[3][3] is 21 - 25 = -4 and E3 is 0.25 times the identity, equal to m up to rounding.
    gsl_matrix_set_identity(t.get());
    for (size_t j = 0; j < 3; ++j)
        gsl_matrix_set(t.get(), 3, j, c[j]);
    if (gsl_blas_dgemm(CblasNoTrans, CblasNoTrans, 1.0, t.get(), a4.get(), 0.0, ta.get()) != GSL_SUCCESS ||
        gsl_blas_dgemm(CblasNoTrans, CblasTrans, 1.0, ta.get(), t.get(), 0.0, r.get()) != GSL_SUCCESS)
        return false;
    Matrix e3 = matrix(3, 3), vecs = matrix(3, 3);
    Vector vals(gsl_vector_alloc(3));
    std::unique_ptr<gsl_eigen_symmv_workspace, SymmvFree> sym(gsl_eigen_symmv_alloc(3));
    if (!e3 || !vecs || !vals || !sym)
        return false;
    const double r33 = gsl_matrix_get(r.get(), 3, 3);
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            gsl_matrix_set(e3.get(), i, j, -gsl_matrix_get(r.get(), i, j) / r33);
    if (gsl_eigen_symmv(e3.get(), vals.get(), vecs.get(), sym.get()) != GSL_SUCCESS ||
        gsl_eigen_symmv_sort(vals.get(), vecs.get(), GSL_EIGEN_SORT_VAL_ASC) != GSL_SUCCESS)
        return false;
    std::array<double, 3> radii{};
    // Ascending eigenvalues put the longest radius first; 0.25 gives a radius of 2. A zero or
    // negative eigenvalue gives infinity or NaN, which the finiteness check below refuses.
    for (size_t j = 0; j < 3; ++j)
        radii[j] = std::sqrt(1.0 / gsl_vector_get(vals.get(), j));

    // With U^T U = M, the squared length of U (p - c) is (p - c)^T M (p - c), which is 1 on the
    // surface.
    std::array<double, 9> u{};
    if (!compassfit::choleskyUpper(m, 3, u.data()))
        return false;
    if (!allFinite(u.data(), 9) || !allFinite(c, 3) || !allFinite(radii.data(), 3))
        return false;

    // Per point: corrected point, residual, raw length and the product of the two lengths.
    std::vector<double> corrected(3 * n), residuals(n), rawLengths(n), products(n);
    for (size_t i = 0; i < n; ++i) {
        const int64_t xi = points_[i][0], yi = points_[i][1], zi = points_[i][2];
        const double p[3] = {double(xi), double(yi), double(zi)};
        const double dp[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        double len2 = 0;
        for (size_t row = 0; row < 3; ++row) {
            const double v = u[3 * row] * dp[0] + u[3 * row + 1] * dp[1] + u[3 * row + 2] * dp[2];
            corrected[3 * i + row] = v;
            len2 += v * v;
        }
        // The value of the quadric at the raw point, not a distance: zero on the surface and
        // dependent on the scale of q. In the example above (8, 0, 0) gives 64 - 80 + 21 = 5.
        residuals[i] = q[0] * p[0] * p[0] + q[1] * p[1] * p[1] + q[2] * p[2] * p[2] + 2 * q[3] * p[0] * p[1] +
            2 * q[4] * p[0] * p[2] + 2 * q[5] * p[1] * p[2] + 2 * q[6] * p[0] + 2 * q[7] * p[1] + 2 * q[8] * p[2] +
            q[9];
        // The sum can reach 3 * 2^30, beyond a 32-bit int, so it is formed in 64 bits.
        rawLengths[i] = std::sqrt(double(xi * xi + yi * yi + zi * zi));
        products[i] = std::sqrt(len2) * rawLengths[i];
    }
    // Taken before residuals is moved into its member. The deviation divides by n - 1, which the
    // minimum of nine rows keeps above zero.
    const double mean = gsl_stats_mean(residuals.data(), 1, n);
    const double sd = gsl_stats_sd(residuals.data(), 1, n);
    double maxRadius = 0;
    for (const double rad : radii)
        maxRadius = std::max(maxRadius, std::fabs(rad));

    // Every check has passed by now, so the members change together and a failed fit never leaves
    // a mixed result.
    accepted_ = true;
    k_ = k;
    u_ = u;
    std::copy(c, c + 3, c_.begin());
    radii_ = radii;
    corrected_ = std::move(corrected);
    residuals_ = std::move(residuals);
    rawLengths_ = std::move(rawLengths);
    lengthProducts_ = std::move(products);
    residualMean_ = mean;
    residualDeviation_ = sd;
    maxRadius_ = maxRadius;
    return true;
}

// The pointer refers to the solver's own array, so a later solve() or release() changes what it
// shows.
const double* HWCP_CalibrationParameterSolver::transform(size_t* count) const
{
    if (count)
        *count = accepted_ ? 9 : 0;
    return accepted_ ? u_.data() : nullptr;
}

const double* HWCP_CalibrationParameterSolver::center(size_t* count) const
{
    if (count)
        *count = accepted_ ? 3 : 0;
    return accepted_ ? c_.data() : nullptr;
}

const double* HWCP_CalibrationParameterSolver::correctedPoints() const
{
    // Points into a vector that the next solve() or release() clears, so copy the rows to keep
    // them longer.
    return accepted_ ? corrected_.data() : nullptr;
}

const double* HWCP_CalibrationParameterSolver::radii() const
{
    return accepted_ ? radii_.data() : nullptr;
}

}  // namespace zucore::comm
