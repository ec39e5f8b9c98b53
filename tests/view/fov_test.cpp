// Field-of-view model: both generations, digital zoom, clamps, lock, pinch and wheel.
#include <cmath>

#include "ViewFixture.h"

namespace skymap::testing_view {
namespace {

using IM = InputManager;

// Checks how the view's angle answers to direct calls, zoom buttons, pinches and the wheel in both
// modes. New mode keeps a virtual angle down to 0.02° while the camera's own stops at 1°, and
// covers the rest by moving the camera; Legacy narrows the camera itself, down to 0.003°. Both
// stop at 120°. SetView acts at once, whereas gestures set a target that the view approaches over
// later frames, hence the Frames calls before a result is read. Tests that need a fresh view per
// row call SetUp and TearDown inside their loops, on top of GoogleTest's own pair.
class Fov : public ViewTest {};

struct NewSetViewCase {
    float set;
    float virtualFov, cameraFov, offset;
};

// Below 1° the camera stays at 1° and moves forward by (1 − v) × 1477, so 0.5 gives 738.5. A
// request of 0.01 is first raised to 0.02, and the offset follows the clamped value, not the
// requested one. From 1° upwards the offset is 0.
TEST_F(Fov, NewSetViewMovesTheCameraForDigitalZoom) {
    const NewSetViewCase cases[] = {
        {0.5f, 0.5f, 1.0f, 738.5f},
        {0.01f, 0.02f, 1.0f, (1 - 0.02f) * 1477},
        {200.0f, 120.0f, 120.0f, 0.0f},
        {1.0f, 1.0f, 1.0f, 0.0f},
        {30.0f, 30.0f, 30.0f, 0.0f},
    };
    StartView(SolarSystemMode::New);
    IM& im = IM::singleton();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        im.SetView(c.set);
        EXPECT_NEAR(im.GetView(), c.virtualFov, 1e-5f);
        EXPECT_NEAR(camera->fieldOfView, c.cameraFov, 1e-5f);
        EXPECT_NEAR(CameraOffset(), c.offset, 1e-2f);
        EXPECT_NEAR(Shader::GetGlobalFloat("_VirtualFOV"), c.virtualFov, 1e-5f);
        EXPECT_NEAR(Shader::GetGlobalFloat("_CameraFOV"), c.cameraFov, 1e-5f);
        // The sphere surface ahead stays v × 1477 away below 1°.
        if (c.virtualFov < 1) {
            EXPECT_NEAR(im.GetScreenToWorldDepth(), c.virtualFov * 1477, 1e-2f);
        }
    }
    im.SetView(0.5f);
    Frames(3);  // the per-frame step keeps what was set
    EXPECT_NEAR(CameraOffset(), 738.5f, 1e-2f);
}

struct StepCase {
    const char* name;
    SolarSystemMode mode;
    float start;
    bool zoomIn;
    float expected;
};

// Only the step from 10 to 5 lands between the limits; the other rows must end exactly on one:
// 0.02 or 120 in New, 0.003 or 120 in Legacy.
TEST_F(Fov, ZoomButtonsStopAtTheClamps) {
    const StepCase cases[] = {
        {"new in at 0.03", SolarSystemMode::New, 0.03f, true, 0.02f},
        {"new in at 10", SolarSystemMode::New, 10, true, 5},
        {"new out at 100", SolarSystemMode::New, 100, false, 120},
        {"legacy in at 0.005", SolarSystemMode::Legacy, 0.005f, true, 0.003f},
        {"legacy out at 100", SolarSystemMode::Legacy, 100, false, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        StartView(c.mode);
        IM& im = IM::singleton();
        im.SetView(c.start);
        c.zoomIn ? im.SetViewAdd() : im.SetViewMinus();
        EXPECT_NEAR(im.GetView(), c.expected, 1e-6f);
        TearDown();
    }
}

TEST_F(Fov, LegacyShaderGlobalsFollowTheCamera) {
    StartView();
    IM::singleton().SetView(0.0005f);
    EXPECT_NEAR(camera->fieldOfView, 0.003f, 1e-7f);
    EXPECT_NEAR(Shader::GetGlobalFloat("_CameraFOV"), 0.003f, 1e-7f);
    EXPECT_NEAR(Shader::GetGlobalFloat("_VirtualFOV"), 0.003f, 1e-7f);
    // Legacy zoom never shows up as a camera offset here, even at its narrowest angle.
    EXPECT_EQ(CameraOffset(), 0.0f);
}

TEST_F(Fov, GenerationSwitchThroughGlobalStartsAt60) {
    const SolarSystemMode modes[] = {SolarSystemMode::New, SolarSystemMode::Legacy};
    for (SolarSystemMode from : modes) {
        for (SolarSystemMode to : modes) {
            SCOPED_TRACE(int(from) * 10 + int(to));
            SetUp();
            StartView(from);
            // In New mode 0.5 moves the camera forward, so the zero offset expected below proves
            // that the switch undoes the digital zoom. Switching to the mode already in use must
            // reset to 60 as well.
            IM::singleton().SetView(0.5f);
            Global::SetSolarSystemMode(to);
            EXPECT_EQ(IM::singleton().GetView(), 60.0f);
            EXPECT_EQ(camera->fieldOfView, 60.0f);
            EXPECT_EQ(CameraOffset(), 0.0f);
            EXPECT_EQ(IM::singleton().UseNewFovMode(), to == SolarSystemMode::New);
            TearDown();
        }
    }
}

TEST_F(Fov, SwitchBeforeStartUpIsEnteredAtStartUp) {
    camera->fieldOfView = 0.5f;
    Global::m_solarSystemMode = SolarSystemMode::New;
    IM::singleton().SetSolarSystemModeInternal(SolarSystemMode::New, true);
    EXPECT_EQ(camera->fieldOfView, 0.5f);  // recorded only
    // The result is 1 and not 0.5, although SetView would accept 0.5 in New mode: the starting
    // value comes from the camera, whose own lower limit is 1°.
    StartView(SolarSystemMode::New);
    // A New start enters from the camera's field of view, clamped to the physical range.
    EXPECT_EQ(IM::singleton().GetView(), 1.0f);
    EXPECT_EQ(camera->fieldOfView, 1.0f);
}

TEST_F(Fov, LegacyStartLeavesTheCameraAndSmoothsFromOne) {
    StartView();
    EXPECT_EQ(camera->fieldOfView, 60.0f);
    EXPECT_NEAR(IM::singleton().view, 60.0f / 70.0f * 3.0f, 1e-5f);
    // The touch smoothing starts from scaleResultLerp = 1 towards fieldOfView = 60.
    Frame();
    // One frame closes 10 × kDt of the gap of 59, so the camera drops from 60 to near 1 and climbs
    // back. A Legacy test that needs a known angle early has to call SetView first.
    EXPECT_NEAR(camera->fieldOfView, 1 + (60 - 1) * (10 * kDt), 1e-3f);
}

// Two values are kept apart: the lock pins view, while GetView goes on following the fingers. The
// pinch from 200 to 600 takes GetView from 60 to 60 × 200 / 600 = 20 with view still at 30.
// Unlocked, view joins GetView, and 400 to 200 doubles both to 40. Locking again holds the value
// of that moment.
TEST_F(Fov, NewLockHoldsViewWhilePinching) {
    StartView(SolarSystemMode::New);
    IM& im = IM::singleton();
    im.SetView(60);
    im.SetFovLock(30);
    EXPECT_EQ(im.view, 30.0f);
    EXPECT_EQ(im.GetView(), 60.0f);  // the lock value does not change the view
    Pinch({960, 540}, 200, 600, 5);
    Frames(60);
    EXPECT_NEAR(im.GetView(), 20.0f, 0.1f);
    EXPECT_EQ(im.view, 30.0f);

    im.SetNewModeFovLockEnabled(false);
    EXPECT_EQ(im.view, im.GetView());
    Pinch({960, 540}, 400, 200, 5);
    Frames(60);
    EXPECT_NEAR(im.GetView(), 40.0f, 0.2f);
    EXPECT_EQ(im.view, im.GetView());

    const float before = im.view;
    im.SetNewModeFovLockEnabled(true);
    EXPECT_EQ(im.view, before);
    im.SetView(10);
    EXPECT_EQ(im.view, before);
}

// Unlike the New lock, this one holds the camera itself at 5° against a pinch while
// g_guidanceCompass is on. Once it is off, 200 to 400 halves the angle to 2.5.
TEST_F(Fov, LegacyLockWithGuidanceCompassOn) {
    StartView();
    IM& im = IM::singleton();
    im.SetFovLock(5);
    g_guidanceCompass = true;
    Pinch({960, 540}, 200, 600, 5);
    Frames(10);
    EXPECT_NEAR(camera->fieldOfView, 5.0f, 1e-4f);
    EXPECT_NEAR(im.GetView(), 5.0f, 1e-4f);

    g_guidanceCompass = false;  // released: the pinch works again
    Pinch({960, 540}, 200, 400, 5);
    Frames(60);
    EXPECT_NEAR(im.GetView(), 2.5f, 0.05f);
}

// Both fingers on one pixel: the ratio is 0 ÷ 0 and would poison the view with NaN.
TEST_F(Fov, FingersOnOnePointLeaveTheViewAlone) {
    const SolarSystemMode modes[] = {SolarSystemMode::New, SolarSystemMode::Legacy};
    for (SolarSystemMode mode : modes) {
        SCOPED_TRACE(int(mode));
        SetUp();
        StartView(mode);
        IM::singleton().SetView(20);
        Pinch({960, 540}, 0, 0, 4);
        Pinch({960, 540}, 100, 0, 4);  // closing onto one point
        Frames(30);
        EXPECT_TRUE(std::isfinite(IM::singleton().GetView()));
        EXPECT_TRUE(std::isfinite(camera->fieldOfView));
        // The second pinch closes in four even steps through 75, 50, 25 and 0. The step to 0 is
        // ignored, so 25 counts last and the view ends at 20 × 4 = 80.
        EXPECT_NEAR(IM::singleton().GetView(), 20.0f * 100 / 25, 1e-2f);  // the last real ratio
        TearDown();
    }
}

// d1 and d2 are the finger distances in pixels at the start and the end; expected is start × d1 /
// d2 after clamping.
struct PinchCase {
    const char* name;
    SolarSystemMode mode;
    float start, d1, d2, expected;
};

// The floor row would reach 0.5 × 10 / 1000 = 0.005 and stops at 0.02; the ceiling row would reach
// 1000 and stops at 120.
TEST_F(Fov, PinchScalesByTheDistanceRatio) {
    const PinchCase cases[] = {
        {"new apart", SolarSystemMode::New, 20, 200, 400, 10},
        {"new together", SolarSystemMode::New, 20, 400, 200, 40},
        {"new deep", SolarSystemMode::New, 0.5f, 100, 1000, 0.05f},
        {"new floor", SolarSystemMode::New, 0.5f, 10, 1000, 0.02f},
        {"legacy apart", SolarSystemMode::Legacy, 20, 200, 400, 10},
        {"legacy ceiling", SolarSystemMode::Legacy, 100, 100, 10, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        StartView(c.mode);
        IM::singleton().SetView(c.start);
        Pinch({960, 540}, c.d1, c.d2, 5);
        Frames(90);
        // The tolerance is relative, a thousandth of the result, so that 0.05° is tested as
        // strictly as 40°.
        EXPECT_NEAR(IM::singleton().GetView(), c.expected, c.expected * 1e-3f);
        TearDown();
    }
}

struct WheelCase {
    const char* name;
    float target, notches, factor;
};

// Positive notches zoom in. One notch at 10° multiplies the target by e^−0.4 ≈ 0.67, giving about
// 6.7. Five would give e^−2 ≈ 0.14, but one frame's factor is held between 0.5 and 1.5.
TEST_F(Fov, NewWheelMultipliesTheTarget) {
    const WheelCase cases[] = {
        {"below 1°", 0.5f, 1, std::exp(-0.12f)},
        {"at 10°", 10, 1, std::exp(-0.4f)},
        {"out at 10°", 10, -1, std::exp(0.4f)},
        {"limited in", 10, 5, 0.5f},
        {"limited out", 10, -5, 1.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(IM::WheelZoomFactor(c.target, c.notches), c.factor, 1e-6f);
        SetUp();
        Application::platform = RuntimePlatform::Desktop;
        StartView(SolarSystemMode::New);
        IM::singleton().SetView(c.target);
        InputFeed::Wheel(c.notches);
        Frame();
        EXPECT_TRUE(IM::singleton().ScaleChange());
        // The target is read instead of the view because a single frame has run and smoothing is
        // still under way.
        EXPECT_NEAR(IM::singleton().m_targetVirtualFov, c.target * c.factor, 1e-5f);
        TearDown();
    }
}

TEST_F(Fov, LegacyWheelStepsTheDesktopTarget) {
    Application::platform = RuntimePlatform::Desktop;
    StartView();
    IM::singleton().scaleValue = 20;
    InputFeed::Wheel(1);
    Frame();
    // A notch subtracts a fixed amount scaled by the frame time, where the New wheel multiplies.
    // The 100 notches back overshoot and must stop at exactly 120.
    EXPECT_NEAR(IM::singleton().scaleValue, 20 - 500 * kDt, 1e-4f);
    InputFeed::Wheel(-100);
    Frame();
    EXPECT_EQ(IM::singleton().scaleValue, 120.0f);
    Frames(120);
    EXPECT_NEAR(camera->fieldOfView, 120.0f, 1e-3f);
}

}  // namespace
}  // namespace skymap::testing_view
