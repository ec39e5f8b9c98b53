// Object search over the committed catalogue: sections, headings, caps and special words, the
// default rows, the test commands, the Moon row and the host's search by name.
#include "HudFixture.h"

#include <algorithm>
#include <set>

#include "astro/Cele.h"
#include "core/SearchOutcome.h"
#include "observe/DlgSimulation.h"
#include "platform/ui/ui_scroll.h"
#include "sky/ConstellationLine.h"
#include "sky/NebulaManager.h"
#include "sky/StarManager.h"
#include "sky/SunSystemManager.h"
#include "view/InputManager.h"

namespace skymap::testing_hud {
namespace {

using Row = std::pair<std::string, std::string>;  // kind, text

// Flattens the panel's current list into comparable pairs, in display order. It reads the live
// data, so a test sees a search result without running a frame. Planets give their name_ch, which
// is why the Sun and the Moon appear below as 日 and 月 even when 太阳 or 月亮 was typed.
std::vector<Row> Rows() {
    std::vector<Row> out;
    for (const SerchData& r : DlgMenu_landscape::singleton().curSerchData) {
        switch (r.type) {
            case SerchInfoType::Title: out.emplace_back("title", r.titleName); break;
            case SerchInfoType::Star: out.emplace_back("star", r.starObject->name); break;
            case SerchInfoType::Nebula: out.emplace_back("nebula", r.nebulaObject->name); break;
            case SerchInfoType::Planet: out.emplace_back("planet", r.planetObject->name_ch); break;
            case SerchInfoType::Constellation: out.emplace_back("constellation", r.constallationObject->name); break;
        }
    }
    return out;
}

// Headings have the kind "title", so counting "star" or "planet" never includes the section
// heading above those rows.
size_t Count(const std::vector<Row>& rows, const std::string& kind) {
    return static_cast<size_t>(std::count_if(rows.begin(), rows.end(), [&](const Row& r) { return r.first == kind; }));
}

// Type() runs no frame, and the tests read Rows() straight after it, so they rely on the list
// being rebuilt inside SetText(). Open() runs two frames, which gives work left over from the
// opening time to finish before a test types.
class Search : public HudTest {
protected:
    void Type(const std::string& text) { Menu().m_SerchPanel_Root_InputField_InputField->SetText(text); }
    void Open() {
        Menu().OnSerchClick();
        Frames(2);
    }
};

TEST_F(Search, SectionsHeadingsAndSpecialWords) {
    Open();
    const size_t constellations = ConstellationLine::singleton().Stars.size();
    // Guards the comparison below: if the constellation table were empty, a search that found
    // nothing would match it.
    ASSERT_GT(constellations, 80u);

    Type("星座");
    auto rows = Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), Row("title", "星座"));
    EXPECT_EQ(Count(rows, "constellation"), constellations);

    Type("太阳系");
    EXPECT_EQ(Rows().front(), Row("title", "行星"));
    // The eight bodies with 星 in their names, listed further down, plus 日 and 月.
    EXPECT_EQ(Count(Rows(), "planet"), 10u);
    Type("太阳");  // the Sun, then stars such as 太阳守
    rows = Rows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], Row("title", "行星"));
    EXPECT_EQ(rows[1], Row("planet", "日"));
    EXPECT_EQ(rows[2], Row("title", "天体"));
    Type("月亮");
    // The whole list is compared, so a 天体 heading with no stars under it would fail here too.
    EXPECT_EQ(Rows(), (std::vector<Row>{{"title", "行星"}, {"planet", "月"}}));

    // Every body with 星 in its name, under 行星, then the stars under 天体.
    Type("星");
    rows = Rows();
    const std::vector<Row> planets{{"title", "行星"},   {"planet", "水星"},   {"planet", "金星"},
                                   {"planet", "火星"},   {"planet", "木星"},   {"planet", "土星"},
                                   {"planet", "天王星"}, {"planet", "海王星"}, {"planet", "冥王星"}};
    // Must come before the two checks below: std::equal reads nine rows without knowing where the
    // list ends, and the 天体 heading is then expected at index 9.
    ASSERT_GT(rows.size(), planets.size());
    EXPECT_TRUE(std::equal(planets.begin(), planets.end(), rows.begin()));
    EXPECT_EQ(rows[planets.size()], Row("title", "天体"));

    // A text only stars match: one heading and 51 stars, though more would match.
    Type("增");
    rows = Rows();
    EXPECT_EQ(rows.front(), Row("title", "天体"));
    EXPECT_EQ(Count(rows, "star"), 51u);
    // 51 stars and one heading make 52, so no other section has slipped in.
    EXPECT_EQ(rows.size(), 52u);

    // Clearing the text empties the list; the default rows are for an opening only.
    Type("");
    EXPECT_TRUE(Rows().empty());
    // The scroll list keeps its own row count, which has to drop to zero together with the data.
    EXPECT_EQ(Menu().loop->totalCount, 0);
}

