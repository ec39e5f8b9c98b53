#include "astro/CelestialCoordinates.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace skymap {

namespace {

// J2000.0 as 100 ns ticks since 0001-01-01.
constexpr std::int64_t kJ2000Ticks = 630823248000000000LL;
constexpr double kTicksPerDay = 864000000000.0;

constexpr double k = CelestialCoordinates::k;
constexpr double RAD2DEG = CelestialCoordinates::RAD2DEG;
constexpr double TWO_PI = CelestialCoordinates::TWO_PI;

// Keplerian elements for approximate positions of the major planets (E. M. Standish, JPL; mean
// elements at J2000 with rates per Julian century, valid 1800-2050). Every value is kept as a
// float: the reference results were computed from the single-precision table.
struct Elements {
    float a0, adot;          // AU, AU per century
    float e0, edot;          // 1, per century
    float i0, idot;          // degrees, arcseconds per century
    float Omega0, Omegadot;  // longitude of the ascending node
    float varpi0, varpidot;  // longitude of perihelion
    float L0, Ldot;          // mean longitude
};

constexpr Elements kEarth = {1.00000011f, -0.00000005f, 0.01671022f, -0.00003804f, 0.00005f, -46.94f,
                             -11.26064f, -18228.25f, 102.94719f, 1198.28f, 100.46435f, 129597740.63f};

// Mercury .. Pluto, in PlanetName order.
constexpr Elements kPlanets[8] = {
    {0.38709893f, 0.00000066f, 0.20563069f, 0.00002527f, 7.00487f, -23.51f, 48.33167f, -446.30f, 77.45645f,
     573.57f, 252.25084f, 538101628.29f},
    {0.72333199f, 0.00000092f, 0.00677323f, -0.00004938f, 3.39471f, -2.86f, 76.68069f, -996.89f, 131.53298f,
     -108.80f, 181.97973f, 210664136.06f},
    {1.52366231f, -0.00007221f, 0.09341233f, 0.00011902f, 1.85061f, -25.47f, 49.57854f, -1020.19f, 336.04084f,
     1560.78f, 355.45332f, 68905103.78f},
    {5.20336301f, 0.00060737f, 0.04839266f, -0.00012880f, 1.30530f, -4.15f, 100.55615f, 1217.17f, 14.75385f,
     839.93f, 34.40438f, 10925078.35f},
    {9.53707032f, -0.00301530f, 0.05415060f, -0.00036762f, 2.48446f, 6.11f, 113.71504f, -1591.05f, 92.43194f,
     -1948.89f, 49.94432f, 4401052.95f},
    {19.19126393f, 0.00152025f, 0.04716771f, -0.00019150f, 0.76986f, -2.09f, 74.22988f, -1681.40f, 170.96424f,
     1312.56f, 313.23218f, 1542547.79f},
    {30.06896348f, -0.00125196f, 0.00858587f, 0.0000251f, 1.76917f, -3.64f, 131.72169f, -151.25f, 44.97135f,
     -844.43f, 304.88003f, 786449.21f},
    {39.48168677f, -0.00076912f, 0.24880766f, 0.00006465f, 17.14175f, 11.07f, 110.30347f, -37.33f, 224.06676f,
     -132.25f, 238.92881f, 522747.90f},
};

// The elements at T centuries from J2000; angles in radians.
struct Orbit {
    double a, e, i, Omega, varpi, L;
};

Orbit OrbitAt(const Elements& el, double T) {
    Orbit o;
    o.a = double(el.a0) + double(el.adot) * T;
    o.e = double(el.e0) + double(el.edot) * T;
    o.i = (double(el.i0) + double(el.idot) * T / 3600) * k;
    o.Omega = (double(el.Omega0) + double(el.Omegadot) * T / 3600) * k;
    o.varpi = (double(el.varpi0) + double(el.varpidot) * T / 3600) * k;
    o.L = CelestialCoordinates::Mod2Pi((double(el.L0) + double(el.Ldot) * T / 3600) * k);
    return o;
}

// Distance from the Sun and true anomaly of an orbit at its moment.
void Kepler(const Orbit& o, double& r, double& nu) {
    double M = CelestialCoordinates::Mod2Pi(o.L - o.varpi);
    nu = CelestialCoordinates::TrueAnomaly(M, o.e);
    r = o.a * (1 - o.e * o.e) / (1 + o.e * std::cos(nu));
}

// Mean obliquity 23.439281 degrees, its cosine and sine formed from the single-precision radians.
constexpr double kCosEps = 0.9174821294152371;
constexpr double kSinEps = 0.39777700059666854;
// The lunar theory's obliquity, 23.4397 degrees, formed the same way.
constexpr double kMoonCosEps = 0.9174792249945698;
constexpr double kMoonSinEps = 0.39778369964512555;

const char* const kNames[kPlanetCount] = {"SUN",    "MERCURY", "VENUS",   "MARS",  "JUPITER",
                                          "SATURN", "URANUS",  "NEPTUNE", "PLUTO", "MOON"};

}  // namespace

