/*
 * Stateless rules that turn heading, time and Sun angle into a score, level texts and hint
 * colours. The caller keeps the values between frames; only the accuracy is changed in place.
 */
#include "hud/AccuracyScore.h"

#include <algorithm>
#include <cmath>

namespace skymap {

float AccuracyScore::Step(float shown, float heading, float frameTime, float& accuracy) {
    const float gap = std::fabs(shown - heading);
    // The difference is not wrapped: 359 to 1 is a gap of 358, so the heading is taken at once and
    // adds no score.
    if (gap > JumpDegrees) return heading;
    accuracy += gap * Gain;
    return Mathf::Lerp(shown, heading, frameTime * Follow);
}

const char* AccuracyScore::Level(float accuracy) {
    if (accuracy < Medium) return "低";
    if (accuracy < High) return "中";
    return "高";
}

std::string AccuracyScore::LevelColored(float accuracy) {
    if (accuracy < Medium) return "<color=#FF0000>低</color>";
    if (accuracy < High) return "<color=#FFFF36>中</color>";
    return "<color=#00FF36>高</color>";
}

float AccuracyScore::Decayed(float stored, int storedMinute, int storedDay, int storedYear, DateTime nowLocal) {
    // Another day, another year (the same day number a year on) or a clock set back before the
    // stored minute: the score says nothing about the compass now.
    if (storedDay != nowLocal.DayOfYear() || storedYear != nowLocal.Year()) return 0;
    if (storedMinute <= 0) return 0;
    const int elapsed = MinuteOfDay(nowLocal) - storedMinute;
    if (elapsed < 0 || !std::isfinite(stored)) return 0;
    return std::max(0.f, stored - float(elapsed));
}

AccuracyScore::Hints AccuracyScore::HintLines(float sunAngle, float turnText, float timeSinceStart) {
    Hints h;
    if (sunAngle <= SunWarningDegrees) {
        h.sunWarning = true;
        const float b = (std::sin(7 * timeSinceStart) + 1) / 2;
        h.sunColor = Color(1 - b, 1 - b, b, 1);
        return h;
    }
    // turnText 0.4 gives alphas 0.4 and 0, and -0.4 gives 0 and 0.4, so the two lines are never
    // visible together.
    h.turningAlpha = 1 - Mathf::Clamp01(1 - turnText);
    h.stillAlpha = 1 - Mathf::Clamp01(turnText + 1);
    return h;
}

}  // namespace skymap
