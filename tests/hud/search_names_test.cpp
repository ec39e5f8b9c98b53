// Search by the names people type: the fold, the ranks of the haystack, and over the committed
// catalogue and name index the object each query finds, in the live list and by the host's search.
#include "HudFixture.h"

#include <algorithm>

#include "core/SearchOutcome.h"
#include "hud/HudSearchLive.h"
#include "hud/HudSearchNames.h"
#include "platform/ui/ui_scroll.h"
#include "sky/ConstellationLine.h"
#include "sky/NebulaManager.h"
#include "sky/StarManager.h"
#include "sky/SunSystemManager.h"

namespace skymap::testing_hud {
namespace {

using search::Rank;

TEST(SearchFold, MakesTypedTextAndNamesComparable) {
    search::FoldTable table;
    ASSERT_EQ(table.Parse("# header\n獵\t猎\n戶\t户\n臺\t台\nbad line\n"), 3u);
    struct Case {
        const char* text;
        const char* folded;
    } const cases[] = {
        {"M 42", "m42"},
        {"NGC\u20091976", "ngc1976"},                // thin space, as the data writes designations
        {"ＭＯＯＮ", "moon"},                          // full-width letters
        {"Ｍ４２", "m42"},                             // full-width digits
        {"Tiān Láng Xīng", "tianlangxing"},          // tone marks
        {"NǙ xiù", "nvxiu"},                         // ü typed as v
        {"Α CMa", "\u03b1cma"},                      // a Greek capital
        {"獵戶座", "猎户座"},                          // traditional characters
        {"臺灣", "台灣"},                              // only what the table knows
        {"  猎户座  ", "猎户座"},
        {"Cat's Eye", "catseye"},
        {"　，。", ""},                               // ideographic space and full stops only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(search::Fold(c.text, table), c.folded);
    }
}

TEST(SearchHaystack, RanksEachNameOnceByItsBestPlace) {
    search::Haystack hay;
    hay.Add("orion", 0);
    hay.Add("orionis", 1);
    hay.Add("betaori", 2);
    hay.Add("lhz", 3, /*prefixOnly=*/true);
    hay.Add("hz", 4, /*prefixOnly=*/true);
    hay.Add("ororion", 5);  // a later place would be a prefix of "orion"; the first is taken
    std::vector<std::pair<int, Rank>> got;
    auto scan = [&](const char* q) {
        got.clear();
        hay.Scan(q, [&](int p, Rank r) { got.emplace_back(p, r); });
        return got;
    };
    using V = std::vector<std::pair<int, Rank>>;
    EXPECT_EQ(scan("orion"), (V{{0, Rank::Exact}, {1, Rank::Prefix}, {5, Rank::Contains}}));
    EXPECT_EQ(scan("ori"), (V{{0, Rank::Prefix}, {1, Rank::Prefix}, {2, Rank::Contains}, {5, Rank::Contains}}));
    EXPECT_EQ(scan("hz"), (V{{4, Rank::Exact}})) << "a prefix-only name inside another is not found";
    EXPECT_EQ(scan("lh"), (V{{3, Rank::Prefix}}));
    EXPECT_TRUE(scan("").empty());
    EXPECT_TRUE(scan("nomatch").empty());
}

class SearchNames : public HudTest {
protected:
    void Type(const std::string& text) { Menu().m_SerchPanel_Root_InputField_InputField->SetText(text); }
    // The text of every object row of a kind, in list order.
    static std::vector<std::string> Names(SerchInfoType type) {
        std::vector<std::string> out;
        for (const SerchData& r : Menu().curSerchData) {
            if (r.type != type) continue;
            switch (type) {
                case SerchInfoType::Star: out.push_back(r.starObject->name); break;
                case SerchInfoType::Nebula: out.push_back(r.nebulaObject->name); break;
                case SerchInfoType::Planet: out.push_back(r.planetObject->name_ch); break;
                case SerchInfoType::Constellation: out.push_back(r.constallationObject->name); break;
                case SerchInfoType::Title: break;
            }
        }
        return out;
    }
};

struct Query {
    const char* text;
    SerchInfoType type;
    const char* name;  // the first row of that kind
};
// What people type, and the object they mean (by the catalogue's own name).
constexpr Query kQueries[] = {
    {"Sirius", SerchInfoType::Star, "天狼星"},
    {"sirius", SerchInfoType::Star, "天狼星"},
    {"α CMa", SerchInfoType::Star, "天狼星"},
    {"alpha CMa", SerchInfoType::Star, "天狼星"},
    {"9 CMa", SerchInfoType::Star, "天狼星"},
    {"HIP 32349", SerchInfoType::Star, "天狼星"},
    {"hip32349", SerchInfoType::Star, "天狼星"},
    {"tian lang xing", SerchInfoType::Star, "天狼星"},
    {"tianlangxing", SerchInfoType::Star, "天狼星"},
    {"tiānlángxīng", SerchInfoType::Star, "天狼星"},
    {"tlx", SerchInfoType::Star, "天狼星"},
    {"Vega", SerchInfoType::Star, "织女星"},
    {"Betelgeuse", SerchInfoType::Star, "参宿四"},
    {"shen xiu si", SerchInfoType::Star, "参宿四"},
    {"Polaris", SerchInfoType::Star, "北极星"},
    {"北極星", SerchInfoType::Star, "北极星"},
    {"Big Dipper", SerchInfoType::Star, "玉衡"},
    {"Plough", SerchInfoType::Star, "玉衡"},
    {"北斗七星", SerchInfoType::Star, "玉衡"},
    {"M42", SerchInfoType::Nebula, "M42 星云"},
    {"m42", SerchInfoType::Nebula, "M42 星云"},
    {"M 42", SerchInfoType::Nebula, "M42 星云"},
    {"Ｍ４２", SerchInfoType::Nebula, "M42 星云"},
    {"NGC 1976", SerchInfoType::Nebula, "M42 星云"},
    {"Orion Nebula", SerchInfoType::Nebula, "M42 星云"},
    {"猎户座大星云", SerchInfoType::Nebula, "M42 星云"},
    {"獵戶座大星雲", SerchInfoType::Nebula, "M42 星云"},
    {"M45", SerchInfoType::Nebula, "M45 星云"},
    {"昴星团", SerchInfoType::Nebula, "M45 星云"},
    {"Pleiades", SerchInfoType::Nebula, "M45 星云"},
    {"M31", SerchInfoType::Nebula, "M31 星云"},
    {"仙女座星系", SerchInfoType::Nebula, "M31 星云"},
    {"Andromeda Galaxy", SerchInfoType::Nebula, "M31 星云"},
    {"Omega Centauri", SerchInfoType::Nebula, "NGC5139 星云"},
    {"大麦哲伦云", SerchInfoType::Nebula, "LMC 星云"},
    {"Moon", SerchInfoType::Planet, "月"},
    {"月亮", SerchInfoType::Planet, "月"},
    {"月球", SerchInfoType::Planet, "月"},
    {"Sun", SerchInfoType::Planet, "日"},
    {"太阳", SerchInfoType::Planet, "日"},
    {"太陽", SerchInfoType::Planet, "日"},
    {"Jupiter", SerchInfoType::Planet, "木星"},
    {"mu xing", SerchInfoType::Planet, "木星"},
    {"Saturn", SerchInfoType::Planet, "土星"},
    {"Orion", SerchInfoType::Constellation, "猎户座"},
    {"獵戶座", SerchInfoType::Constellation, "猎户座"},
    {"lie hu zuo", SerchInfoType::Constellation, "猎户座"},
    {"Ori", SerchInfoType::Constellation, "猎户座"},
    {"Ursa Major", SerchInfoType::Constellation, "大熊座"},
    {"Cygni", SerchInfoType::Constellation, "天鹅座"},
    {"天蠍座", SerchInfoType::Constellation, "天蝎座"},
};

TEST_F(SearchNames, EachQueryFindsTheObjectFirstOfItsKind) {
    Menu().OnSerchClick();
    Frames(2);
    for (const Query& q : kQueries) {
        SCOPED_TRACE(q.text);
        Type(q.text);
        const auto names = Names(q.type);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front(), q.name);
    }
}

TEST_F(SearchNames, RowsShowTheNameTheyWereFoundBy) {
    Menu().OnSerchClick();
    Frames(2);
    Type("Sirius");
    auto it = std::find_if(Menu().curSerchData.begin(), Menu().curSerchData.end(),
                           [](const SerchData& r) { return r.type == SerchInfoType::Star; });
    ASSERT_NE(it, Menu().curSerchData.end());
    EXPECT_EQ(it->matchedAlias, "Sirius");
    const int row = static_cast<int>(it - Menu().curSerchData.begin());
    Frames(1);
    SceneObject* cell = Menu().loop->CellAt(row);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->transform()->Find("BG/Name")->gameObject()->GetComponent<Text>()->PlainText(), "天狼星  Sirius");
    // Found by its own name: nothing beside it.
    Type("天狼星");
    for (const SerchData& r : Menu().curSerchData) {
        if (r.type == SerchInfoType::Star && r.starObject->name == "天狼星") {
            EXPECT_EQ(r.matchedAlias, "");
        }
    }
    Type("tianlangxing");
    ASSERT_FALSE(Names(SerchInfoType::Star).empty());
    EXPECT_EQ(Menu().curSerchData[1].matchedAlias, "tiān láng xīng");
}