TEST_F(Search, HiddenConstellationsAndCalibrationLeaveThemOut) {
    Open();
    Menu().OnConstellationClick();  // off
    Type("星座");
    EXPECT_EQ(Count(Rows(), "constellation"), 0u);
    Menu().OnConstellationClick();  // on again
    // The field still holds 星座, so it is emptied first to make entering the word again a change of
    // text.
    Type("");
    Type("星座");
    EXPECT_GT(Count(Rows(), "constellation"), 0u);
    Menu().CloseSerchPanel();
    // Constellations are switched on again by now, so the zero counts that follow come from the
    // calibration opening and not from the toggle.
    Menu().OpenCalibrationSerch();
    Frames(2);
    Type("星座");
    EXPECT_EQ(Count(Rows(), "constellation"), 0u);
    Type("星云");
    EXPECT_EQ(Count(Rows(), "nebula"), 0u);
}

TEST_F(Search, NebulaeAreCappedAtFiveHundred) {
    NebulaTable& table = NebulaManager::singleton().nebulas;
    const size_t real = table.size();
    ASSERT_GT(real, 0u);
    // Copies of a real one under other names, so the rest of the module sees ordinary nebulae.
    const NebulaObject model = *table.begin()->value;
    // The limit is on the table's size, not on i: with 480 real nebulae, 120 copies go in. The
    // total of 600 is well past the cap of 500.
    for (size_t i = 0; table.size() < 600; ++i) {
        auto n = std::make_unique<NebulaObject>(model);
        n->name = "TEST" + std::to_string(i) + " 星云";
        n->path = "TEST" + std::to_string(i);
        // The key is taken out in its own statement. Argument order is unspecified, so reading
        // n->path inside the call could happen after n had been moved from.
        std::string key = n->path;
        table.Add(std::move(key), std::move(n));
    }
    Open();
    // The added names contain 星云 but not 星团, yet both words must reach the same cap under the same
    // heading.
    for (const char* word : {"星云", "星团"}) {
        Type(word);
        const auto rows = Rows();
        EXPECT_EQ(rows.front(), Row("title", "星云"));
        EXPECT_EQ(Count(rows, "nebula"), 500u) << word;
    }
    Menu().OnNebulaClick();  // nebulae off
    Type("星云");
    EXPECT_EQ(Count(Rows(), "nebula"), 0u);
}

TEST_F(Search, TestCommandIsTakenOncePerOpening) {
    Open();
    // Surrounding spaces and capitals must not stop the command from being recognised. The empty
    // list shows that the text was taken as a command and not searched as a name.
    Type("  TEST001 ");
    EXPECT_TRUE(Global::IsNewSolarSystemActive());
    EXPECT_TRUE(Rows().empty());
    EXPECT_NEAR(InputManager::singleton().GetView(), 30.0f, 1e-4f);
    // Back to the sky map by the other word... which is refused in this opening: it is searched
    // as a name and finds nothing.
    Type("test000");
    EXPECT_TRUE(Global::IsNewSolarSystemActive());
    // Closing and opening the panel again is what makes it accept another command.
    Menu().CloseSerchPanel();
    Open();
    Type("test000");
    EXPECT_FALSE(Global::IsNewSolarSystemActive());
    // About 2.571 degrees. The product starts from a float, so 1800 is divided by 700 without
    // integer truncation.
    EXPECT_NEAR(InputManager::singleton().GetView(), 180.0f * 10 / 700, 1e-4f);
}

