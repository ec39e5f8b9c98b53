// Takes one fix from the device's location service shortly after start and moves the sky
// there (the sky box, the celestial frame and the display's position). Gives up after a
// time-out or when the service fails, and never moves the sky without a real fix. Also writes
// the angle and number texts of the position read-out. Owns nothing but its copy of the position.
#pragma once

#include <string>
#include <string_view>

#include "core/Singleton.h"
#include "platform/core/task.h"

namespace skymap {

class AutoPositionManager : public Singleton<AutoPositionManager> {
public:
    static constexpr float FixTimeoutSeconds = 30;

    float longitude = 0;
    float latitude = 0;
    bool DataState = false;  // true once a device fix has been applied

    // Copies the sky box position, then GetAutoPosition().
    void Start();
    void GetAutoPosition();
    void RequestFineLocation();
    // Waits for the service (at most FixTimeoutSeconds; a failed service ends it), waits one
    // second, applies the fix and stops the service.
    Task SetData();
    // The fix itself: sky box, frame, the display's position and info line, then the service
    // is stopped. A fix that is not a real position (not finite, out of range, or exactly 0°,
    // 0°, what a service reports before it has one) moves nothing.
    bool ApplyFix(float lat, float lon);

    // Angle texts: hemisphere letter, full-width colon, degrees, minutes and seconds
    // ("E：116°18′0″", "S：33°52′30″"), from the value's 7 significant digits in exact decimals.
    static std::string GetLongitudeValue(float value);
    static std::string GetLatitudeValue(float value);
    // The whole degrees, minutes and seconds of |degree| joined with "|" ("33|52|30").
    static std::string ChangeValue(float degree);
    // Splits ChangeValue's text again; false when it is not three whole numbers.
    static bool LgetValid(std::string_view text, int& degrees, int& minutes, int& seconds);

    // The general number format: the shortest decimal form of the 32-bit value with at most 7
    // significant digits (116.3, 39.9, 52.5, 0).
    static std::string FormatNumber(float value);
    // A typed number: the whole text (blanks around it allowed) is one finite decimal number.
    static bool TryParseNumber(std::string_view text, float& value);
};

}  // namespace skymap
