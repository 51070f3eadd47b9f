/*
 * Rotates, scales and interpolates sample values and compares the results within a small
 * tolerance, against numbers worked by hand or against the same result built from simpler
 * operations. Quaternions are judged by what they do to a vector, not by their four components,
 * since q and -q are the same rotation. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/Math.h"

using namespace engine;

namespace {
void expectNear(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Math, RotationsFollowTheConvention) {
    struct Case { Vec3 euler; Vec3 in; Vec3 out; };
    const Case cases[] = {
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},    // yaw 90 faces +X
        {{0, -90, 0}, {0, 0, 1}, {-1, 0, 0}},
        {{0, 180, 0}, {0, 0, 1}, {0, 0, -1}},
        {{90, 0, 0}, {0, 0, 1}, {0, -1, 0}},   // pitch 90 looks down
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},    // roll 90 turns right into up
        {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    for (const auto& c : cases) expectNear(Quat::euler(c.euler) * c.in, c.out);
}

TEST(Math, EulerAnglesAreAppliedZThenXThenY) {
    Quat q = Quat::euler(30, 40, 50);
    // The rightmost factor reaches the vector first: roll 50 about forward, then pitch 30 about
    // right, then yaw 40 about up.
    Quat manual = Quat::angleAxis(40, Vec3::up()) * Quat::angleAxis(30, Vec3::right()) * Quat::angleAxis(50, Vec3::forward());
    Vec3 v{0.3f, -0.7f, 0.2f};
    expectNear(q * v, manual * v);
}

TEST(Math, EulerRoundTrips) {
    // No pitch here is exactly 90 or 270, where yaw and roll share an axis and the three angles
    // could not be recovered.
    const Vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {0, 270, 0}, {45, 135, 300}, {350, 5, 10}, {80, 200, 10}};
    for (const Vec3& e : cases) {
        Vec3 back = Quat::euler(e).eulerAngles();
        expectNear(back, e, 1e-2f);
        // Whatever angles come back, they describe the same rotation.
        Vec3 v{0.1f, 0.9f, -0.4f};
        expectNear(Quat::euler(back) * v, Quat::euler(e) * v);
    }
}

TEST(Math, LookRotationPointsForwardAndKeepsUp) {
    Quat q = Quat::lookRotation({1, 0, 1});
    expectNear(q * Vec3::forward(), Vec3{1, 0, 1}.normalized());
    EXPECT_NEAR(q.eulerAngles().y, 45.0f, 1e-3f);
    expectNear(q * Vec3::up(), {0, 1, 0});
    // Looking straight up still gives a valid rotation.
    Quat up = Quat::lookRotation({0, 1, 0});
    expectNear(up * Vec3::forward(), {0, 1, 0});
}

TEST(Math, MatricesAgreeWithQuaternions) {
    Quat q = Quat::euler(15, 70, -20);
    Mat4 m = Mat4::trs({1, 2, 3}, q, {2, 2, 2});
    Vec3 p{0.5f, -1, 2};
    expectNear(m.multiplyPoint3x4(p), q * (p * 2.0f) + Vec3{1, 2, 3});
    expectNear(m.inverse().multiplyPoint3x4(m.multiplyPoint3x4(p)), p);
}

TEST(Math, HelpersClampAndInterpolate) {
    EXPECT_EQ(clamp(5.f, 0.f, 1.f), 1.f);
    EXPECT_EQ(clamp01(-2.f), 0.f);
    EXPECT_EQ(lerp(0.f, 10.f, 0.25f), 2.5f);
    // A factor of 3 is held at 1, so the result stops at the end value.
    EXPECT_EQ(lerp(0.f, 10.f, 3.f), 10.f);
    EXPECT_NEAR(deltaAngle(350, 10), 20, 1e-4);
    // Half of the +20 step is added to 350; the sum is left at 360, not wrapped to 0.
    EXPECT_NEAR(lerpAngle(350, 10, 0.5f), 360, 1e-4);
    expectNear(Vec3::clampMagnitude({3, 4, 0}, 1), {0.6f, 0.8f, 0});
}
