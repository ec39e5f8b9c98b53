// Hand turning of the view: the drag, aims, the block, the mouse step, the outputs.
#include <cmath>

#include "ViewFixture.h"

namespace skymap::testing_view {
namespace {

using IM = InputManager;

class HandTurn : public ViewTest {
protected:
    // The point of the celestial sphere seen under a pixel.
    Vector3 SkyUnder(Vector2 px) const {
        const Vector3 c = camera->transform()->position();
        const Vector3 d = (camera->ScreenToWorldPoint(Vector3(px.x, px.y, 1477)) - c).normalized();
        const float b = Vector3::Dot(c, d);
        const float t = -b + std::sqrt(b * b - (c.sqrMagnitude() - 777.0f * 777.0f));
        return c + d * t;
    }
    Vector2 PixelOf(Vector3 world) const {
        const Vector3 s = camera->WorldToScreenPoint(world);
        return {s.x, s.y};
    }
    static Vector3 AltAz(float alt, float az) {
        const float a = alt * Mathf::Deg2Rad, z = az * Mathf::Deg2Rad;
        return Vector3(std::cos(a) * std::sin(z), std::sin(a), std::cos(a) * std::cos(z)) * 777.0f;
    }
};

struct DragCase {
    const char* name;
    float startAlt, startAz;
    Vector2 from, to;
    float tolerance;  // pixels
};

// The sky points under the finger are taken on the sphere itself, so a point stays under the
// finger on long drags too, within a few pixels (the turn is made of yaw and pitch only).
TEST_F(HandTurn, TheSkyUnderTheFingerFollowsIt) {
    const DragCase cases[] = {
        {"short right", 0, 0, {960, 540}, {1020, 540}, 2},
        {"short up", 30, 200, {960, 540}, {960, 600}, 2},
        {"long right", 0, 0, {960, 540}, {1260, 540}, 0.02f * 300},
        {"long up and left", 20, 100, {1100, 400}, {800, 700}, 0.04f * 424},
        {"long across north", 10, 2, {960, 540}, {1360, 540}, 0.04f * 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        StartView();
        IM::singleton().SetView(60);  // past the start-up's field-of-view ramp
        IM::singleton().SetLookAt(AltAz(c.startAlt, c.startAz), true);
        const Vector3 star = SkyUnder(c.from);
        Drag(c.from, c.to, 10);
        Frames(60);
        const Vector2 at = PixelOf(star);
        EXPECT_LT(Vector2::Distance(at, c.to), c.tolerance);
        // never beyond the finger
        EXPECT_LE(Vector2::Distance(c.from, at), Vector2::Distance(c.from, c.to) + 1);
        TearDown();
    }
}

TEST_F(HandTurn, CrossingNorthDoesNotSpin) {
    StartView();
    IM::singleton().SetView(60);
    IM::singleton().SetLookAt(AltAz(0, -1), true);  // the sky points either side of the finger straddle north
    InputFeed::TouchBegin(0, {960, 540});
    Frame();
    Quaternion last = root->rotation();
    float largest = 0;
    for (int i = 1; i <= 40; ++i) {  // the sky follows the finger east: the view turns west through yaw 0
        InputFeed::TouchMove(0, {960.0f + 15.0f * i, 540});
        Frame();
        largest = std::fmax(largest, Quaternion::Angle(last, root->rotation()));
        last = root->rotation();
    }
    EXPECT_LT(largest, 3.0f);
    const float yaw = root->eulerAngles().y;
    EXPECT_GT(yaw, 300.0f);  // now west of north
    EXPECT_GT(IM::singleton().RotationY, -180.0f);
    EXPECT_LE(IM::singleton().RotationY, 180.0f);
}

TEST_F(HandTurn, PitchStopsAt85) {
    const float directions[] = {1, -1};
    for (float dir : directions) {
        SCOPED_TRACE(dir);
        SetUp();
        StartView();
        IM::singleton().SetLookAt(AltAz(0, 0), true);
        for (int k = 0; k < 6; ++k) {
            Drag({960, 540 - 400 * dir}, {960, 540 + 400 * dir}, 8);
            EXPECT_LE(std::fabs(IM::singleton().RotationX), 85.0f);
        }
        Frames(60);
        float pitch = root->eulerAngles().x;
        if (pitch > 180) pitch -= 360;
        EXPECT_NEAR(std::fabs(pitch), 85.0f, 0.01f);
        TearDown();
    }
}

TEST_F(HandTurn, NoAimYetLeavesTheRootAlone) {
    StartView();
    const Quaternion q = Quaternion::Euler(-30, 140, 0);
    root->SetRotation(q);
    Frames(10);
    EXPECT_LT(Quaternion::Angle(root->rotation(), q), 1e-3f);
    IM::singleton().SyncAimRotationToCurrentCamera();
    Frames(10);
    EXPECT_LT(Quaternion::Angle(root->rotation(), q), 1e-2f);
}

TEST_F(HandTurn, BlockedInputFreezesEverything) {
    StartView();
    IM& im = IM::singleton();
    im.SetLookAt(AltAz(0, 0), true);
    im.SetView(40);
    // A drag leaves an aim the root has not reached yet.
    InputFeed::TouchBegin(0, {960, 540});
    Frame();
    InputFeed::TouchMove(0, {1460, 540});
    Frame();
    InputFeed::TouchEnd(0, {1460, 540});
    im.SetDragBlocked(true);
    EXPECT_FALSE(im.RotationChange());
    Frame();
    const Quaternion frozen = root->rotation();
    const float aimYaw = im.RotationY;

    Drag({960, 540}, {500, 300}, 5);
    Pinch({960, 540}, 100, 500, 5);
    Frames(20);
    EXPECT_EQ(root->rotation(), frozen);
    EXPECT_EQ(im.RotationY, aimYaw);
    EXPECT_EQ(camera->fieldOfView, 40.0f);
    EXPECT_FALSE(im.RotationChange());
    EXPECT_FALSE(im.ScaleChange());

    im.SetDragBlocked(false);
    Frames(60);  // the smoothing resumes towards the aim
    EXPECT_LT(Quaternion::Angle(root->rotation(), im.aimQuaternion), 0.1f);
}

struct LookCase {
    float alt, az;
    float pitch, yaw;  // expected Euler of the aim, pitch down positive, both in (−180, 180]
};

TEST_F(HandTurn, LookAtAimsAndClampsThePitch) {
    const LookCase cases[] = {
        {0, 0, 0, 0},       {30, 90, -30, 90},  {-20, 200, 20, -160},
        {89, 10, -85, 10},  {-89, 10, 85, 10},
    };
    StartView();
    IM& im = IM::singleton();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.az);
        root->SetRotation(Quaternion::identity);
        const Quaternion preview = im.GetLookAtRotation(AltAz(c.alt, c.az));
        EXPECT_EQ(root->rotation(), Quaternion::identity);  // nothing changes
        im.SetLookAt(AltAz(c.alt, c.az), false);            // Android turns at once
        EXPECT_NEAR(im.RotationX, c.pitch, 1e-3f);
        EXPECT_NEAR(im.RotationY, c.yaw, 1e-3f);
        EXPECT_LT(Quaternion::Angle(root->rotation(), Quaternion::Euler(c.pitch, c.yaw, 0)), 1e-2f);
        EXPECT_LT(Quaternion::Angle(preview, root->rotation()), 1e-2f);
    }
}

TEST_F(HandTurn, DesktopSecondaryButtonTurnsThroughPanAndTilt) {
    Application::platform = RuntimePlatform::Desktop;
    StartView();
    MainCameraManager& mc = MainCameraManager::singleton();
    InputFeed::MouseMove({900, 500});
    Frame();
    InputFeed::MouseButton(1, true);
    InputFeed::MouseMove({1000, 450});  // axes: dx 10, dy −5
    Frame();
    EXPECT_TRUE(IM::singleton().RotationChange());
    // pan = −f·dx/60 with f = scaleValueLerp = 20 (legacy), turned by 3 per unit
    EXPECT_NEAR(mc.panAngle, 3 * (-20.0f * 10 / 60), 1e-3f);
    EXPECT_NEAR(mc.tiltAngle, -3 * (-20.0f * -5 / 60), 1e-3f);
    for (int i = 0; i < 100; ++i) {  // the pointer drags the sky up: the view tilts down to its limit
        InputFeed::MouseMove({1000, 450.0f + 30 * i});
        Frame();
    }
    EXPECT_EQ(mc.tiltAngle, 85.0f);
}

TEST_F(HandTurn, OutputsAndEscape) {
    static float alpha = 0, size = 0;
    GetViewLinks().SetMilkywayAlpha = [](float a) { alpha = a; };
    GetViewLinks().SetNorthSouthEastWestTextSize = [](float s) { size = s; };
    StartView();
    int escapes = 0;
    IM::singleton().OnEscape.push_back([&] { ++escapes; });
    IM::singleton().SetView(15);
    InputFeed::KeyDown(KeyCode::Escape);
    Frame();
    EXPECT_NEAR(alpha, (15 - 70) / 55.0f + 1, 1e-6f);
    EXPECT_NEAR(size, 15 / 40.0f, 1e-6f);
    EXPECT_EQ(escapes, 1);
    Frame();
    EXPECT_EQ(escapes, 1);
}

}  // namespace
}  // namespace skymap::testing_view
