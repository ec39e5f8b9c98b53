#include <gtest/gtest.h>

#include <cmath>

#include "view/MadgwickAHRS.h"

namespace skymap {
namespace {

// Plain (w, x, y, z) quaternion arithmetic for building sensor readings.
struct Q {
    float w, x, y, z;
};
Q Mul(Q a, Q b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}
Q Conj(Q a) { return {a.w, -a.x, -a.y, -a.z}; }
Q AxisAngle(float degrees, float ax, float ay, float az) {
    const float h = degrees * 3.14159265f / 360.0f;
    const float n = std::sqrt(ax * ax + ay * ay + az * az);
    return {std::cos(h), std::sin(h) * ax / n, std::sin(h) * ay / n, std::sin(h) * az / n};
}
// The earth vector v seen in the sensor frame of orientation q: q* v q.
Q Sensed(Q q, float vx, float vy, float vz) { return Mul(Mul(Conj(q), Q{0, vx, vy, vz}), q); }

struct PoseCase {
    const char* name;
    Q truth;
};

// A device at rest: the filter, started at identity, must settle on the true orientation from
// gravity and a dipping magnetic field alone.
TEST(MadgwickAHRS, SettlesOnTheTrueOrientationAtRest) {
    const PoseCase cases[] = {
        {"level", AxisAngle(0, 0, 0, 1)},
        {"turned 60 about up", AxisAngle(60, 0, 0, 1)},
        {"tilted 30 about x", AxisAngle(30, 1, 0, 0)},
        {"general", Mul(AxisAngle(-120, 0, 0, 1), AxisAngle(40, 1, 1, 0))},
    };
    const float bx = std::cos(0.9f), bz = -std::sin(0.9f);  // field dipping ~52°
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Q a = Sensed(c.truth, 0, 0, 1);
        const Q m = Sensed(c.truth, bx, 0, bz);
        MadgwickAHRS f(1.0f / 30.0f, 1.0f);
        for (int i = 0; i < 600; ++i) f.Update(0, 0, 0, a.x, a.y, a.z, m.x, m.y, m.z);
        const Q got{f.Quaternion[0], f.Quaternion[1], f.Quaternion[2], f.Quaternion[3]};
        const float dot = got.w * c.truth.w + got.x * c.truth.x + got.y * c.truth.y + got.z * c.truth.z;
        // A fixed normalised gradient step keeps chattering within about β·dt of the optimum.
        const float angle = 2.0f * std::acos(std::fmin(std::fabs(dot), 1.0f)) * 57.29578f;
        EXPECT_LT(angle, 2.5f);
    }
}

// Pure rotation rate with consistent sensors: the filter integrates the turn.
TEST(MadgwickAHRS, IntegratesTheGyroscope) {
    MadgwickAHRS f(0.01f, 0.0f);  // no correction: the gyroscope alone
    for (int i = 0; i < 100; ++i) f.Update(0, 0, 3.14159265f / 2, 0, 0, 1, 1, 0, 0);  // 90°/s for 1 s
    const Q want = AxisAngle(90, 0, 0, 1);
    EXPECT_NEAR(f.Quaternion[0], want.w, 1e-3f);
    EXPECT_NEAR(f.Quaternion[3], want.z, 1e-3f);
}

TEST(MadgwickAHRS, SkipsAnUpdateWithoutADirection) {
    MadgwickAHRS f;
    f.Update(1, 2, 3, 0, 0, 0, 1, 0, 0);  // no gravity
    f.Update(1, 2, 3, 0, 0, 1, 0, 0, 0);  // no field
    EXPECT_EQ(f.Quaternion[0], 1.0f);
    EXPECT_EQ(f.Quaternion[1], 0.0f);
    EXPECT_EQ(f.Quaternion[2], 0.0f);
    EXPECT_EQ(f.Quaternion[3], 0.0f);
}

}  // namespace
}  // namespace skymap