TEST_F(SearchNames, ExactNamesComeBeforePrefixesBeforeTheRest) {
    Menu().OnSerchClick();
    Frames(2);
    // In the catalogue's order Chamaeleon comes before Leo and Leo Minor; "leo" is Leo's whole
    // name, the start of Leo Minor's and inside Chamaeleon's.
    Type("leo");
    const auto c = Names(SerchInfoType::Constellation);
    ASSERT_GE(c.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 3), (std::vector<std::string>{"狮子座", "小狮座", "蝘蜓座"}));
    // The sections keep their order whatever the ranks: 星座, 行星, 星云, 天体.
    Type("Saturn");  // the planet's exact name, and inside the Saturn Nebula's (NGC 7009)
    std::vector<std::string> headings;
    for (const SerchData& r : Menu().curSerchData)
        if (r.type == SerchInfoType::Title) headings.push_back(r.titleName);
    EXPECT_EQ(headings, (std::vector<std::string>{"行星", "星云"}));
    // Nothing has this name.
    Type("没有这个天体");
    EXPECT_TRUE(Menu().curSerchData.empty());
    Type("xyzzy");
    EXPECT_TRUE(Menu().curSerchData.empty());
}

// The committed index was made from the committed catalogue: every object of it has its names there
// (a catalogue rebuilt without rebuilding the index leaves objects out).
TEST_F(SearchNames, EveryCatalogueObjectIsInTheIndex) {
    search::LiveNames live(search::NameIndex::Shared());
    live.Refresh();
    const char* sections[] = {"constellations", "planets", "nebulae", "stars"};
    for (int s = 0; s < search::SectionCount; ++s) {
        SCOPED_TRACE(sections[s]);
        const auto& items = live.items(static_cast<search::Section>(s));
        ASSERT_FALSE(items.empty());
        size_t missing = 0;
        for (const auto& item : items) missing += item.indexed < 0;
        EXPECT_EQ(missing, 0u);
    }
}

