// The sky labels in the running module: star label sizes, placement with the device's roll and
// behind the viewer, the constellation figures' draw-in and draw-out, hiding all at once, and
// labels that never overlap.
#include <algorithm>

#include "LabelsFixture.h"
#include "sky/SunSystemManager.h"
#include "labels/UGUIBillboard.h"

namespace skymap::testing_labels {
namespace {

using Labels = LabelsModuleTest;

constexpr float kOrionAlt = 53.0f, kOrionAz = 176.2f;

RectTransform* LabelOf(const StarObject* star) {
    for (const auto& l : DlgStarTips::singleton().StarLabels())
        if (l.star == star) return dynamic_cast<RectTransform*>(l.label.get());
    return nullptr;
}

const Text* TextOf(const Transform* label) {
    return label ? label->gameObject()->GetComponentInChildren<Text>(true) : nullptr;
}

// Length of a segment as drawn, as a share of its full length.
float Drawn(const ConstellationLineCell& cell) {
    const LineRenderer* lr = cell.gameObject->GetComponent<LineRenderer>();
    const float full = cell.forward.magnitude();
    return full > 0 ? (lr->GetPosition(1) - lr->GetPosition(0)).magnitude() / full : 0;
}

TEST_F(Labels, AStarTakingALeftStarsPlaceIsLabelled) {
    // The allocator often hands a new star the address of one just removed, leaving the list's
    // size and last entry as they were: the same object renamed stands in for that here.
    StarObject* star = AddStar("先来星", Direction(30, 90), 40, 1);
    Aim(30, 90, 20);
    ASSERT_NE(LabelOf(star), nullptr);
    Aim(-30, 270, 20);
    StarObject::RemovedHandler(*star);
    star->name = "后到星";
    Aim(30, 90, 20);
    const Text* text = TextOf(LabelOf(star));
    ASSERT_NE(text, nullptr) << "the star in the left one's place is tracked";
    EXPECT_EQ(text->text, "后到星");
    StarObject::RemovedHandler(*star);
    StarManager::singleton().Stars.pop_back();
}

TEST_F(Labels, StarLabelFontIsHalfTheWholeFontSize) {
    // The whole part halved: 69.9 gives 34, where halving first and rounding would give 35.
    for (float fontSize : {68.57f, 38.57f, 69.9f}) {
        SCOPED_TRACE(fontSize);
        StarObject* star = AddStar("字号星", Direction(30, 90), fontSize, 1);
        Aim(30, 90, 20);
        const Text* text = TextOf(LabelOf(star));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->fontSize, fontSize > 60 ? 34 : 19);  // hand-halved
        EXPECT_EQ(text->text, "字号星");
        Aim(-30, 270, 20);
        EXPECT_EQ(LabelOf(star), nullptr) << "the label goes when the star leaves";
        StarObject::RemovedHandler(*star);
        StarManager::singleton().Stars.pop_back();
    }
}

TEST_F(Labels, StarLabelComesOneFrameAfterEntry) {
    StarObject* star = AddStar("迟一帧", Direction(20, 60), 50, 1);
    InputManager::singleton().SetView(20);
    InputManager::singleton().SetLookAt(Direction(20, 60) * Global::SphereRadius, true);
    LookAtManager& t = LookAtManager::singleton();
    for (int i = 0; i < 5 && std::find(t.CurStars.begin(), t.CurStars.end(), star) == t.CurStars.end(); ++i) Frames(1);
    ASSERT_NE(std::find(t.CurStars.begin(), t.CurStars.end(), star), t.CurStars.end());
    EXPECT_EQ(LabelOf(star), nullptr);
    Frames(1);
    EXPECT_NE(LabelOf(star), nullptr);
    StarObject::RemovedHandler(*star);
    StarManager::singleton().Stars.pop_back();
    Frames(2);
}

TEST_F(Labels, PlacementFollowsTheRollAndHidesBehindTheViewer) {
    Aim(30, 90, 30, 5);
    DlgStarTips& tips = DlgStarTips::singleton();
    SceneObject* obj = Scene::Current().CreateObject("Target");
    obj->transform()->SetPosition(Direction(32, 92) * Global::SphereRadius);
    SceneObject* label = Instantiate(*tips.prefab->gameObject(), tips.m_StarParent_Transform);
    label->SetActive(true);
    auto* rect = label->rectTransform();
    Transform* root = Global::GetCameraRoot();
    Camera* camera = Global::GetCamera();
    // The device rolled by 30°: the label turns by −30° and sits 90 units along the rolled up.
    root->SetRotation(root->rotation() * Quaternion::Euler(0, 0, 30));
    DlgStarTips::SetTipsPosition(obj->transform(), rect, 90);
    ASSERT_TRUE(label->activeSelf());
    EXPECT_NEAR(Mathf::DeltaAngle(rect->rotation().eulerAngles().z, -30), 0, 0.01f);
    const Vector3 s = camera->WorldToScreenPoint(obj->transform()->position());
    Vector2 local;
    auto* parent = dynamic_cast<RectTransform*>(rect->parent());
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(*parent, Vector2(s.x, s.y), nullptr, local));
    const Rect pr = parent->rect();
    const Vector2 objectAt = local - (pr.min() + pr.size() * 0.5f);
    // (0, 90) turned by −30°: (90 sin 30°, 90 cos 30°).
    EXPECT_NEAR(rect->anchoredPosition.x - objectAt.x, 45.0f, 0.05f);
    EXPECT_NEAR(rect->anchoredPosition.y - objectAt.y, 77.942f, 0.05f);
    // Behind the viewer (100° from the view direction): inactive; in front again: active.
    obj->transform()->SetPosition(Direction(-70, 90) * Global::SphereRadius);
    DlgStarTips::SetTipsPosition(obj->transform(), rect, 90);
    EXPECT_FALSE(label->activeSelf());
    obj->transform()->SetPosition(Direction(30, 90) * Global::SphereRadius);
    DlgStarTips::SetTipsPosition(obj->transform(), rect, 90);
    EXPECT_TRUE(label->activeSelf());
}

