// Names beside their own objects, measured on the running module's screen: in tight groups
// (Orion's belt, the Southern Cross), at two fields, from Beijing and Sydney, on two screens and
// with the phone rolled, every star and body name is nearer its own object than any other
// labelled object and any star at least as bright; a name standing off has a line to its own.
// Also: the Sun's name finds a place under the display's panels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/Global.h"
#include "core/Module.h"
#include "hud/AutoPositionManager.h"
#include "hud/DlgMenu_landscape.h"
#include "labels/DlgStarTips.h"
#include "labels/LookAtManager.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/services/device.h"
#include "platform/services/host.h"
#include "platform/ui/ui.h"
#include "sky/StarManager.h"
#include "sky/SunSystemManager.h"
#include "view/InputManager.h"
#include "module_options.h"

namespace skymap {
namespace {

struct Place {
    const char* name;
    float lat, lon;
    const char* utc;  // an evening with the groups well up
};
const Place kBeijing{"Beijing", 39.9f, 116.3f, "2026-01-15T14:00:00Z"};
const Place kSydney{"Sydney", -33.87f, 151.21f, "2026-02-15T11:00:00Z"};

// Mean apparent magnitudes of the bodies (published tables); a body's name must not stand
// nearer a star at least this bright.
float BodyMagnitude(PlanetName n) {
    switch (n) {
        case PlanetName::SUN: return -26.7f;
        case PlanetName::MOON: return -12.7f;
        case PlanetName::VENUS: return -4.2f;
        case PlanetName::JUPITER: return -2.3f;
        case PlanetName::MARS: return 0.7f;
        case PlanetName::MERCURY: return 0.2f;
        case PlanetName::SATURN: return 0.7f;
        case PlanetName::URANUS: return 5.7f;
        case PlanetName::NEPTUNE: return 7.8f;
        default: return 14.4f;
    }
}

float CatalogueMagnitude(const StarObject& s) {
    if (s.dataNew) return s.dataNew->ApparentMagnitude;
    float m = 99;
    if (s.data) StarManager::ParseMagnitude(s.data->ApparentMagnitude, m);
    return m;
}

Vector3 Direction(float alt, float az) {
    const float a = alt * Mathf::Deg2Rad, z = az * Mathf::Deg2Rad;
    return Vector3(std::cos(a) * std::sin(z), std::sin(a), std::cos(a) * std::cos(z));
}

Vector2 ScreenPoint(const Transform* t) {
    const Vector3 s = Global::GetCamera()->WorldToScreenPoint(t->position());
    return Vector2(s.x, s.y);
}

bool InFrontOnScreen(const Transform* t) {
    const Vector3 w = t->position();
    if (Vector3::Dot(w.normalized(), Global::GetCameraRoot()->forward()) <= 0) return false;
    const Vector3 s = Global::GetCamera()->WorldToScreenPoint(w);
    return s.z > 0 && s.x >= 0 && s.y >= 0 && s.x <= Screen::width && s.y <= Screen::height;
}

// A label as drawn, in screen pixels: centre, half extent along its own axes, its up.
struct Drawn {
    std::string name;
    Vector2 centre, half, up;
    Vector2 object;
    float magnitude = 0;
    bool leader = false;
    Vector2 leaderStart;
    float Distance(Vector2 p) const {
        const Vector2 right(up.y, -up.x), d = p - centre;
        const float x = std::max(std::fabs(d.x * right.x + d.y * right.y) - half.x, 0.0f);
        const float y = std::max(std::fabs(d.x * up.x + d.y * up.y) - half.y, 0.0f);
        return std::hypot(x, y);
    }
};

Drawn Measure(const Transform* label, const Transform* object, float magnitude) {
    Drawn d;
    const Text* text = label->gameObject()->GetComponentInChildren<Text>(true);
    d.name = text->text;
    const Vector3 c = label->position();
    d.centre = Vector2(c.x, c.y);
    const float scale = label->lossyScale().x;
    d.half = Vector2(text->preferredWidth(), text->preferredHeight()) * (0.5f * scale);
    const Vector3 up = label->rotation() * Vector3(0, 1, 0);
    d.up = Vector2(up.x, up.y).normalized();
    d.object = ScreenPoint(object);
    d.magnitude = magnitude;
    if (const Transform* line = label->Find("Leader"); line && line->gameObject()->activeInHierarchy()) {
        d.leader = true;
        const Vector3 s = line->position();  // its pivot: the end at the object
        d.leaderStart = Vector2(s.x, s.y);
    }
    return d;
}

class TruthfulLabels : public ::testing::Test {
protected:
    void Boot(const Place& place, int width, int height, bool gyro = true) {
        ModuleOptions o = testing_support::TestModuleOptions(place.utc, &host);
        o.screenWidth = width;
        o.screenHeight = height;
        Screen::width = width;
        Screen::height = height;
        module = std::make_unique<Module>(o);
        module->Device().SetHasGyro(gyro);
        module->Device().SetLocationFix(place.lat, place.lon);
        for (int i = 0; i < 400 && !(Global::LoadReady && AutoPositionManager::singleton().DataState); ++i) module->Frame();
        ASSERT_TRUE(Global::LoadReady);
        ASSERT_TRUE(AutoPositionManager::singleton().DataState);
        Frames(40);  // the sky moves to the place at its next tick
        if (DlgMenu_landscape::Exists()) DlgMenu_landscape::singleton().OnClickGuide2();
    }
    void TearDown() override { module.reset(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) module->Frame();
    }
    static StarObject* Named(const std::string& name) {
        for (const auto& s : StarManager::singleton().Stars)
            if (s && s->name == name && StarManager::singleton().IsStarVisibleInCurrentMode(s.get())) return s.get();
        return nullptr;
    }
    // Points the phone at the mean direction of the stars, rolled, at a field.
    void Aim(const std::vector<std::string>& stars, float fov, float roll) {
        Vector3 dir(0, 0, 0);
        for (const std::string& n : stars) {
            StarObject* s = Named(n);
            ASSERT_NE(s, nullptr) << n;
            dir += s->trans->position().normalized();
        }
        dir = dir.normalized();
        const float alt = std::asin(dir.y) * Mathf::Rad2Deg, az = std::atan2(dir.x, dir.z) * Mathf::Rad2Deg;
        module->Device().SetAttitude(az, alt, roll);
        InputManager::singleton().SetView(fov);
        Frames(90);
        ASSERT_LT(Vector3::Angle(Global::GetCameraRoot()->forward(), dir), 1.0f) << "the view is on the group";
        ASSERT_NEAR(Mathf::DeltaAngle(Global::GetCameraRoot()->rotation().eulerAngles().z, roll), 0.0f, 1.0f)
            << "the phone is rolled";
    }
    // Every star and body name shown: its own object is the nearest to it, by the label's
    // outline, of the objects shown with names and the stars at least as bright; or a line runs
    // from its own object to it. Returns the names checked.
    std::vector<std::string> ExpectTruthful() {
        DlgStarTips& tips = DlgStarTips::singleton();
        std::vector<Drawn> labels;
        for (const auto& l : tips.StarLabels()) {
            const Transform* t = l.label.get();
            if (t && t->gameObject()->activeInHierarchy()) labels.push_back(Measure(t, l.star->trans, CatalogueMagnitude(*l.star)));
        }
        for (const auto& [body, label] : tips.Binding) {
            if (!label || !label->gameObject()->activeInHierarchy() || !InFrontOnScreen(body.get())) continue;
            PlanetName n = PlanetName::PLUTO;
            for (const PlanetObject* p : SunSystemManager::singleton().planets)
                if (p && p->transform() == body.get()) n = p->name;
            labels.push_back(Measure(label.get(), body.get(), BodyMagnitude(n)));
        }
        std::vector<std::pair<Vector2, float>> stars;
        for (const auto& s : StarManager::singleton().Stars)
            if (s && s->trans && StarManager::singleton().IsStarVisibleInCurrentMode(s.get()) && InFrontOnScreen(s->trans))
                stars.emplace_back(ScreenPoint(s->trans), CatalogueMagnitude(*s));
        std::vector<std::string> names;
        for (const Drawn& l : labels) {
            names.push_back(l.name);
            SCOPED_TRACE(l.name);
            if (l.leader) {
                EXPECT_LT((l.leaderStart - l.object).magnitude(), 30.0f) << "the line starts at its own object";
                continue;
            }
            const float own = l.Distance(l.object);
            for (const Drawn& other : labels) {
                if (&other == &l) continue;
                EXPECT_LT(own, l.Distance(other.object)) << "nearer " << other.name << "'s object";
            }
            for (const auto& [p, m] : stars) {
                if (m > l.magnitude || (p - l.object).magnitude() < 0.5f) continue;
                EXPECT_LT(own, l.Distance(p)) << "nearer a star of magnitude " << m << " at " << p.x << "," << p.y;
            }
        }
        return names;
    }

