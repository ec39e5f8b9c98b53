// The celestial sphere frame: the observer of the frame, the scene directions of the celestial
// pole and the equinox, the star field's rotation, and the visibility, rise-and-set and moon
// answers built on them. Static state, one frame for the whole module; holds no scene objects.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "astro/CelestialCoordinates.h"
#include "astro/TrueSky.h"
#include "platform/almanac/almanac.h"
#include "platform/core/datetime.h"
#include "platform/core/math.h"

namespace skymap {

// The Moon's state as the interface shows it.
struct MoonPhaseRecord {
    double phase = 0;                 // fraction of the lunation since new moon, 0..1
    std::string name;                 // "新月" … "下弦月初"
    std::optional<DateTime> rise;     // moonrise (UTC) of the observer's local day
    std::optional<DateTime> set;      // moonset (UTC)
    std::string rising;               // "正在上升" when the Moon is up, else "正在下降"
};

// One change of a planet's visibility.
struct VisibleChange {
    DateTime Time;    // UTC
    bool IsVisible;   // the state after the change
};

class _Cele {
public:
    // The earth turns once in a sidereal day (23 h 56 min 4.09 s), not in 24 hours.
    static constexpr double SiderealDegreesPerHour = 15.04106864;

    // Observer and moments of the frame.
    static inline float m_latitude = 0, m_longitude = 0;
    static inline DateTime m_time{};       // UTC of the last frame update
    static inline float m_radius = 0;
    static inline DateTime m_StartTime{};  // UTC of Init
    static inline std::optional<Almanac> m_coordinate;
    static inline Vector3 m_InitEarthAxis{}, m_InitEarthForward{};
    // Takes the frame the star field was placed in onto the frame of the current place at the
    // moment of the last fix; identity for an unchanged place and moment.
    static inline Quaternion m_OffsetQuaternion{0, 0, 0, 0};
    static inline Vector3 EarthAxis{}, EarthForward{};
    static inline MoonPhaseRecord MoonPhaseData;
    // The star field's world rotation: m_OffsetQuaternion, then the earth's turn about the
    // current pole since the last fix.
    static inline Quaternion EarchQuaternion{0, 0, 0, 0};

    // Where and when the star field was placed (the sky box position at placement), and the
    // moment the current frame was taken (Init or the last ChangeLatLon).
    static inline float m_PlacedLatitude = 0, m_PlacedLongitude = 0;
    static inline DateTime m_PlacedTime{};
    static inline Vector3 m_PlacedEarthAxis{}, m_PlacedEarthForward{};
    static inline DateTime m_FixTime{};

    // Starts the frame and its per-frame update task. Called once, at wake-up.
    static void Init(float lat, float lon, float r);
    // The synchronous part of Init; the per-frame task then only calls Update.
    static void InitFrame(float lat, float lon, float r);
    static void ChangeLatLon(float lat, float lon);
    static void SetEarthAxis();
    static void Update();
    // Brings the star field's rotation to the moment a sky-time tick hands out; the tick calls
    // it before its listeners. Does nothing before the frame is started.
    static void OnSkyTimeTick();

    // Records where and when the star field is placed; the star field calls it as it places
    // its stars. Init records the sky box position at Init's moment until then.
    static void SetStarPlacement(float lat, float lon, DateTime utc);
    // The Milky Way, a child of the star field, keeps this local rotation: the placement frame.
    static Quaternion GalaxyLocalRotation();
    // Where a catalogue direction (`ra` hours, `dec` degrees) lies in the star field's own
    // frame, at radius m_radius, whenever it is asked: objects added to the star field later
    // (nebulae, user stars) line up with the stars placed at start-up.
    static Vector3 PlacedPosition(double ra, double dec);
    // The same with the star's proper motion (milliarcseconds a year, the first times cos δ):
    // the precise model places the star where it stands at the placement moment.
    static Vector3 PlacedPosition(double ra, double dec, double pmRa, double pmDec);
    // The catalogue's (J2000) equatorial frame in the star field's own frame (the Milky Way's
    // outline is drawn in it). The placement frame of date itself with the classic routines.
    static Quaternion CatalogueLocalRotation();
    // The equatorial frame as it stands now (local Z the equinox, local Y the pole): the
    // placement frame carried by the star field's rotation.
    static Quaternion EquatorialFrameRotation() { return EarchQuaternion * GalaxyLocalRotation(); }
    // Frame rotation of a place and moment: local Z the equinox, local Y the pole.
    static Quaternion FrameRotation(float lat, float lon, DateTime utc);

    // `ra` in hours, `dec` in degrees, for the frame's observer at m_time.
    static AltAz RaDec2AltAz(double ra, double dec);
    static Vector3 AltAz2Position(float alt, float az);
    static float FieldOfView(float Fe, float Fo) { return 60.0f / (Fo / Fe) * 3.0f; }

    // Visibility, rise and set, and the Moon.
    static void RefreshMoonState();
    static MoonPhaseRecord GetMoonPhase();
    static std::pair<int, int> GetIntersectionPoint(const Vector3& p);  // (rise, set) degrees, -1 none
    static std::pair<std::string, std::string> GetIntersectionTime(const Vector3& p);
    static bool IsVisible(const DateTime& time, PlanetName planetName);
    static std::vector<VisibleChange> CheckVisibilityChanges(const DateTime& currentTime, PlanetName planetName);
    static std::pair<std::string, std::string> GetPlantsIntersectionTime(PlanetName planetName);

    static const char* PhaseName(int index);

    // The precise model's frame (CelePrecise.cpp): the placement's apparent-place frame, and the
    // exact turn from it taken at every tick.
    static inline std::optional<truesky::StarFrame> m_PlacedFrame;
    static void PreciseSetEarthAxis();
    static void PreciseSetStarPlacement(float lat, float lon, DateTime utc);
    static void PreciseTick();
    static void PreciseUpdate();
    static Vector3 PrecisePlacedPosition(double ra, double dec, double pmRa, double pmDec);
    static Quaternion PreciseFrameRotation(float lat, float lon, DateTime utc);
    static AltAz PreciseRaDec2AltAz(double ra, double dec);
    // How the annual aberration has changed since the placement: the Earth's velocity now less
    // then, over c, in the star field's own axes (zero with the classic routines). A placed
    // direction u moves by Δβ − (u·Δβ)u; the star field applies it at each tick.
    static void AberrationChangeSincePlacement(double out[3]);

    static void ResetForTests();
};

}  // namespace skymap
