#include "astro/Cele.h"

#include <cmath>

#include "astro/SkyBoxManager.h"
#include "astro/SkyTime.h"
#include "core/Global.h"
#include "platform/core/clock.h"
#include "platform/core/task.h"

namespace skymap {

namespace {

Vector3 UnitPosition(AltAz p) {
    const double k = CelestialCoordinates::k;
    double a = double(p.altitude) * k, z = double(p.azimuth) * k;
    return Vector3(float(std::cos(a) * std::sin(z)), float(std::sin(a)), float(std::cos(a) * std::cos(z)));
}

// The scene directions of the north celestial pole and the equinox for a place and moment.
Vector3 PoleOf(float lat, float lon, DateTime utc) {
    return UnitPosition(CelestialCoordinates::CalculateHorizontalCoordinatesStar(lon, lat, 0, 90, utc));
}

Vector3 EquinoxOf(float lat, float lon, DateTime utc) {
    return UnitPosition(CelestialCoordinates::CalculateHorizontalCoordinatesStar(lon, lat, 0, 0, utc));
}

// The offset that takes the placement frame onto the current frame.
Quaternion OffsetFromPlacement() {
    Quaternion current = Global::RotationFromForwardAndUp(_Cele::EarthForward, _Cele::EarthAxis);
    Quaternion placed = Global::RotationFromForwardAndUp(_Cele::m_PlacedEarthForward, _Cele::m_PlacedEarthAxis);
    return (current * Quaternion::Inverse(placed)).normalized();
}

// The frame's own task: one Update per frame, from the frame after Init, for the whole run.
Task RunUpdates() {
    for (;;) {
        co_await NextFrame();
        _Cele::Update();
    }
}

}  // namespace

void _Cele::Init(float lat, float lon, float r) {
    InitFrame(lat, lon, r);
    RunUpdates().Forget();
}

void _Cele::OnSkyTimeTick() {
    // The tick's listeners read the rotation for the moment just handed out, not last frame's.
    if (m_radius <= 0) return;
    if (CurrentAstroModel() == AstroModel::Precise && m_PlacedFrame) {
        m_time = SkyTime::MomentUtc();
        PreciseTick();
    }
    Update();
}

void _Cele::InitFrame(float lat, float lon, float r) {
    m_OffsetQuaternion = Quaternion::identity;
    m_latitude = lat;
    m_longitude = lon;
    m_time = Clock::Current().UtcNow();
    m_radius = r;
    m_StartTime = m_time;
    m_FixTime = m_time;

    // The almanac takes the UTC instant itself; the zone only picks the local day.
    m_coordinate.emplace(m_latitude, m_longitude, m_time, Clock::Current().UtcOffsetAt(m_time));
    SetEarthAxis();
    m_InitEarthAxis = EarthAxis;
    m_InitEarthForward = EarthForward;

    const SkyBoxManager& sky = SkyBoxManager::singleton();
    SetStarPlacement(sky.latitude, sky.longitude, m_time);

    MoonPhaseData = GetMoonPhase();
}

void _Cele::SetEarthAxis() {
    if (CurrentAstroModel() == AstroModel::Precise) return PreciseSetEarthAxis();
    AltAz pole = RaDec2AltAz(0, 90);
    EarthAxis = AltAz2Position(pole.altitude, pole.azimuth).normalized();
    AltAz equinox = RaDec2AltAz(0, 0);
    EarthForward = AltAz2Position(equinox.altitude, equinox.azimuth).normalized();
}

void _Cele::SetStarPlacement(float lat, float lon, DateTime utc) {
    if (CurrentAstroModel() == AstroModel::Precise) return PreciseSetStarPlacement(lat, lon, utc);
    m_PlacedLatitude = lat;
    m_PlacedLongitude = lon;
    m_PlacedTime = utc;
    m_PlacedEarthAxis = PoleOf(lat, lon, utc);
    m_PlacedEarthForward = EquinoxOf(lat, lon, utc);
    m_OffsetQuaternion = OffsetFromPlacement();
}

Quaternion _Cele::GalaxyLocalRotation() {
    return Global::RotationFromForwardAndUp(m_PlacedEarthForward, m_PlacedEarthAxis);
}

Vector3 _Cele::PlacedPosition(double ra, double dec, double pmRa, double pmDec) {
    if (CurrentAstroModel() == AstroModel::Precise) return PrecisePlacedPosition(ra, dec, pmRa, pmDec);
    return PlacedPosition(ra, dec);  // the classic routines know no proper motion
}

Vector3 _Cele::PlacedPosition(double ra, double dec) {
    if (CurrentAstroModel() == AstroModel::Precise) return PrecisePlacedPosition(ra, dec, 0, 0);
    AltAz h = CelestialCoordinates::CalculateHorizontalCoordinatesStar(m_PlacedLongitude, m_PlacedLatitude, ra, dec,
                                                                      m_PlacedTime);
    return AltAz2Position(h.altitude, h.azimuth);
}

Quaternion _Cele::FrameRotation(float lat, float lon, DateTime utc) {
    if (CurrentAstroModel() == AstroModel::Precise) return PreciseFrameRotation(lat, lon, utc);
    return Global::RotationFromForwardAndUp(EquinoxOf(lat, lon, utc), PoleOf(lat, lon, utc));
}

void _Cele::ChangeLatLon(float lat, float lon) {
    m_latitude = lat;
    m_longitude = lon;
    if (CurrentAstroModel() == AstroModel::Precise) {
        // The star field stays where it was placed; the turn to the new horizon is exact.
        m_FixTime = m_time;
        if (m_PlacedFrame) PreciseTick();
        else PreciseSetEarthAxis();
        return;
    }
    // The new frame is taken at m_time, and the earth's turn counts again from that moment.
    SetEarthAxis();
    m_FixTime = m_time;
    m_OffsetQuaternion = OffsetFromPlacement();
}

void _Cele::Update() {
    if (CurrentAstroModel() == AstroModel::Precise) return PreciseUpdate();
    m_time = SkyTime::MomentUtc();
    double h = (m_time - m_FixTime).TotalHours();
    // The sky turns the same way about the north celestial pole at every latitude; the angle is
    // brought into one turn in double so a long run keeps its precision in the float rotation.
    double angle = std::fmod(SiderealDegreesPerHour * h, 360.0);
    EarchQuaternion = Quaternion::AngleAxis(float(angle), EarthAxis) * m_OffsetQuaternion;
}

AltAz _Cele::RaDec2AltAz(double ra, double dec) {
    if (CurrentAstroModel() == AstroModel::Precise) return PreciseRaDec2AltAz(ra, dec);
    return CelestialCoordinates::CalculateHorizontalCoordinatesStar(m_longitude, m_latitude, ra, dec, m_time);
}

Vector3 _Cele::AltAz2Position(float alt, float az) {
    const double k = CelestialCoordinates::k;
    double a = double(alt) * k, z = double(az) * k;
    double r = m_radius;
    return Vector3(float(r * std::cos(a) * std::sin(z)), float(r * std::sin(a)), float(r * std::cos(a) * std::cos(z)));
}

void _Cele::ResetForTests() {
    m_latitude = m_longitude = 0;
    m_time = m_StartTime = m_FixTime = m_PlacedTime = DateTime();
    m_radius = 0;
    m_coordinate.reset();
    m_InitEarthAxis = m_InitEarthForward = EarthAxis = EarthForward = Vector3();
    m_PlacedEarthAxis = m_PlacedEarthForward = Vector3();
    m_PlacedLatitude = m_PlacedLongitude = 0;
    m_OffsetQuaternion = EarchQuaternion = Quaternion{0, 0, 0, 0};
    MoonPhaseData = MoonPhaseRecord();
    m_PlacedFrame.reset();
}

}  // namespace skymap
