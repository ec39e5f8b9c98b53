// Target guidance: the arrow's direction, length and fading, its near zone, and the aim mark.
#include <cmath>

#include "LabelsFixture.h"
#include "hud/DlgCompass.h"
#include "view/CompassManager.h"

namespace skymap::testing_labels {
namespace {

struct ArrowCase {
    const char* what;
    Vector3 forward, up, target;
    float distance, roll, length;
};
// The view's right is up × forward in these axes (+X east, +Y up, +Z north).
const ArrowCase kArrows[] = {
    {"dead ahead", {0, 0, 1}, {0, 1, 0}, {0, 0, 777}, 0, 0, 0.15f},
    {"straight above, looking at the horizon", {0, 0, 1}, {0, 1, 0}, {0, 777, 0}, 90, 0, 0.325f},
    {"to the right (east of north)", {0, 0, 1}, {0, 1, 0}, {777, 0, 0}, 90, -90, 0.325f},
    {"to the left, 30° up", {0, 0, 1}, {0, 1, 0}, {-672.9f, 388.5f, 0}, 90, 60, 0.325f},
    {"behind, a little to the left", {0, 0, 1}, {0, 1, 0}, {-0.1f, 0, -1}, 174.29f, 90, 0.4889f},
    {"straight behind", {0, 0, 1}, {0, 1, 0}, {0, 0, -777}, 180, -90, 0.5f},
    {"looking at the zenith, target at the horizon", {0, 1, 0}, {0, 0, -1}, {0, 0, 777}, 90, 180, 0.325f},
    {"looking at the zenith, target there", {0, 1, 0}, {0, 0, -1}, {0, 777, 0}, 0, 0, 0.15f},
};

TEST(Guidance, ArrowDirectionLengthAndTheBehindRule) {
    for (const ArrowCase& c : kArrows) {
        SCOPED_TRACE(c.what);
        const Vector3 right = Vector3::Cross(c.up, c.forward);
        const DlgCompass::Arrow a = DlgCompass::ComputeArrow(c.forward, c.up, right, c.target);
        ASSERT_TRUE(std::isfinite(a.distance) && std::isfinite(a.roll) && std::isfinite(a.length));
        EXPECT_NEAR(a.distance, c.distance, 0.02f);
        EXPECT_NEAR(std::fabs(Mathf::DeltaAngle(a.roll, c.roll)), 0, 0.05f);
        EXPECT_NEAR(a.length, c.length, 1e-3f);
    }
}

using GuidanceModule = LabelsModuleTest;

TEST_F(GuidanceModule, TheArrowPointsAtTheTargetOnScreenAndFades) {
    Aim(30, 90, 30, 3);
    DlgCompass& compass = DlgCompass::singleton();
    ASSERT_TRUE(compass.IsVisible());
    // A target to the upper left of the view, 10° beyond the quarter-width near zone.
    Transform* root = Global::GetCameraRoot();
    const Vector3 towards = (root->up() - root->right()).normalized();
    const Vector3 axis = Vector3::Cross(root->forward(), towards);
    const Vector3 target = Quaternion::AngleAxis(DlgCompass::NearThreshold() + 10, axis) * root->forward() *
                           Global::SphereRadius;
    compass.SetAimActive(target);
    Frames(15);
    Transform* arrow = compass.m_serchArrow->transform();
    Camera* camera = Global::GetCamera();
    // The arrow's tip and tail on screen, against the target's direction from the screen centre.
    const Vector3 tail = camera->WorldToScreenPoint(arrow->TransformPoint(Vector3(0, 0, 0)));
    const Vector3 tip = camera->WorldToScreenPoint(arrow->TransformPoint(Vector3(20, 0, 0)));
    const Vector3 at = camera->WorldToScreenPoint(target);
    const Vector2 pointing = Vector2(tip.x - tail.x, tip.y - tail.y).normalized();
    const Vector2 wanted = Vector2(at.x - camera->pixelWidth() / 2.0f, at.y - camera->pixelHeight() / 2.0f).normalized();
    EXPECT_GT(Vector2::Dot(pointing, wanted), 0.97f);
    const float alpha = compass.m_serchArrow->material()->GetFloat("_Alpha");
    EXPECT_NEAR(alpha, 0.5f, 0.04f) << "fades in over one second";
    EXPECT_NE(compass.m_textMesh->text.find("°"), std::string::npos);
    EXPECT_EQ(compass.m_textMesh->text, std::to_string(int(std::nearbyint(Vector3::Angle(
                                             Global::GetCameraRoot()->forward(), target)))) + "°");
    // On the target the arrow fades back out, and the text with it.
    InputManager::singleton().SetLookAt(target, true);
    Frames(35);
    EXPECT_EQ(compass.m_serchArrow->material()->GetFloat("_Alpha"), 0.0f);
    EXPECT_EQ(compass.m_textMesh->color.a, 0.0f);
    EXPECT_EQ(compass.m_textMesh->text, "0°");
}

// The arrow drawn in the scene is 0.15 long on the target and 0.5 opposite it (its width 0.5).
TEST_F(GuidanceModule, TheDrawnArrowRunsFromFifteenHundredthsToAHalf) {
    Aim(30, 90, 30, 3);
    DlgCompass& compass = DlgCompass::singleton();
    const Vector3 ahead = Global::GetCameraRoot()->forward() * Global::SphereRadius;
    const struct {
        Vector3 target;
        float length;
    } cases[] = {{ahead, 0.15f}, {-ahead, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        compass.SetAimActive(c.target);
        Frames(2);
        const Vector3 scale = compass.m_serchArrow->transform()->localScale;
        EXPECT_NEAR(scale.x, c.length, 1e-4f);
        EXPECT_NEAR(scale.y, 0.5f, 1e-6f);
    }
}

TEST_F(GuidanceModule, ZoomingInShrinksTheNearZone) {
    Aim(30, 90, 30, 3);
    const float wide = DlgCompass::NearThreshold();
    InputManager::singleton().SetView(10);
    Frames(2);
    const float narrow = DlgCompass::NearThreshold();
    EXPECT_LT(narrow, wide * 0.5f);
    // Independent of the formula: the sky at a quarter width is what the screen shows there.
    Camera* camera = Global::GetCamera();
    const Vector3 centre = Global::GetCameraRoot()->forward() * Global::SphereRadius;
    Vector3 quarter;
    {
        // March along the sky from the centre leftwards until the point reaches x = W/4.
        const Vector3 axis = Global::GetCameraRoot()->up();
        for (float d = 0; d < 30; d += 0.001f) {
            quarter = Quaternion::AngleAxis(-d, axis) * centre;
            if (camera->WorldToScreenPoint(quarter).x <= camera->pixelWidth() / 4.0f) break;
        }
    }
    EXPECT_NEAR(narrow, Vector3::Angle(centre, quarter), 0.05f);
}

TEST_F(GuidanceModule, SwitchingTheDriveOffClearsTheTarget) {
    module->Device().SetHasGyro(true);
    DlgCompass& compass = DlgCompass::singleton();
    compass.SetCompassActive(true);
    compass.SetAimActive(Direction(10, 10) * Global::SphereRadius);
    ASSERT_TRUE(compass.m_Aim_Transform->gameObject()->activeSelf());
    compass.SetCompassActive(false);
    EXPECT_FALSE(compass.m_SerchState);
    EXPECT_FALSE(compass.m_Aim_Transform->gameObject()->activeSelf());
    Frames(1);
    EXPECT_FALSE(compass.m_rotationRoot->activeSelf());
}

TEST_F(GuidanceModule, SetUpTintsAndPlacesTheAimMark) {
    DlgCompass& compass = DlgCompass::singleton();
    ASSERT_NE(compass.m_Aim_Transform, nullptr);
    EXPECT_EQ(compass.m_Aim_Transform->localScale, Vector3(0.5f, 0.5f, 0.5f));
    // The mark is centred on the screen, not on the bottom-centre dialog.
    compass.SetAimActive(Vector3(0, 0, 777));
    const Vector3 p = compass.m_Aim_Transform->position();
    EXPECT_NEAR(p.x, Screen::width / 2.0f, 1.0f);
    EXPECT_NEAR(p.y, Screen::height / 2.0f, 1.0f);
    EXPECT_FALSE(compass.m_ImageBG_Transform->gameObject()->activeSelf());
    EXPECT_FALSE(compass.m_Rotation_Transform->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(compass.m_Rotation_Image->color.a, 0.02f);
    EXPECT_EQ(compass.m_serchQuad->material()->GetFloat("_Alpha"), 1.0f);
    auto* textRenderer = compass.m_textMesh->gameObject()->GetComponent<MeshRenderer>();
    EXPECT_EQ(textRenderer->material()->renderQueue(), 3802);
}

}  // namespace
}  // namespace skymap::testing_labels
