#pragma once
// Small vector/quaternion helpers of the solver (double precision).
#include <cmath>

namespace kvlib {

struct V3 {
    double x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double norm(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 normalized(V3 a) {
    const double n = norm(a);
    return n > 1e-12 ? a * (1.0 / n) : V3{};
}

struct Q {
    double w = 1, x = 0, y = 0, z = 0;
};
inline Q operator*(Q a, Q b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
            a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}
inline Q conj(Q a) { return {a.w, -a.x, -a.y, -a.z}; }
inline Q qnormalized(Q a) {
    const double n = std::sqrt(a.w * a.w + a.x * a.x + a.y * a.y + a.z * a.z);
    if (!(n > 1e-12) || !std::isfinite(n)) return Q{};
    return {a.w / n, a.x / n, a.y / n, a.z / n};
}
// q v q* for a unit q, as v + 2w (u x v) + 2 u x (u x v) with u the vector part.
inline V3 rotate(Q q, V3 v) {
    const double tx = 2 * (q.y * v.z - q.z * v.y), ty = 2 * (q.z * v.x - q.x * v.z),
                 tz = 2 * (q.x * v.y - q.y * v.x);
    return {v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz),
            v.z + q.w * tz + (q.x * ty - q.y * tx)};
}
inline Q axisAngleRad(V3 axis, double rad) {
    const V3 a = normalized(axis);
    const double s = std::sin(rad / 2);
    return {std::cos(rad / 2), a.x * s, a.y * s, a.z * s};
}
inline Q yawDeg(double deg) { return axisAngleRad({0, 1, 0}, deg * M_PI / 180.0); }
inline Q slerp(Q a, Q b, double t) {
    double d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    if (d < 0) {
        b = {-b.w, -b.x, -b.y, -b.z};
        d = -d;
    }
    if (d > 0.9995) {
        return qnormalized({a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t,
                            a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
    }
    const double th = std::acos(d), s = std::sin(th);
    const double ka = std::sin((1 - t) * th) / s, kb = std::sin(t * th) / s;
    return {a.w * ka + b.w * kb, a.x * ka + b.x * kb, a.y * ka + b.y * kb,
            a.z * ka + b.z * kb};
}
// Rotation taking the frame with axes (x, y, z = x cross y) to the identity frame's
// columns, i.e. the quaternion whose matrix has columns x, y, z.
inline Q fromColumns(V3 x, V3 y, V3 z) {
    const double m00 = x.x, m10 = x.y, m20 = x.z, m01 = y.x, m11 = y.y, m21 = y.z,
                 m02 = z.x, m12 = z.y, m22 = z.z;
    const double tr = m00 + m11 + m22;
    Q q;
    if (tr > 0) {
        const double s = std::sqrt(tr + 1.0) * 2;
        q = {0.25 * s, (m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s};
    } else if (m00 > m11 && m00 > m22) {
        const double s = std::sqrt(1.0 + m00 - m11 - m22) * 2;
        q = {(m21 - m12) / s, 0.25 * s, (m01 + m10) / s, (m02 + m20) / s};
    } else if (m11 > m22) {
        const double s = std::sqrt(1.0 + m11 - m00 - m22) * 2;
        q = {(m02 - m20) / s, (m01 + m10) / s, 0.25 * s, (m12 + m21) / s};
    } else {
        const double s = std::sqrt(1.0 + m22 - m00 - m11) * 2;
        q = {(m10 - m01) / s, (m02 + m20) / s, (m12 + m21) / s, 0.25 * s};
    }
    return qnormalized(q);
}

// Euler angles in degrees for a rotation order code (0 XZY, 1 YXZ, 2 XYZ, 3 YZX,
// 4 ZXY, 5 ZYX): R = R_a(first) * R_b(second) * R_c(third) with a, b, c the axes of the
// order, values returned in that order. One routine over an axis permutation.
inline void eulerDegrees(Q q, int order, double out[3]) {
    static const int kAxes[6][3] = {{0, 2, 1}, {1, 0, 2}, {0, 1, 2},
                                    {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    if (std::fabs(q.x) + std::fabs(q.y) + std::fabs(q.z) < 1e-12) {  // at rest (most fingers)
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const int* ax = kAxes[order < 0 || order > 5 ? 1 : order];
    const int i = ax[0], j = ax[1], k = ax[2];
    // sign of the permutation (i, j, k)
    const double par = ((j - i + 3) % 3 == 1) ? 1.0 : -1.0;
    // rotation matrix
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    // R = Ri(a) Rj(b) Rk(c): m[i][k] = par * sin(b)
    double sb = par * m[i][k];
    if (sb > 1) sb = 1;
    if (sb < -1) sb = -1;
    const double b = std::asin(sb);
    double a, c;
    if (std::fabs(sb) < 0.9999999) {
        a = std::atan2(-par * m[j][k], m[k][k]);
        c = std::atan2(-par * m[i][j], m[i][i]);
    } else {
        a = std::atan2(par * m[k][j], m[j][j]);
        c = 0;
    }
    out[0] = a * 180.0 / M_PI;
    out[1] = b * 180.0 / M_PI;
    out[2] = c * 180.0 / M_PI;
}

inline Q fromEulerDegrees(int order, const double v[3]) {
    static const int kAxes[6][3] = {{0, 2, 1}, {1, 0, 2}, {0, 1, 2},
                                    {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const int* ax = kAxes[order < 0 || order > 5 ? 1 : order];
    Q r;
    for (int n = 0; n < 3; ++n) {
        V3 a{ax[n] == 0 ? 1.0 : 0.0, ax[n] == 1 ? 1.0 : 0.0, ax[n] == 2 ? 1.0 : 0.0};
        r = r * axisAngleRad(a, v[n] * M_PI / 180.0);
    }
    return r;
}

}  // namespace kvlib
