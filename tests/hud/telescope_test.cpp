// The telescope record: mode switch, field-of-view lock, refused records, the eyepiece picker,
// the eyepiece circle and the "Fov" text.
#include "HudFixture.h"

#include "hud/InitScrollRect.h"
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
    // The circle is sized and placed by the lock, then follows the attitude mode (off here).
    Menu().SetCameraCircleActive(true);
    Menu().SetFovLock(10, 700);
    // The scale is about 0.01286, so the tolerance is much tighter than the one used for angles.
    EXPECT_NEAR(Circle()->localScale.x, expected / 200.0f, 1e-6f);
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

TEST_F(HudTest, RefusedRecordsChangeNothing) {
    ASSERT_TRUE(Menu().ParseJson(kLegacy10on700));
    Frames(2);
    const float before = InputManager::singleton().GetView();
    const struct {
        const char* why;
        const char* json;
    } cases[] = {
        {"only isObserve: 60 ÷ (0 ÷ 0) × 3", R"({"isObserve":0})"},
        {"observe without eyepieces", R"({"isObserve":1})"},
        {"not JSON", "eyepiece 10"},
        {"not an object", "[10, 700]"},
        {"zero focal length", R"({"eyepieceList":[10],"selectedEyepiece":10,"selectedFocalDistance":0})"},
        {"negative eyepiece", R"({"eyepieceList":[10],"selectedEyepiece":-10,"selectedFocalDistance":700})"},
        {"a number as text", R"({"eyepieceList":[10],"selectedEyepiece":"10","selectedFocalDistance":700})"},
        {"beyond single precision", R"({"eyepieceList":[10],"selectedEyepiece":1e39,"selectedFocalDistance":700})"},
        {"empty eyepiece list", R"({"eyepieceList":[],"selectedEyepiece":10,"selectedFocalDistance":700})"},
        {"a bad eyepiece in the list", R"({"eyepieceList":[10,0],"selectedEyepiece":10,"selectedFocalDistance":700})"},
        {"a list that is not one", R"({"eyepieceList":10,"selectedEyepiece":10,"selectedFocalDistance":700})"},
        {"isObserve not an integer", R"({"eyepieceList":[10],"selectedEyepiece":10,"selectedFocalDistance":700,"isObserve":1.5})"},
    };
    // The cases run in turn on the same menu, so state damaged by one would show up in those after
    // it too. 1e39 is refused because the largest float is about 3.4e38.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(Menu().ParseJson(c.json));
        Frames(1);
        EXPECT_FALSE(Global::IsNewSolarSystemActive());
        // Compared exactly, since a refused record must leave the value untouched rather than
        // recompute something close.
        EXPECT_EQ(InputManager::singleton().GetView(), before);
        // ASSERT ends the test here if the record is gone, before the next line dereferences the
        // optional.
        ASSERT_TRUE(Menu().telescopeData.has_value());
        EXPECT_EQ(Menu().telescopeData->selectedEyepiece, 10.0f);
    }
    // The host's message reaches the same check.
    Host("getFocus", R"({"isObserve":0})");
    EXPECT_EQ(InputManager::singleton().GetView(), before);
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
