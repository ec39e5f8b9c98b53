// The table managers: lookups, filing under a folder, and the committed catalogue bundle.
#include "data/DataManager.h"
#include "data/DataTables.h"
#include "data/StringFileReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace skymap::Game;

namespace {

class Tables : public ::testing::Test {
protected:
    void SetUp() override { DataManager::ResetTablesForTests(); }
    void TearDown() override { DataManager::ResetTablesForTests(); }
};

// Sets the two columns the lookups use; a distinct RA then tells rows with the same id apart.
DataConstellationLine Segment(int id, float ra) {
    DataConstellationLine l;
    l.Id = id;
    l.RA = ra;
    return l;
}

}  // namespace

TEST_F(Tables, LookupsKeepFileOrderAndHonourPart) {
    auto& lines = DataConstellationLineManager::Instance();
    // Id 3 stands at places 0, 2 and 3 with another id between, so the list lookup has to go on
    // past a row that does not match. The single lookup returns the first hit, RA 10.
    lines.SetRows({Segment(3, 10), Segment(5, 20), Segment(3, 30), Segment(3, 40)});

    const auto hits = lines.GetDataListById(3);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0]->RA, 10);
    EXPECT_EQ(hits[1]->RA, 30);
    EXPECT_EQ(hits[2]->RA, 40);
    EXPECT_EQ(lines.GetDataById(3)->RA, 10);
    EXPECT_EQ(lines.GetDataById(4), nullptr);
    EXPECT_TRUE(lines.GetDataListById(4).empty());

    // A part list is searched alone, even when the current list has an earlier match.
    const std::vector<DataConstellationLine> part{Segment(5, 99), Segment(3, 77)};
    EXPECT_EQ(lines.GetDataById(3, &part)->RA, 77);
    // The result points into the caller's own list and not to a copy, so it is valid just as long
    // as that list lives unchanged.
    EXPECT_EQ(lines.GetDataById(3, &part), &part[1]);
    // The current list does have a row with RA 20; null shows that a part list without a match
    // does not fall back to it.
    EXPECT_EQ(lines.GetDataByRA(20.0f, &part), nullptr);
}

TEST_F(Tables, StringAndListColumns) {
    auto& bodies = DataSunSystemManager::Instance();
    DataSunSystem sun, moon;
    sun.Name = "日";
    sun.Tips = "t1";
    moon.Name = "月";
    moon.Tips = "t2";
    bodies.SetRows({sun, moon});
    EXPECT_EQ(bodies.GetDataByName("月")->Tips, "t2");
    // Names must match in full: "月" is the start of "月球" but is no hit.
    EXPECT_EQ(bodies.GetDataByName("月球"), nullptr);
    EXPECT_EQ(bodies.GetDataByName(""), nullptr);

    // List columns match by identity, not by value.
    auto& nebulae = DataNebulaManager::Instance();
    DataNebula a, b;
    // Both rows hold equal values, so a comparison by value could not tell them apart.
    a.RD1 = b.RD1 = {1.0f, 2.0f};
    nebulae.SetRows({a, b});
    const auto& rows = nebulae.DataList();
    EXPECT_EQ(nebulae.GetDataByRD1(&rows[1].RD1), &rows[1]);
    // SetRows holds copies with lists of their own, so the address of the local list matches no
    // row even though its values do.
    EXPECT_EQ(nebulae.GetDataByRD1(&a.RD1), nullptr);
    EXPECT_EQ(nebulae.GetDataListByRD1(&rows[0].RD1).size(), 1u);
}

// SetRows fills the current list, SetDataTips files it under a name and stamps each row with it,
// and SetFolder makes a filed list current again.
TEST_F(Tables, SetDataTipsFilesAndSetFolderSwitches) {
    auto& config = DataConfigManager::Instance();
    DataConfig one, two;
    one.SettingID = 1;
    two.SettingID = 2;
    config.SetRows({one});
    config.SetDataTips("Config.csv");
    EXPECT_EQ(config.DataList()[0]._Folder, "Config.csv");
    // A name can be filed once; a second filing throws instead of replacing the rows. The loader
    // test for a repeated table sees the same rule.
    EXPECT_THROW(config.SetDataTips("Config.csv"), PacketError);

    config.SetRows({two, two});
    config.SetDataTips("Other.csv");
    EXPECT_EQ(config.Count(), 2);
    // Going back to one row with id 1 shows that the first list was kept when SetRows replaced the
    // current one.
    config.SetFolder("Config.csv");
    ASSERT_EQ(config.Count(), 1);
    EXPECT_EQ(config.DataList()[0].SettingID, 1);
    config.SetFolder("Missing.csv");  // unknown name: nothing changes
    EXPECT_EQ(config.Count(), 1);
    config.Clear();
    EXPECT_EQ(config.Count(), 0);
}