TEST_F(Labels, FigureDrawsInOverHalfASecond) {
    ConstellationObject* orion = Constellation("猎户座");
    ASSERT_NE(orion, nullptr);
    ASSERT_FALSE(orion->line.empty());
    InputManager::singleton().SetView(30);
    InputManager::singleton().SetLookAt(Direction(kOrionAlt, kOrionAz) * Global::SphereRadius, true);
    Frames(8);  // the pass and a few steps of the draw-in
    const float partway = Drawn(orion->line.front());
    EXPECT_GT(partway, 0.05f);
    EXPECT_LT(partway, 0.99f);
    Frames(12);  // 20 frames = 0.67 s
    for (const ConstellationLineCell& cell : orion->line) {
        EXPECT_TRUE(cell.gameObject->GetComponent<LineRenderer>()->enabled());
        EXPECT_NEAR(Drawn(cell), 1.0f, 1e-4f);
    }
    ASSERT_NE(orion->ui, nullptr);
    EXPECT_EQ(orion->ui->color, DlgStarTips::ConstellationColor);
    EXPECT_EQ(orion->ui->fontSize, 25);
}

TEST_F(Labels, EnteringAndLeavingWithinHalfASecond) {
    Aim(-60, 0, 30);  // looking at the ground: Orion is far away
    ConstellationObject* orion = Constellation("猎户座");
    ASSERT_FALSE(orion->isShowTips);
    orion->Entry();
    Frames(5);
    const float before = Drawn(orion->line.front());
    ASSERT_GT(before, 0.0f);
    ASSERT_LT(before, 1.0f);
    orion->Exit();
    EXPECT_FALSE(orion->isShowTips);
    Frames(1);
    // The draw-out runs from the full length, not from where the draw-in stopped: its first step
    // (one frame of a 0.5 s ease-out from 1 to 0) is longer than the cancelled draw-in got.
    EXPECT_GT(Drawn(orion->line.front()), std::max(before, 0.8f));
    bool labelled = false;
    for (const auto& l : DlgStarTips::singleton().ConstellationLabels()) labelled |= l.constellation == orion;
    EXPECT_FALSE(labelled);
    Frames(20);
    for (const ConstellationLineCell& cell : orion->line) {
        EXPECT_FALSE(cell.gameObject->GetComponent<LineRenderer>()->enabled());
        EXPECT_EQ(Drawn(cell), 0.0f);
    }
}

