// The star field's rules: magnitude texts, levels, sizes, names, class prefixes and templates.
#include <gtest/gtest.h>

#include <limits>

#include "sky/NebulaManager.h"
#include "sky/StarManager.h"

namespace skymap {
namespace {

using SM = StarManager;

struct MagCase {
    const char* text;
    bool parses;
    float magnitude;
    int level;  // of seven
};

constexpr MagCase kMagnitudes[] = {
    {"3.5?", true, 3.5f, 3},  // "?" removed; 3.5 rounds to 4 (even)
    {"?2.5", true, 2.5f, 1},  // 2.5 rounds to 2 (even)
    {"1.5", true, 1.5f, 1},
    {" 4.4 ", true, 4.4f, 3},
    {"-1.46", true, -1.46f, 0},
    {"12", true, 12, 6},
    {"?", false, 0, 0},
    {"", false, 0, 0},
    {"abc", false, 0, 0},
    {"3.5 mag", false, 0, 0},
    {"nan", false, 0, 0},
    {"0x10", false, 0, 0},
};

TEST(StarRules, MagnitudeTextAndLevelIndex) {
    for (const auto& c : kMagnitudes) {
        SCOPED_TRACE(c.text);
        float m = -99;
        ASSERT_EQ(SM::ParseMagnitude(c.text, m), c.parses);
        if (!c.parses) continue;
        EXPECT_FLOAT_EQ(m, c.magnitude);
        EXPECT_EQ(SM::LevelIndex(m, 7), c.level);
    }
    EXPECT_EQ(SM::LevelIndex(6, 3), 2);  // clamped to the levels that loaded
    // Far outside the levels: the first or the last, never an overflowed index.
    EXPECT_EQ(SM::LevelIndex(-1e30f, 7), 0);
    EXPECT_EQ(SM::LevelIndex(1e30f, 7), 6);
    EXPECT_EQ(SM::LevelIndex(-std::numeric_limits<float>::infinity(), 7), 0);
    EXPECT_EQ(SM::LevelIndex(std::numeric_limits<float>::quiet_NaN(), 7), 6);
}

struct SizeCase {
    float magnitude, scale, uniform, font;
};

constexpr SizeCase kSizes[] = {
    {2.99f, 2.99f, 4.51f, 30 + 6.01f * 30 / 7},
    {3.0f, 3 * 45.f / 7, 3.0f, 30 + 6 * 30.f / 7},
    {-1.46f, -1.46f, 8.96f, 68.5714f},
    {7.0f, 45, 1, 30 + 2 * 30.f / 7},
    {21.0f, 45, 1, 30 + 2 * 30.f / 7},  // an unreadable magnitude: the faintest size
};

TEST(StarRules, SizesAtTheMagnitudeBoundaries) {
    for (const auto& c : kSizes) {
        SCOPED_TRACE(c.magnitude);
        const auto s = SM::SizeFromMagnitude(c.magnitude);
        EXPECT_NEAR(s.scale, c.scale, 1e-3f);
        EXPECT_NEAR(s.uniformScale, c.uniform, 1e-4f);
        EXPECT_NEAR(s.fontSize, c.font, 1e-3f);
    }
}

struct NameCase {
    const char* in;
    const char* out;
};

constexpr NameCase kNames[] = {
    {"天狼星A", "天狼星"},     {"天狼星B", "天狼星"},   {"Alpha Cen-B", "Alpha Cen"}, {"Alpha Cen B", "Alpha Cen"},
    {"Star_c", "Star"},        {"HD 1234A", "HD 1234"}, {"A", "A"},                   {"-D", "-D"},
    {"Vega", "Vega"},          {"Deneb", "Deneb"},      {"Spica", "Spica"},           {"ABCD", "ABCD"},
    {"  织女星  ", "织女星"},  {"参宿七", "参宿七"},    {"Star 7", "Star 7"},         {"", ""},
    {"   ", ""},
};

TEST(StarRules, FixedNameNormalisationDropsOnlyComponentLetters) {
    for (const auto& c : kNames) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(SM::NormalizeFixedName(c.in), c.out);
    }
}

constexpr NameCase kPrefixes[] = {
    {"红超巨星", "巨星"},        {"白矮主序星", "白矮星"},  {"", "主序星"},         {"   ", "主序星"},
    {"红矮星", "红矮星"},        {"中子星", "中子星"},      {"沃尔夫-拉叶星", "沃夫拉叶星"}, {"沃夫拉叶星", "沃夫拉叶星"},
    {"黑洞", "黑洞"},            {"系外行星", "系外行星"},  {"主序星 巨星", "主序星"}, {"蓝巨星", "巨星"},
    {"变星", "主序星"},
};

TEST(StarRules, ClassPrefixByFirstMatchingRule) {
    for (const auto& c : kPrefixes) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(SM::GetClassPrefix(c.in), c.out);
    }
}

TEST(StarRules, TemplateChainEndsWithMainSequenceAndCustom) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SM::TemplateChain("巨星", 3.0f), (V{"巨星3", "巨星", "主序星3", "主序星", "Custom"}));
    EXPECT_EQ(SM::TemplateChain("主序星", 2.5f), (V{"主序星2", "主序星", "Custom"}));
    EXPECT_EQ(SM::TemplateChain("白矮星", -1.46f), (V{"白矮星1", "白矮星", "主序星1", "主序星", "Custom"}));
    EXPECT_EQ(SM::TemplateChain("黑洞", 11).front(), "黑洞7");
}

TEST(NebulaRules, TilesAndMeanRightAscension) {
    struct Tile {
        const char* name;
        bool secondary;
    };
    for (const Tile& t : std::initializer_list<Tile>{{"M31_2", true}, {"M31", false}, {"Rosette-Nebula", false},
                                                      {"LMC-3", true}, {"A-B-2", false}, {"M8_", false}}) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(NebulaManager::IsSecondaryTile(t.name), t.secondary);
    }
    EXPECT_NEAR(NebulaManager::MeanRaHours({-10, -10, -10, -10}), 23.3333f, 1e-3f);
    EXPECT_NEAR(NebulaManager::MeanRaHours({-1, 1, -1, 1}), 0.f, 1e-6f);
    EXPECT_NEAR(NebulaManager::MeanRaHours({-3, -1, -3, -1}), (360 - 2) / 15.f, 1e-4f);
    EXPECT_NEAR(NebulaManager::MeanRaHours({83, 84, 84, 83}), 83.5f / 15, 1e-5f);
}

}  // namespace
}  // namespace skymap
