// The telescope record: mode switch, field-of-view lock, refused records, the eyepiece picker,
// the eyepiece circle and the "Fov" text.
#include "HudFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "headless.h"
#include "hud/InitScrollRect.h"
#include "platform/core/scene.h"
#include "platform/render/render_device.h"
#include "platform/core/log.h"
#include "platform/render/render.h"
#include "platform/ui/ui_scroll.h"
#include "sky/MeshGrid.h"
#include "view/InputManager.h"

namespace skymap::testing_hud {
namespace {

// Feeds telescope records to the menu and checks what follows in the view angle, the camera's
// child objects and the eyepiece rows. A test typically passes JSON to ParseJson, steps some
// frames so that per-frame work can run, then reads InputManager, the scene or the menu's own
// fields. Outside observe mode the expected view is 180 × eyepiece ÷ focal length, so this shared
// record gives 180 × 10 ÷ 700 = 2.5714°. The number helpers at the end are tested without the
// fixture.
constexpr const char* kLegacy10on700 =
    R"({"eyepieceList":[6,8,10,12.5,20,25],"selectedEyepiece":10,"selectedObjective":70,"selectedFocalDistance":700,"isObserve":0})";

// Find must return the child even while it is inactive, because the observe test reads activeSelf
// on a hidden circle and arrow.
Transform* Circle() { return Global::GetCamera()->transform()->Find("Quad"); }
Transform* CameraArrow() { return Global::GetCamera()->transform()->Find("Arrow"); }

TEST_F(HudTest, LegacyRecordLocksTheEyepieceFieldAndSizesTheCircle) {
    ASSERT_TRUE(Menu().ParseJson(kLegacy10on700));
    Frames(2);
    // 60° apparent field ÷ magnification 70, three fields across: 180 × 10 ÷ 700.
    const float expected = 2.5714286f;
    EXPECT_FALSE(Global::IsNewSolarSystemActive());
    EXPECT_NEAR(InputManager::singleton().GetView(), expected, 1e-4f);
    EXPECT_NEAR(InputManager::singleton().view, expected, 1e-4f);
    // The circle is sized and shown by the lock, then follows the attitude mode (off here); its
    // size on the picture is measured below.
    Menu().SetCameraCircleActive(true);
    Menu().SetFovLock(10, 700);
    EXPECT_TRUE(Menu().IsFovCircleActive());
}

TEST_F(HudTest, ObserveRecordEntersObserveModeAtThirtyDegreesWithCircleAndArrowHidden) {
    // Turned on first, so that the hidden circle below is the work of the record and not the
    // starting state.
    Menu().SetCameraCircleActive(true);
    // The selected 12.5 is not in the list, and the record is still accepted. Its own numbers
    // would give 180 × 12.5 ÷ 900 = 2.5°, so the 30° below can only come from observe mode.
    ASSERT_TRUE(Menu().ParseJson(R"({"eyepieceList":[10],"selectedEyepiece":12.5,"selectedFocalDistance":900,"isObserve":1})"));
    Frames(3);
    EXPECT_TRUE(Global::IsNewSolarSystemActive());
    EXPECT_NEAR(InputManager::singleton().GetView(), 30.0f, 1e-4f);
    EXPECT_FALSE(Circle()->gameObject()->activeSelf());
    EXPECT_FALSE(CameraArrow()->gameObject()->activeSelf());
    EXPECT_FALSE(Menu().IsFovCircleActive());
    EXPECT_EQ(Menu().m_defaultFov.eyepiece, 12.5f);
    EXPECT_EQ(Menu().m_defaultFov.focalLength, 900.0f);
    // The grid stays hidden in observe mode whatever the toggles say, and comes back after.
    EXPECT_FALSE(MeshGrid::singleton().root->activeSelf());
    // No frame runs before the next check, so ParseJson itself has to bring the grid back.
    ASSERT_TRUE(Menu().ParseJson(kLegacy10on700));
    EXPECT_TRUE(MeshGrid::singleton().root->activeSelf());
}

TEST_F(HudTest, RecordTableGivesModeAndFieldOrIsRefusedWithItsReasonLogged) {
    // Each record is sent after a 20 mm on 700 mm record in the sky map (180 × 20 ÷ 700 = 5.143°),
    // so a refused one leaves that field and mode.
    constexpr const char* kBase =
        R"({"eyepieceList":[20],"selectedEyepiece":20,"selectedFocalDistance":700,"isObserve":0})";
    const float base = 180.0f * 20 / 700;
    using Rows = std::vector<std::string>;
    const Rows usual{"", "10 mm", "6 mm", "8 mm", "12.5 mm", "20 mm", "25 mm", ""};
    const struct {
        const char* why;
        const char* json;
        bool accepted;
        bool observe;
        float field;
        Rows rows;  // the picker's rows for an accepted record
    } cases[] = {
        {"no list: the usual eyepieces", R"({"selectedEyepiece":10,"selectedObjective":70,"selectedFocalDistance":700,"isObserve":0})",
         true, false, 180.0f * 10 / 700, usual},
        {"empty list", R"({"eyepieceList":[],"selectedEyepiece":10,"selectedFocalDistance":700})", true, false,
         180.0f * 10 / 700, usual},
        {"only isObserve 1: observe mode locks its own field", R"({"isObserve":1})", true, true, 30,
         Rows{"", "6 mm", "8 mm", "10 mm", "12.5 mm", "20 mm", "25 mm", ""}},
        {"observe with a zero eyepiece", R"({"eyepieceList":[9],"selectedEyepiece":0,"selectedFocalDistance":700,"isObserve":1})",
         true, true, 30, Rows{"", "9 mm", ""}},
        {"a zero eyepiece in the list is left out", R"({"eyepieceList":[10,0,-4,25],"selectedEyepiece":25,"selectedFocalDistance":150})",
         true, false, 180.0f * 25 / 150, Rows{"", "25 mm", "10 mm", ""}},
        {"zero eyepiece", R"({"eyepieceList":[10],"selectedEyepiece":0,"selectedFocalDistance":700,"isObserve":0})", false, false, 0, {}},
        {"NaN eyepiece (not JSON)", R"({"eyepieceList":[10],"selectedEyepiece":NaN,"selectedFocalDistance":700})", false, false, 0, {}},
        {"only isObserve 0: 0 ÷ 0", R"({"isObserve":0})", false, false, 0, {}},
        {"zero focal length", R"({"eyepieceList":[10],"selectedEyepiece":10,"selectedFocalDistance":0})", false, false, 0, {}},
        {"negative eyepiece", R"({"selectedEyepiece":-10,"selectedFocalDistance":700})", false, false, 0, {}},
        {"beyond single precision", R"({"selectedEyepiece":1e39,"selectedFocalDistance":700})", false, false, 0, {}},
        {"a list value beyond single precision", R"({"eyepieceList":[1e39],"selectedEyepiece":10,"selectedFocalDistance":700})", false, false, 0, {}},
        {"a number as text", R"({"selectedEyepiece":"10","selectedFocalDistance":700})", false, false, 0, {}},
        {"a list that is not one", R"({"eyepieceList":10,"selectedEyepiece":10,"selectedFocalDistance":700})", false, false, 0, {}},
        {"isObserve not an integer", R"({"selectedEyepiece":10,"selectedFocalDistance":700,"isObserve":1.5})", false, false, 0, {}},
        {"not JSON", "eyepiece 10", false, false, 0, {}},
        {"not an object", "[10, 700]", false, false, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(Menu().ParseJson(kBase));
        Frames(2);
        ASSERT_NEAR(InputManager::singleton().GetView(), base, 1e-4f);
        LogCapture log;
        // The log switch is off, as the module leaves it: a refusal is logged all the same.
        EXPECT_EQ(Menu().ParseJson(c.json), c.accepted);
        Frames(2);
        EXPECT_EQ(Global::IsNewSolarSystemActive(), c.accepted && c.observe);
        if (c.accepted) {
            EXPECT_NEAR(InputManager::singleton().GetView(), c.field, 1e-4f);
            EXPECT_EQ(Menu().GetStr(), c.rows);
        } else {
            EXPECT_NEAR(InputManager::singleton().GetView(), base, 1e-4f);
            ASSERT_TRUE(Menu().telescopeData.has_value());
            EXPECT_EQ(Menu().telescopeData->selectedEyepiece, 20.0f);
            EXPECT_TRUE(log.Contains(LogLevel::Warning, "refused"));
        }
    }
    // The reason is named.
    {
        LogCapture log;
        EXPECT_FALSE(Menu().ParseJson(R"({"selectedEyepiece":0,"selectedFocalDistance":700})"));
        EXPECT_TRUE(log.Contains("selectedEyepiece must be above 0"));
    }
    // The host's message reaches the same rules.
    ASSERT_TRUE(Menu().ParseJson(kBase));
    Host("getFocus", R"({"selectedEyepiece":10,"selectedFocalDistance":700})");
    EXPECT_NEAR(InputManager::singleton().GetView(), 180.0f * 10 / 700, 1e-4f);
}

// The ring's radius on the picture, in pixels from the picture's centre: the pixels the circle
// changes (a frame with it against one without), away from its four ticks.
double RingRadiusPixels(int width, int height) {
    RenderDevice& device = *testing_support::Headless::Get().device;
    SceneRenderer renderer(device);
    auto grab = [&](bool circle) {
        DlgMenu_landscape::singleton().SetCameraCircleActive(circle);
        device.BeginFrame(width, height);
        renderer.Render(Scene::Current(), Global::GetCamera());
        ImageRGBA img;
        device.ReadPixels(img);
        device.EndFrame();
        return img;
    };
    const ImageRGBA with = grab(true), without = grab(false);
    std::vector<double> radii;
    for (int y = 0; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x) {
            const std::uint8_t *a = with.At(x, y), *b = without.At(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 90) continue;
            const double dx = x + 0.5 - width / 2.0, dy = y + 0.5 - height / 2.0;
            const double turn = std::fmod(std::atan2(dy, dx) * 180 / M_PI + 360, 90);
            if (turn < 8 || turn > 82) continue;
            radii.push_back(std::hypot(dx, dy));
        }
    if (radii.size() < 20) return 0;
    std::nth_element(radii.begin(), radii.begin() + radii.size() / 2, radii.end());
    return radii[radii.size() / 2];
}

// Where a ray `pixels` from the centre of a picture `height` high through a vertical field of
// `fov` degrees meets the sky sphere (radius 777, the camera 700 behind its centre), as an angle
// from the view's centre seen from the sphere's centre.
double SkyAngleOfPixelRadius(double pixels, double height, double fov) {
    const double k = M_PI / 180, R = 777, D = 700;
    const double beta = std::atan(pixels / (height / 2) * std::tan(fov / 2 * k));
    const double t = D * std::cos(beta) + std::sqrt(R * R - D * D * std::sin(beta) * std::sin(beta));
    return std::atan2(t * std::sin(beta), t * std::cos(beta) - D) / k;
}

TEST_F(HudTest, EyepieceCircleOnThePictureSpansTheEyepiecesTrueField) {
    ASSERT_TRUE(testing_support::Headless::Get().device) << testing_support::Headless::Get().error;
    const struct {
        float eyepiece, focal;
    } cases[] = {{10, 700}, {25, 150}, {6, 1200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.eyepiece) + " mm on " + std::to_string(c.focal) + " mm");
        Menu().SetFovLock(c.eyepiece, c.focal);
        Frames(2);
        const int w = Screen::width, h = Screen::height;
        const double r = RingRadiusPixels(w, h);
        ASSERT_GT(r, 5);
        const double fov = Global::GetCamera()->fieldOfView;
        // A 60° apparent field divided by the magnification Fo ÷ Fe.
        const double trueField = 60.0 * c.eyepiece / c.focal;
        EXPECT_NEAR(2 * SkyAngleOfPixelRadius(r, h, fov), trueField, 0.05 * trueField) << r << " px at " << fov << "°";
    }
}

// Collects the labels in row order and skips rows that have no cell, so the result holds just the
// rows currently built. Eight indexes cover the longest list used here: six eyepieces plus the
// blank row at each end.
std::vector<std::string> Labels(RecycledList* list) {
    std::vector<std::string> out;
    for (int r = 0; r < 8; ++r)
        if (SceneObject* cell = list->CellAt(r))
            out.push_back(cell->transform()->Find("Label")->gameObject()->GetComponent<Text>()->text);
    return out;
}

TEST_F(HudTest, PickerRowsComeFromTheRecordInForce) {
    using Rows = std::vector<std::string>;
    // No record yet: the default eyepieces.
    EXPECT_EQ(Menu().GetStr(), (Rows{"", "6 mm", "8 mm", "10 mm", "12.5 mm", "20 mm", "25 mm", ""}));
    ASSERT_TRUE(Menu().ParseJson(kLegacy10on700));
    Menu().SetFovPanel(true);
    Frames(2);
    // This pointer is used again after the second record, so refilling the picker must keep the
    // same list object.
    RecycledList* list = Menu().m_fovList->list();
    EXPECT_EQ(Menu().m_fovRows, (Rows{"", "10 mm", "6 mm", "8 mm", "12.5 mm", "20 mm", "25 mm", ""}));
    EXPECT_EQ(Labels(list), (Rows{"", "10 mm", "6 mm"}));  // the three rows in view
    // The row under the selection line: at the top, the first eyepiece.
    EXPECT_EQ(Menu().curFovStr, "10 mm");
    // A later record replaces the eyepieces shown.
    ASSERT_TRUE(Menu().ParseJson(R"({"eyepieceList":[9,32],"selectedEyepiece":32,"selectedFocalDistance":1200})"));
    Frames(2);
    // The selected eyepiece moves to the front and the others keep the record's order; the blank
    // rows stay at both ends.
    EXPECT_EQ(Menu().m_fovRows, (Rows{"", "32 mm", "9 mm", ""}));
    EXPECT_EQ(Labels(list), (Rows{"", "32 mm", "9 mm"}));
    EXPECT_EQ(Menu().curFovStr, "32 mm");
    // Scrolled by two row pitches: two rows further down.
    ASSERT_TRUE(Menu().ParseJson(kLegacy10on700));
    // At the top, row 1 is under the line; two pitches further is row 3 of "", 10, 6, 8, which is
    // 8 mm. The extra 10 units show that the offset need not be an exact multiple.
    Menu().m_SelectFov_VerticalScroll_Content_Transform->anchoredPosition.y = 2 * DlgMenu_landscape::FovRowPitch + 10;
    Frames(2);
    EXPECT_EQ(Menu().curFovStr, "8 mm");
    Menu().OnSelectFovConfirmClick();
    EXPECT_FALSE(Shown(Menu().m_SelectFov_Transform));
    EXPECT_NEAR(InputManager::singleton().GetView(), 180.0f * 8 / 700, 1e-4f);
}

TEST_F(HudTest, ConfirmingWithoutARecordUsesSevenHundredMillimetres) {
    Menu().SetFovPanel(true);
    EXPECT_TRUE(Shown(Menu().m_SelectFov_Transform));
    EXPECT_FALSE(Shown(Menu().m_Serch_Button));
    // Set by hand and confirmed with no frame between, so the scroll position gets no chance to
    // replace it.
    Menu().curFovStr = "20 mm";
    Menu().OnSelectFovConfirmClick();
    EXPECT_TRUE(Shown(Menu().m_Serch_Button));
    EXPECT_NEAR(InputManager::singleton().GetView(), 180.0f * 20 / 700, 1e-4f);
    // A row without digits changes nothing.
    Menu().curFovStr = "";
    Menu().OnSelectFovConfirmClick();
    EXPECT_NEAR(InputManager::singleton().GetView(), 180.0f * 20 / 700, 1e-4f);
}

TEST(HudNumbers, RowNumbersFovTextAndPictureScale) {
    EXPECT_EQ(DlgMenu_landscape::GetNumber("12.5 mm"), 12.5f);
    EXPECT_EQ(DlgMenu_landscape::GetNumber("6 mm"), 6.0f);
    EXPECT_EQ(DlgMenu_landscape::GetNumber(""), 0.0f);
    EXPECT_EQ(DlgMenu_landscape::GetNumber("mm"), 0.0f);

    // Small angles get four decimals: 0.8571 here, against two for 2.57 and 30.00.
    EXPECT_EQ(DlgMenu_landscape::FormatFovText(6.0f / 7.0f), "Fov 0.8571");
    EXPECT_EQ(DlgMenu_landscape::FormatFovText(30.0f), "Fov 30.00");
    EXPECT_EQ(DlgMenu_landscape::FormatFovText(180.0f * 10 / 700), "Fov 2.57");

    // The scale is the smaller of 80 ÷ width and 80 ÷ height: 100 × 400 gives min(0.8, 0.2) = 0.2.
    // A zero side gives 0.
    const struct {
        int x, y;
        float scale;
    } pictures[] = {
        {40, 20, 2.0f},    // small and wide: the width grows to 80
        {20, 40, 2.0f},    // small and tall: the height grows to 80
        {80, 80, 1.0f},
        {160, 80, 0.5f},   // too wide: shrunk to fit
        {100, 400, 0.2f},  // too tall
        {0, 40, 0.0f},     // no pixels: missing, no division by zero
        {40, 0, 0.0f},
    };
    for (const auto& p : pictures) EXPECT_EQ(DlgMenu_landscape::ResizeImage(p.x, p.y, 80, 80), p.scale) << p.x << "×" << p.y;
}

TEST_F(HudTest, FovTextFollowsTheCamera) {
    ASSERT_TRUE(Menu().ParseJson(kLegacy10on700));
    Frames(3);
    EXPECT_EQ(Menu().m_Fov_Text->text, "Fov 2.57");
}

}  // namespace
}  // namespace skymap::testing_hud
