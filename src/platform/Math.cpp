/*
 * Implements the angle, vector, quaternion and matrix arithmetic. Angles go in and come out in
 * degrees and are turned into radians only around the trigonometric calls. Matrices are stored as
 * m[column][row] and multiply column vectors, so in a product of matrices or quaternions the
 * right-hand factor acts first. Rotation code expects unit quaternions, which is why several
 * functions normalize their result. Views and projections look along +Z, and both projections map
 * near to -1 and far to +1. Degenerate input is mostly caught by small thresholds that return a
 * fixed fallback instead of dividing by almost zero.
 */
#include "platform/Math.h"

#include <cstdio>

namespace engine {

// Brings an angle into [0, 360). fmod keeps the sign, so -90 stays -90 and then becomes 270.
float wrapDegrees(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // A tiny negative such as -1e-9 plus 360 rounds to exactly 360 in a float; this takes it back
    // to 0.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

// The shortest signed turn from a to b, in (-180, 180]: from 350 to 10 the wrapped difference is
// 20, from 10 to 350 it is 340 and becomes -20. An exact half turn gives +180.
float deltaAngle(float a, float b) {
    float d = wrapDegrees(b - a);
    if (d > 180.0f) d -= 360.0f;
    return d;
}

// The result is not wrapped: halfway from 350 to 10 is 360, not 0.
float lerpAngle(float a, float b, float t) { return a + deltaAngle(a, b) * clamp01(t); }

// Returns the target itself once it is within reach, so repeated calls arrive exactly and do not
// swing around it. A negative maxDelta moves away from the target.
float moveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

Vec3 Vec3::moveTowards(const Vec3& cur, const Vec3& target, float maxDelta) {
    Vec3 d = target - cur;
    float len = d.length();
    // The second test keeps the division below from a length of almost zero.
    if (len <= maxDelta || len < 1e-9f) return target;
    return cur + d / len * maxDelta;
}

// Compares squares, so the root is taken only when the vector must shrink: (3, 4, 0) with limit
// 2.5 has 25 > 6.25 and is scaled by 0.5 to (1.5, 2, 0).
Vec3 Vec3::clampMagnitude(const Vec3& v, float maxLength) {
    float l2 = v.sqrLength();
    if (l2 > maxLength * maxLength && l2 > 0) return v * (maxLength / std::sqrt(l2));
    return v;
}

// Dividing by dot(n, n) means n need not have unit length.
Vec3 Vec3::project(const Vec3& v, const Vec3& n) {
    float d = dot(n, n);
    if (d < 1e-12f) return {};
    return n * (dot(v, n) / d);
}

Vec3 Vec3::projectOnPlane(const Vec3& v, const Vec3& n) { return v - project(v, n); }

// A unit quaternion holds the half angle: 90 degrees about the Y axis gives y = w = 0.7071.
Quat Quat::angleAxis(float degrees, const Vec3& axis) {
    Vec3 a = axis.normalized();
    float h = degrees * kDeg2Rad * 0.5f;
    float s = std::sin(h);
    return Quat{a.x * s, a.y * s, a.z * s, std::cos(h)};
}

Quat Quat::euler(float xDeg, float yDeg, float zDeg) {
    // Applied Z, then X, then Y: q = qy * qx * qz.
    Quat qx = angleAxis(xDeg, Vec3::right());
    Quat qy = angleAxis(yDeg, Vec3::up());
    Quat qz = angleAxis(zDeg, Vec3::forward());
    return (qy * qx * qz).normalized();
}

// The Hamilton product; it is not commutative, and a * b rotates by b first and then by a. The
// result is not renormalized, so long chains of products drift from unit length.
Quat Quat::operator*(const Quat& o) const {
    return Quat{w * o.x + x * o.w + y * o.z - z * o.y,
                w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w,
                w * o.w - x * o.x - y * o.y - z * o.z};
}

// Gives the same result as q * v * inverse(q) with fewer multiplications, but only for a unit
// quaternion.
Vec3 Quat::operator*(const Vec3& v) const {
    // v' = v + 2w(u x v) + 2u x (u x v)
    Vec3 u{x, y, z};
    Vec3 t = Vec3::cross(u, v) * 2.0f;
    return v + t * w + Vec3::cross(u, t);
}

Quat Quat::normalized() const {
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    if (l < 1e-12f) return identity();
    return Quat{x / l, y / l, z / l, w / l};
}

// Undoes euler(): reads the angles out of the matrix of Y * X * Z, where element (1, 2) is
// -sin(x). Each angle comes back in [0, 360), so a pitch of -30 reads as 330.
Vec3 Quat::eulerAngles() const {
    Mat4 r = Mat4::rotation(*this);
    // Element (row, col) is r.m[col][row].
    auto e = [&](int row, int col) { return r.m[col][row]; };
    float m12 = e(1, 2);
    // Rounding can push the element just past 1, where asin would return NaN.
    float sx = clamp(-m12, -1.0f, 1.0f);
    float xr = std::asin(sx);
    float yr, zr;
    // Near x = 90 or -90 degrees cos(x) vanishes, and the arguments of both atan2 calls with it.
    // Only a combination of y and z is then determined, so the other branch sets z to 0 and gives
    // the whole turn to y.
    if (std::fabs(sx) < 0.99999f) {
        yr = std::atan2(e(0, 2), e(2, 2));
        zr = std::atan2(e(1, 0), e(1, 1));
    } else {
        zr = 0;
        yr = std::atan2(-e(2, 0), e(0, 0));
    }
    return {wrapDegrees(xr * kRad2Deg), wrapDegrees(yr * kRad2Deg), wrapDegrees(zr * kRad2Deg)};
}

// Builds the rotation that takes +Z to `forward`, with +Y as near to `up` as possible. A zero
// `forward` gives the identity.
Quat Quat::lookRotation(const Vec3& forward, const Vec3& up) {
    Vec3 f = forward.normalized();
    if (f.sqrLength() < 1e-12f) return identity();
    Vec3 r = Vec3::cross(up, f);
    if (r.sqrLength() < 1e-12f) {
        // Forward parallel to up: pick any perpendicular right axis.
        r = Vec3::cross(Vec3::forward(), f);
        // Needed when `forward` lies along the Z axis too, so that the first substitute is also
        // parallel to it.
        if (r.sqrLength() < 1e-12f) r = Vec3::cross(Vec3::right(), f);
    }
    r = r.normalized();
    // Recomputed from f and r, so the given `up` need not be perpendicular to `forward`.
    Vec3 u = Vec3::cross(f, r);
    // Rotation matrix with columns r, u, f -> quaternion.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float tr = m00 + m11 + m22;
    Quat q;
    // In each branch s is four times one component, chosen large enough to divide by. The identity
    // has trace 3, so s = 4 and w = 1. A half turn about Y has the diagonal -1, 1, -1 and trace
    // -1; it takes the m11 branch with s = 4, y = 1 and w = 0.
    if (tr > 0) {
        float s = std::sqrt(tr + 1.0f) * 2;
        q.w = 0.25f * s;
        q.x = (m21 - m12) / s;
        q.y = (m02 - m20) / s;
        q.z = (m10 - m01) / s;
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q.w = (m21 - m12) / s;
        q.x = 0.25f * s;
        q.y = (m01 + m10) / s;
        q.z = (m02 + m20) / s;
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q.w = (m02 - m20) / s;
        q.x = (m01 + m10) / s;
        q.y = 0.25f * s;
        q.z = (m12 + m21) / s;
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q.w = (m10 - m01) / s;
        q.x = (m02 + m20) / s;
        q.y = (m12 + m21) / s;
        q.z = 0.25f * s;
    }
    return q.normalized();
}

Quat Quat::fromToRotation(const Vec3& from, const Vec3& to) {
    Vec3 a = from.normalized(), b = to.normalized();
    float d = Vec3::dot(a, b);
    if (d > 0.999999f) return identity();
    // For opposite vectors both the cross product and 1 + d vanish, so any axis perpendicular to
    // `a` serves for the half turn. The second cross product covers an `a` that lies along the
    // first axis.
    if (d < -0.999999f) {
        Vec3 axis = Vec3::cross(Vec3::right(), a);
        if (axis.sqrLength() < 1e-6f) axis = Vec3::cross(Vec3::up(), a);
        return angleAxis(180.0f, axis);
    }
    Vec3 c = Vec3::cross(a, b);
    // The cross product has length sin(angle) and 1 + d is 1 + cos(angle); their ratio is the
    // tangent of the half angle, which is what a quaternion needs. At 90 degrees both are 1, and
    // normalizing gives 0.7071 each.
    return Quat{c.x, c.y, c.z, 1.0f + d}.normalized();
}

Quat Quat::slerp(const Quat& a, const Quat& bIn, float t) {
    t = clamp01(t);
    Quat b = bIn;
    float d = dot(a, b);
    // q and -q are the same rotation; flipping b when the dot product is negative makes the blend
    // take the shorter way.
    if (d < 0) { b = Quat{-b.x, -b.y, -b.z, -b.w}; d = -d; }
    // For nearly equal rotations sin(th) approaches zero, so a straight blend, normalized
    // afterwards, replaces the division by it.
    if (d > 0.9995f) {
        Quat r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
        return r.normalized();
    }
    float th = std::acos(d);
    float s = std::sin(th);
    // For rotations 90 degrees apart th is 45 degrees; at t = 0.5 both weights are 0.3827 / 0.7071
    // = 0.541.
    float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
    return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

// The absolute value treats q and -q as equal, so the result lies in 0 to 180. A dot product that
// rounding took above 1 counts as no angle, since acos would give NaN.
float Quat::angle(const Quat& a, const Quat& b) {
    float d = std::fabs(dot(a, b));
    return d > 1.0f ? 0.0f : 2.0f * std::acos(d) * kRad2Deg;
}

Quat Quat::rotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
    float a = angle(from, to);
    if (a < 1e-4f) return to;
    // Turns the step into a fraction of the way: 30 of 90 degrees is t = 1/3. Capping at 1
    // prevents overshoot, and the check above avoids dividing by zero.
    return slerp(from, to, std::min(1.0f, maxDegrees / a));
}

// Elements not set here keep the value a default-constructed Mat4 gives them; the other builders
// rely on that as well.
Mat4 Mat4::translation(const Vec3& t) {
    Mat4 r;
    r.m[3][0] = t.x; r.m[3][1] = t.y; r.m[3][2] = t.z;
    return r;
}

Mat4 Mat4::scaling(const Vec3& s) {
    Mat4 r;
    r.m[0][0] = s.x; r.m[1][1] = s.y; r.m[2][2] = s.z;
    return r;
}

// Each m[i] is a column, the image of one axis. The formula holds only for a unit quaternion.
Mat4 Mat4::rotation(const Quat& q) {
    Mat4 r;
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r.m[0][0] = 1 - 2 * (yy + zz); r.m[0][1] = 2 * (xy + wz);     r.m[0][2] = 2 * (xz - wy);
    r.m[1][0] = 2 * (xy - wz);     r.m[1][1] = 1 - 2 * (xx + zz); r.m[1][2] = 2 * (yz + wx);
    r.m[2][0] = 2 * (xz + wy);     r.m[2][1] = 2 * (yz - wx);     r.m[2][2] = 1 - 2 * (xx + yy);
    return r;
}

Mat4 Mat4::trs(const Vec3& t, const Quat& q, const Vec3& s) {
    Mat4 r = rotation(q);
    // Scaling the columns equals rotation * scaling without a full product: a point is scaled
    // first, then rotated, then moved.
    for (int i = 0; i < 3; ++i) { r.m[0][i] *= s.x; r.m[1][i] *= s.y; r.m[2][i] *= s.z; }
    r.m[3][0] = t.x; r.m[3][1] = t.y; r.m[3][2] = t.z;
    return r;
}

// With n = 1 and f = 3, m[2][2] is 2 and m[3][2] is -3: z = 1 gives -1 / 1 = -1 and z = 3 gives 3
// / 3 = 1. n and f must differ, and aspect must not be 0.
Mat4 Mat4::perspective(float fovYDeg, float aspect, float n, float f) {
    Mat4 r;
    float t = 1.0f / std::tan(fovYDeg * kDeg2Rad * 0.5f);
    r.m[0][0] = t / aspect;
    r.m[1][1] = t;
    r.m[2][2] = (f + n) / (f - n);
    r.m[2][3] = 1.0f;  // w = +z (the camera looks along +Z)
    r.m[3][2] = -2.0f * f * n / (f - n);
    r.m[3][3] = 0.0f;
    return r;
}

// Maps each range linearly to -1..1: with l = 0 and rr = 200, x = 50 gives 0.01 * 50 - 1 = -0.5.
// The two ends of a range must differ.
Mat4 Mat4::orthographic(float l, float rr, float b, float t, float n, float f) {
    Mat4 r;
    r.m[0][0] = 2 / (rr - l);
    r.m[1][1] = 2 / (t - b);
    r.m[2][2] = 2 / (f - n);
    r.m[3][0] = -(rr + l) / (rr - l);
    r.m[3][1] = -(t + b) / (t - b);
    r.m[3][2] = -(f + n) / (f - n);
    return r;
}

Mat4 Mat4::lookAt(const Vec3& eye, const Vec3& target, const Vec3& up) {
    Quat q = Quat::lookRotation(target - eye, up);
    // View = inverse of the camera's world transform.
    Mat4 rt = rotation(q.inverse());
    // The inverse undoes the move before the rotation, so the eye position itself has to be
    // rotated; this puts the eye at the origin.
    Vec3 t = q.inverse() * (-eye);
    rt.m[3][0] = t.x; rt.m[3][1] = t.y; rt.m[3][2] = t.z;
    return rt;
}

// Sums into a separate matrix, so a matrix can be multiplied by itself.
Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int rr = 0; rr < 4; ++rr) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += m[k][rr] * o.m[c][k];
            r.m[c][rr] = s;
        }
    return r;
}

