// The precise model's Sun, Moon and planets. libnova gives the theories (VSOP87, ELP 2000-82B and
// Meeus's Pluto, all in the J2000 ecliptic); liberfa the frame of date and the sidereal time.
// The light time, the rotation out of the VSOP87 frame and the topocentric step are written
// here because neither library does them for these theories.
#include <cmath>
#include <optional>

#include <libnova/earth.h>
#include <libnova/jupiter.h>
#include <libnova/lunar.h>
#include <libnova/mars.h>
#include <libnova/mercury.h>
#include <libnova/neptune.h>
#include <libnova/pluto.h>
#include <libnova/saturn.h>
#include <libnova/uranus.h>
#include <libnova/venus.h>

#include "astro/TrueSky.h"

namespace skymap {
namespace truesky {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180;
constexpr double kAuMetres = 149597870700.0;
constexpr double kAuKm = kAuMetres / 1000;
constexpr double kLightDayAu = 173.1446326742403;  // c in AU per day
constexpr double kEarthRate = 7.292115e-5;         // rad/s, the Earth's turn (diurnal aberration)
constexpr double kLightMetres = 299792458.0;

void FromSpherical(const ln_helio_posn& h, double v[3]) {
    const double l = h.L * kDegToRad, b = h.B * kDegToRad;
    v[0] = h.R * std::cos(b) * std::cos(l);
    v[1] = h.R * std::cos(b) * std::sin(l);
    v[2] = h.R * std::sin(b);
}

// Heliocentric, J2000 ecliptic, AU, at a TT Julian date.
void Heliocentric(PlanetName body, double jd, double v[3]) {
    ln_helio_posn h{0, 0, 0};
    switch (body) {
        case PlanetName::MERCURY: ln_get_mercury_helio_coords(jd, &h); break;
        case PlanetName::VENUS: ln_get_venus_helio_coords(jd, &h); break;
        case PlanetName::MARS: ln_get_mars_helio_coords(jd, &h); break;
        case PlanetName::JUPITER: ln_get_jupiter_helio_coords(jd, &h); break;
        case PlanetName::SATURN: ln_get_saturn_helio_coords(jd, &h); break;
        case PlanetName::URANUS: ln_get_uranus_helio_coords(jd, &h); break;
        case PlanetName::NEPTUNE: ln_get_neptune_helio_coords(jd, &h); break;
        case PlanetName::PLUTO: ln_get_pluto_helio_coords(jd, &h); break;
        default: v[0] = v[1] = v[2] = 0; return;  // the Sun
    }
    FromSpherical(h, v);
}

void EarthHeliocentric(double jd, double v[3]) {
    ln_helio_posn h;
    ln_get_earth_helio_coords(jd, &h);
    FromSpherical(h, v);
}

// The geocentric direction the light seen at `jd` left the body from, J2000 ecliptic, AU.
// Taking both the body and the Earth at the moment the light left (t − τ) gives the light time
// and the annual aberration together, to first order in v/c (Meeus, Astronomical Algorithms,
// ch. 33); for the Moon, which shares the Earth's path round the Sun, it leaves the light time
// of its own motion about the Earth.
// Two passes suffice: the light time taken from the distance now is off by the distance's change
// over it, under a millisecond.
void GeocentricEcliptic(PlanetName body, double jd, double g[3]) {
    double tau = 0;
    for (int i = 0; i < 2; ++i) {
        if (body == PlanetName::MOON) {
            ln_rect_posn m;
            // ELP's series without its terms below 1e-8 (libnova's own cut): 0.07″ at most, at a
            // sixth of the full series' cost.
            ln_get_lunar_geo_posn(jd - tau, &m, 1e-8);
            g[0] = m.X / kAuKm, g[1] = m.Y / kAuKm, g[2] = m.Z / kAuKm;
        } else {
            double b[3], e[3];
            Heliocentric(body, jd - tau, b);
            EarthHeliocentric(jd - tau, e);
            for (int k = 0; k < 3; ++k) g[k] = b[k] - e[k];
        }
        tau = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]) / kLightDayAu;
    }
}

// VSOP87's J2000 ecliptic to the ICRS axes (FK5 J2000): the rotation the VSOP87 notes give,
// ε = 23°26′21.4091″ and ψ = −0.0000275°.
void EclipticToIcrs(const double e[3], double q[3]) {
    static const double ce = std::cos(23.4392803055556 * kDegToRad), se = std::sin(23.4392803055556 * kDegToRad);
    static const double cp = std::cos(-0.0000275 * kDegToRad), sp = std::sin(-0.0000275 * kDegToRad);
    const double x = e[0], y = e[1] * ce - e[2] * se, z = e[1] * se + e[2] * ce;
    q[0] = cp * x - sp * y;
    q[1] = sp * x + cp * y;
    q[2] = z;
}

}  // namespace

