/*
 * Turns one device location fix into the position the sky is drawn for, and converts angles and
 * numbers to and from text. Start seeds the position from the sky box and launches a coroutine,
 * which hands the fix to ApplyFix. That pushes it to the sky box, the celestial frame and, if it
 * exists, the menu. The text functions are static and share no state with the fix.
 */
#include "hud/AutoPositionManager.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "astro/Cele.h"
#include "astro/SkyBoxManager.h"
#include "core/Slots.h"
#include "hud/DlgMenu_landscape.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/services/device.h"

namespace skymap {

void AutoPositionManager::Start() {
    const SkyBoxManager& sky = SkyBoxManager::singleton();
    longitude = sky.longitude;
    latitude = sky.latitude;
    GetAutoPosition();
}

void AutoPositionManager::GetAutoPosition() {
    RequestFineLocation();
    SetData().Forget();
}

void AutoPositionManager::RequestFineLocation() {
    // The answer to the request is not awaited here; the service is started either way and the
    // wait in SetData covers the time the user takes.
    if (!Permission::HasUserAuthorizedPermission(Permission::FineLocation))
        Permission::RequestUserPermission(Permission::FineLocation);
    Device::Current().location.Start();
}

Task AutoPositionManager::SetData() {
    // A refused permission or a service that never runs must not keep the service on for the
    // whole run: give up on Failed or after the time-out, and leave the sky where it is.
    const float giveUpAt = Time::unscaledTime + FixTimeoutSeconds;
    // The limit is captured by value, and the service status is fetched anew at each poll.
    co_await WaitUntil([giveUpAt] {
        const LocationServiceStatus s = Device::Current().location.status();
        return s == LocationServiceStatus::Running || s == LocationServiceStatus::Failed || Time::unscaledTime >= giveUpAt;
    });
    LocationService& service = Device::Current().location;
    // The status is read again after the wait, so a service that reaches Running just as the time
    // runs out still counts as a success.
    if (service.status() != LocationServiceStatus::Running) {
        Log::Warning(service.status() == LocationServiceStatus::Failed
                         ? "location: the location service failed; the sky stays where it is"
                         : "location: no fix from the location service in time; the sky stays where it is");
        service.Stop();
        co_return;
    }
    co_await Delay(1.0f);
    const LocationInfo fix = Device::Current().location.lastData();
    // ApplyFix stops the service itself when it accepts a fix, so only a refusal needs the Stop
    // below.
    if (!ApplyFix(fix.latitude, fix.longitude)) {
        Log::Warning("location: the location service gave no usable position; the sky stays where it is");
        Device::Current().location.Stop();
    }
}

bool AutoPositionManager::ApplyFix(float lat, float lon) {
    // Exactly 90 and 180 are accepted. Only both values at zero are refused, so a place on the
    // equator with another longitude passes.
    const bool real = std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90 && std::fabs(lon) <= 180 &&
                      !(lat == 0 && lon == 0);
    if (!real) return false;
    longitude = lon;
    latitude = lat;
    SkyBoxManager::singleton().SetPosition(longitude, latitude);
    DataState = true;
    // The argument order changes here: SetPosition takes the longitude first, ChangeLatLon the
    // latitude.
    _Cele::ChangeLatLon(latitude, longitude);
    if (DlgMenu_landscape::Exists()) {
        DlgMenu_landscape& menu = DlgMenu_landscape::singleton();
        menu.m_latitude = latitude;
        menu.m_longitude = longitude;
        menu.StartShowInfo_Upper();
        menu.SetMilkywayRotation();
    }
    Device::Current().location.Stop();
    return true;
}

// ---- texts ----

std::string AutoPositionManager::FormatNumber(float value) {
    // Negative zero compares equal to 0 and prints without a sign; infinities come out as "NaN"
    // too.
    if (value == 0 || !std::isfinite(value)) return value == 0 ? "0" : "NaN";
    char buf[32];
    for (int digits = 1; digits <= 7; ++digits) {
        // The first precision that reads back as the same float wins: 116.3 is tried as "1e+02",
        // "1.2e+02" and "116" before "116.3" matches.
        std::snprintf(buf, sizeof buf, "%.*g", digits, double(value));
        // "1.2e+02" reads back too, but 120 is the form people write.
        if (std::strtof(buf, nullptr) == value && !std::strchr(buf, 'e')) return buf;
    }
    return buf;  // 7 digits
}

bool AutoPositionManager::TryParseNumber(std::string_view text, float& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    // The character filter is needed because strtof would also take "inf", "nan" and hexadecimal
    // forms.
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return false;
    const std::string s(text);
    char* end = nullptr;
    const float v = std::strtof(s.c_str(), &end);
    // strtof must have consumed the whole text, so "1-2" fails; value is written only on success.
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

namespace {

// Holds a magnitude only; the sign is lost here and survives just as the hemisphere letter.
struct Dms {
    std::int64_t degrees = 0, minutes = 0, seconds = 0;
};

// |v| to 7 significant digits as the exact fraction n / d, then whole degrees, minutes and
// seconds of that fraction: no binary rounding between the steps.
Dms SplitDms(float v) {
    Dms r;
    const double a = std::fabs(double(v));
    // The negated comparison also catches NaN. Cutting off below 1e-6 keeps the divisor d at 10^12
    // or less, which fits 64 bits.
    if (!(a >= 1e-6) || !std::isfinite(a)) return r;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6e", a);  // d.dddddde±XX
    std::int64_t n = 0;
    for (const char* p = buf; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') n = n * 10 + (*p - '0');
    // The six decimals are already part of n, hence the - 6. For 116.3 the text is 1.163000e+02,
    // so n = 1163000, the exponent is -4 and d = 10000: 116 degrees, 3000 * 60 / 10000 = 18
    // minutes, 0 seconds.
    int exp = std::atoi(std::strchr(buf, 'e') + 1) - 6;
    std::int64_t d = 1;
    for (; exp > 0; --exp) n *= 10;
    for (; exp < 0; ++exp) d *= 10;
    r.degrees = n / d;
    const std::int64_t m = (n % d) * 60;
    r.minutes = m / d;
    r.seconds = (m % d) * 60 / d;
    return r;
}

std::string AngleText(const char* letter, float v) {
    const Dms x = SplitDms(v);
    return std::string(letter) + "：" + std::to_string(x.degrees) + "°" + std::to_string(x.minutes) + "′" +
           std::to_string(x.seconds) + "″";
}

}  // namespace

std::string AutoPositionManager::GetLongitudeValue(float value) { return AngleText(value > 0 ? "E" : "W", value); }
std::string AutoPositionManager::GetLatitudeValue(float value) { return AngleText(value > 0 ? "N" : "S", value); }

std::string AutoPositionManager::ChangeValue(float degree) {
    const Dms x = SplitDms(degree);
    return std::to_string(x.degrees) + "|" + std::to_string(x.minutes) + "|" + std::to_string(x.seconds);
}

bool AutoPositionManager::LgetValid(std::string_view text, int& degrees, int& minutes, int& seconds) {
    int* out[3] = {&degrees, &minutes, &seconds};
    for (int i = 0; i < 3; ++i) {
        // The first two parts end at a bar and the third takes the rest, so "33|52" fails for want
        // of a second bar and "33|52|" for its empty last part. Outputs of earlier parts are
        // already written by then.
        const size_t bar = i < 2 ? text.find('|') : text.size();
        if (bar == std::string_view::npos || bar == 0) return false;
        int v = 0;
        for (char c : text.substr(0, bar)) {
            // Testing v before it grows keeps it at 1000009 or less, so a long run of digits
            // cannot overflow the int.
            if (c < '0' || c > '9' || v > 100000) return false;
            v = v * 10 + (c - '0');
        }
        *out[i] = v;
        text.remove_prefix(i < 2 ? bar + 1 : bar);
    }
    return text.empty();
}

SKYMAP_SLOT(Slot::AutoPositionManager_Start, [] { AutoPositionManager::singleton().Start(); });

}  // namespace skymap