TEST_F(Search, LegacyDefaultRowsEndWithThreeConstellationsNeverTheLast) {
    // Three constellations, so a draw of the last one would show within a few openings.
    auto& all = ConstellationLine::singleton().Stars;
    // Owns the removed constellations while the table is short. They are taken from the back and
    // later returned from the back of this vector, which restores the order: from A B C D E, kept
    // holds E D, and D then E are put back.
    std::vector<std::unique_ptr<ConstellationObject>> kept;
    while (all.size() > 3) {
        kept.push_back(std::move(all.back()));
        all.pop_back();
    }
    const std::string last = all.back()->name;
    std::set<std::string> drawn;
    for (int i = 0; i < 30; ++i) {
        Open();
        Frames(1);
        const auto rows = Rows();
        // Nine is the least the indexes below need: the solar system heading with three bodies,
        // the star heading, and the constellation heading with three rows.
        ASSERT_GE(rows.size(), 9u);
        EXPECT_EQ(rows[0], Row("title", "太阳系"));
        EXPECT_EQ(rows[1], Row("planet", "月"));
        EXPECT_EQ(rows[2], Row("planet", "日"));
        EXPECT_EQ(rows[3], Row("planet", "土星"));
        EXPECT_EQ(rows[4], Row("title", "恒星"));
        EXPECT_EQ(rows[rows.size() - 4], Row("title", "星座"));
        for (size_t k = rows.size() - 3; k < rows.size(); ++k) {
            EXPECT_EQ(rows[k].first, "constellation");
            EXPECT_NE(rows[k].second, last);
            drawn.insert(rows[k].second);
        }
        Menu().CloseSerchPanel();
    }
    // Three rows are filled from two possible names, so an opening repeats at least one of them.
    // The set collects the distinct names over all thirty openings.
    EXPECT_EQ(drawn.size(), 2u) << "both others are drawn, at random";
    while (!kept.empty()) {
        all.push_back(std::move(kept.back()));
        kept.pop_back();
    }
}

TEST_F(Search, DefaultRowsWithOneConstellationOrNoneLeaveTheSectionOut) {
    auto& all = ConstellationLine::singleton().Stars;
    std::vector<std::unique_ptr<ConstellationObject>> kept;
    // With the last constellation never drawn, a table of one leaves as little to choose from as
    // an empty one. The sizes go downwards because the loop only removes, and kept gathers from
    // both passes for a single restore at the end.
    for (size_t keep : {size_t(1), size_t(0)}) {
        while (all.size() > keep) {
            kept.push_back(std::move(all.back()));
            all.pop_back();
        }
        Open();
        Frames(1);
        const auto rows = Rows();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(Count(rows, "constellation"), 0u);
        // With no constellation rows, a heading left behind would be the last row, so this catches
        // a section that is empty but still titled.
        EXPECT_NE(rows.back(), Row("title", "星座"));
        Menu().CloseSerchPanel();
    }
    while (!kept.empty()) {
        all.push_back(std::move(kept.back()));
        kept.pop_back();
    }
}

TEST_F(Search, NewModeDefaultStarsFallBackToTheFeaturedList) {
    ASSERT_TRUE(Menu().ParseJson(DlgMenu_landscape::BuildObserveModeTestJson(true)));
    // With top-ranked stars: they come brightest first.
    auto top = Menu().GetDefaultSearchStarsForNewMode();
    // With fewer than two stars the loop would compare nothing and pass. A smaller magnitude means
    // a brighter star, and equal ones may stand in either order.
    ASSERT_GT(top.size(), 1u);
    for (size_t i = 1; i < top.size(); ++i)
        EXPECT_LE(top[i - 1]->dataNew->ApparentMagnitude, top[i]->dataNew->ApparentMagnitude);
    // Without any: the featured stars in their own order.
    for (StarObject* s : StarManager::singleton().GetSearchStars()) s->isNewConstellationStar = false;
    // starList can hold null entries, which are skipped here. The comparison below is by pointer
    // and position, so the order counts as well as the members.
    std::vector<StarObject*> featured;
    for (StarObject* s : StarObject::starList)
        if (s) featured.push_back(s);
    EXPECT_EQ(Menu().GetDefaultSearchStarsForNewMode(), featured);
    Open();
    Frames(1);
    const auto rows = Rows();
    EXPECT_EQ(rows[0], Row("title", "太阳系"));
    EXPECT_EQ(rows[1], Row("planet", "月"));
    EXPECT_EQ(rows[2], Row("planet", "日"));
    EXPECT_EQ(Count(rows, "constellation"), 0u) << "no random constellations in observe mode";
}

TEST_F(Search, RowCountAlwaysMatchesTheRows) {
    // The default rows go out with their count at once; a live search in the next frame wins.
    Open();
    EXPECT_EQ(Menu().loop->totalCount, static_cast<int>(Menu().curSerchData.size()));
    Menu().CloseSerchPanel();
    // Starts the second opening from zero, so a correct count there cannot be left over from the
    // first.
    ASSERT_EQ(Menu().loop->totalCount, 0);
    // Called directly because the two frames in Open() would hide a count that arrives late.
    Menu().OnSerchClick();
    ASSERT_FALSE(Menu().curSerchData.empty());
    EXPECT_EQ(Menu().loop->totalCount, static_cast<int>(Menu().curSerchData.size()));
    Type("月亮");
    // Gives anything the opening had put off a chance to overwrite the typed result, which must
    // not happen.
    Frames(2);
    EXPECT_EQ(Rows(), (std::vector<Row>{{"title", "行星"}, {"planet", "月"}}));
    EXPECT_EQ(Menu().loop->totalCount, 2);
}