BodyFrame::BodyFrame(const Moment& moment, const Observer& observer) : moment_(moment), observer_(observer) {
    eraPnm06a(moment.tt1, moment.tt2, rnpb_);
    gast_ = eraGst06(moment.ut1a, moment.ut1b, moment.tt1, moment.tt2, rnpb_);
    double itrs[3];
    eraGd2gc(1, observer.longitude * kDegToRad, observer.latitude * kDegToRad, observer.height, itrs);
    const double c = std::cos(gast_), s = std::sin(gast_);
    // The observer in the true equator of date (polar motion left out: metres).
    obs_[0] = (c * itrs[0] - s * itrs[1]) / kAuMetres;
    obs_[1] = (s * itrs[0] + c * itrs[1]) / kAuMetres;
    obs_[2] = itrs[2] / kAuMetres;
    // Its velocity from the Earth's turn, as a fraction of c.
    vel_[0] = -kEarthRate * obs_[1] * kAuMetres / kLightMetres;
    vel_[1] = kEarthRate * obs_[0] * kAuMetres / kLightMetres;
    vel_[2] = 0;
}

void BodyFrame::Geocentric(PlanetName body, double out[3]) const {
    double ecl[3], icrs[3];
    GeocentricEcliptic(body, moment_.JdTT(), ecl);
    EclipticToIcrs(ecl, icrs);
    if (body != PlanetName::SUN && body != PlanetName::MOON) {
        // The Sun bends the light of a planet seen beside it (1.75″ at its limb, Mercury and Venus
        // at superior conjunction): liberfa's deflection by a body, the Sun at the origin.
        double eEcl[3], e[3];
        EarthHeliocentric(moment_.JdTT(), eEcl);
        EclipticToIcrs(eEcl, e);
        double p[3], q[3], en[3], dist, em, qm;
        eraPn(icrs, &dist, p);
        eraPn(e, &em, en);
        double h[3];
        for (int k = 0; k < 3; ++k) h[k] = icrs[k] + e[k];  // the planet from the Sun
        eraPn(h, &qm, q);
        double bent[3];
        eraLd(1.0, p, q, en, em, 1e-9, bent);
        for (int k = 0; k < 3; ++k) icrs[k] = bent[k] * dist;
    }
    eraRxp(const_cast<double(*)[3]>(rnpb_), icrs, out);
}

void BodyFrame::Place(PlanetName body, PlanetPosData& out, double* geocentricDistance) const {
    double g[3];
    Geocentric(body, g);
    if (geocentricDistance) *geocentricDistance = eraPm(g);
    double t[3];
    for (int k = 0; k < 3; ++k) t[k] = g[k] - obs_[k];
    const double d = eraPm(t);
    // Diurnal aberration: the direction leans by the observer's velocity (under 0.32″).
    double u[3];
    for (int k = 0; k < 3; ++k) u[k] = t[k] / d + vel_[k];
    double ra, dec;
    eraC2s(u, &ra, &dec);
    const double ha = eraAnp(gast_ + observer_.longitude * kDegToRad - ra);
    double az, el;
    eraHd2ae(ha, dec, observer_.latitude * kDegToRad, &az, &el);
    out.ra = eraAnp(ra) / kDegToRad;
    out.dec = dec / kDegToRad;
    out.distance = d;
    out.az = az / kDegToRad;
    out.alt = el / kDegToRad;
    out.ha = ha / kDegToRad;
}

void BodyPlace(PlanetName body, const Moment& moment, const Observer& observer, PlanetPosData& out,
               double* geocentricDistance) {
    BodyFrame(moment, observer).Place(body, out, geocentricDistance);
}

Equatorial BodyGeocentric(PlanetName body, const Moment& moment, double* distanceAu) {
    double g[3];
    BodyFrame(moment, Observer{}).Geocentric(body, g);
    if (distanceAu) *distanceAu = eraPm(g);
    double ra, dec;
    eraC2s(g, &ra, &dec);
    return {eraAnp(ra) / kDegToRad / 15, dec / kDegToRad};
}

}  // namespace truesky

AltAzDistance BodyHorizontal(AstroModel model, double longitude, double latitude, PlanetName body, const DateTime& utc,
                             PlanetPosData& posData) {
    if (model == AstroModel::Classic) {
        if (body == PlanetName::MOON)
            return CelestialCoordinates::CalculateHorizontalCoordinatesMoon(longitude, latitude, utc, posData);
        return CelestialCoordinates::CalculateHorizontalCoordinatesPlanets(longitude, latitude, body, utc, posData);
    }
    truesky::BodyFrameAt(utc, latitude, longitude).Place(body, posData);
    return {float(posData.alt), float(posData.az), float(posData.distance)};
}