const char* PlanetNameText(PlanetName name) {
    int i = static_cast<int>(name);
    return i >= 0 && i < kPlanetCount ? kNames[i] : "";
}

bool ParsePlanetName(const char* text, PlanetName& out) {
    if (!text) return false;
    for (int i = 0; i < kPlanetCount; ++i) {
        const char* a = kNames[i];
        const char* b = text;
        while (*a && *b && *a == std::toupper(static_cast<unsigned char>(*b))) ++a, ++b;
        if (!*a && !*b) {
            out = static_cast<PlanetName>(i);
            return true;
        }
    }
    return false;
}

double CelestialCoordinates::DaysSinceJ2000(const DateTime& utc) {
    return double(utc.Ticks() - kJ2000Ticks) / kTicksPerDay;
}

double CelestialCoordinates::LocalSiderealTime(double longitude, double d) {
    double T = d / 36525;
    double theta = double(280.46061837f) + double(360.98564736629f) * d + double(0.000387933f) * T * T -
                   T * T * T / 38710000 + longitude;
    // Taking 360 away (or adding it) one turn at a time is exact in double, so fmod gives the
    // same bits without thousands of steps; only the ends differ: a positive angle stops at
    // 360 itself, a negative one at 0.
    if (theta > 0) {
        if (theta <= 360) return theta;
        double r = std::fmod(theta, 360.0);
        return r == 0 ? 360.0 : r;
    }
    double r = std::fmod(theta, 360.0);
    return r < 0 ? r + 360 : r + 0.0;
}

void CelestialCoordinates::HorizontalFromHourAngle(double H, double dec, double lat, double& altDeg,
                                                   double& azDeg) {
    double sinDec = std::sin(dec), sinLat = std::sin(lat), cosLat = std::cos(lat);
    double alt = std::asin(sinDec * sinLat + std::cos(dec) * cosLat * std::cos(H));
    double c = (sinDec - std::sin(alt) * sinLat) / (std::cos(alt) * cosLat);
    if (c > 1) c = 1;
    if (c < -1) c = -1;
    double A = std::acos(c) * RAD2DEG;
    altDeg = alt * RAD2DEG;
    azDeg = std::sin(H) > 0 ? 360 - A : A;
}

AltAz CelestialCoordinates::StarAt(double longitude, double latitude, double ra, double dec, double d) {
    double H = LocalSiderealTime(longitude, d) - 15 * ra;
    if (H < 0) H += 360;
    double alt, az;
    HorizontalFromHourAngle(H * k, dec * k, latitude * k, alt, az);
    return {float(alt), float(az)};
}

AltAz CelestialCoordinates::CalculateHorizontalCoordinatesStar(double _longitude, double _latitude, double _ra,
                                                               double _dec, const DateTime& _time) {
    return StarAt(_longitude, _latitude, _ra, _dec, DaysSinceJ2000(_time));
}

double CelestialCoordinates::Mod2Pi(double _angle) {
    double q = _angle / TWO_PI;
    q -= double(std::floor(float(q)));
    double r = q * TWO_PI;
    if (r < 0) r += TWO_PI;
    return r;
}

double CelestialCoordinates::TrueAnomaly(double M, double e) {
    // One second-order step for the eccentric anomaly: enough for the planets' eccentricities.
    double E = M + e * std::sin(M) * (1 + e * std::cos(M));
    double nu = 2 * std::atan(std::sqrt((1 + e) / (1 - e)) * std::tan(E / 2));
    if (nu < 0) nu += TWO_PI;
    return nu;
}

