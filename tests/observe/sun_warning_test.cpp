// The observe screen's Sun warning: with "观测" offered on the Sun and while observing it, and
// whenever the Sun is in the view or less than 10° beyond its edge.
#include <cmath>

#include "observe_fixture.h"
#include "platform/render/render_components.h"
#include "platform/ui/ui.h"
#include "sky/SunSystemManager.h"

namespace skymap {
namespace {

class SunWarningTest : public ObserveFixture {
protected:
    static Vector3 Sun() {
        return SunSystemManager::singleton().newPlanetMap.at(PlanetName::SUN)->transform()->position();
    }
    static bool WarningShown() {
        return sim().m_SunWarning && sim().m_SunWarning->gameObject()->activeInHierarchy();
    }
};

TEST_F(SunWarningTest, ObservingTheSunNeverGoesWithoutTheWarning) {
    // The phone's view ends 10.5° from the classic routines' Sun; the true Sun stands 9.8° off,
    // inside the warning's margin, so the view's start is taken with the classic places.
    model = "classic";
    Boot(true);  // the phone holds the view south, 30° up; the Sun is far below the horizon
    ASSERT_GT(Vector3::Angle(root()->forward(), Sun()), 90.0f);
    EXPECT_FALSE(WarningShown());
    // "观测" is offered on the Sun while the view is still far from it: the warning comes with it.
    sim().SetObserveTarget(Sun(), PlanetName::SUN, false);
    ASSERT_TRUE(sim().m_ObserveButton_Button->gameObject()->activeSelf());
    EXPECT_EQ(sim().m_ObserveButton_Text->text, "观测");
    EXPECT_TRUE(WarningShown());
    sim().OnClickObserveButton();
    for (int i = 0; i < 600 && sim().m_observeTransitionRunning; ++i) {
        module->Frame();
        ASSERT_TRUE(WarningShown()) << "frame " << i;
    }
    ASSERT_TRUE(sim().m_isObserving);
    EXPECT_LT(Vector3::Angle(root()->forward(), Sun()), 0.1f);
    EXPECT_TRUE(WarningShown());
    // The text pulses between yellow and blue.
    Text* text = sim().m_SunWarning_Text;
    ASSERT_NE(text, nullptr);
    EXPECT_FLOAT_EQ(text->color.r + text->color.b, 1.0f);
    EXPECT_EQ(text->text, "太阳就在附近：请勿用望远镜或肉眼直视太阳");
    // Back to the phone's view, far from the Sun: the warning goes.
    sim().OnClickObserveButton();
    FramesUntilIdle();
    Frames(60);
    ASSERT_GT(Vector3::Angle(root()->forward(), Sun()), 90.0f);
    EXPECT_FALSE(WarningShown());
}

TEST_F(SunWarningTest, ShownWhileTheSunIsInTheViewOrWithinTenDegreesOfIt) {
    const struct {
        const char* what;
        float fov;     // the view's field (virtual, as the observe screen's zoom sets it)
        float offset;  // degrees from the view's centre to the Sun, across the screen
        bool onScreen, shown;
    } cases[] = {
        // At 0.03° the view reaches a few hundredths of a degree from its centre.
        {"telescope field, Sun 9.5° off", 0.03f, 9.5f, false, true},
        {"telescope field, Sun 10.5° off", 0.03f, 10.5f, false, false},
        // At 30° the screen shows some 50° each side: a Sun 25° off is on it.
        {"wide field, Sun on the screen", 30, 25, true, true},
        {"wide field, Sun far outside", 30, 100, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Boot(false);
        // The view turned about its own vertical away from the Sun, held level.
        const Vector3 sun = Sun().normalized();
        const Vector3 localUp = Vector3::ProjectOnPlane(Vector3::up, sun).normalized();
        const Vector3 aim = Quaternion::AngleAxis(c.offset, localUp) * sun;
        input().SetLookAt(aim * Global::SphereRadius, true);
        sim().ApplyObserveFov(c.fov);
        Frames(2);
        ASSERT_LT(Vector3::Angle(root()->forward(), aim), 0.05f);
        ASSERT_NEAR(Vector3::Angle(root()->forward(), sun), c.offset, 0.05f);
        Camera* camera = Global::GetCamera();
        const Vector3 p = camera->WorldToScreenPoint(Sun());
        const bool onScreen = p.z > 0 && p.x >= 0 && p.x <= camera->pixelWidth() && p.y >= 0 && p.y <= camera->pixelHeight();
        ASSERT_EQ(onScreen, c.onScreen);
        EXPECT_EQ(WarningShown(), c.shown);
        module.reset();
    }
}

}  // namespace
}  // namespace skymap
