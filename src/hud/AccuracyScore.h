// The compass accuracy score of the calibration panel: what a frame of turning adds, its three
// levels, how a stored score decays (1 per minute, forgotten the next day), and the hint lines of
// the gyroscope state panel. Pure rules; the display keeps the values and the store.
#pragma once

#include <string>

#include "platform/core/datetime.h"
#include "platform/core/math.h"

namespace skymap {

struct AccuracyScore {
    static constexpr float JumpDegrees = 30;  // a larger step (across north) is taken at once
    static constexpr float Gain = 0.3f;       // score per degree the shown heading trails
    static constexpr float Follow = 5;        // the shown heading closes frame time × 5 of the gap
    static constexpr float Medium = 100, High = 500;

    // One frame of the panel: the next shown heading; `accuracy` grows while it trails.
    static float Step(float shown, float heading, float frameTime, float& accuracy);
    static const char* Level(float accuracy);  // "低", "中", "高"
    static std::string LevelColored(float accuracy);  // with its rich-text colour

    // The stored score as it stands at `nowLocal`: 0 unless stored on the same day of the same
    // year at a minute that has passed; then less 1 per minute since.
    static float Decayed(float stored, int storedMinute, int storedDay, int storedYear, DateTime nowLocal);
    static int MinuteOfDay(DateTime local) { return local.Hour() * 60 + local.Minute(); }

    // The three hint lines for the camera's angle to the Sun and the turning cross-fade.
    struct Hints {
        bool sunWarning = false;        // "TipsText2" shown, the other two hidden
        Color sunColor{1, 1, 0, 1};     // pulses between yellow and blue
        float turningAlpha = 0;         // "TipsText": visible while the device turns
        float stillAlpha = 0;           // "TipsText3": visible while it is held still
    };
    static constexpr float SunWarningDegrees = 10;
    static Hints HintLines(float sunAngle, float turnText, float timeSinceStart);
};

}  // namespace skymap