AltAzDistance CelestialCoordinates::PlanetAt(double longitude, double latitude, PlanetName name, double d,
                                             PlanetPosData& posData) {
    double T = d / 36525;

    // Earth (the Earth-Moon barycentre): its orbit is the reference plane.
    Orbit earth = OrbitAt(kEarth, T);
    double rE, nuE;
    Kepler(earth, rE, nuE);
    double xE = rE * std::cos(earth.varpi + nuE);
    double yE = rE * std::sin(earth.varpi + nuE);

    // The body, heliocentric ecliptic; the Sun (and anything past Pluto) sits at the origin.
    double x = 0, y = 0, z = 0;
    int index = static_cast<int>(name);
    if (index >= static_cast<int>(PlanetName::MERCURY) && index <= static_cast<int>(PlanetName::PLUTO)) {
        Orbit o = OrbitAt(kPlanets[index - 1], T);
        double r, nu;
        Kepler(o, r, nu);
        double u = o.varpi + nu - o.Omega;
        double cosO = std::cos(o.Omega), sinO = std::sin(o.Omega);
        double cosU = std::cos(u), sinU = std::sin(u), cosI = std::cos(o.i);
        x = r * (cosO * cosU - sinO * sinU * cosI);
        y = r * (sinO * cosU + cosO * sinU * cosI);
        z = r * sinU * std::sin(o.i);
    }

    // Geocentric ecliptic, then equatorial.
    double X = x - xE, Y = y - yE, Z = z;
    double Yq = Y * kCosEps - Z * kSinEps;
    double Zq = Y * kSinEps + Z * kCosEps;

    double alpha = Mod2Pi(std::atan2(Yq, X));
    double delta = std::atan(Zq / std::sqrt(X * X + Yq * Yq));
    double distance = std::sqrt(X * X + Yq * Yq + Zq * Zq);

    posData.ra = alpha * RAD2DEG;
    posData.dec = delta * RAD2DEG;
    posData.distance = distance;

    double H = LocalSiderealTime(longitude, d) - posData.ra;
    if (H < 0) H += 360;
    posData.ha = H;

    HorizontalFromHourAngle(H * k, posData.dec * k, latitude * k, posData.alt, posData.az);
    return {float(posData.alt), float(posData.az), float(distance)};
}

AltAzDistance CelestialCoordinates::CalculateHorizontalCoordinatesPlanets(double _longitude, double _latitude,
                                                                          PlanetName _name, const DateTime& _time,
                                                                          PlanetPosData& posData) {
    return PlanetAt(_longitude, _latitude, _name, DaysSinceJ2000(_time), posData);
}

AltAzDistance CelestialCoordinates::MoonAt(double longitude, double latitude, double d, PlanetPosData& posData) {
    double M = (double(134.963f) + double(13.064993f) * d) * k;
    double l = (double(218.316f) + double(13.176396f) * d) * k + 0.10976375639438629 * std::sin(M);
    double b = 0.08950047940015793 * std::sin((double(93.272f) + double(13.229350f) * d) * k);
    double deltaKm = 385001 - 20905 * std::cos(M);

    double alpha = std::atan2(std::sin(l) * kMoonCosEps - std::tan(b) * kMoonSinEps, std::cos(l));
    double delta = std::asin(std::sin(b) * kMoonCosEps + std::cos(b) * kMoonSinEps * std::sin(l));
    double distanceAu = double(float(deltaKm)) / double(149597870.7f);

    posData.ra = alpha * RAD2DEG;
    if (posData.ra < 0) posData.ra += 360;
    posData.dec = delta * RAD2DEG;
    posData.distance = distanceAu;

    // The lunar theory brings its own sidereal time; the hour angle stays unnormalised.
    double H = longitude * k + (double(280.16f) + double(360.9856235f) * d) * k - alpha;
    HorizontalFromHourAngle(H, delta, latitude * k, posData.alt, posData.az);

    double ha = LocalSiderealTime(longitude, d) - posData.ra;
    if (ha < 0) ha += 360;
    posData.ha = ha;
    return {float(posData.alt), float(posData.az), float(distanceAu)};
}

AltAzDistance CelestialCoordinates::CalculateHorizontalCoordinatesMoon(double _longitude, double _latitude,
                                                                       const DateTime& _time,
                                                                       PlanetPosData& posData) {
    return MoonAt(_longitude, _latitude, DaysSinceJ2000(_time), posData);
}

}  // namespace skymap
