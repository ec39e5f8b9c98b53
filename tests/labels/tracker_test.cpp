// The in-view tracker over the committed catalogue: which stars and constellations it reports
// in front, when its passes run, how it survives a failing pass, and the narration candidates.
#include <algorithm>
#include <stdexcept>

#include "LabelsFixture.h"
#include "platform/core/log.h"
#include "sky/SunSystemManager.h"

namespace skymap::testing_labels {
namespace {

using Tracker = LabelsModuleTest;

// Orion stands near the meridian, 53° up, at 22:00 in Beijing on 15 January 2026 (the fixed-star
// routine: RA 5.58 h, Dec 3° → alt 53.0°, az 176.2°).
constexpr float kOrionAlt = 53.0f, kOrionAz = 176.2f;

bool OnScreen(Vector3 world) {
    Camera* camera = Global::GetCamera();
    const Vector3 s = camera->WorldToScreenPoint(world);
    return s.z > 0 && s.x >= 0 && s.y >= 0 && s.x <= float(camera->pixelWidth()) && s.y <= float(camera->pixelHeight());
}

TEST_F(Tracker, ReportsTheThreeNearestLabellableStarsOnScreen) {
    Aim(kOrionAlt, kOrionAz, 30);
    LookAtManager& t = LookAtManager::singleton();
    ASSERT_EQ(t.CurStars.size(), 3u);
    ASSERT_TRUE(Contains(t.CurConstellations, "猎户座"));
    EXPECT_LE(t.CurConstellations.size(), 3u);
    const Vector3 forward = Global::GetCameraRoot()->forward();
    // Checked against the screen itself: every chosen star is on it, and no labellable star on it
    // that the field allows is nearer the centre than the farthest chosen one.
    float farthest = 0;
    for (const StarObject* s : t.CurStars) {
        EXPECT_TRUE(OnScreen(s->trans->position())) << s->name;
        farthest = std::max(farthest, Vector3::Angle(s->trans->position(), forward));
    }
    for (const auto& s : StarManager::singleton().Stars) {
        if (std::find(t.CurStars.begin(), t.CurStars.end(), s.get()) != t.CurStars.end()) continue;
        if (!LookAtManager::CanShowNameInDlgStarTips(s.get()) || 30 + s->scale >= 50) continue;
        if (!StarManager::singleton().IsStarVisibleInCurrentMode(s.get()) || !OnScreen(s->trans->position())) continue;
        EXPECT_GE(Vector3::Angle(s->trans->position(), forward), farthest - 0.01f) << s->name;
    }
    for (size_t i = 1; i < t.CurStars.size(); ++i) EXPECT_LE(t.CurStars[i - 1]->tempAngle, t.CurStars[i]->tempAngle);
}

TEST_F(Tracker, FiftyDegreesClearsStarsWhileConstellationsFollow) {
    Aim(kOrionAlt, kOrionAz, 30);
    LookAtManager& t = LookAtManager::singleton();
    ASSERT_FALSE(t.CurStars.empty());
    Aim(kOrionAlt, kOrionAz, 50);
    EXPECT_TRUE(t.CurStars.empty());
    EXPECT_TRUE(DlgStarTips::singleton().StarLabels().empty());
    EXPECT_TRUE(Contains(t.CurConstellations, "猎户座"));
    // Turned to the north, the constellations change with the view; no star returns.
    Aim(45, 0, 50);
    EXPECT_FALSE(Contains(t.CurConstellations, "猎户座"));
    EXPECT_FALSE(t.CurConstellations.empty());
    EXPECT_TRUE(t.CurStars.empty());
    // Just below 50° the brightest stars (allowance = magnitude, under 1) come back.
    Aim(kOrionAlt, kOrionAz, 49);
    for (const StarObject* s : t.CurStars) EXPECT_LT(49 + s->scale, 50.0f) << s->name;
}

TEST_F(Tracker, SlowTurningAccumulatesUntilTheToleranceIsCrossed) {
    Aim(kOrionAlt, kOrionAz, 30);
    LookAtManager& t = LookAtManager::singleton();
    ASSERT_FALSE(t.NeedsPass());
    // Steps of 4e-6 rad: each changes the direction by a squared 1.6e-11, far below 1e-10; the
    // third step takes the total since the last pass (1.44e-10) over it.
    Transform* root = Global::GetCameraRoot();
    const Quaternion step = Quaternion::AngleAxis(4e-6f * Mathf::Rad2Deg, root->up());
    int steps = 0;
    while (!t.NeedsPass() && steps < 10) {
        root->SetRotation(step * root->rotation());
        ++steps;
    }
    EXPECT_GE(steps, 3);
    EXPECT_LE(steps, 4);
}

TEST_F(Tracker, PassesRunOnChangesOnly) {
    Aim(kOrionAlt, kOrionAz, 30);
    LookAtManager& t = LookAtManager::singleton();
    const int still = t.passCount();
    Frames(20);
    EXPECT_EQ(t.passCount(), still) << "a still view runs no pass";

    // A mode change alone (view and field as they were) runs one pass.
    Global::m_solarSystemMode = SolarSystemMode::New;
    EXPECT_TRUE(t.NeedsPass());
    Frames(3);
    EXPECT_EQ(t.passCount(), still + 1);
    Global::m_solarSystemMode = SolarSystemMode::Legacy;
    Frames(3);
    EXPECT_EQ(t.passCount(), still + 2);
    // Through the real switch: the new generation's stars in, the legacy duplicates out.
    Global::SetSolarSystemMode(SolarSystemMode::New);
    Aim(kOrionAlt, kOrionAz, 20);
    ASSERT_FALSE(t.CurStars.empty()) << "camera field " << t.fieldOfView;
    for (const StarObject* s : t.CurStars) EXPECT_FALSE(s->isLegacyDuplicate) << s->name;
    Global::SetSolarSystemMode(SolarSystemMode::Legacy);
    Aim(kOrionAlt, kOrionAz, 30);

    // Loading state: not ready empties the star set, ready again brings it back, view unmoved.
    Global::LoadReady = false;
    Frames(3);
    EXPECT_TRUE(t.CurStars.empty());
    Global::LoadReady = true;
    Frames(3);
    EXPECT_EQ(t.CurStars.size(), 3u);

    // A star added at the view centre is labelled without moving; removing it lets it go.
    StarObject* added = AddStar("测试星", Global::GetCameraRoot()->forward());
    Frames(3);
    ASSERT_FALSE(t.CurStars.empty());
    EXPECT_EQ(t.CurStars.front(), added);
    auto& stars = StarManager::singleton().Stars;
    StarObject::RemovedHandler(*added);
    stars.pop_back();
    Frames(3);
    for (const StarObject* s : t.CurStars) EXPECT_NE(s, added);
}

TEST_F(Tracker, AFailingPassIsLoggedAndTheLoopGoesOn) {
    Aim(kOrionAlt, kOrionAz, 30);
    LookAtManager& t = LookAtManager::singleton();
    auto* saved = StarObject::EntryHandler;
    StarObject::EntryHandler = [](StarObject&) { throw std::runtime_error("label broke"); };
    LogCapture log;
    Aim(kOrionAlt - 20, kOrionAz, 30, 5);
    StarObject::EntryHandler = saved;
    EXPECT_TRUE(log.Contains(LogLevel::Error, "label broke"));
    const int after = t.passCount();
    // A small turn keeps the same stars in view: those whose labels failed are told again.
    Aim(kOrionAlt - 20.01f, kOrionAz, 30);
    EXPECT_GT(t.passCount(), after);
    ASSERT_FALSE(t.CurStars.empty());
    for (const StarObject* s : t.CurStars) {
        bool labelled = false;
        for (const auto& l : DlgStarTips::singleton().StarLabels()) labelled |= l.star == s;
        EXPECT_TRUE(labelled) << s->name;
    }
}

TEST_F(Tracker, ConstellationsOffAndOnRelabelsThoseInView) {
    Aim(kOrionAlt, kOrionAz, 30);
    DlgStarTips& tips = DlgStarTips::singleton();
    tips.SetConstellationActive(false);
    Frames(3);
    EXPECT_TRUE(LookAtManager::singleton().CurConstellations.empty());
    EXPECT_TRUE(tips.ConstellationLabels().empty());
    tips.SetConstellationActive(true);
    Frames(25);
    EXPECT_TRUE(Contains(LookAtManager::singleton().CurConstellations, "猎户座"));
    bool labelled = false;
    for (const auto& l : tips.ConstellationLabels()) labelled |= l.constellation->name == "猎户座";
    EXPECT_TRUE(labelled);
}

TEST_F(Tracker, NarrationCandidatesAndTheNearestPlanet) {
    static std::string offeredTips, offeredName;
    static int offers = 0;
    offers = 0;
    GetLabelsLinks().ToggleVoice = [] { return true; };
    GetLabelsLinks().SetAudioTips = [](const std::string& tips, const std::string& name) {
        offeredTips = tips;
        offeredName = name;
        ++offers;
    };
    SunSystemManager& bodies = SunSystemManager::singleton();
    const std::vector<PlanetObject*> order = bodies.planets;
    const PlanetObject* jupiter = bodies.planets[int(PlanetName::JUPITER)];
    const Vector3 at = jupiter->transform()->position();

    // Without the eyepiece circle the candidate angle stays 0: nothing to narrate.
    GetLabelsLinks().IsFovCircleActive = [] { return false; };
    InputManager::singleton().SetView(30);
    InputManager::singleton().SetLookAt(at, true);
    Frames(5);
    LookAtManager& t = LookAtManager::singleton();
    EXPECT_EQ(t.circleMinAngle, 0.0f);
    EXPECT_EQ(t.nearPlant, nullptr);
    EXPECT_GT(offers, 0);
    EXPECT_EQ(offeredName, "");

    // With it, Jupiter at the centre is offered, and search's body list keeps its order.
    GetLabelsLinks().IsFovCircleActive = [] { return true; };
    t.RequestPass();
    Frames(3);
    EXPECT_GT(t.circleMinAngle, 0.0f);
    EXPECT_EQ(t.nearPlant, jupiter);
    EXPECT_EQ(offeredName, jupiter->name_ch);
    EXPECT_EQ(offeredTips, jupiter->tips);
    EXPECT_EQ(bodies.planets, order);

    // The narration label goes to the eyepiece circle's rim point, as the screen shows it.
    static RectTransform* voice = nullptr;
    SceneObject* label = Scene::Current().CreateObject("Voice", DlgStarTips::singleton().m_StarParent_Transform, true);
    voice = label->rectTransform();
    voice->anchorMin = voice->anchorMax = Vector2(0.5f, 0.5f);
    GetLabelsLinks().UIVoice = [] { return voice; };
    t.RequestPass();
    Frames(3);
    ASSERT_FALSE(offeredTips.empty());
    Camera* camera = Global::GetCamera();
    const Vector3 rim = camera->WorldToScreenPoint(t.VoicePos->position());
    EXPECT_NEAR(voice->position().x, rim.x, 0.5f);
    EXPECT_NEAR(voice->position().y, rim.y, 0.5f);
}

TEST_F(Tracker, ALatinOnlyLegacyStarIsNarratedButNeverLabelled) {
    Game::DataConstellation row;
    row.FixedName = "Gliese 9999";
    row.Tips = "A nearby red dwarf.";
    StarObject* star = AddStar("Gliese 9999", Direction(40, 100), 60, 0.5f);
    star->data = &row;
    GetLabelsLinks().IsFovCircleActive = [] { return true; };
    Aim(40, 100, 20);
    LookAtManager& t = LookAtManager::singleton();
    EXPECT_EQ(std::find(t.CurStars.begin(), t.CurStars.end(), star), t.CurStars.end());
    EXPECT_EQ(t.AudioAim_Star, star);
    for (const auto& l : DlgStarTips::singleton().StarLabels()) EXPECT_NE(l.star, star);
    StarObject::RemovedHandler(*star);
    StarManager::singleton().Stars.pop_back();
}

TEST_F(Tracker, AChartLabelsEveryConstellationAndBrightNamedStarInView) {
    Aim(40, 176, 50);
    LookAtManager& t = LookAtManager::singleton();
    t.LabelEverythingInView(2.5f);
    Frames(20);
    EXPECT_GT(t.CurConstellations.size(), 10u);
    EXPECT_GT(t.CurStars.size(), 3u);
    bool sirius = false;
    for (const StarObject* s : t.CurStars) {
        float m = 99;
        ASSERT_TRUE(s->dataNew || (s->data && StarManager::ParseMagnitude(s->data->ApparentMagnitude, m))) << s->name;
        if (s->dataNew) m = s->dataNew->ApparentMagnitude;
        EXPECT_LT(m, 2.5f) << s->name;
        EXPECT_TRUE(LookAtManager::CanShowNameInDlgStarTips(s)) << s->name;
        sirius |= s->name == "天狼星";
    }
    EXPECT_TRUE(sirius);
    // The chart holds: a turn of the view runs no pass.
    const int passes = t.passCount();
    Aim(60, 90, 30, 5);
    EXPECT_EQ(t.passCount(), passes);
}

struct NameCase {
    const char* name;
    bool legacy;
    bool shown;
};
// U+3400, U+4E00..U+9FFF and U+F900 are the three ranges; the others are near misses.
constexpr NameCase kNames[] = {
    {"参宿四", true, true},        {"Betelgeuse", true, false}, {"HD 39801", true, false},
    {"   ", true, false},         {"", true, false},           {"\xE3\x90\x80", true, true} /* U+3400 */,
    {"\xEF\xA4\x80", true, true} /* U+F900 */, {"\xE4\xB7\x80", true, false} /* U+4DC0 */,
    {"\xEF\xBD\xB1", true, false} /* U+FF71 */, {"Alpha 天", true, true}, {"Custom star", false, true},
};

TEST(TrackerNames, ChineseNameFilter) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.name);
        Game::DataConstellation row;
        row.FixedName = c.name;
        StarObject star;
        star.name = c.name;
        if (c.legacy) star.data = &row;
        EXPECT_EQ(LookAtManager::CanShowNameInDlgStarTips(&star), c.shown);
    }
    EXPECT_FALSE(LookAtManager::CanShowNameInDlgStarTips(nullptr));
}

struct Told : IStarName {
    Told(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    std::vector<std::string>* log;
    std::string name;
    void Entry() override { log->push_back("+" + name); }
    void Exit() override { log->push_back("-" + name); }
};

TEST(TrackerCompare, ExitsBeforeEntriesEachOnceInListOrder) {
    std::vector<std::string> log;
    Told a(&log, "a"), b(&log, "b"), c(&log, "c"), d(&log, "d");
    LookAtManager::ListCompare<Told>({&a, &b, &b, &c}, {&d, &c, &d, &a});
    EXPECT_EQ(log, (std::vector<std::string>{"-b", "+d"}));
}

}  // namespace
}  // namespace skymap::testing_labels
