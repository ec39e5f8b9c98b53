/*
 * Pins down the conventions and numeric edge cases of the math types: axis directions, handedness,
 * Euler order, rounding, float comparison, clip space and colour conversion. Expected values come
 * from trigonometry, from composing simpler operations or from short tables. Rotations are
 * compared either by what they do to a vector or as quaternions without regard to sign, because
 * one rotation can be written in several ways.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/math.h"

using namespace skymap;

namespace {

void ExpectNear(Vector3 a, Vector3 b, float tol = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Same rotation, whatever the sign of the quaternion.
void ExpectSameRotation(Quaternion a, Quaternion b) {
    // For unit quaternions the absolute dot product is the cosine of half the angle between the
    // rotations, so this limit allows about half a degree.
    EXPECT_GT(std::fabs(Quaternion::Dot(a, b)), 1.f - 1e-5f) << a.x << " " << a.y << " " << a.z << " " << a.w;
}

}  // namespace

// The scene frame: altitude a, azimuth z lie at 777 × (cos a sin z, sin a, cos a cos z), which is
// (0, 0, 777) turned by Euler(−a, z, 0).
TEST(MathConventions, AltAzPointIsForwardTurnedByEuler) {
    struct Case { float alt, az; };
    const Case cases[] = {{0, 0}, {0, 90}, {0, 180}, {0, 270}, {45, 30}, {-20, 200}, {89, 10}, {60, 315}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "alt " << c.alt << " az " << c.az);
        // The trigonometric functions take radians while Euler takes degrees, hence the conversion
        // here and the raw values below.
        float a = c.alt * Mathf::Deg2Rad, z = c.az * Mathf::Deg2Rad;
        Vector3 expected = 777.f * Vector3(std::cos(a) * std::sin(z), std::sin(a), std::cos(a) * std::cos(z));
        // Pitch is negated because positive pitch looks down while altitude counts upward. At
        // altitude 0 and azimuth 90 both sides are (777, 0, 0).
        ExpectNear(Quaternion::Euler(-c.alt, c.az, 0) * Vector3(0, 0, 777), expected, 0.01f);
    }
}

TEST(MathConventions, AxesAndPitch) {
    // Positive pitch looks down; positive yaw turns from north (+z) to east (+x); left-handed.
    ExpectNear(Quaternion::Euler(30, 0, 0) * Vector3::forward, Vector3(0, -0.5f, 0.8660254f));
    ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward, Vector3::right);
    ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3::right, Vector3::up);
    ExpectNear(Vector3::Cross(Vector3::up, Vector3::forward), Vector3::right);
}

TEST(MathConventions, EulerAppliesZThenXThenY) {
    const Vector3 cases[] = {{10, 20, 30}, {-45, 170, 5}, {80, -30, -60}, {0, 0, 0}};
    for (auto e : cases) {
        SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z);
        // The rightmost factor acts on a vector first, so this product turns about z, then x, then
        // y.
        Quaternion composed = Quaternion::AngleAxis(e.y, Vector3::up) * Quaternion::AngleAxis(e.x, Vector3::right) *
                              Quaternion::AngleAxis(e.z, Vector3::forward);
        ExpectSameRotation(Quaternion::Euler(e), composed);
    }
}

TEST(MathConventions, EulerAnglesReadBackInZeroTo360) {
    struct Case { Vector3 in, out; };
    // Inputs outside the range wrap by whole turns: -30 reads back as 330, 370 as 10, and 720 as
    // 0.
    const Case cases[] = {
        {{-30, 45, 10}, {330, 45, 10}},  {{10, -90, 370}, {10, 270, 10}}, {{0, 0, 0}, {0, 0, 0}},
        {{-1, -1, -1}, {359, 359, 359}}, {{45, 720, -180}, {45, 0, 180}}, {{89, 200, 0}, {89, 200, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
        Vector3 e = Quaternion::Euler(c.in).eulerAngles();
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.f);
            EXPECT_LT(e[i], 360.f);
            // Compares along the circle, so a reading of 359.999 counts as close to 0.
            float d = std::fabs(Mathf::DeltaAngle(e[i], c.out[i]));
            EXPECT_LT(d, 0.01f) << "axis " << i << " read " << e[i];
        }
    }
    // Straight down: the angles may fold, the rotation may not change.
    Quaternion down = Quaternion::Euler(90, 30, 20);
    ExpectSameRotation(Quaternion::Euler(down.eulerAngles()), down);
}

TEST(MathQuaternion, LookRotationFromToAngleSlerp) {
    // Includes vectors that are not unit length and one straight along up.
    const Vector3 dirs[] = {{1, 0, 0}, {0, 0, -1}, {1, 2, 3}, {-0.3f, -0.9f, 0.1f}, {0, 1, 0}};
    for (auto d : dirs) {
        SCOPED_TRACE(testing::Message() << d.x << "," << d.y << "," << d.z);
        Quaternion look = Quaternion::LookRotation(d);
        ExpectNear(look * Vector3::forward, d.normalized());
        // Close to vertical, up no longer fixes the roll, so the level-horizon checks are left out
        // there.
        if (std::fabs(d.normalized().y) < 0.99f) {
            EXPECT_NEAR(Vector3::Dot(look * Vector3::right, Vector3::up), 0.f, 1e-4f);  // no roll
            EXPECT_GT((look * Vector3::up).y, 0.f);
        }
        ExpectNear(Quaternion::FromToRotation(Vector3::forward, d) * Vector3::forward, d.normalized());
        // Opposite vectors have a zero cross product and so name no rotation axis. Any half turn
        // that carries d to -d will do, and only the result is checked.
        ExpectNear(Quaternion::FromToRotation(d, -d) * d, -d);  // opposite vectors
    }
    // The yaws are 60 degrees apart. Halfway is 40, a step of 15 from the first reaches 25, and a
    // step of 90 stops at the target instead of passing it.
    Quaternion a = Quaternion::Euler(0, 10, 0), b = Quaternion::Euler(0, 70, 0);
    EXPECT_NEAR(Quaternion::Angle(a, b), 60.f, 1e-3f);
    // Must be exactly 0, even though the dot product of a float quaternion with itself may come
    // out slightly off 1.
    EXPECT_EQ(Quaternion::Angle(a, a), 0.f);
    ExpectSameRotation(Quaternion::Slerp(a, b, 0.5f), Quaternion::Euler(0, 40, 0));
    ExpectSameRotation(Quaternion::RotateTowards(a, b, 15.f), Quaternion::Euler(0, 25, 0));
    ExpectSameRotation(Quaternion::RotateTowards(a, b, 90.f), b);
    ExpectSameRotation(Quaternion::Inverse(b) * b, Quaternion::identity);
}

TEST(Mathf, RoundHalvesToEven) {
    struct Case { float in, out; };
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4. The last row guards against
    // adding 0.5 and taking the floor: floats near 1e7 are 1 apart, so 10000001 + 0.5 would become
    // 10000002.
    const Case cases[] = {{2.5f, 2}, {3.5f, 4}, {0.5f, 0}, {1.5f, 2}, {-2.5f, -2}, {-3.5f, -4}, {2.4f, 2},
                          {2.6f, 3}, {-2.6f, -3}, {7.f, 7}, {-0.4f, 0}, {1e7f + 1, 1e7f + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Mathf::Round(c.in), c.out);
        EXPECT_EQ(Mathf::RoundToInt(c.in), static_cast<int>(c.out));
    }
}

TEST(Mathf, Approximately) {
    struct Case { float a, b; bool same; };
    // The tolerance grows with the values: at 1e6 a gap of 0.5 passes and 2 does not. Next to zero
    // a tiny absolute limit applies. 1e-44 and 2e-44 are subnormal, so a build that flushes those
    // to zero would fail the second of them.
    const Case cases[] = {
        {1.f, 1.f + 1e-7f, true},  {1.f, 1.00001f, false},  {0.f, 0.f, true},
        {0.f, 1e-44f, true},       {0.f, 2e-44f, false},    {1e6f, 1e6f + 0.5f, true},
        {1e6f, 1e6f + 2.f, false}, {-5.f, -5.000001f, true}, {-5.f, 5.f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(Mathf::Approximately(c.a, c.b), c.same);
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(Mathf::Approximately(c.b, c.a), c.same);
    }
}

TEST(Mathf, AnglesAndInterpolation) {
    // Differences take the short way round with a sign: from 350 to 10 is +20, not -340.
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10, 350), -20);
    EXPECT_NEAR(Mathf::Repeat(Mathf::LerpAngle(350, 10, 0.5f), 360), 0, 1e-4f);
    EXPECT_FLOAT_EQ(Mathf::MoveTowardsAngle(350, 10, 5), 355);
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(0, 10, 0.5f), 5);
    // Factors above 1 are clamped to the end value, here and in Lerp below.
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(0, 10, 2.f), 10);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 10, 3), 3);
    // Only 1 is left to go, so the step of 3 ends on the target.
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(9, 10, 3), 10);
    EXPECT_FLOAT_EQ(Mathf::Lerp(0, 10, 1.5f), 10);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 4, 3), 0.5f);
    EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::up, Vector3::forward), 90);
    EXPECT_FLOAT_EQ(Vector3::ProjectOnPlane(Vector3(1, 2, 3), Vector3::up).y, 0);
}

TEST(MathMatrix, TrsInversePerspective) {
    // Unequal scales make a wrong order of scaling and rotation show up.
    Vector3 t(3, -2, 5), s(2, 1, 0.5f);
    Quaternion r = Quaternion::Euler(20, 40, 60);
    Matrix4x4 m = Matrix4x4::TRS(t, r, s);
    Vector3 p(1, 2, 3);
    // A point is scaled, rotated and then moved; the vector on the next line gets no translation.
    ExpectNear(m.MultiplyPoint3x4(p), t + r * Vector3::Scale(s, p));
    ExpectNear(m.MultiplyVector(p), r * Vector3::Scale(s, p));
    Matrix4x4 id = m.inverse() * m;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(id.m[i], Matrix4x4::identity.m[i], 1e-5f) << i;
    EXPECT_EQ(Matrix4x4::Inverse(Matrix4x4::zero).m[0], 0.f);  // singular: zero matrix

    // GL clip: the near plane (z = −n) maps to depth −1, the far plane to +1, x scaled by 1/aspect.
    Matrix4x4 proj = Matrix4x4::Perspective(60, 2.f, 0.3f, 1000.f);
    EXPECT_NEAR(proj.MultiplyPoint(Vector3(0, 0, -0.3f)).z, -1.f, 1e-4f);
    EXPECT_NEAR(proj.MultiplyPoint(Vector3(0, 0, -1000.f)).z, 1.f, 1e-4f);
    // Half the visible height at distance 10 with a vertical angle of 60 degrees: tan 30 times 10,
    // about 5.77. With aspect 2 the right edge lies at twice that.
    float edge = std::tan(30.f * Mathf::Deg2Rad) * 10.f;
    EXPECT_NEAR(proj.MultiplyPoint(Vector3(0, edge, -10.f)).y, 1.f, 1e-4f);
    EXPECT_NEAR(proj.MultiplyPoint(Vector3(2 * edge, 0, -10.f)).x, 1.f, 1e-4f);
}

TEST(MathColor, Color32Conversion) {
    // 0.5 becomes 127.5 and rounds to 128; components outside 0 to 1 are clamped first.
    EXPECT_EQ(Color32::FromColor(Color(1, 0.5f, -1, 2)), Color32(255, 128, 0, 255));
    EXPECT_EQ(Color32(255, 0, 51, 255).ToColor(), Color(1, 0, 0.2f, 1));
}