// The host's search (and so `render --search`) aims at the object each name means.
TEST_F(SearchNames, HostSearchTakesEveryName) {
    auto starAt = [](const char* name) -> Vector3 {
        for (StarObject* s : StarManager::singleton().GetSearchStars())
            if (s->name == name) return s->trans->position();
        return {};
    };
    auto nebulaAt = [](const char* key) {
        return StarManager::singleton().GetPosByVec(NebulaManager::singleton().nebulas.Find(key)->pos);
    };
    auto constellationAt = [](const char* name) -> Vector3 {
        for (const auto& c : ConstellationLine::singleton().Stars)
            if (c->name == name) return c->position->position();
        return {};
    };
    struct Aim {
        const char* name;
        Vector3 target;
    } const aims[] = {
        {"Sirius", starAt("天狼星")},     {"tianlangxing", starAt("天狼星")}, {"M 42", nebulaAt("M42")},
        {"M31 星云", nebulaAt("M31")},    {"猎户座大星云", nebulaAt("M42")},   {"獵戶座", constellationAt("猎户座")},
        {"Big Dipper", starAt("玉衡")},   {"昴星团", nebulaAt("M45")},
    };
    for (const Aim& a : aims) {
        SCOPED_TRACE(a.name);
        ASSERT_GT(a.target.magnitude(), 0.0f);
        SearchOutcome::Reset();
        Host("serchByName", a.name);
        Frames(45);
        ASSERT_TRUE(SearchOutcome::last().has_value());
        EXPECT_TRUE(SearchOutcome::last()->found);
        EXPECT_LT(Vector3::Angle(Global::GetCameraRoot()->forward(), a.target), 0.5f);
    }
    // Only whole names: a part of one finds nothing.
    for (const char* part : {"Siri", "tianl", "Orio", "没有这颗星"}) {
        SCOPED_TRACE(part);
        Host("serchByName", part);
        Frames(2);
        ASSERT_TRUE(SearchOutcome::last().has_value());
        EXPECT_FALSE(SearchOutcome::last()->found);
    }
}

}  // namespace
}  // namespace skymap::testing_hud