    RecordingHost host;
    std::unique_ptr<Module> module;
};

const std::vector<std::string> kBelt = {"参宿一", "参宿二", "参宿三"};
const std::vector<std::string> kCrux = {"十字架一", "十字架二", "十字架三"};

TEST_F(TruthfulLabels, NamesStandByTheirOwnStarsInTightGroups) {
    struct Group {
        const char* what;
        const std::vector<std::string>* stars;
        float fov;
        bool fromBeijing;
    };
    const Group groups[] = {{"Orion's belt", &kBelt, 45, true}, {"Orion's belt", &kBelt, 20, true},
                            {"Crux", &kCrux, 45, false}};
    for (const Place* place : {&kBeijing, &kSydney}) {
        for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
            Boot(*place, w, h);
            for (const Group& g : groups) {
                if (!g.fromBeijing && place == &kBeijing) continue;  // the Cross never rises there
                for (float roll : {0.0f, 30.0f}) {
                    SCOPED_TRACE(::testing::Message() << g.what << " at " << g.fov << "° from " << place->name << ", "
                                                      << w << "x" << h << ", roll " << roll);
                    Aim(*g.stars, g.fov, roll);
                    const std::vector<std::string> names = ExpectTruthful();
                    EXPECT_GE(names.size(), 2u) << "the group is named";
                    // The chart of the render command: many more names at once.
                    LookAtManager::singleton().LabelEverythingInView(3.0f);
                    Frames(25);
                    EXPECT_GE(ExpectTruthful().size(), names.size());
                    LookAtManager::singleton().ReleaseChart();
                    Frames(5);
                }
            }
            module.reset();
        }
    }
}

TEST_F(TruthfulLabels, TheSunsNameFindsAPlaceUnderThePanels) {
    // Looking west at a 60° field at sunset in Beijing, the Sun, Mercury and Venus in front;
    // no gyroscope, so its notice panel stands at the bottom. The view is lifted until the Sun
    // stands under that panel, and a little less and more.
    const Place sunset{"Beijing", 39.9f, 116.3f, "2026-02-12T09:30:00Z"};
    Boot(sunset, 1280, 720, false);
    const PlanetObject* sun = SunSystemManager::singleton().planets[int(PlanetName::SUN)];
    Transform* label = nullptr;
    for (const auto& [body, l] : DlgStarTips::singleton().Binding)
        if (body.get() == sun->transform()) label = l.get();
    ASSERT_NE(label, nullptr);
    SceneObject* panelObject = Scene::Current().Find("Canvas/DlgMenu_landscape/GyroErrorTips2");
    ASSERT_NE(panelObject, nullptr);
    ASSERT_TRUE(panelObject->activeInHierarchy());
    Vector3 c[4];
    panelObject->rectTransform()->GetWorldCorners(c);
    const Rect panel(c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y);
    const Vector3 at = sun->transform()->position().normalized();
    const float alt = std::asin(at.y) * Mathf::Rad2Deg, az = std::atan2(at.x, at.z) * Mathf::Rad2Deg;
    auto aim = [&](float above) {
        InputManager::singleton().SetLookAt(Direction(alt + above, az) * Global::SphereRadius, true);
        InputManager::singleton().SetView(60);
        Frames(20);
    };
    InputManager::singleton().SetView(60);
    float under = -1;
    for (float above = 20; above < 60 && under < 0; above += 0.5f) {
        aim(above);
        const Vector2 s = ScreenPoint(sun->transform());
        if (panel.Contains(s)) under = above;
    }
    ASSERT_GT(under, 0) << "the Sun stands under the panel";
    int underPanel = 0;
    for (float above : {under - 1.0f, under, under + 1.5f, under + 3.0f}) {
        SCOPED_TRACE(::testing::Message() << "the view " << above << "° above the Sun");
        aim(above);
        if (!InFrontOnScreen(sun->transform())) continue;
        underPanel += panel.Contains(ScreenPoint(sun->transform()));
        ASSERT_TRUE(label->gameObject()->activeInHierarchy()) << "the Sun keeps its name";
        const Drawn d = Measure(label, sun->transform(), -26.7f);
        EXPECT_EQ(d.name, "日");
        const Rect r(d.centre.x - d.half.x, d.centre.y - d.half.y, 2 * d.half.x, 2 * d.half.y);
        EXPECT_FALSE(r.x < panel.xMax() && panel.x < r.xMax() && r.y < panel.yMax() && panel.y < r.yMax())
            << "clear of the panel: " << r.x << "," << r.y << " " << r.width << "x" << r.height;
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.xMax() <= Screen::width && r.yMax() <= Screen::height);
        EXPECT_EQ(ExpectTruthful().empty(), false);
    }
    EXPECT_GE(underPanel, 1);
}

}  // namespace
}  // namespace skymap
