// Visibility, rise and set, and the Moon's state for the interface texts.
#include <cmath>
#include <optional>

#include "astro/Cele.h"
#include "platform/core/clock.h"

namespace skymap {

namespace {

// The position in this table is the index that Almanac::MoonPhaseIndex hands to PhaseName, so the
// order must stay as it is.
const char* const kPhaseNames[8] = {"新月", "上弦月初", "上弦月", "盈凸月初", "满月", "亏凸月初", "下弦月", "下弦月初"};

constexpr const char* kVisible = "当前可见";
constexpr const char* kInvisible = "当前不可见";
constexpr const char* kAllDayVisible = "全天可见";
constexpr const char* kAllDayInvisible = "全天不可见";
constexpr const char* kRise = "升起：";
constexpr const char* kSet = "落下：";
constexpr const char* kGap = "   ";

// Height of a body on the unit sphere at a UTC moment, for the frame's observer.
float BodyHeight(const DateTime& utc, PlanetName name) {
    PlanetPosData pos;
    // The Moon needs its own routine: the planet routine leaves any index past Pluto at the
    // origin, so MOON sent there would come back with the Sun's position. The filled pos is not
    // used here.
    AltAzDistance h = name == PlanetName::MOON
                          ? CelestialCoordinates::CalculateHorizontalCoordinatesMoon(_Cele::m_longitude,
                                                                                     _Cele::m_latitude, utc, pos)
                          : CelestialCoordinates::CalculateHorizontalCoordinatesPlanets(
                                _Cele::m_longitude, _Cele::m_latitude, name, utc, pos);
    // The altitude comes in degrees and k turns it into radians. Its sine has the same sign as the
    // altitude, so callers need only compare with 0.
    return std::sin(float(h.altitude * CelestialCoordinates::k));
}

// With the precise model a body counts as up from the moment its top edge clears the seen
// horizon (the almanacs' rule), or its centre the geometric one when refraction is off.
truesky::BodyTrack PreciseTrack(const DateTime& utc, PlanetName name, int hours) {
    return truesky::BodyTrack(name, utc, hours, truesky::Observer{_Cele::m_latitude, _Cele::m_longitude, 0});
}

bool PreciseUp(const truesky::BodyTrack& track, const DateTime& utc) {
    return track.Altitude(utc) > (SkyRefraction() ? track.RiseAltitude(utc) : 0.0);
}

}  // namespace

const char* _Cele::PhaseName(int index) { return index >= 0 && index < 8 ? kPhaseNames[index] : ""; }

void _Cele::RefreshMoonState() {
    // The almanac must be rebuilt before GetMoonPhase, which reads only m_coordinate. The zone
    // offset is taken at m_time, so daylight saving follows the frame's moment.
    m_coordinate.emplace(m_latitude, m_longitude, m_time, Clock::Current().UtcOffsetAt(m_time));
    MoonPhaseData = GetMoonPhase();
}

MoonPhaseRecord _Cele::GetMoonPhase() {
    MoonPhaseRecord r;
    if (!m_coordinate) return r;
    const Almanac& a = *m_coordinate;
    r.phase = a.MoonPhase();
    r.name = PhaseName(a.MoonPhaseIndex());
    r.rise = a.Moonrise();
    r.set = a.Moonset();
    r.rising = a.MoonIsUp() ? "正在上升" : "正在下降";
    if (CurrentAstroModel() == AstroModel::Precise) {
        // The precise Moon's rise and set in the observer's local day, by the almanacs' rule (its
        // top edge on the seen horizon); the phase stays the almanac's.
        const TimeSpan zone = Clock::Current().UtcOffsetAt(m_time);
        const DateTime local = m_time + zone;
        const DateTime dayStart = DateTime(local.Ticks() - local.Ticks() % TimeSpan::TicksPerDay, DateTimeKind::Utc) +
                                  (-zone);
        r.rise.reset();
        r.set.reset();
        for (const VisibleChange& c : CheckVisibilityChanges(dayStart, PlanetName::MOON)) {
            if (c.IsVisible && !r.rise) r.rise = c.Time;
            if (!c.IsVisible && !r.set) r.set = c.Time;
        }
        r.rising = IsVisible(m_time, PlanetName::MOON) ? "正在上升" : "正在下降";
    }
    return r;
}

// Turns p about the pole in one-degree steps from 1 to 359 and notes the step at which its height
// changes sign. A height of exactly 0 counts as below. With p up, dropping at step 100 and
// returning at step 280, the result is {280, 100}.
std::pair<int, int> _Cele::GetIntersectionPoint(const Vector3& p) {
    int rise = -1, set = -1;
    bool state = p.y > 0;
    for (int i = 1; i < 360; ++i) {
        float h = (Quaternion::AngleAxis(float(i), EarthAxis) * p).y;
        if ((h > 0) != state) {
            if (h > 0)
                rise = i;
            else
                set = i;
            state = !state;
        }
    }
    return {rise, set};
}

std::pair<std::string, std::string> _Cele::GetIntersectionTime(const Vector3& p) {
    const bool up = p.y > 0;
    std::string visible = up ? kVisible : kInvisible;
    auto [rise, set] = GetIntersectionPoint(p);
    if (rise == -1 && set == -1) return {visible, up ? kAllDayVisible : kAllDayInvisible};

    // One degree of turn counts as four minutes, less five minutes of margin.
    const DateTime now = Clock::Current().LocalNow();
    // For 90 degrees this gives 6 hours less 5 minutes, so 5 h 55 min from now.
    auto at = [&](int degrees) { return now.AddHours(degrees / 15.0).AddMinutes(-5).ToString("MM-dd HH:mm"); };
    std::string risePart = rise > 0 ? std::string(kRise) + at(rise) + kGap : std::string();
    std::string setPart = set > 0 ? std::string(kSet) + at(set) + kGap : std::string();
    // A body that is up sets before it rises again, so the set time leads; one that is down has
    // the rise first. A missing event adds an empty part.
    return {visible, up ? setPart + risePart : risePart + setPart};
}

bool _Cele::IsVisible(const DateTime& time, PlanetName planetName) {
    if (CurrentAstroModel() == AstroModel::Precise) return PreciseUp(PreciseTrack(time, planetName, 1), time);
    return BodyHeight(time, planetName) > 0;
}

std::vector<VisibleChange> _Cele::CheckVisibilityChanges(const DateTime& currentTime, PlanetName planetName) {
    const TimeSpan hour(1, 0, 0), minute(0, 1, 0), second(0, 0, 1);
    const DateTime end = currentTime + TimeSpan(24, 0, 0);
    std::optional<truesky::BodyTrack> track;
    if (CurrentAstroModel() == AstroModel::Precise) track.emplace(PreciseTrack(currentTime, planetName, 25));
    auto visible = [&](const DateTime& t) { return track ? PreciseUp(*track, t) : IsVisible(t, planetName); };

    // Hourly scan for the hours in which the state changes.
    std::vector<DateTime> hours;
    bool state = visible(currentTime);
    for (DateTime t = currentTime + hour; t < end; t = t + hour) {
        if (visible(t) != state) {
            hours.push_back(t);
            state = !state;
        }
    }

    // Minute refinement up to each noted hour.
    std::vector<VisibleChange> changes;
    state = visible(currentTime);
    DateTime start = currentTime;
    auto test = [&](const DateTime& m) {
        bool v = visible(m);
        if (v != state) {
            changes.push_back({m, v});
            state = v;
        }
    };
    for (const DateTime& H : hours) {
        const DateTime last = H - second;
        for (DateTime m = start; m <= last; m = m + minute) test(m);
        test(last);
        start = H;
    }
    return changes;
}

// Starts from the frame's m_time, unlike GetIntersectionTime, which counts from the device clock.
// Only the first two changes are shown, in time order.
std::pair<std::string, std::string> _Cele::GetPlantsIntersectionTime(PlanetName planetName) {
    const bool up = IsVisible(m_time, planetName);
    std::string visible = up ? kVisible : kInvisible;
    std::vector<VisibleChange> changes = CheckVisibilityChanges(m_time, planetName);
    if (changes.empty()) return {visible, up ? kAllDayVisible : kAllDayInvisible};

    // Change times are shown in the device's own zone at that moment.
    auto text = [](const VisibleChange& c) {
        return std::string(c.IsVisible ? kRise : kSet) + Clock::Current().ToLocal(c.Time).ToString("MM-dd HH:mm");
    };
    if (changes.size() == 1) return {visible, text(changes[0]) + kGap};
    return {visible, text(changes[0]) + kGap + text(changes[1])};
}

}  // namespace skymap