TEST_F(Labels, ConstellationsOffHidesEverythingAtOnce) {
    InputManager::singleton().SetView(30);
    InputManager::singleton().SetLookAt(Direction(kOrionAlt, kOrionAz) * Global::SphereRadius, true);
    Frames(6);  // Orion's draw-in is under way
    ConstellationObject* orion = Constellation("猎户座");
    ASSERT_TRUE(orion->isShowTips);
    DlgStarTips::singleton().SetConstellationActive(false);
    auto hidden = [&] {
        for (const auto& co : ConstellationLine::singleton().Stars) {
            if (co->ui && co->ui->color.a > 0) return false;
            for (const ConstellationLineCell& cell : co->line)
                if (cell.gameObject->GetComponent<LineRenderer>()->enabled()) return false;
        }
        return true;
    };
    EXPECT_TRUE(hidden());
    Frames(30);
    EXPECT_TRUE(hidden()) << "a cancelled draw-in must not bring a figure back";
    DlgStarTips::singleton().SetConstellationActive(true);
}

// Label rectangles on the canvas, for the overlap check.
Rect Bounds(const Transform* label) {
    const Text* text = TextOf(label);
    const Vector3 c = label->position();
    const float w = text->preferredWidth(), h = text->preferredHeight();
    return Rect(c.x - w / 2, c.y - h / 2, w, h);
}

TEST_F(Labels, NoTwoShownLabelsOverlap) {
    // Orion's belt with three stars labelled close together, and the bodies in view.
    Aim(kOrionAlt, kOrionAz, 30);
    std::vector<const Transform*> shown;
    DlgStarTips& tips = DlgStarTips::singleton();
    for (const auto& l : tips.StarLabels()) shown.push_back(l.label.get());
    for (const auto& l : tips.ConstellationLabels()) shown.push_back(l.label.get());
    for (const auto& b : tips.Binding) shown.push_back(b.second.get());
    std::erase_if(shown, [](const Transform* t) { return !t || !t->gameObject()->activeInHierarchy(); });
    ASSERT_GE(shown.size(), 5u);
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const Rect a = Bounds(shown[i]), b = Bounds(shown[j]);
            const bool overlap = a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
            EXPECT_FALSE(overlap) << TextOf(shown[i])->text << " / " << TextOf(shown[j])->text;
        }
}

TEST_F(Labels, NoLabelInsideTheSunsOrMoonsDiscButItsOwn) {
    // The discs as drawn: the Moon a sphere of its scale; the Sun a picture on a 46-unit quad,
    // its disc painted at 0.55 of the half-width and the rest glow (tools/assets).
    const struct {
        PlanetName body;
        float discOfScale;  // the disc's radius for a scale of 1
    } cases[] = {{PlanetName::MOON, 0.5f}, {PlanetName::SUN, 23 * 0.55f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.body));
        const PlanetObject* body = SunSystemManager::singleton().planets[int(c.body)];
        const Vector3 at = body->transform()->position();
        const float worldRadius = c.discOfScale * body->transform()->lossyScale().x;
        InputManager::singleton().SetView(4);
        InputManager::singleton().SetLookAt(at, true);
        // A star inside the disc, towards its edge: its label's close places lie in the disc; a
        // short line takes it out beyond the edge.
        const float discAngle = std::atan(worldRadius / at.magnitude()) * Mathf::Rad2Deg;
        const Vector3 beside = Quaternion::AngleAxis(0.8f * discAngle, Vector3(0, 1, 0)) * at;
        StarObject* star = AddStar("盘旁星", beside, 60, 0.5f);
        Frames(25);
        Camera* camera = Global::GetCamera();
        const Vector3 centre = camera->WorldToScreenPoint(at);
        const Vector3 e = camera->WorldToScreenPoint(at + camera->transform()->up() * worldRadius);
        const float radius = Vector2(e.x - centre.x, e.y - centre.y).magnitude();
        ASSERT_GT(radius, 60.0f) << "the disc is large at this field";
        const RectTransform* label = LabelOf(star);
        ASSERT_NE(label, nullptr);
        ASSERT_TRUE(label->gameObject()->activeInHierarchy()) << "a place beyond the disc is free";
        const Rect b = Bounds(label);
        const float nx = std::clamp(centre.x, b.x, b.xMax()), ny = std::clamp(centre.y, b.y, b.yMax());
        EXPECT_GE(std::hypot(centre.x - nx, centre.y - ny), radius * 0.98f);
        StarObject::RemovedHandler(*star);
        StarManager::singleton().Stars.pop_back();
        Frames(2);
    }
}