TEST(StringFileReaderTest, ParsesKeyAndText) {
    StringFileReader r;
    EXPECT_EQ(r.GetString("a"), "null=a");  // nothing read yet
    // The key ends at the first blank and the rest of the line is the text, so "b" keeps its
    // second blank and "c " has an empty text. A line without a blank is skipped, and a repeated
    // key takes the later text. The last line needs no line break.
    r.Parse("a first text\r\nnoblank\nb  two blanks\na later wins\n\nc ");
    EXPECT_EQ(r.GetString("a"), "later wins");
    EXPECT_EQ(r.GetString("b"), " two blanks");
    EXPECT_EQ(r.GetString("c"), "");
    EXPECT_EQ(r.GetString("noblank"), "null=noblank");
    EXPECT_FALSE(r.ReadFile("no/such/file.txt"));
    r.Parse("x y");
    EXPECT_EQ(r.GetString("a"), "null=a");  // a new read replaces the table
}

// The committed bundle, built by tools/catalog: what the sky, the labels and the search rely on.
TEST_F(Tables, CommittedBundle) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(ReadAllBytes(std::string(SKYMAP_TEST_ASSETS) + "/csv.byte", bytes));
    const BundleResult r = DataManager::Instance().TryLoadCSV(bytes);
    ASSERT_EQ(r.status, BundleStatus::Loaded) << r.error;

    auto& stars = DataConstellationManager::Instance();
    // Lower bounds leave room for the catalogue to grow; sets of fixed size, such as the 88
    // constellations, are matched exactly.
    EXPECT_GE(stars.Count(), 5000);
    EXPECT_EQ(DataConstellationNameManager::Instance().Count(), 88);
    EXPECT_GE(DataNebulaManager::Instance().Count(), 110);
    EXPECT_EQ(DataStarLevelManager::Instance().Count(), 7);
    EXPECT_EQ(DataConfigManager::Instance().Count(), 1);

    // Reference positions: Hipparcos, J2000 (Sirius 6h45m08.9s −16°42′58″; Vega 18h36m56.3s +38°47′01″).
    struct Star {
        const char* name;
        float raHours, decDeg, mag;
        const char* spectrumPrefix;
        const char* hd;
    };
    // RA is in hours and declination in degrees. Sirius: 6 + 45/60 + 8.9/3600 = 6.7525 and -(16 +
    // 42/60 + 58/3600) = -16.716.
    const Star named[] = {
        {"天狼星", 6.7525f, -16.716f, -1.44f, "A1V", "48915"},
        {"织女星", 18.6156f, 38.784f, 0.03f, "A0V", "172167"},
        {"北极星", 2.5303f, 89.264f, 2.02f, "F", "8890"},
        {"参宿七", 5.2423f, -8.202f, 0.18f, "B8I", "34085"},
        {"心宿一", 16.3531f, -25.593f, 2.89f, "O9.5", "147165"},
        {"牛郎星", 19.8464f, 8.868f, 0.76f, "A7V", "187642"},
        {"大角星", 14.2610f, 19.182f, -0.05f, "K", "124897"},
        {"老人星", 6.3992f, -52.696f, -0.62f, "A9II", "45348"},
    };
    // A set counts a repeated name once, so the bound of 100 below is about distinct names.
    std::set<std::string> newNames;
    for (const auto& row : DataNewConstellationManager::Instance().DataList()) newNames.insert(row.FixedName);
    for (const auto& s : named) {
        SCOPED_TRACE(s.name);
        const auto hits = stars.GetDataListByFixedName(s.name);
        ASSERT_EQ(hits.size(), 1u);
        // An hour of RA is 15 degrees, so 0.002 hours allows 0.03 degrees.
        EXPECT_NEAR(hits[0]->RA_2, s.raHours, 0.002);
        EXPECT_NEAR(hits[0]->DEC_2, s.decDeg, 0.01);
        // The magnitude is stored as text. std::stof throws when no number can be read from it,
        // which also fails the test.
        EXPECT_NEAR(std::stof(hits[0]->ApparentMagnitude), s.mag, 0.06);
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test: "A1V" accepts any longer class that begins with it.
        EXPECT_EQ(hits[0]->Spectrum.rfind(s.spectrumPrefix, 0), 0u) << hits[0]->Spectrum;
        EXPECT_EQ(hits[0]->HDID, s.hd);
        const auto* fresh = DataNewConstellationManager::Instance().GetDataByFixedName(s.name);
        ASSERT_NE(fresh, nullptr);  // both star tables carry the same name
        EXPECT_FALSE(fresh->Class1.empty());
    }
    EXPECT_GE(newNames.size(), 100u);

    const char* bodies[] = {"日", "水星", "金星", "火星", "木星", "土星", "天王星", "海王星", "冥王星", "月"};
    for (const char* b : bodies) {
        SCOPED_TRACE(b);
        const auto* row = DataSunSystemManager::Instance().GetDataByName(b);
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->Tips.empty());
    }

    // Every constellation has a Chinese name and figure lines; every Messier object a main picture.
    for (const auto& c : DataConstellationNameManager::Instance().DataList()) {
        SCOPED_TRACE(c.EN);
        EXPECT_FALSE(c.CH.empty());
        // Joins two tables: the Id of a line row refers to the ID of a constellation, so a
        // renumbering has to change both.
        EXPECT_FALSE(DataConstellationLineManager::Instance().GetDataListById(c.ID).empty());
    }
    // Simplified names, the ones people type (the source spells them in traditional characters).
    const std::pair<const char*, const char*> chinese[] = {
        {"Orion", "猎户座"}, {"Horologium", "时钟座"}, {"Corvus", "乌鸦座"}, {"Circinus", "圆规座"},
        {"Cygnus", "天鹅座"}, {"Musca", "苍蝇座"}};
    for (const auto& [en, ch] : chinese) {
        SCOPED_TRACE(en);
        const auto* c = DataConstellationNameManager::Instance().GetDataByEN(en);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->CH, ch);
        EXPECT_EQ(c->Tips.rfind(ch, 0), 0u) << c->Tips;  // the narration names it the same way
        // Its stars are filed under the same name.
        const auto* brightest = stars.GetDataByConstellationID(c->ID);
        ASSERT_NE(brightest, nullptr);
        EXPECT_EQ(brightest->ConstellationName, ch);
    }
    for (int m = 1; m <= 110; ++m) {
        const std::string name = "m" + std::to_string(m) + ".png";
        SCOPED_TRACE(name);
        const auto* row = DataNebulaManager::Instance().GetDataByImageURL(name);
        ASSERT_NE(row, nullptr);
        // The sizes must be checked before the indexing below. Index 0 is right ascension in
        // degrees and index 1 declination, as the M42 check shows.
        ASSERT_EQ(row->RD1.size(), 2u);
        ASSERT_EQ(row->RD3.size(), 2u);
        EXPECT_LT(std::abs(row->RD1[1] - row->RD3[1]), 10.0f);  // a patch of sky, not a band
    }
    // A multi-tile object: one main picture, the rest numbered after "_".
    EXPECT_NE(DataNebulaManager::Instance().GetDataByImageURL("LMC.png"), nullptr);
    EXPECT_NE(DataNebulaManager::Instance().GetDataByImageURL("LMC_2.png"), nullptr);
    // Not checked for null here because the loop above has already required a row for m = 42.
    const auto* m42 = DataNebulaManager::Instance().GetDataByImageURL("m42.png");
    // The midpoint of the two corners is the centre of the picture: 5h35.3m is (5 + 35.3/60) * 15
    // = 83.825 degrees. A plain mean works because M42 lies far from the 0/360 degree seam.
    EXPECT_NEAR((m42->RD1[0] + m42->RD3[0]) / 2, 83.82, 0.5);  // M42: 5h35.3m, −5°23′
    EXPECT_NEAR((m42->RD1[1] + m42->RD3[1]) / 2, -5.39, 0.5);
}