TEST_F(Search, RowsBeyondTheListAreIgnored) {
    Open();
    Type("太阳");
    SceneObject* cell = Menu().loop->CellAt(0);
    ASSERT_NE(cell, nullptr);
    // An index with no row behind it, on either side of the list, must neither crash nor disturb
    // the count.
    Menu().RefreshCell(cell, 5);
    Menu().RefreshCell(cell, -1);
    EXPECT_EQ(Menu().loop->totalCount, static_cast<int>(Menu().curSerchData.size()));
}

TEST_F(Search, MoonRowShowsThePhaseAndTheTimesInLocalTime) {
    Open();
    Type("月亮");
    Frames(1);
    // Row 0 is the 行星 heading, so the Moon is in cell 1.
    SceneObject* cell = Menu().loop->CellAt(1);
    ASSERT_NE(cell, nullptr);
    auto text = [cell](const char* path) { return cell->transform()->Find(path)->gameObject()->GetComponent<Text>()->text; };
    const MoonPhaseRecord& moon = _Cele::MoonPhaseData;
    EXPECT_EQ(text("BG/Name"), moon.name);
    EXPECT_EQ(text("BG/Visible"), moon.rising);
    // Rise comes before set, and either may be missing, since the Moon does not rise and set on
    // every calendar day. Each part ends in three spaces, the last one included, and the
    // comparison is exact.
    std::string details;
    // The clock of the fixture runs at UTC + 8.
    if (moon.rise) details += "升起：" + moon.rise->AddHours(8).ToString("MM-dd HH:mm") + "   ";
    if (moon.set) details += "落下：" + moon.set->AddHours(8).ToString("MM-dd HH:mm") + "   ";
    ASSERT_FALSE(details.empty());
    EXPECT_EQ(text("BG/Details"), details);
    // The pictures are numbered 1 to 30. A phase of 0.5 gives 15, while 0.01 gives 0.3, which
    // rounds to 0 and is raised to 1.
    const int n = std::clamp(static_cast<int>(std::lround(moon.phase * 30)), 1, 30);
    Image* pic = cell->transform()->Find("BG/Pic")->gameObject()->GetComponent<Image>();
    EXPECT_EQ(pic->sprite, "MoonPhase/" + std::to_string(n));
    EXPECT_TRUE(pic->gameObject()->activeSelf());
}

TEST_F(Search, HostSearchWhileHiddenDoesNothing) {
    const Vector3 before = Global::GetCameraRoot()->forward();
    // The outcome is static, so one left by an earlier search would make the check for no value
    // meaningless.
    SearchOutcome::Reset();
    Menu().SetVisible(false);
    Host("serchByName", "天狼星");
    Frames(30);
    EXPECT_FALSE(SearchOutcome::last().has_value());
    EXPECT_LT(Vector3::Angle(Global::GetCameraRoot()->forward(), before), 0.01f);
    Menu().SetVisible(true);
    // The same message now works, which shows that the hidden menu, not the message, was the
    // reason nothing happened before.
    Host("serchByName", "天狼星");
    Frames(30);
    ASSERT_TRUE(SearchOutcome::last().has_value());
    EXPECT_TRUE(SearchOutcome::last()->found);
    EXPECT_GT(Vector3::Angle(Global::GetCameraRoot()->forward(), before), 1.0f);
    Host("serchByName", "没有这颗星");
    Frames(2);
    // The last outcome was a success, so this also shows that a failed search replaces it.
    EXPECT_FALSE(SearchOutcome::last()->found);
}

}  // namespace
}  // namespace skymap::testing_hud