TEST_F(Labels, ABodyLabelNearTheTopStaysWhollyOnTheScreen) {
    // Saturn just under the top edge, across the top from the middle to the buttons on the
    // right: its label's own place runs past the top, so it moves clear onto the screen or waits.
    const PlanetObject* saturn = SunSystemManager::singleton().planets[int(PlanetName::SATURN)];
    Transform* label = nullptr;
    for (const auto& [body, l] : DlgStarTips::singleton().Binding)
        if (body.get() == saturn->transform()) label = l.get();
    ASSERT_NE(label, nullptr);
    const Vector3 at = saturn->transform()->position().normalized();
    const float alt = std::asin(at.y) * Mathf::Rad2Deg, az = std::atan2(at.x, at.z) * Mathf::Rad2Deg;
    const struct {
        float below, left;  // degrees the view's centre is below and left of Saturn
    } cases[] = {{26.0f, 0.0f}, {26.5f, -15.0f}, {26.5f, -25.0f}, {27.0f, -32.0f}, {27.0f, -38.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.below << " " << c.left);
        Aim(alt - c.below, az + c.left, 30, 5);
        const Vector3 s = Global::GetCamera()->WorldToScreenPoint(saturn->transform()->position());
        ASSERT_TRUE(s.z > 0 && s.x > 0 && s.x < Screen::width && s.y > Screen::height * 0.8f && s.y < Screen::height)
            << "Saturn near the top: " << s.x << "," << s.y;
        if (!label->gameObject()->activeInHierarchy()) continue;
        const Rect r = Bounds(label);
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.xMax() <= Screen::width && r.yMax() <= Screen::height)
            << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
}

TEST_F(Labels, LabelsKeepClearOfTheDirectionLetters) {
    // A star a little below a horizon letter: its label's first place lies on the letter. The
    // letter's extent is its glyph mesh as the camera sees it.
    for (const char* letterName : {"WorldDir/N", "WorldDir/E"}) {
        SCOPED_TRACE(letterName);
        SceneObject* letter = Scene::Current().Find(letterName);
        ASSERT_NE(letter, nullptr);
        TextMesh* glyphs = letter->GetComponent<TextMesh>();
        ASSERT_NE(glyphs, nullptr);
        const Vector3 at = letter->transform()->position();
        InputManager::singleton().SetView(30);
        InputManager::singleton().SetLookAt(at.normalized() * Global::SphereRadius, true);
        // Bright (its label size that of magnitude 2), so no star nearby stands nearer its label.
        StarObject* star = AddStar("字下星", at - Vector3(0, 50, 0), 60, 0.5f);
        Frames(25);
        const Mesh* mesh = glyphs->BuildMesh();
        ASSERT_NE(mesh, nullptr);
        Camera* camera = Global::GetCamera();
        Vector2 lo(1e30f, 1e30f), hi(-1e30f, -1e30f);
        for (int k = 0; k < 8; ++k) {
            const auto& b = mesh->bounds();
            const Vector3 local((k & 1) ? b.max().x : b.min().x, (k & 2) ? b.max().y : b.min().y,
                                (k & 4) ? b.max().z : b.min().z);
            const Vector3 sp = camera->WorldToScreenPoint(letter->transform()->TransformPoint(local));
            lo = Vector2(std::min(lo.x, sp.x), std::min(lo.y, sp.y));
            hi = Vector2(std::max(hi.x, sp.x), std::max(hi.y, sp.y));
        }
        ASSERT_GT(hi.y - lo.y, 40.0f) << "the letter is large at this field";
        const RectTransform* label = LabelOf(star);
        ASSERT_NE(label, nullptr);
        ASSERT_TRUE(label->gameObject()->activeInHierarchy()) << "a place beside or below the letter is free";
        const Rect r = Bounds(label);
        EXPECT_FALSE(r.x < hi.x && lo.x < r.xMax() && r.y < hi.y && lo.y < r.yMax())
            << "label " << r.x << "," << r.y << " " << r.width << "x" << r.height << " letter " << lo.x << "," << lo.y
            << ".." << hi.x << "," << hi.y;
        StarObject::RemovedHandler(*star);
        StarManager::singleton().Stars.pop_back();
        Frames(2);
    }
}

TEST_F(Labels, BillboardFacesForwardUnderATurnedParent) {
    SceneObject* parent = Scene::Current().CreateObject("Turned");
    parent->transform()->SetRotation(Quaternion::Euler(20, 130, 35));
    SceneObject* element = Scene::Current().CreateObject("Billboard", parent->transform());
    element->AddComponent<UGUIBillboard>();
    Frames(1);
    EXPECT_LT(Quaternion::Angle(element->transform()->rotation(), Quaternion::identity), 0.01f);
}

}  // namespace
}  // namespace skymap::testing_labels
