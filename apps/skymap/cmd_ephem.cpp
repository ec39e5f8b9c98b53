// `skymap ephem` and `skymap altaz`: the ephemeris routines for one body or one fixed point,
// for a place and a UTC moment, as one JSON line. Places and coordinates are taken as the
// module takes them (single precision); the record prints in full double precision.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "apps/skymap/command.h"
#include "astro/CelestialCoordinates.h"

namespace skymap::app {
namespace {

constexpr const char* kEphemUsage =
    "ephem --body NAME --utc YYYY-MM-DDTHH:MM:SS[.ffffff] --lat D --lon D";
constexpr const char* kAltAzUsage = "altaz --ra HOURS --dec D --utc YYYY-MM-DDTHH:MM:SS[.ffffff] --lat D --lon D";

struct Args {
    const char* body = nullptr;
    const char* utc = nullptr;
    std::optional<double> lat, lon, ra, dec;
};

int Usage(const char* usage) {
    std::fprintf(stderr, "usage: skymap %s\n", usage);
    return kExitUsage;
}

bool ParseNumber(const char* text, std::optional<double>& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (*end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Reads --key value pairs; false on anything unknown, repeated or malformed.
bool ParseArgs(int argc, char** argv, bool wantBody, Args& a) {
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return false;
        const char* key = argv[i];
        const char* value = argv[i + 1];
        bool ok;
        if (std::strcmp(key, "--utc") == 0) {
            ok = !a.utc;
            a.utc = value;
        } else if (wantBody && std::strcmp(key, "--body") == 0) {
            ok = !a.body;
            a.body = value;
        } else if (std::strcmp(key, "--lat") == 0) {
            ok = !a.lat && ParseNumber(value, a.lat);
        } else if (std::strcmp(key, "--lon") == 0) {
            ok = !a.lon && ParseNumber(value, a.lon);
        } else if (!wantBody && std::strcmp(key, "--ra") == 0) {
            ok = !a.ra && ParseNumber(value, a.ra);
        } else if (!wantBody && std::strcmp(key, "--dec") == 0) {
            ok = !a.dec && ParseNumber(value, a.dec);
        } else {
            ok = false;
        }
        if (!ok) return false;
    }
    return a.utc && a.lat && a.lon && (wantBody ? a.body != nullptr : a.ra && a.dec);
}

// An instant with a zone is taken as that instant; one without a zone is UTC.
std::optional<DateTime> ParseUtc(const char* text) {
    std::optional<DateTime> t = DateTime::ParseIso8601(text);
    if (!t) return std::nullopt;
    return t->WithKind(DateTimeKind::Utc);
}

int Ephem(int argc, char** argv) {
    Args a;
    PlanetName body;
    if (!ParseArgs(argc, argv, true, a) || !ParsePlanetName(a.body, body)) return Usage(kEphemUsage);
    std::optional<DateTime> utc = ParseUtc(a.utc);
    if (!utc) return Usage(kEphemUsage);

    const float lat = float(*a.lat), lon = float(*a.lon);
    PlanetPosData p;
    AltAzDistance r = body == PlanetName::MOON
                          ? CelestialCoordinates::CalculateHorizontalCoordinatesMoon(lon, lat, *utc, p)
                          : CelestialCoordinates::CalculateHorizontalCoordinatesPlanets(lon, lat, body, *utc, p);
    std::printf(
        "{\"ra\":%.17g,\"dec\":%.17g,\"distance\":%.17g,\"az\":%.17g,\"alt\":%.17g,\"ha\":%.17g,"
        "\"alt_f\":%.9g,\"az_f\":%.9g,\"distance_f\":%.9g}\n",
        p.ra, p.dec, p.distance, p.az, p.alt, p.ha, double(r.altitude), double(r.azimuth), double(r.distance));
    return 0;
}

int AltAzCommand(int argc, char** argv) {
    Args a;
    if (!ParseArgs(argc, argv, false, a)) return Usage(kAltAzUsage);
    std::optional<DateTime> utc = ParseUtc(a.utc);
    if (!utc) return Usage(kAltAzUsage);
    AltAz h = CelestialCoordinates::CalculateHorizontalCoordinatesStar(float(*a.lon), float(*a.lat), float(*a.ra),
                                                                       float(*a.dec), *utc);
    std::printf("{\"alt\":%.9g,\"az\":%.9g}\n", double(h.altitude), double(h.azimuth));
    return 0;
}

}  // namespace

SKYMAP_COMMAND("ephem", Ephem, kEphemUsage);
SKYMAP_COMMAND("altaz", AltAzCommand, kAltAzUsage);

}  // namespace skymap::app