AltAz StarHorizontal(AstroModel model, double longitude, double latitude, double ra, double dec, const DateTime& utc,
                     double pmRaMas, double pmDecMas) {
    if (model == AstroModel::Classic)
        return CelestialCoordinates::CalculateHorizontalCoordinatesStar(longitude, latitude, ra, dec, utc);
    truesky::Horizontal h = truesky::StarFrameAt(utc, latitude, longitude).Observed(ra, dec, pmRaMas, pmDecMas);
    return {float(h.altitude), float(h.azimuth)};
}

}  // namespace skymap

namespace skymap::truesky {

namespace {
// The last frame built, kept while the moment and the place stay the same.
template <class Frame>
const Frame& FrameAt(const DateTime& utc, double latitude, double longitude) {
    static std::optional<Frame> frame;
    static DateTime at{};
    static double lat = 0, lon = 0;
    if (!frame || at != utc || lat != latitude || lon != longitude) {
        frame.emplace(MomentFromUtc(utc), Observer{latitude, longitude, 0});
        at = utc, lat = latitude, lon = longitude;
    }
    return *frame;
}
}  // namespace

const StarFrame& StarFrameAt(const DateTime& utc, double latitude, double longitude) {
    return FrameAt<StarFrame>(utc, latitude, longitude);
}

const BodyFrame& BodyFrameAt(const DateTime& utc, double latitude, double longitude) {
    return FrameAt<BodyFrame>(utc, latitude, longitude);
}

namespace {
constexpr double kSiderealPerUt1Day = 2 * 3.14159265358979323846 * 1.00273781191135448;
constexpr double kMoonRadiusAu = 1737.4 / 149597870.7;
constexpr double kSunRadiusAu = 696000.0 / 149597870.7;
}  // namespace

BodyTrack::BodyTrack(PlanetName body, const DateTime& startUtc, int hours, const Observer& observer)
    : body_(body), start_(startUtc), observer_(observer) {
    samples_.resize(size_t(hours) + 1);
    for (int k = 0; k <= hours; ++k) {
        const BodyFrame frame(MomentFromUtc(startUtc.AddHours(k)), observer);
        if (k == 0) gast0_ = frame.GreenwichSiderealRadians();
        double g[3];
        frame.Geocentric(body, g);
        samples_[size_t(k)] = {g[0], g[1], g[2]};
    }
    eraGd2gc(1, observer.longitude * kDegToRad, observer.latitude * kDegToRad, observer.height, itrs_);
}

double BodyTrack::Altitude(const DateTime& utc) const {
    const double hours = (utc - start_).TotalHours();
    const double at = std::fmin(std::fmax(hours, 0.0), double(samples_.size() - 1));
    const size_t k = std::min(size_t(at), samples_.size() - 2);
    const double f = at - double(k);
    double g[3];
    for (int i = 0; i < 3; ++i) g[i] = samples_[k][size_t(i)] * (1 - f) + samples_[k + 1][size_t(i)] * f;
    // The observer turned with the Earth from the start (the sidereal rate in UT1, taken as UTC).
    const double gast = gast0_ + kSiderealPerUt1Day * hours / 24;
    const double c = std::cos(gast), s = std::sin(gast);
    const double obs[3] = {(c * itrs_[0] - s * itrs_[1]) / kAuMetres, (s * itrs_[0] + c * itrs_[1]) / kAuMetres,
                           itrs_[2] / kAuMetres};
    double t[3] = {g[0] - obs[0], g[1] - obs[1], g[2] - obs[2]};
    double ra, dec;
    eraC2s(t, &ra, &dec);
    double az, el;
    eraHd2ae(gast + observer_.longitude * kDegToRad - ra, dec, observer_.latitude * kDegToRad, &az, &el);
    return el / kDegToRad;
}

double BodyTrack::RiseAltitude(const DateTime& utc) const {
    constexpr double kStandardRefraction = 34.0 / 60;
    double radius = 0;
    if (body_ == PlanetName::SUN || body_ == PlanetName::MOON) {
        const double hours = std::fmin(std::fmax((utc - start_).TotalHours(), 0.0), double(samples_.size() - 1));
        const auto& g = samples_[size_t(hours)];
        const double d = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
        radius = std::asin((body_ == PlanetName::SUN ? kSunRadiusAu : kMoonRadiusAu) / d) / kDegToRad;
    }
    return -(kStandardRefraction + radius);
}

}  // namespace skymap::truesky