namespace skymap::testing_hud {
namespace {

TEST_F(Search, ChoosingARowTurnsTheViewToTheStar) {
    Open();
    Type("天狼星");
    Frames(1);
    ASSERT_GE(Rows().size(), 2u);
    ASSERT_EQ(Rows()[1], Row("star", "天狼星"));
    SceneObject* cell = Menu().loop->CellAt(1);
    ASSERT_NE(cell, nullptr);
    cell->transform()->Find("BG")->gameObject()->GetComponent<Button>()->onClick.Invoke();
    Frames(60);
    EXPECT_FALSE(Shown(Menu().m_SerchPanel_Transform));
    // Sirius tonight over Beijing by the fixed-star routine: altitude 30.43°, azimuth 157.83°.
    const float a = 30.4331f * Mathf::Deg2Rad, z = 157.8259f * Mathf::Deg2Rad;
    // A unit vector with x to the east, y up and z to the north, azimuth counted from north
    // through east. Here it is about (0.33, 0.51, -0.80): high in the south, slightly east.
    const Vector3 sirius(std::cos(a) * std::sin(z), std::sin(a), std::cos(a) * std::cos(z));
    EXPECT_LT(Vector3::Angle(Global::GetCameraRoot()->forward(), sirius), 0.5f);
}

TEST_F(Search, PanelLiftedAboveTheSimulationGoesBackWhereItWas) {
    ASSERT_TRUE(Menu().ParseJson(DlgMenu_landscape::BuildObserveModeTestJson(true)));
    Frames(2);
    Transform* panel = Menu().m_SerchPanel_Transform;
    Transform* parent = panel->parent();
    // Remembered along with the parent, because the panel must return to its old place among its
    // siblings and not just to the same parent.
    const int index = panel->GetSiblingIndex();
    Menu().OnSerchClickFromSimulation();
    ASSERT_TRUE(DlgSimulation::singleton().UIAsset);
    EXPECT_EQ(panel->parent(), DlgSimulation::singleton().UIAsset->transform());
    EXPECT_EQ(panel->GetSiblingIndex(), panel->parent()->childCount() - 1);
    Menu().CloseSerchPanel();
    EXPECT_EQ(panel->parent(), parent);
    EXPECT_EQ(panel->GetSiblingIndex(), index);
    EXPECT_FALSE(Menu().m_serchPanelMovedForSimulation);
}

}  // namespace
}  // namespace skymap::testing_hud

namespace skymap::testing_hud {
namespace {

TEST_F(Search, CalibrationRowsAreBrightBodiesAndFeaturedStarsWithoutHeadings) {
    Menu().OpenCalibrationSerch();
    Frames(2);
    EXPECT_TRUE(Shown(Menu().m_Guide4_Transform)) << "the calibration guide, the first time";
    EXPECT_TRUE(Shown(Menu().m_SerchPanel_Calibration_Transform));
    const auto rows = Rows();
    // Seven of the ten bodies: 天王星, 海王星 and 冥王星 are left out.
    const std::vector<Row> bodies{{"planet", "月"},   {"planet", "日"},   {"planet", "水星"}, {"planet", "金星"},
                                  {"planet", "火星"}, {"planet", "木星"}, {"planet", "土星"}};
    ASSERT_GT(rows.size(), bodies.size());
    EXPECT_TRUE(std::equal(bodies.begin(), bodies.end(), rows.begin()));
    EXPECT_EQ(Count(rows, "title"), 0u);
    // All rows after the bodies must be stars, so a nebula or constellation row would make the
    // numbers differ.
    EXPECT_EQ(Count(rows, "star"), rows.size() - bodies.size());
    Menu().HideAllGuide();
    Menu().CloseSerchPanel();
    Menu().OpenCalibrationSerch();
    EXPECT_FALSE(Shown(Menu().m_Guide4_Transform)) << "only once";
}

TEST_F(Search, InObserveModeTheSimulationTakesTheTarget) {
    ASSERT_TRUE(Menu().ParseJson(DlgMenu_landscape::BuildObserveModeTestJson(true)));
    Frames(2);
    Host("serchByName", "木星");
    Frames(30);
    // The session keeps the target for "观测"; not observing yet, it leaves the view to turn.
    EXPECT_TRUE(DlgSimulation::singleton().m_hasObserveTarget);
    // Checked with ASSERT because the next line dereferences the optional.
    ASSERT_TRUE(DlgSimulation::singleton().m_observeTargetPlanet.has_value());
    EXPECT_EQ(*DlgSimulation::singleton().m_observeTargetPlanet, PlanetName::JUPITER);
    const Vector3 jupiter = DlgSimulation::singleton().m_observeTarget;
    // Only the angle between the two vectors is compared, so the length of the stored target does
    // not matter.
    EXPECT_LT(Vector3::Angle(Global::GetCameraRoot()->forward(), jupiter), 0.5f);
}

}  // namespace
}  // namespace skymap::testing_hud
