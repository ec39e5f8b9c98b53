// The compass accuracy score: levels at their boundaries, a frame's gain, the decay of a stored
// score, and the hint lines near the Sun. Expected values worked by hand.
#include <gtest/gtest.h>

#include "hud/AccuracyScore.h"

namespace skymap {
namespace {

TEST(AccuracyScore, LevelsAtTheirBoundaries) {
    struct Case {
        float score;
        const char* level;
        const char* colored;
    };
    const Case cases[] = {
        {0, "低", "<color=#FF0000>低</color>"},    {99.9f, "低", "<color=#FF0000>低</color>"},
        {100, "中", "<color=#FFFF36>中</color>"},  {499.9f, "中", "<color=#FFFF36>中</color>"},
        {500, "高", "<color=#00FF36>高</color>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        EXPECT_STREQ(AccuracyScore::Level(c.score), c.level);
        EXPECT_EQ(AccuracyScore::LevelColored(c.score), c.colored);
    }
}

TEST(AccuracyScore, AFrameOfTurningAddsOnlyWhileTheHeadingTrails) {
    float score = 0;
    // 31° is a jump (across north, say): taken at once, nothing scored.
    EXPECT_EQ(AccuracyScore::Step(100, 131, 1.f / 30, score), 131.f);
    EXPECT_EQ(score, 0.f);
    // 10° behind: 10 × 0.3 = 3, and the shown heading closes 1/30 × 5 = 1/6 of the gap.
    EXPECT_NEAR(AccuracyScore::Step(100, 110, 1.f / 30, score), 100 + 10.f / 6, 1e-4f);
    EXPECT_NEAR(score, 3.f, 1e-5f);
    // Exactly 30° still trails.
    EXPECT_NEAR(AccuracyScore::Step(0, 30, 0, score), 0.f, 1e-6f);
    EXPECT_NEAR(score, 12.f, 1e-4f);
}

TEST(AccuracyScore, StoredScoreDecaysByTheMinuteAndIsForgottenNextDay) {
    // Stored: 300 at minute 600 (10:00) on 15 March 2026, day 74.
    const DateTime day(2026, 3, 15);
    ASSERT_EQ(day.DayOfYear(), 74);
    struct Case {
        const char* name;
        DateTime now;
        float expected;
    };
    const Case cases[] = {
        {"same minute", day.AddMinutes(600), 300},
        {"100 minutes on", day.AddMinutes(700), 200},
        {"past zero", day.AddMinutes(1000), 0},
        {"next day", day.AddDays(1).AddMinutes(600), 0},
        {"same day a year on", DateTime(2027, 3, 15).AddMinutes(700), 0},
        {"clock set back before the minute", day.AddMinutes(500), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(AccuracyScore::Decayed(300, 600, 74, 2026, c.now), c.expected);
    }
    EXPECT_EQ(AccuracyScore::Decayed(300, 0, 74, 2026, day.AddMinutes(700)), 0.f);   // no minute stored
    EXPECT_EQ(AccuracyScore::Decayed(300, -1, -1, -1, day.AddMinutes(700)), 0.f);   // nothing stored
}

TEST(AccuracyScore, SunWarningWithinTenDegreesOtherwiseTheTurningHints) {
    const AccuracyScore::Hints near = AccuracyScore::HintLines(9.9f, 0, 0);
    EXPECT_TRUE(near.sunWarning);
    // At time 0, b = (sin 0 + 1) / 2 = 0.5; at π/14 s, b = 1 (blue).
    EXPECT_FLOAT_EQ(near.sunColor.b, 0.5f);
    const AccuracyScore::Hints blue = AccuracyScore::HintLines(10, 0, 3.14159265f / 14);
    EXPECT_TRUE(blue.sunWarning);
    EXPECT_NEAR(blue.sunColor.r, 0, 1e-6f);
    EXPECT_NEAR(blue.sunColor.b, 1, 1e-6f);

    const AccuracyScore::Hints turning = AccuracyScore::HintLines(10.1f, 1, 0);
    EXPECT_FALSE(turning.sunWarning);
    EXPECT_FLOAT_EQ(turning.turningAlpha, 1);
    EXPECT_FLOAT_EQ(turning.stillAlpha, 0);
    const AccuracyScore::Hints still = AccuracyScore::HintLines(90, -1, 0);
    EXPECT_FLOAT_EQ(still.turningAlpha, 0);
    EXPECT_FLOAT_EQ(still.stillAlpha, 1);
}

}  // namespace
}  // namespace skymap
