// Maths for the whole game, with one convention everywhere:
//   left-handed, +Y up, +Z forward, +X right.
//   Euler angles are in degrees and applied Z first, then X, then Y
//   (roll, then pitch, then yaw); a yaw of +90 turns +Z into +X.
// Quaternions are unit quaternions (x, y, z, w) rotating with q * v * q^-1.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace engine {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

inline float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }
inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
inline float lerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
inline float inverseLerp(float a, float b, float v) { return a == b ? 0.0f : clamp01((v - a) / (b - a)); }
// Signed shortest difference b - a in degrees, in (-180, 180].
float deltaAngle(float a, float b);
// Interpolates an angle in degrees along the shortest way.
float lerpAngle(float a, float b, float t);
float moveTowards(float current, float target, float maxDelta);
// Wraps degrees into [0, 360).
float wrapDegrees(float deg);

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2 operator-() const { return {-x, -y}; }
    Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    float length() const { return std::sqrt(x * x + y * y); }
    float sqrLength() const { return x * x + y * y; }
    Vec2 normalized() const { float l = length(); return l > 1e-6f ? *this / l : Vec2{}; }
    static float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
    static float distance(Vec2 a, Vec2 b) { return (a - b).length(); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vec3& o) const { return !(*this == o); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    float sqrLength() const { return x * x + y * y + z * z; }
    Vec3 normalized() const { float l = length(); return l > 1e-6f ? *this / l : Vec3{}; }
    static float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Cross product; in the left-handed frame cross(right, up) = forward.
    static Vec3 cross(const Vec3& a, const Vec3& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static Vec3 scale(const Vec3& a, const Vec3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static float distance(const Vec3& a, const Vec3& b) { return (a - b).length(); }
    static Vec3 lerp(const Vec3& a, const Vec3& b, float t) { t = clamp01(t); return a + (b - a) * t; }
    static Vec3 moveTowards(const Vec3& cur, const Vec3& target, float maxDelta);
    static Vec3 clampMagnitude(const Vec3& v, float maxLength);
    static Vec3 project(const Vec3& v, const Vec3& onNormal);
    static Vec3 projectOnPlane(const Vec3& v, const Vec3& planeNormal);
    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 down() { return {0, -1, 0}; }
    static constexpr Vec3 right() { return {1, 0, 0}; }
    static constexpr Vec3 left() { return {-1, 0, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
    static constexpr Vec3 back() { return {0, 0, -1}; }
};
inline Vec3 operator*(float s, const Vec3& v) { return v * s; }

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vec4() = default;
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
};

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quat identity() { return {0, 0, 0, 1}; }
    // Rotation of `degrees` about `axis` (normalised inside).
    static Quat angleAxis(float degrees, const Vec3& axis);
    // Euler angles in degrees, applied Z, then X, then Y.
    static Quat euler(float xDeg, float yDeg, float zDeg);
    static Quat euler(const Vec3& deg) { return euler(deg.x, deg.y, deg.z); }
    // Rotation whose forward (+Z) looks along `forward` with +Y as close to `up` as possible.
    // A zero forward gives the identity.
    static Quat lookRotation(const Vec3& forward, const Vec3& up = Vec3::up());
    static Quat fromToRotation(const Vec3& from, const Vec3& to);
    static Quat slerp(const Quat& a, const Quat& b, float t);
    static Quat rotateTowards(const Quat& from, const Quat& to, float maxDegrees);
    static float angle(const Quat& a, const Quat& b);
    static float dot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    Quat operator*(const Quat& o) const;
    Vec3 operator*(const Vec3& v) const;
    bool operator==(const Quat& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    Quat inverse() const { return {-x, -y, -z, w}; }
    Quat normalized() const;
    // Euler angles in degrees in [0, 360), the inverse of euler() (Z, X, Y order).
    Vec3 eulerAngles() const;
};

// Column-major 4x4 matrix; m[c][r]. Points are column vectors (M * p).
struct Mat4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    static Mat4 identity() { return Mat4{}; }
    static Mat4 translation(const Vec3& t);
    static Mat4 scaling(const Vec3& s);
    static Mat4 rotation(const Quat& q);
    static Mat4 trs(const Vec3& t, const Quat& r, const Vec3& s);
    // Left-handed perspective projection to clip space with z in [-1, 1] (OpenGL style).
    static Mat4 perspective(float fovYDeg, float aspect, float nearZ, float farZ);
    static Mat4 orthographic(float left, float right, float bottom, float top, float nearZ, float farZ);
    // View matrix of a camera at `eye` looking at `target` (left-handed: camera looks along +Z).
    static Mat4 lookAt(const Vec3& eye, const Vec3& target, const Vec3& up = Vec3::up());
    Mat4 operator*(const Mat4& o) const;
    Vec4 operator*(const Vec4& v) const;
    Vec3 multiplyPoint(const Vec3& p) const;   // with perspective divide
    Vec3 multiplyPoint3x4(const Vec3& p) const; // affine only
    Vec3 multiplyVector(const Vec3& v) const;
    Mat4 inverse() const;
    Mat4 transposed() const;
    const float* data() const { return &m[0][0]; }
};

std::string toString(const Vec3& v);
std::string toString(const Quat& q);

}  // namespace engine
