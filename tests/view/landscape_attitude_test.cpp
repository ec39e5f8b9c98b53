// A phone held in landscape, built from Android's definitions rather than from the module's own
// conversion: the rotation vector is the rotation from the phone's axes (x right, y up, z out of
// the portrait screen) to east-north-up, the camera looks along -z, and a landscape app remaps it
// with remapCoordinateSystem for its display rotation. Fed to the attitude conversion, the view
// must look where the camera looks, with the sky's up on the screen's up.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/services/device.h"
#include "view/CompassManager.h"

namespace skymap {
namespace {

using V3 = std::array<double, 3>;
using M3 = std::array<std::array<double, 3>, 3>;  // [row][col]; columns are the frame's axes in the world
constexpr double kDeg = 3.14159265358979323846 / 180;

V3 Neg(V3 v) { return {-v[0], -v[1], -v[2]}; }
V3 Cross(V3 a, V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }

M3 FromColumns(V3 x, V3 y, V3 z) {
    M3 m{};
    for (int r = 0; r < 3; ++r) m[r] = {x[r], y[r], z[r]};
    return m;
}
V3 Column(const M3& m, int c) { return {m[0][c], m[1][c], m[2][c]}; }

// SensorManager.remapCoordinateSystem: `X` and `Y` name the axes of the new frame that coincide
// with the old x and y axes (AXIS_MINUS_* as negative values, 1-based: 1 = x, 2 = y, 3 = z).
M3 Remap(const M3& in, int X, int Y) {
    V3 cols[3];
    cols[std::abs(X) - 1] = X < 0 ? Neg(Column(in, 0)) : Column(in, 0);
    cols[std::abs(Y) - 1] = Y < 0 ? Neg(Column(in, 1)) : Column(in, 1);
    const int z = 6 - std::abs(X) - std::abs(Y);
    cols[z - 1] = Cross(cols[0], cols[1]);  // right-handed: the new z is the new x × the new y
    if (z == 1) cols[0] = Cross(cols[1], cols[2]);
    if (z == 2) cols[1] = Cross(cols[2], cols[0]);
    return FromColumns(cols[0], cols[1], cols[2]);
}

// The unit quaternion of a rotation matrix, by axis and angle.
Quaternion QuaternionOf(const M3& m) {
    const double angle = std::acos(std::clamp((m[0][0] + m[1][1] + m[2][2] - 1) / 2, -1.0, 1.0));
    V3 axis{m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1]};
    double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (n < 1e-9) {
        // 0 or 180 degrees: the axis is the column of (R + I) with the largest length.
        double bestLen = -1;
        for (int c = 0; c < 3; ++c) {
            V3 v{m[0][c] + (c == 0), m[1][c] + (c == 1), m[2][c] + (c == 2)};
            double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (l > bestLen) bestLen = l, axis = v;
        }
        n = bestLen;
    }
    const double s = std::sin(angle / 2) / n;
    return Quaternion(float(axis[0] * s), float(axis[1] * s), float(axis[2] * s), float(std::cos(angle / 2)));
}

struct Pose {
    V3 camera, up, right;  // east-north-up
};
Pose Aim(double azDeg, double altDeg) {
    const double a = altDeg * kDeg, z = azDeg * kDeg;
    Pose p;
    p.camera = {std::cos(a) * std::sin(z), std::cos(a) * std::cos(z), std::sin(a)};
    p.up = {-std::sin(a) * std::sin(z), -std::sin(a) * std::cos(z), std::cos(a)};  // the long edge level
    p.right = Cross(p.camera, p.up);
    return p;
}

// The phone's portrait axes for a display rotation; the back camera looks along -z.
M3 PhoneAxes(const Pose& p, int rotation) {
    if (rotation == 90)  // turned anticlockwise: the top edge to the left, the right edge up
        return FromColumns(p.up, Neg(p.right), Neg(p.camera));
    // 270, turned clockwise: the top edge to the right, the right edge down
    return FromColumns(Neg(p.up), p.right, Neg(p.camera));
}

constexpr int AXIS_X = 1, AXIS_Y = 2, AXIS_MINUS_X = -1, AXIS_MINUS_Y = -2;

// The view's axes are x east, y up, z north.
Vector3 ViewAxes(V3 enu) { return Vector3(float(enu[0]), float(enu[2]), float(enu[1])); }

struct AimCase {
    double az, alt;
};
// All four quadrants, near the horizon, high up and below the horizon.
constexpr AimCase kAims[] = {{30, 20}, {120, 45}, {210, 5}, {300, 70}, {75, -30}, {165, -10}, {250, -60}, {345, 0}};

TEST(LandscapeAttitude, RemappedRotationVectorShowsTheCameraViewUpright) {
    for (int rotation : {90, 270}) {
        for (const AimCase& c : kAims) {
            SCOPED_TRACE(testing::Message() << "rotation " << rotation << " az " << c.az << " alt " << c.alt);
            const Pose pose = Aim(c.az, c.alt);
            const M3 device = PhoneAxes(pose, rotation);
            const M3 screen = rotation == 90 ? Remap(device, AXIS_Y, AXIS_MINUS_X) : Remap(device, AXIS_MINUS_Y, AXIS_X);
            const Quaternion view = CompassManager::AndroidToView(QuaternionOf(screen));
            EXPECT_LT(Vector3::Angle(view * Vector3::forward, ViewAxes(pose.camera)), 0.02f);
            EXPECT_LT(Vector3::Angle(view * Vector3::up, ViewAxes(pose.up)), 0.02f);  // no roll
            EXPECT_LT(Vector3::Angle(view * Vector3::right, ViewAxes(pose.right)), 0.02f);
        }
    }
}

// The same remap as a quaternion product, for apps that keep quaternions: the rotation vector times
// a quarter turn about the screen's normal (clockwise for ROTATION_90, anticlockwise for 270).
TEST(LandscapeAttitude, RemapIsAQuarterTurnAboutTheScreenNormal) {
    const float h = std::sqrt(0.5f);
    for (int rotation : {90, 270}) {
        for (const AimCase& c : kAims) {
            SCOPED_TRACE(testing::Message() << "rotation " << rotation << " az " << c.az << " alt " << c.alt);
            const M3 device = PhoneAxes(Aim(c.az, c.alt), rotation);
            const M3 screen = rotation == 90 ? Remap(device, AXIS_Y, AXIS_MINUS_X) : Remap(device, AXIS_MINUS_Y, AXIS_X);
            const Quaternion turn(0, 0, rotation == 90 ? -h : h, h);
            EXPECT_LT(Quaternion::Angle(QuaternionOf(device) * turn, QuaternionOf(screen)), 0.02f);
        }
    }
}

// Without the remap, a portrait reading of a landscape phone is a quarter turn off.
TEST(LandscapeAttitude, UnremappedReadingIsRolledAQuarterTurn) {
    const Pose pose = Aim(120, 30);
    const Quaternion view = CompassManager::AndroidToView(QuaternionOf(PhoneAxes(pose, 90)));
    EXPECT_NEAR(Vector3::Angle(view * Vector3::up, ViewAxes(pose.up)), 90.0f, 0.05f);
}

TEST(LandscapeAttitude, SimulatedPhoneReportsTheRemappedRotationVector) {
    for (const AimCase& c : kAims) {
        SCOPED_TRACE(testing::Message() << "az " << c.az << " alt " << c.alt);
        const Quaternion expected = QuaternionOf(Remap(PhoneAxes(Aim(c.az, c.alt), 90), AXIS_Y, AXIS_MINUS_X));
        const Quaternion sim = SimulatedDevice::AndroidAttitudeFor(float(c.az), float(c.alt), 0);
        EXPECT_LT(Quaternion::Angle(sim, expected), 0.02f);
    }
}

}  // namespace
}  // namespace skymap
