// The observe session in a booted module: the turn and zoom onto a target, the cancel back to 30°
// and to the device, targets offered during transitions, and forced stops.
#include <cmath>

#include "observe_fixture.h"
#include "labels/DlgStarTips.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "view/MainCameraManager.h"

namespace skymap {
namespace {

class SessionTest : public ObserveFixture {};

TEST(ObserveDurations, MatchTheReferencePaces) {
    // A hundredfold zoom takes 3 s on the log curve; 99° take 3 s on the line.
    EXPECT_NEAR(DlgSimulation::CalculateObserveDuration(60, 0.03f, true), std::log(2000.0) / (std::log(100.0) / 3), 1e-3);
    EXPECT_NEAR(DlgSimulation::CalculateObserveDuration(60, 0.03f, true), 4.95, 0.01);
    EXPECT_NEAR(DlgSimulation::CalculateObserveDuration(60, 1, false), 59.0 / 99 * 3, 1e-4);  // 1.79 s
    EXPECT_NEAR(DlgSimulation::CalculateObserveDuration(0.03f, 30, true), 4.5, 0.01);
    EXPECT_EQ(DlgSimulation::CalculateObserveDuration(0.5f, 0.5f, true), 0);
    EXPECT_EQ(DlgSimulation::CalculateObserveRotateDuration(0.05f), 0);
    EXPECT_NEAR(DlgSimulation::CalculateObserveRotateDuration(90), 0.675, 1e-5);
    EXPECT_NEAR(DlgSimulation::CalculateObserveRotateDuration(180), 1.2, 1e-5);
    EXPECT_NEAR(DlgSimulation::CalculateObserveRotateDuration(400), 1.2, 1e-5);
    // Half way along the log curve from 60° to 0.03° is their geometric mean.
    EXPECT_NEAR(DlgSimulation::EvaluateObserveFov(60, 0.03f, 0.5f, true), std::sqrt(60 * 0.03), 1e-4);
    EXPECT_NEAR(DlgSimulation::EvaluateObserveFov(60, 1, 0.5f, false), 30.5, 1e-4);
}

TEST_F(SessionTest, ObservingJupiterTurnsThenZoomsOnTheLogCurve) {
    Boot(false);
    input().SetView(60);
    const Quaternion start = root()->rotation();
    // 90° of yaw from the current view, 20° up.
    const float yaw = start.eulerAngles().y + 90;
    const Vector3 target = SkyPoint(20, yaw);
    EXPECT_FALSE(sim().SetObserveTarget(target, PlanetName::JUPITER, false));  // stored: the caller turns
    EXPECT_TRUE(sim().m_ObserveButton_Button->gameObject()->activeSelf());
    EXPECT_EQ(sim().m_ObserveButton_Text->text, "观测");

    const float angle = Quaternion::Angle(start, input().GetLookAtRotation(target));
    const float turn = DlgSimulation::CalculateObserveRotateDuration(angle);
    sim().OnClickObserveButton();
    EXPECT_TRUE(sim().m_isObserving);
    EXPECT_EQ(sim().m_ObserveButton_Text->text, "取消");
    EXPECT_FALSE(sim().m_ObserveButton_Button->interactable);
    EXPECT_TRUE(input().m_dragBlocked);

    // The field of view holds during the turn; the zoom then runs to 0.03° in about 4.95 s.
    std::vector<float> fov;
    int frames = 0;
    while (sim().m_observeTransitionRunning && frames < 600) {
        module->Frame();
        fov.push_back(input().GetView());
        ++frames;
    }
    const int turnFrames = int(std::ceil(turn * 30));
    for (int i = 0; i + 1 < turnFrames; ++i) ASSERT_FLOAT_EQ(fov[i], 60) << "frame " << i;
    EXPECT_NEAR(frames / 30.0, turn + 4.95, 0.1);
    EXPECT_LT(fov[turnFrames + 10], 60);
    // Geometric pace: half the zoom time is the geometric mean of the ends.
    const int mid = turnFrames + int(4.95 * 15);
    EXPECT_NEAR(fov[mid], std::sqrt(60 * 0.03), 0.1);

    EXPECT_FLOAT_EQ(input().GetView(), 0.03f);
    EXPECT_FLOAT_EQ(Global::GetCamera()->fieldOfView, 1);  // the rest is digital zoom
    EXPECT_LT(Vector3::Angle(root()->forward(), target), 0.1f);
    EXPECT_TRUE(sim().m_isObserving);
    EXPECT_TRUE(sim().m_ObserveButton_Button->interactable);
    EXPECT_FALSE(input().m_dragBlocked);
    EXPECT_FALSE(input().m_newModeFovLockEnabled);  // stays suspended while observing
}

TEST_F(SessionTest, EndFieldOfViewAndCurveByTarget) {
    const struct {
        const char* name;
        std::optional<PlanetName> planet;
        bool topRank;
        float startFov, endFov;
        double zoomSeconds;
    } cases[] = {
        {"Moon from 0.5°: nothing to zoom", PlanetName::MOON, false, 0.5f, 0.5f, 0},
        {"Sun from 30°", PlanetName::SUN, false, 30, 0.5f, std::log(60.0) / (std::log(100.0) / 3)},
        {"top-rank nebula from 60°", std::nullopt, true, 60, 0.03f, 4.95},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Boot(false);
        input().SetView(c.startFov);
        // Straight ahead: no turn.
        const Vector3 target = root()->forward() * 777.0f;
        sim().SetObserveTarget(target, c.planet, c.topRank);
        sim().OnClickObserveButton();
        const int frames = FramesUntilIdle();
        EXPECT_NEAR(frames / 30.0, c.zoomSeconds, 0.1);
        EXPECT_FLOAT_EQ(input().GetView(), c.endFov);
        module.reset();
    }
}

TEST_F(SessionTest, IneligibleTargetOffersNoButtonOnlyAGuide) {
    Boot(false);
    EXPECT_FALSE(sim().SetObserveTarget(SkyPoint(30, 90), std::nullopt, false));
    EXPECT_FALSE(sim().m_hasObserveTarget);
    EXPECT_TRUE(sim().m_hasSearchGuideTarget);
    EXPECT_FALSE(sim().m_ObserveButton_Button->gameObject()->activeSelf());
    sim().OnClickObserveButton();
    EXPECT_FALSE(sim().m_isObserving);
}

TEST_F(SessionTest, CancelFromThePlanetZoomsBackToThirtyThenTheDeviceTakesOver) {
    Boot(true);
    ASSERT_TRUE(DlgCompass::singleton().GetCompassState());  // the view follows the phone
    input().SetView(60);
    const Vector3 target = SkyPoint(45, root()->rotation().eulerAngles().y + 120);
    sim().SetObserveTarget(target, PlanetName::SATURN, false);
    sim().OnClickObserveButton();
    EXPECT_FALSE(DlgCompass::singleton().GetCompassState());  // the session holds the view
    FramesUntilIdle();
    ASSERT_FLOAT_EQ(input().GetView(), 0.03f);
    EXPECT_TRUE(DlgStarTips::singleton().m_hiddenByObserve);

    const float away = Quaternion::Angle(root()->localRotation, CompassManager::singleton().GetTargetAttitude());
    sim().OnClickObserveButton();
    EXPECT_FALSE(sim().m_isObserving);
    EXPECT_FALSE(sim().m_ObserveButton_Button->gameObject()->activeSelf());  // Leaving: hidden
    EXPECT_FALSE(DlgStarTips::singleton().m_hiddenByObserve);
    // Log zoom back to 30° in about 4.5 s, with the device still off.
    int frames = 0;
    while (input().GetView() < 30 && frames < 300) {
        EXPECT_FALSE(DlgCompass::singleton().GetCompassState());
        module->Frame();
        ++frames;
    }
    EXPECT_NEAR(frames / 30.0, 4.5, 0.1);
    // Then the switch-on turns back at the speed that makes it last as long as the observe turn.
    const float expected = DlgSimulation::CalculateObserveRotateDuration(away);
    const int restore = FramesUntilIdle();
    EXPECT_TRUE(DlgCompass::singleton().GetCompassState());
    EXPECT_NEAR(restore / 30.0, expected, 0.1);
    EXPECT_FLOAT_EQ(input().GetView(), 30);
    EXPECT_LT(Quaternion::Angle(root()->localRotation, CompassManager::singleton().GetTargetAttitude()), 1.0f);
    EXPECT_FALSE(input().m_dragBlocked);
    EXPECT_TRUE(input().m_newModeFovLockEnabled);
}

TEST_F(SessionTest, CancelFromFortyFiveKeepsTheFieldOfView) {
    Boot(false);
    input().SetView(45);
    sim().SetObserveTarget(root()->forward() * 777.0f, PlanetName::MARS, false);
    sim().OnClickObserveButton();
    // Stop the zoom at once by cancelling after the start is done but with the view put back to 45°.
    FramesUntilIdle();
    input().SetView(45);
    sim().OnClickObserveButton();
    Frames(1);
    EXPECT_FALSE(sim().m_observeTransitionRunning);  // no zoom and no gyroscope: over at once
    EXPECT_FLOAT_EQ(input().GetView(), 45);
}

TEST_F(SessionTest, DeviceRestoreEndsWithAMovingPhoneAndHasASpeedFloor) {
    Boot(true);
    input().SetView(30);
    const Vector3 ahead = root()->forward() * 777.0f;
    sim().SetObserveTarget(ahead, PlanetName::MOON, false);
    sim().OnClickObserveButton();
    FramesUntilIdle();
    input().SetView(30);
    // The phone is about 1° off and keeps turning at 30°/s away from the view.
    float az = 181;
    module->Device().SetAttitude(az, 30, 0);
    Frames(1);
    const float away = Quaternion::Angle(root()->localRotation, CompassManager::singleton().GetTargetAttitude());
    ASSERT_LT(away, 3);
    sim().OnClickObserveButton();
    Frames(1);
    EXPECT_GE(CompassManager::singleton().m_smoothEnableRotateSpeed, DlgSimulation::ObserveRestoreMinRotateSpeed);
    int frames = 0;
    while (sim().m_observeTransitionRunning && frames < 300) {
        az += 1;
        module->Device().SetAttitude(az, 30, 0);
        module->Frame();
        ++frames;
    }
    EXPECT_FALSE(sim().m_observeTransitionRunning);
    // The stage lasts its turn time plus one second at most.
    EXPECT_LE(frames / 30.0, DlgSimulation::CalculateObserveRotateDuration(away) + 1 + 0.1);
    EXPECT_FALSE(input().m_dragBlocked);
}

TEST_F(SessionTest, TargetsOfferedWhileObservingAndLeaving) {
    Boot(false);
    const Vector3 jupiter = SkyPoint(30, 100), saturn = SkyPoint(35, 140), mars = SkyPoint(20, 200);
    sim().SetObserveTarget(jupiter, PlanetName::JUPITER, false);
    sim().OnClickObserveButton();
    // An offer during the start transition is dropped.
    EXPECT_TRUE(sim().SetObserveTarget(mars, PlanetName::MARS, false));
    EXPECT_FALSE(sim().m_hasPendingObserveTarget);
    FramesUntilIdle();
    const int session = sim().m_observeSessionId;

    // The same target again changes nothing.
    EXPECT_TRUE(sim().SetObserveTarget(jupiter, PlanetName::JUPITER, false));
    EXPECT_EQ(sim().m_observeSessionId, session);
    EXPECT_TRUE(sim().m_isObserving);

    // Another eligible target: leave, with it waiting; a later offer replaces it.
    EXPECT_TRUE(sim().SetObserveTarget(saturn, PlanetName::SATURN, false));
    EXPECT_FALSE(sim().m_isObserving);
    EXPECT_TRUE(sim().m_observeTransitionRunning);
    EXPECT_TRUE(sim().SetObserveTarget(mars, PlanetName::MARS, false));
    EXPECT_TRUE(sim().SetObserveTarget(SkyPoint(10, 10), std::nullopt, false));  // ineligible: dropped
    FramesUntilIdle();
    EXPECT_TRUE(sim().m_hasObserveTarget);  // Ready with the last eligible one
    EXPECT_FALSE(sim().m_isObserving);
    EXPECT_EQ(sim().m_observeTargetPlanet, PlanetName::MARS);
    EXPECT_LT((sim().m_observeTarget - mars).magnitude(), 1e-3f);
    EXPECT_EQ(sim().m_ObserveButton_Text->text, "观测");
    EXPECT_FLOAT_EQ(input().GetView(), 30);

    // Observing, then an ineligible target: forced stop with the restores, then its guide.
    sim().OnClickObserveButton();
    FramesUntilIdle();
    EXPECT_FALSE(sim().SetObserveTarget(SkyPoint(10, 10), std::nullopt, false));
    EXPECT_FALSE(sim().m_isObserving);
    EXPECT_FALSE(sim().m_hasObserveTarget);
    EXPECT_TRUE(sim().m_hasSearchGuideTarget);
}

TEST_F(SessionTest, HidingTheDialogMidTurnStopsWhereItIs) {
    Boot(false);
    input().SetView(60);
    const Quaternion start = root()->rotation();
    sim().SetObserveTarget(SkyPoint(20, start.eulerAngles().y + 150), PlanetName::VENUS, false);
    sim().OnClickObserveButton();
    Frames(10);  // part way through a turn of about 1 s
    const Vector3 midway = root()->forward();
    EXPECT_GT(Vector3::Angle(start * Vector3::forward, midway), 5);
    sim().SetVisible(false);
    Frames(5);
    EXPECT_LT(Vector3::Angle(midway, root()->forward()), 0.05f);
    EXPECT_FALSE(sim().HasActiveObserveState());
    EXPECT_FALSE(input().m_dragBlocked);
    EXPECT_TRUE(input().m_newModeFovLockEnabled);
    EXPECT_FALSE(DlgStarTips::singleton().m_hiddenByObserve);
    EXPECT_FLOAT_EQ(input().GetView(), 60);
}

TEST_F(SessionTest, TargetNearTheZenithIsTurnedToWithThePitchLimited) {
    Boot(false);
    input().SetView(60);
    sim().SetObserveTarget(SkyPoint(89, 30), PlanetName::JUPITER, false);
    sim().OnClickObserveButton();
    FramesUntilIdle();
    float pitch = root()->rotation().eulerAngles().x;
    if (pitch > 180) pitch -= 360;
    EXPECT_NEAR(pitch, -85, 0.05);  // positive pitch turns the view down
}

}  // namespace
}  // namespace skymap