Vec4 Mat4::operator*(const Vec4& v) const {
    return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z + m[3][0] * v.w,
            m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z + m[3][1] * v.w,
            m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z + m[3][2] * v.w,
            m[0][3] * v.x + m[1][3] * v.y + m[2][3] * v.z + m[3][3] * v.w};
}

// Divides by w, as projection matrices need. A point with w near zero comes back undivided.
Vec3 Mat4::multiplyPoint(const Vec3& p) const {
    Vec4 r = (*this) * Vec4{p.x, p.y, p.z, 1};
    if (std::fabs(r.w) > 1e-12f) return {r.x / r.w, r.y / r.w, r.z / r.w};
    return {r.x, r.y, r.z};
}

// Ignores the bottom row and skips the divide, so it suits matrices such as those from trs() but
// not a perspective projection.
Vec3 Mat4::multiplyPoint3x4(const Vec3& p) const {
    return {m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z + m[3][0],
            m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z + m[3][1],
            m[0][2] * p.x + m[1][2] * p.y + m[2][2] * p.z + m[3][2]};
}

// For directions: rotation and scale apply, translation does not.
Vec3 Mat4::multiplyVector(const Vec3& v) const {
    return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z,
            m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
            m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
}

Mat4 Mat4::transposed() const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int rr = 0; rr < 4; ++rr) r.m[c][rr] = m[rr][c];
    return r;
}

// Inverts by cofactors: inv is filled with the adjugate and then divided by the determinant.
// Reading the matrix as 16 floats in storage order works because the inverse of a transpose is the
// transpose of the inverse.
Mat4 Mat4::inverse() const {
    const float* a = &m[0][0];
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 r;
    // A singular matrix gives a default-constructed Mat4. The threshold is absolute, so a very
    // small scale counts as singular too: a uniform 1e-7 has the determinant 1e-21.
    if (std::fabs(det) < 1e-20f) return r;
    det = 1.0f / det;
    float* o = &r.m[0][0];
    for (int i = 0; i < 16; ++i) o[i] = inv[i] * det;
    return r;
}

std::string toString(const Vec3& v) {
    char buf[96];
    // Rounded to two decimals, so different vectors can print alike. snprintf cuts off very large
    // values at the end of the buffer.
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
    return buf;
}

std::string toString(const Quat& q) {
    char buf[112];
    std::snprintf(buf, sizeof buf, "(%.5f, %.5f, %.5f, %.5f)", q.x, q.y, q.z, q.w);
    return buf;
}

}  // namespace engine
