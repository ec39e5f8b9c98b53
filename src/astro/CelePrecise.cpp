// The frame with the precise model: the star field is placed once in the horizon of its
// placement moment (apparent places of date, proper motion included) and turned rigidly from
// there. The turn is the exact rotation from the catalogue frame to the horizon now (precession,
// nutation, the apparent sidereal time, the current place) times its inverse at placement,
// taken at every sky-time tick; between ticks the field turns at the sidereal rate about the
// true pole, so no star is recomputed per frame.
#include <cmath>

#include "astro/Cele.h"
#include "astro/SkyTime.h"
#include "core/Global.h"

namespace skymap {

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180;

// The rotation from the ICRS axes to the scene (+X east, +Y zenith, +Z north) at a place and
// moment: the horizon of the hour-angle frame, the local apparent sidereal time, then the
// bias-precession-nutation of date.
struct Axes {
    double A[3][3];
    Vector3 pole, equinox;
};

Axes AxesAt(float lat, float lon, const DateTime& utc) {
    const truesky::Moment m = truesky::MomentFromUtc(utc);
    double rnpb[3][3];
    eraPnm06a(m.tt1, m.tt2, rnpb);
    const double last = eraGst06(m.ut1a, m.ut1b, m.tt1, m.tt2, rnpb) + double(lon) * kDegToRad;
    const double phi = double(lat) * kDegToRad, sp = std::sin(phi), cp = std::cos(phi);
    // Hour-angle frame axes in the scene: the meridian's equator point, the east point, the pole.
    const double H[3][3] = {{0, 1, 0}, {cp, 0, sp}, {-sp, 0, cp}};
    const double cl = std::cos(last), sl = std::sin(last);
    const double Rz[3][3] = {{cl, sl, 0}, {-sl, cl, 0}, {0, 0, 1}};
    double HR[3][3];
    eraRxr(const_cast<double(*)[3]>(H), const_cast<double(*)[3]>(Rz), HR);
    Axes a;
    eraRxr(HR, rnpb, a.A);
    a.pole = Vector3{float(H[0][2]), float(H[1][2]), float(H[2][2])};
    a.equinox = Vector3{float(HR[0][0]), float(HR[1][0]), float(HR[2][0])};
    return a;
}

Quaternion FromMatrix(const double M[3][3]) {
    const Vector3 forward{float(M[0][2]), float(M[1][2]), float(M[2][2])};
    const Vector3 up{float(M[0][1]), float(M[1][1]), float(M[2][1])};
    return Global::RotationFromForwardAndUp(forward, up);
}

// The Earth's barycentric velocity over c (ICRS), at the placement and at the last tick.
void EarthVelocity(const DateTime& utc, double beta[3]) {
    const truesky::Moment m = truesky::MomentFromUtc(utc);
    double pvh[2][3], pvb[2][3];
    eraEpv00(m.tt1, m.tt2, pvh, pvb);
    for (int i = 0; i < 3; ++i) beta[i] = pvb[1][i] / 173.1446326742403;  // AU a day over c
}

double g_placedBeta[3], g_tickBeta[3];
double g_placedA[3][3];
double g_tickA[3][3];
DateTime g_tickTime{};
Vector3 g_tickPole{};
Quaternion g_tickRelative = Quaternion::identity;

}  // namespace

void _Cele::PreciseSetEarthAxis() {
    const Axes a = AxesAt(m_latitude, m_longitude, m_time);
    EarthAxis = a.pole;
    EarthForward = a.equinox.normalized();
}

void _Cele::PreciseSetStarPlacement(float lat, float lon, DateTime utc) {
    m_PlacedLatitude = lat;
    m_PlacedLongitude = lon;
    m_PlacedTime = utc;
    m_PlacedFrame.emplace(truesky::MomentFromUtc(utc), truesky::Observer{lat, lon, 0});
    const Axes a = AxesAt(lat, lon, utc);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) g_placedA[i][j] = a.A[i][j];
    m_PlacedEarthAxis = a.pole;
    m_PlacedEarthForward = a.equinox.normalized();
    m_OffsetQuaternion = Quaternion::identity;
    EarthVelocity(utc, g_placedBeta);
    PreciseTick();
}

void _Cele::PreciseTick() {
    const Axes a = AxesAt(m_latitude, m_longitude, m_time);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) g_tickA[i][j] = a.A[i][j];
    double placedT[3][3], rel[3][3];
    eraTr(g_placedA, placedT);
    eraRxr(g_tickA, placedT, rel);
    g_tickRelative = FromMatrix(rel);
    g_tickPole = a.pole;
    g_tickTime = m_time;
    // Before the frame has a moment (the star field placed on its own) nothing has changed yet.
    if (m_time.Ticks() == 0)
        for (int i = 0; i < 3; ++i) g_tickBeta[i] = g_placedBeta[i];
    else
        EarthVelocity(m_time, g_tickBeta);
    EarthAxis = a.pole;
    EarthForward = a.equinox.normalized();
}

void _Cele::PreciseUpdate() {
    m_time = SkyTime::MomentUtc();
    if (!m_PlacedFrame) return;
    const double h = (m_time - g_tickTime).TotalHours();
    // Far from the last tick (a jump of the panel's time), the rotation is taken afresh.
    if (std::fabs(h) > 1) {
        PreciseTick();
        EarchQuaternion = g_tickRelative;
        return;
    }
    const double angle = std::fmod(SiderealDegreesPerHour * h, 360.0);
    EarchQuaternion = Quaternion::AngleAxis(float(angle), g_tickPole) * g_tickRelative;
}

Vector3 _Cele::PrecisePlacedPosition(double ra, double dec, double pmRa, double pmDec) {
    if (!m_PlacedFrame) return Vector3();
    const truesky::Horizontal h = m_PlacedFrame->Observed(ra, dec, pmRa, pmDec);
    double u[3];
    truesky::StarFrame::SceneDirection(h, u);
    const double r = m_radius > 0 ? m_radius : Global::SphereRadius;
    return Vector3(float(r * u[0]), float(r * u[1]), float(r * u[2]));
}

Quaternion _Cele::CatalogueLocalRotation() {
    if (CurrentAstroModel() == AstroModel::Classic || !m_PlacedFrame) return GalaxyLocalRotation();
    // The ICRS axes in the placement frame: x to (0h, 0°), z to the pole; local Z, local Y.
    const Vector3 forward{float(g_placedA[0][0]), float(g_placedA[1][0]), float(g_placedA[2][0])};
    const Vector3 up{float(g_placedA[0][2]), float(g_placedA[1][2]), float(g_placedA[2][2])};
    return Global::RotationFromForwardAndUp(forward, up);
}

Quaternion _Cele::PreciseFrameRotation(float lat, float lon, DateTime utc) {
    const Axes a = AxesAt(lat, lon, utc);
    return Global::RotationFromForwardAndUp(a.equinox.normalized(), a.pole);
}

AltAz _Cele::PreciseRaDec2AltAz(double ra, double dec) {
    const truesky::StarFrame& frame = truesky::StarFrameAt(m_time, m_latitude, m_longitude);
    const truesky::Horizontal h = frame.Observed(ra, dec);
    return {float(h.altitude), float(h.azimuth)};
}

void _Cele::AberrationChangeSincePlacement(double out[3]) {
    out[0] = out[1] = out[2] = 0;
    if (CurrentAstroModel() == AstroModel::Classic || !m_PlacedFrame) return;
    double d[3];
    for (int i = 0; i < 3; ++i) d[i] = g_tickBeta[i] - g_placedBeta[i];
    eraRxp(g_placedA, d, out);  // into the star field's axes
}

}  // namespace skymap
