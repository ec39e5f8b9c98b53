#include "astro/PlanetDetail.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace skymap::planetdetail {
namespace {

constexpr double kDeg = 0.017453292519943295;
constexpr double kAuKm = 149597870.7;
constexpr double kArcsecPerRad = 206264.80624709636;

double Sin(double deg) { return std::sin(deg * kDeg); }
double Cos(double deg) { return std::cos(deg * kDeg); }

struct Body {
    double equatorialKm, polarKm;
    double ra0, ra1, dec0, dec1;  // the pole: α0 = ra0 + ra1·T, δ0 = dec0 + dec1·T (ICRF, T Julian centuries TDB)
};
// Radii and poles of rotation (IAU WGCCRE 2015/2018; Neptune's small nutation of the pole left out).
constexpr Body kBodies[] = {
    {0, 0, 0, 0, 90, 0},                                          // Sun
    {2440.53, 2438.26, 281.0103, -0.0328, 61.4155, -0.0049},      // Mercury
    {6051.8, 6051.8, 272.76, 0, 67.16, 0},                        // Venus
    {3396.19, 3376.20, 317.269202, -0.10927547, 54.432516, -0.05827105},  // Mars
    {71492, 66854, 268.056595, -0.006499, 64.495303, 0.002413},   // Jupiter
    {60268, 54364, 40.589, -0.036, 83.537, -0.004},               // Saturn
    {25559, 24973, 257.311, 0, -15.175, 0},                       // Uranus
    {24764, 24341, 299.36, 0, 43.46, 0},                          // Neptune
    {1188.3, 1188.3, 132.993, 0, -6.163, 0},                      // Pluto
};

void Unit(double v[3]) {
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (n > 0)
        for (int i = 0; i < 3; ++i) v[i] /= n;
}
double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Position angle (from north through east, degrees) of direction `p` seen from direction `u`.
double PositionAngle(const double u[3], const double p[3]) {
    const double ra = std::atan2(u[1], u[0]), dec = std::asin(u[2]);
    const double east[3] = {-std::sin(ra), std::cos(ra), 0};
    const double north[3] = {-std::sin(dec) * std::cos(ra), -std::sin(dec) * std::sin(ra), std::cos(dec)};
    double a = std::atan2(Dot(p, east), Dot(p, north)) / kDeg;
    return a < 0 ? a + 360 : a;
}

double Wrap360(double a) {
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360 : a;
}

}  // namespace

Disc DiscOf(PlanetName body, const truesky::Moment& moment) {
    Disc d;
    const int i = int(body);
    if (body == PlanetName::SUN || body == PlanetName::MOON || i < 0 || i > 8) return d;
    const truesky::BodyFrame frame(moment, truesky::Observer{});
    double g[3], s[3];
    frame.Geocentric(body, g);
    frame.Geocentric(PlanetName::SUN, s);
    d.distance = std::sqrt(Dot(g, g));
    double u[3] = {g[0], g[1], g[2]};
    Unit(u);
    d.ra = Wrap360(std::atan2(u[1], u[0]) / kDeg);
    d.dec = std::asin(u[2]) / kDeg;

    const Body& b = kBodies[i];
    d.radiusArcsec = std::atan(b.equatorialKm / (d.distance * kAuKm)) * kArcsecPerRad;
    // The pole in the equator of date, by the same precession-nutation as the places.
    const double t = (moment.JdTT() - 2451545.0) / 36525.0;
    const double pa = (b.ra0 + b.ra1 * t) * kDeg, pd = (b.dec0 + b.dec1 * t) * kDeg;
    double poleIcrs[3] = {std::cos(pd) * std::cos(pa), std::cos(pd) * std::sin(pa), std::sin(pd)}, pole[3];
    double rnpb[3][3];
    eraPnm06a(moment.tt1, moment.tt2, rnpb);
    eraRxp(rnpb, poleIcrs, pole);
    d.earthLatitude = std::asin(std::clamp(-Dot(pole, u), -1.0, 1.0)) / kDeg;
    d.axisAngle = PositionAngle(u, pole);
    const double flat = b.polarKm / b.equatorialKm, e2 = 1 - flat * flat, cb = Cos(d.earthLatitude);
    d.polarRatio = std::sqrt(1 - e2 * cb * cb);

    // Phase: the angle at the planet between the Earth and the Sun, and where the Sun stands.
    const double toEarth[3] = {-g[0], -g[1], -g[2]}, toSun[3] = {s[0] - g[0], s[1] - g[1], s[2] - g[2]};
    const double c = Dot(toEarth, toSun) / (std::sqrt(Dot(toEarth, toEarth)) * std::sqrt(Dot(toSun, toSun)));
    d.phaseAngle = std::acos(std::clamp(c, -1.0, 1.0)) / kDeg;
    d.illuminated = (1 + std::cos(d.phaseAngle * kDeg)) / 2;
    double sun[3] = {s[0], s[1], s[2]};
    Unit(sun);
    d.brightLimbAngle = PositionAngle(u, sun);
    return d;
}

