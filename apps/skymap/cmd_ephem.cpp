// `skymap ephem` and `skymap altaz`: the ephemeris routines for one body or one fixed point,
// for a place and a UTC moment, as one JSON line. Places and coordinates are taken as the
// module takes them (single precision); the record prints in full double precision.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "apps/skymap/command.h"
#include "apps/skymap/options.h"
#include "apps/skymap/session.h"
#include "astro/CelestialCoordinates.h"
#include "astro/PlanetDetail.h"
#include "astro/StarMotion.h"
#include "astro/TrueSky.h"
#include "core/Module.h"
#include "data/DataManager.h"
#include "data/DataTables.h"
#include "platform/ui/resources.h"

namespace skymap::app {
namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string BodyNames() {
    std::string list;
    for (int i = 0; i < kPlanetCount; ++i) list += (list.empty() ? "" : ", ") + Lower(PlanetNameText(PlanetName(i)));
    for (int i = 0; i < planetdetail::kGalileanMoonCount; ++i)
        list += std::string(", ") + planetdetail::MoonName(planetdetail::GalileanMoon(i));
    return list;
}

// The place and moment both commands take.
struct Where {
    std::optional<double> lat, lon;
    std::optional<Moment> utc;
    std::optional<std::string> model;
};

void DeclareWhere(Options& o, Where& w) {
    o.Time("--utc", false, w.utc, "the moment; without a zone it is UTC (a leap second, :60, is taken)").Required()
        .Real("--lat", "D", -90, 90, w.lat, "latitude, degrees north").Required()
        .Real("--lon", "D", -180, 180, w.lon, "longitude, degrees east").Required()
        .Choice("--model", {"precise", "classic"}, w.model,
                "the astronomical model (default: SKYMAP_MODEL, else precise)");
}

// The model asked for: the option, else SKYMAP_MODEL, else precise. False (with the reason) for
// an unknown SKYMAP_MODEL.
bool ChosenModel(const Where& w, AstroModel& model, std::string& why) {
    model = AstroModel::Precise;
    if (w.model) return ParseAstroModel(*w.model, model);
    const char* env = std::getenv("SKYMAP_MODEL");
    if (env && *env && !ParseAstroModel(env, model)) {
        why = std::string("SKYMAP_MODEL=") + env + " is not a model: precise or classic";
        return false;
    }
    return true;
}

// The precise model's moment, a leap second included. False (with the reason) when the second
// 60 falls on a day without a leap second.
bool PreciseMoment(const Moment& m, truesky::Moment& out, std::string& why) {
    const DateTime u = m.utc;
    const double second = u.Second() + (m.leapSecond ? 1 : 0) +
                          double(u.Ticks() % TimeSpan::TicksPerSecond) / TimeSpan::TicksPerSecond;
    if (truesky::MomentFromCalendar(u.Year(), u.Month(), u.Day(), u.Hour(), u.Minute(), second, out)) return true;
    why = "--utc: that UTC day has no leap second";
    return false;
}

// The moment in TT and the refracted altitude, printed after the positions.
std::string PreciseTail(const truesky::Moment& m, double alt) {
    char text[160];
    std::snprintf(text, sizeof text, ",\"alt_refracted\":%.17g,\"tt\":\"%s\",\"delta_t\":%.17g",
                  alt + truesky::Refraction(alt), truesky::TtText(m).c_str(), m.deltaT);
    return text;
}

// One of Jupiter's moons: Jupiter's precise topocentric place moved by the moon's offset, with
// Meeus's x and y (Jupiter radii) and whether the disc or its shadow hides it.
int MoonEphem(Options& o, const Where& w, planetdetail::GalileanMoon moon, AstroModel model) {
    if (model == AstroModel::Classic)
        return o.Fail(std::string("--body ") + planetdetail::MoonName(moon) + ": the moons are placed by the precise model only");
    truesky::Moment m;
    std::string why;
    if (!PreciseMoment(*w.utc, m, why)) return o.Fail(why);
    const truesky::Observer observer{*w.lat, *w.lon, 0};
    PlanetPosData jupiter;
    truesky::BodyPlace(PlanetName::JUPITER, m, observer, jupiter);
    const planetdetail::Disc disc = planetdetail::DiscOf(PlanetName::JUPITER, m);
    const planetdetail::MoonPlace place = planetdetail::GalileanMoons(m.JdTT(), disc)[std::size_t(moon)];
    double ra, dec;
    planetdetail::OffsetPlace(jupiter.ra, jupiter.dec, place.east, place.north, ra, dec);
    const truesky::StarFrame frame(m, observer);
    const truesky::Horizontal h = frame.FromApparent({ra / 15.0, dec});
    double ha = std::fmod(frame.ApparentSiderealDegrees() - ra, 360.0);
    if (ha < 0) ha += 360;
    const char* hidden = place.behindDisc ? "\"behind the disc\"" : place.inShadow ? "\"in the shadow\"" : "null";
    std::printf("{\"ra\":%.17g,\"dec\":%.17g,\"distance\":%.17g,\"az\":%.17g,\"alt\":%.17g,\"ha\":%.17g,"
                "\"x\":%.6f,\"y\":%.6f,\"east\":%.4f,\"north\":%.4f,\"hidden\":%s,\"transit\":%s,"
                "\"shadow_transit\":%s,\"shadow_east\":%.4f,\"shadow_north\":%.4f%s}\n",
                ra, dec, jupiter.distance, h.azimuth, h.altitude, ha, place.x, place.y, place.east, place.north, hidden,
                place.transit ? "true" : "false", place.shadowOnDisc ? "true" : "false", place.shadowEast,
                place.shadowNorth, PreciseTail(m, h.altitude).c_str());
    return 0;
}

int Ephem(int argc, char** argv) {
    Where w;
    std::optional<std::string> bodyName;
    Options o("ephem", "The position of one body (the Sun, the Moon, a planet or a moon of Jupiter) for a place and\n"
                       "moment, as one JSON\n"
                       "line: ra dec distance az alt ha (the body record, degrees and astronomical units) and alt_f\n"
                       "az_f distance_f (the single-precision values the module uses). The precise model (the\n"
                       "default) gives the apparent topocentric place of date, alt geometric, and adds\n"
                       "alt_refracted, tt (the moment in Terrestrial Time) and delta_t (TT − UT1, seconds).\n"
                       "A moon of Jupiter (precise model only) prints Jupiter's distance and adds x y (Meeus's\n"
                       "coordinates, Jupiter radii, x west), east north (arcseconds from Jupiter), hidden\n"
                       "(\"behind the disc\", \"in the shadow\" or null), transit (in front of the disc) and\n"
                       "shadow_transit (its shadow on the disc, at shadow_east shadow_north).");
    o.Text("--body", "NAME", bodyName, "the body, in any case").Required();
    DeclareWhere(o, w);
    o.Note("bodies: " + BodyNames() + "\nexit status: 0 printed; 64 bad arguments.");
    if (auto rc = o.Parse(argc, argv)) return *rc;
    PlanetName body;
    planetdetail::GalileanMoon moon;
    const bool isMoon = planetdetail::ParseMoonName(*bodyName, moon);
    if (!isMoon && !ParsePlanetName(bodyName->c_str(), body))
        return o.Fail("--body " + *bodyName + " is not a body: one of " + BodyNames());
    AstroModel model;
    std::string why;
    if (!ChosenModel(w, model, why)) return o.Fail(why);
    if (isMoon) return MoonEphem(o, w, moon, model);

    const float lat = float(*w.lat), lon = float(*w.lon);
    PlanetPosData p;
    std::string tail;
    AltAzDistance r;
    if (model == AstroModel::Classic) {
        r = BodyHorizontal(model, lon, lat, body, w.utc->utc, p);
    } else {
        truesky::Moment m;
        if (!PreciseMoment(*w.utc, m, why)) return o.Fail(why);
        truesky::BodyPlace(body, m, truesky::Observer{*w.lat, *w.lon, 0}, p);
        r = {float(p.alt), float(p.az), float(p.distance)};
        tail = PreciseTail(m, p.alt);
    }
    std::printf(
        "{\"ra\":%.17g,\"dec\":%.17g,\"distance\":%.17g,\"az\":%.17g,\"alt\":%.17g,\"ha\":%.17g,"
        "\"alt_f\":%.9g,\"az_f\":%.9g,\"distance_f\":%.9g%s}\n",
        p.ra, p.dec, p.distance, p.az, p.alt, p.ha, double(r.altitude), double(r.azimuth), double(r.distance),
        tail.c_str());
    return 0;
}

// A catalogue star by any of the names the bundle gives it: its Chinese name, its English name,
// "HD n", "HIP n", or a name of the featured stars' aliases.
struct FoundStar {
    double ra = 0, dec = 0;  // J2000, hours and degrees
    std::string hip, name;
};

std::optional<FoundStar> FindStar(const std::string& wanted, std::string& why) {
    using namespace Game;
    const std::string assets = AssetsDir();
    const char* catalogEnv = std::getenv("SKYMAP_CATALOG");
    const std::string bundle = catalogEnv && *catalogEnv ? catalogEnv : assets + "/csv.byte";
    std::vector<std::uint8_t> bytes;
    if (!ReadAllBytes(bundle, bytes, &why)) return std::nullopt;
    BundleResult loaded = DataManager::Instance().TryLoadCSV(bytes);
    if (loaded.status != BundleStatus::Loaded) {
        why = bundle + ": " + loaded.error;
        return std::nullopt;
    }
    Resources::SetRoots(SKYMAP_DEFAULT_GENERATED_ASSETS, assets);
    const std::string key = Lower(wanted);
    auto matches = [&](const std::string& name) { return !name.empty() && Lower(name) == key; };
    for (const auto& row : DataConstellationManager::Instance().DataList())
        if (matches(row.FixedName) || matches(row.Properties) || matches("HD " + row.HDID) ||
            matches("HIP " + row.HIPID))
            return FoundStar{row.RA_2, row.DEC_2, row.HIPID, row.FixedName.empty() ? row.Properties : row.FixedName};
    for (const auto& row : DataNewConstellationManager::Instance().DataList()) {
        bool hit = matches(row.FixedName);
        // Aliases are "English name, designation" lists, split at ASCII or full-width commas (the
        // latter a three-byte sequence: split on the whole of it, never on its bytes, which also
        // occur inside letters such as μ).
        const std::string& alias = row.Alias;
        static const std::string kWideComma = "，";
        for (size_t start = 0; !hit;) {
            const size_t comma = alias.find(',', start), wide = alias.find(kWideComma, start);
            const size_t end = std::min(comma, wide);
            std::string part = alias.substr(start, end == std::string::npos ? std::string::npos : end - start);
            while (!part.empty() && part.front() == ' ') part.erase(part.begin());
            while (!part.empty() && part.back() == ' ') part.pop_back();
            hit = matches(part);
            if (end == std::string::npos) break;
            start = end + (end == wide ? kWideComma.size() : 1);
        }
        if (hit) return FoundStar{row.RA, row.DEC, row.HIPID, row.FixedName};
    }
    why = "--star " + wanted + " is no catalogue star (a Chinese or English name, \"HD n\" or \"HIP n\")";
    return std::nullopt;
}

int AltAzCommand(int argc, char** argv) {
    Where w;
    std::optional<double> ra, dec;
    std::optional<std::string> starName;
    Options o("altaz", "Where a fixed point of the sky stands for a place and moment, as {\"alt\":…,\"az\":…} in\n"
                       "degrees, azimuth from north through east. --ra/--dec are a J2000 place; --star a catalogue\n"
                       "star as the sky shows it (its proper motion included). The precise model (the default)\n"
                       "gives the apparent topocentric place, alt geometric, with alt_refracted, tt and delta_t.");
    o.Real("--ra", "HOURS", 0, 24, ra, "right ascension (J2000), hours")
        .Real("--dec", "D", -90, 90, dec, "declination (J2000), degrees")
        .Text("--star", "NAME", starName, "a catalogue star by any of its names (instead of --ra/--dec)");
    DeclareWhere(o, w);
    o.Note("exit status: 0 printed; 64 bad arguments (an unknown star too).");
    if (auto rc = o.Parse(argc, argv)) return *rc;
    if (starName ? (ra || dec) : !(ra && dec)) return o.Fail("give --ra and --dec, or --star");
    AstroModel model;
    std::string why;
    if (!ChosenModel(w, model, why)) return o.Fail(why);

    double pmRa = 0, pmDec = 0;
    if (starName) {
        std::optional<FoundStar> star = FindStar(*starName, why);
        if (!star) return o.Fail(why);
        ra = star->ra, dec = star->dec;
        if (const ProperMotion* pm = FindProperMotion(star->hip)) pmRa = pm->pmRa, pmDec = pm->pmDec;
    }
    if (model == AstroModel::Classic) {
        AltAz h = CelestialCoordinates::CalculateHorizontalCoordinatesStar(float(*w.lon), float(*w.lat), float(*ra),
                                                                           float(*dec), w.utc->utc);
        std::printf("{\"alt\":%.9g,\"az\":%.9g}\n", double(h.altitude), double(h.azimuth));
        return 0;
    }
    truesky::Moment m;
    if (!PreciseMoment(*w.utc, m, why)) return o.Fail(why);
    truesky::StarFrame frame(m, truesky::Observer{*w.lat, *w.lon, 0});
    truesky::Horizontal h = frame.Observed(*ra, *dec, pmRa, pmDec);
    std::printf("{\"alt\":%.17g,\"az\":%.17g%s}\n", h.altitude, h.azimuth, PreciseTail(m, h.altitude).c_str());
    return 0;
}

}  // namespace

SKYMAP_COMMAND("ephem", Ephem, "the position of the Sun, the Moon or a planet, as one JSON line");
SKYMAP_COMMAND("altaz", AltAzCommand, "altitude and azimuth of a J2000 place or a catalogue star, as one JSON line");

}  // namespace skymap::app
