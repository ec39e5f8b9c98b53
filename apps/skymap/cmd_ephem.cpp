// `skymap ephem` and `skymap altaz`: the ephemeris routines for one body or one fixed point,
// for a place and a UTC moment, as one JSON line. Places and coordinates are taken as the
// module takes them (single precision); the record prints in full double precision.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "apps/skymap/command.h"
#include "apps/skymap/options.h"
#include "astro/CelestialCoordinates.h"

namespace skymap::app {
namespace {

// Casts each index from 0 up to kPlanetCount to PlanetName, so the enum's values must stay
// contiguous from zero. The help note and the bad-name error both use this list, which keeps them
// in step.
std::string BodyNames() {
    std::string list;
    for (int i = 0; i < kPlanetCount; ++i) {
        std::string n = PlanetNameText(PlanetName(i));
        // std::tolower is undefined for negative values other than EOF, so the char goes through
        // unsigned char first.
        for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
        list += (list.empty() ? "" : ", ") + n;
    }
    return list;
}

// The place and moment both commands take.
struct Where {
    // Optionals because they are empty until Parse fills them. The commands dereference them
    // unchecked and rely on the Required() marks in DeclareWhere.
    std::optional<double> lat, lon;
    std::optional<Moment> utc;
};

// Parse runs later and delivers its values into w, so w has to outlive the parsing; both commands
// declare it ahead of their Options.
void DeclareWhere(Options& o, Where& w) {
    o.Time("--utc", false, w.utc, "the moment; without a zone it is UTC").Required()
        .Real("--lat", "D", -90, 90, w.lat, "latitude, degrees north").Required()
        .Real("--lon", "D", -180, 180, w.lon, "longitude, degrees east").Required();
}

int Ephem(int argc, char** argv) {
    Where w;
    std::optional<std::string> bodyName;
    Options o("ephem", "The position of one body (the Sun, the Moon or a planet) for a place and moment, as one JSON\n"
                       "line: ra dec distance az alt ha (the body record, degrees and astronomical units) and alt_f\n"
                       "az_f distance_f (the single-precision values the module uses).");
    o.Text("--body", "NAME", bodyName, "the body, in any case").Required();
    DeclareWhere(o, w);
    o.Note("bodies: " + BodyNames() + "\nexit status: 0 printed; 64 bad arguments.");
    // A value here means the command is over, with that exit status; only an empty result lets the
    // code below read the options.
    if (auto rc = o.Parse(argc, argv)) return *rc;
    PlanetName body;
    if (!ParsePlanetName(bodyName->c_str(), body))
        return o.Fail("--body " + *bodyName + " is not a body: one of " + BodyNames());

    // Narrowed once, here, so both routines get the same rounded place: 39.9 becomes about
    // 39.9000015.
    const float lat = float(*w.lat), lon = float(*w.lon);
    const DateTime utc = w.utc->utc;
    PlanetPosData p;
    // The Moon has a routine of its own. Both calls take longitude before latitude, the reverse of
    // the option order, and since both are floats a swap would still compile. Each call also
    // receives p, which supplies the first six printed fields.
    AltAzDistance r = body == PlanetName::MOON
                          ? CelestialCoordinates::CalculateHorizontalCoordinatesMoon(lon, lat, utc, p)
                          : CelestialCoordinates::CalculateHorizontalCoordinatesPlanets(lon, lat, body, utc, p);
    // 17 significant digits bring a double back exactly and 9 do the same for a float, so no
    // precision is lost in the text.
    std::printf(
        "{\"ra\":%.17g,\"dec\":%.17g,\"distance\":%.17g,\"az\":%.17g,\"alt\":%.17g,\"ha\":%.17g,"
        "\"alt_f\":%.9g,\"az_f\":%.9g,\"distance_f\":%.9g}\n",
        p.ra, p.dec, p.distance, p.az, p.alt, p.ha, double(r.altitude), double(r.azimuth), double(r.distance));
    return 0;
}

int AltAzCommand(int argc, char** argv) {
    Where w;
    std::optional<double> ra, dec;
    Options o("altaz", "Where a fixed point of the sky stands for a place and moment (the fixed-star routine), as\n"
                       "{\"alt\":…,\"az\":…} in degrees, azimuth from north through east.");
    o.Real("--ra", "HOURS", 0, 24, ra, "right ascension, hours").Required()
        .Real("--dec", "D", -90, 90, dec, "declination, degrees").Required();
    DeclareWhere(o, w);
    o.Note("exit status: 0 printed; 64 bad arguments.");
    if (auto rc = o.Parse(argc, argv)) return *rc;
    // Right ascension goes in as hours, unconverted: 6 means 6 h, not 6 degrees.
    AltAz h = CelestialCoordinates::CalculateHorizontalCoordinatesStar(float(*w.lon), float(*w.lat), float(*ra),
                                                                       float(*dec), w.utc->utc);
    std::printf("{\"alt\":%.9g,\"az\":%.9g}\n", double(h.altitude), double(h.azimuth));
    return 0;
}

}  // namespace

// The macro defines a static object whose constructor registers the command during static
// initialization, before main() looks names up. The object's name is built from the function's
// name, so that must be a plain identifier.
SKYMAP_COMMAND("ephem", Ephem, "the position of the Sun, the Moon or a planet, as one JSON line");
SKYMAP_COMMAND("altaz", AltAzCommand, "altitude and azimuth of a right ascension and declination, as one JSON line");

}  // namespace skymap::app