Rings SaturnRings(const Disc& saturn) {
    Rings r;
    r.tilt = saturn.earthLatitude;
    r.axisAngle = saturn.axisAngle;
    const double s = std::abs(Sin(r.tilt));
    r.outerMajor = saturn.radiusArcsec * kRingOuterRadii;
    r.innerMajor = saturn.radiusArcsec * kRingInnerRadii;
    r.outerMinor = r.outerMajor * s;
    r.innerMinor = r.innerMajor * s;
    return r;
}

const char* MoonName(GalileanMoon m) {
    static const char* names[] = {"io", "europa", "ganymede", "callisto"};
    return names[int(m)];
}

const char* MoonChineseName(GalileanMoon m) {
    static const char* names[] = {"木卫一", "木卫二", "木卫三", "木卫四"};
    return names[int(m)];
}

bool ParseMoonName(std::string_view text, GalileanMoon& out) {
    std::string lower;
    for (char c : text) lower.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    for (int i = 0; i < kGalileanMoonCount; ++i) {
        const auto m = GalileanMoon(i);
        if (lower == MoonName(m) || text == MoonChineseName(m)) {
            out = m;
            return true;
        }
    }
    return false;
}

std::array<MoonPlace, kGalileanMoonCount> GalileanMoons(double jd, const Disc& jupiter) {
    // Meeus ch. 44, the lower accuracy: Jupiter's and the Earth's places from a few terms, then
    // each moon's longitude u counted from the inferior conjunction, with its main perturbation.
    const double d = jd - 2451545.0;
    const double V = 172.74 + 0.00111588 * d;
    const double M = 357.529 + 0.9856003 * d;
    const double N = 20.020 + 0.0830853 * d + 0.329 * Sin(V);
    const double J = 66.115 + 0.9025179 * d - 0.329 * Sin(V);
    const double A = 1.915 * Sin(M) + 0.020 * Sin(2 * M);
    const double B = 5.555 * Sin(N) + 0.168 * Sin(2 * N);
    const double K = J + A - B;
    const double R = 1.00014 - 0.01671 * Cos(M) - 0.00014 * Cos(2 * M);
    const double r = 5.20872 - 0.25208 * Cos(N) - 0.00611 * Cos(2 * N);
    const double delta = std::sqrt(r * r + R * R - 2 * r * R * Cos(K));
    const double psi = std::asin(R / delta * Sin(K)) / kDeg;
    const double lambda = 34.35 + 0.083091 * d + 0.329 * Sin(V) + B;
    const double DS = 3.12 * Sin(lambda + 42.8);
    const double DE = DS - 2.22 * Sin(psi) * Cos(lambda + 22) - 1.30 * (r - delta) / delta * Sin(lambda - 100.5);

    const double t = d - delta / 173;  // the light's time from Jupiter
    double u[4] = {163.8069 + 203.4058646 * t, 358.4140 + 101.2916335 * t, 5.7176 + 50.2345180 * t,
                   224.8092 + 21.4879800 * t};
    const double G = 331.18 + 50.310482 * t, H = 87.45 + 21.569231 * t;
    const double c1 = 0.473 * Sin(2 * (u[0] - u[1])), c2 = 1.065 * Sin(2 * (u[1] - u[2]));
    const double c3 = 0.165 * Sin(G), c4 = 0.843 * Sin(H);
    const double radius[4] = {5.9057 - 0.0244 * Cos(2 * (u[0] - u[1])), 9.3966 - 0.0882 * Cos(2 * (u[1] - u[2])),
                              14.9883 - 0.0216 * Cos(G), 26.3627 - 0.1939 * Cos(H)};
    const double corr[4] = {c1, c2, c3, c4};

    static constexpr double kMoonRadiusKm[4] = {1821.6, 1560.8, 2631.2, 2410.3};
    // The disc's flattening as Meeus takes it (1 / 0.9334).
    constexpr double kFlattening = 1.071374;
    std::array<MoonPlace, kGalileanMoonCount> out{};
    const double p = jupiter.axisAngle, rho = jupiter.radiusArcsec;
    for (int i = 0; i < 4; ++i) {
        const double earthU = u[i] + corr[i] + psi - B;  // seen from the Earth
        const double sunU = u[i] + corr[i] - B;          // seen from the Sun, for the shadow
        MoonPlace& m = out[std::size_t(i)];
        m.x = radius[i] * Sin(earthU);
        m.y = -radius[i] * Cos(earthU) * Sin(DE);
        m.nearer = Cos(earthU) > 0;
        const bool overDisc = m.x * m.x + (m.y * kFlattening) * (m.y * kFlattening) < 1;
        m.behindDisc = overDisc && !m.nearer;
        m.transit = overDisc && m.nearer;
        const double xs = radius[i] * Sin(sunU), ys = -radius[i] * Cos(sunU) * Sin(DS);
        const bool sunOverDisc = xs * xs + (ys * kFlattening) * (ys * kFlattening) < 1;
        m.inShadow = Cos(sunU) < 0 && sunOverDisc;
        m.east = rho * (m.y * Sin(p) - m.x * Cos(p));
        m.north = rho * (m.y * Cos(p) + m.x * Sin(p));
        // On the Sun's side the moon throws its shadow on the disc: seen from the Earth close to
        // where the Sun sees the moon over the disc (Jupiter's phase angle is at most 12°).
        m.shadowOnDisc = Cos(sunU) > 0 && sunOverDisc;
        m.shadowEast = rho * (ys * Sin(p) - xs * Cos(p));
        m.shadowNorth = rho * (ys * Cos(p) + xs * Sin(p));
        m.radiusJupiter = kMoonRadiusKm[i] / 71492.0;
    }
    return out;
}

void OffsetPlace(double raDeg, double decDeg, double east, double north, double& outRa, double& outDec) {
    // Along the tangent plane at the place (gnomonic), exact for the small offsets used here.
    const double a = raDeg * kDeg, dd = decDeg * kDeg, x = east / kArcsecPerRad, y = north / kArcsecPerRad;
    const double p[3] = {std::cos(dd) * std::cos(a), std::cos(dd) * std::sin(a), std::sin(dd)};
    const double e[3] = {-std::sin(a), std::cos(a), 0};
    const double n[3] = {-std::sin(dd) * std::cos(a), -std::sin(dd) * std::sin(a), std::cos(dd)};
    double q[3];
    for (int i = 0; i < 3; ++i) q[i] = p[i] + x * e[i] + y * n[i];
    Unit(q);
    outRa = Wrap360(std::atan2(q[1], q[0]) / kDeg);
    outDec = std::asin(std::clamp(q[2], -1.0, 1.0)) / kDeg;
}

}  // namespace skymap::planetdetail
