// Compares the module's ephemeris with libnova (VSOP87 for the Sun and planets, ELP 2000-82B for
// the Moon, taken to the apparent place of date) from 1990 to 2045 at several places, and the
// catalogue's unprecessed J2000 star positions with their apparent places. Writes per-year error series for the plot and prints a
// Markdown table of the median and largest error per body.
//
//   accuracy OUT_DIR      writes OUT_DIR/accuracy.dat and prints the table
#include <libnova/libnova.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "astro/CelestialCoordinates.h"

using skymap::AltAz;
using skymap::CelestialCoordinates;
using skymap::PlanetName;
using skymap::PlanetPosData;

namespace {

constexpr double kJ2000 = 2451545.0;
constexpr double kDeg = M_PI / 180;

struct Place {
    const char* name;
    double lat, lon;
};
const Place kPlaces[] = {
    {"Beijing", 39.9, 116.3}, {"Paris", 48.857, 2.352}, {"New York", 40.713, -74.006}, {"Sydney", -33.868, 151.209}};

struct Star {
    const char* name;
    double ra, dec;  // J2000, hours and degrees
};
const Star kStars[] = {{"Sirius", 6.752477, -16.716116}, {"Vega", 18.615649, 38.783692},
                       {"Canopus", 6.399199, -52.695661}, {"Polaris", 2.530301, 89.264109},
                       {"Betelgeuse", 5.919529, 7.407064}, {"Arcturus", 14.261020, 19.182410}};

// Unit vector of altitude and azimuth (degrees, azimuth from north through east).
void Unit(double alt, double az, double v[3]) {
    v[0] = std::cos(alt * kDeg) * std::sin(az * kDeg);
    v[1] = std::sin(alt * kDeg);
    v[2] = std::cos(alt * kDeg) * std::cos(az * kDeg);
}

double Separation(double alt1, double az1, double alt2, double az2) {
    double a[3], b[3];
    Unit(alt1, az1, a);
    Unit(alt2, az2, b);
    double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return 2 * std::asin(std::min(1.0, std::sqrt(dx * dx + dy * dy + dz * dz) / 2)) / kDeg;
}

// libnova's horizontal coordinates, azimuth turned to count from north through east.
void Horizontal(ln_equ_posn equ, const Place& p, double jd, double& alt, double& az) {
    ln_lnlat_posn obs{p.lon, p.lat};
    ln_hrz_posn hrz;
    ln_get_hrz_from_equ(&equ, &obs, jd, &hrz);
    alt = hrz.alt;
    az = std::fmod(hrz.az + 180, 360);
}

// Geocentric place of each body from libnova (TT for the theories). libnova refers VSOP87 and
// ELP 2000-82B to the J2000 frame; Apparent() takes it to the true sky of date.
ln_equ_posn Geometric(PlanetName body, double jde, double& distanceAu) {
    ln_equ_posn e{};
    switch (body) {
        case PlanetName::SUN: ln_get_solar_equ_coords(jde, &e); distanceAu = ln_get_earth_solar_dist(jde); break;
        case PlanetName::MERCURY: ln_get_mercury_equ_coords(jde, &e); distanceAu = ln_get_mercury_earth_dist(jde); break;
        case PlanetName::VENUS: ln_get_venus_equ_coords(jde, &e); distanceAu = ln_get_venus_earth_dist(jde); break;
        case PlanetName::MARS: ln_get_mars_equ_coords(jde, &e); distanceAu = ln_get_mars_earth_dist(jde); break;
        case PlanetName::JUPITER: ln_get_jupiter_equ_coords(jde, &e); distanceAu = ln_get_jupiter_earth_dist(jde); break;
        case PlanetName::SATURN: ln_get_saturn_equ_coords(jde, &e); distanceAu = ln_get_saturn_earth_dist(jde); break;
        case PlanetName::URANUS: ln_get_uranus_equ_coords(jde, &e); distanceAu = ln_get_uranus_earth_dist(jde); break;
        case PlanetName::NEPTUNE: ln_get_neptune_equ_coords(jde, &e); distanceAu = ln_get_neptune_earth_dist(jde); break;
        case PlanetName::PLUTO: ln_get_pluto_equ_coords(jde, &e); distanceAu = ln_get_pluto_earth_dist(jde); break;
        case PlanetName::MOON: ln_get_lunar_equ_coords(jde, &e); distanceAu = ln_get_lunar_earth_dist(jde) / 149597870.7; break;
    }
    return e;
}

// Precession, nutation and aberration from J2000 to the date.
ln_equ_posn Apparent(ln_equ_posn j2000, double jde) {
    ln_equ_posn motion{0, 0}, out;
    ln_get_apparent_posn(&j2000, &motion, jde, &out);
    return out;
}

// Angle between two equatorial directions (degrees).
double EquSeparation(double ra1, double dec1, double ra2, double dec2) {
    double a[3] = {std::cos(dec1 * kDeg) * std::cos(ra1 * kDeg), std::cos(dec1 * kDeg) * std::sin(ra1 * kDeg),
                   std::sin(dec1 * kDeg)};
    double b[3] = {std::cos(dec2 * kDeg) * std::cos(ra2 * kDeg), std::cos(dec2 * kDeg) * std::sin(ra2 * kDeg),
                   std::sin(dec2 * kDeg)};
    double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return 2 * std::asin(std::min(1.0, std::sqrt(dx * dx + dy * dy + dz * dz) / 2)) / kDeg;
}

double Median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

const char* kRowNames[] = {"Sun", "Mercury", "Venus", "Mars", "Jupiter", "Saturn",
                           "Uranus", "Neptune", "Pluto", "Moon", "Moon (topocentric)", "Stars"};
constexpr int kMoonTopo = 10, kStarsRow = 11, kRows = 12;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: accuracy OUT_DIR\n");
        return 64;
    }
    const std::string out = argv[1];

    std::vector<double> all[kRows];
    // The orbit model alone: right ascension and declination against libnova in the model's own
    // frame (J2000 for the Keplerian elements, the mean equinox of date for the lunar theory).
    std::vector<double> model[kRows];
    std::map<int, std::vector<double>> perYear[kRows];

    // Every 5 days and 7 hours from 1990 to 2045: the hours walk round the clock.
    const double start = 2447892.5;  // 1990-01-01 00:00 UT
    const double end = 2468336.5;    // 2046-01-01 00:00 UT
    for (double jd = start; jd < end; jd += 5 + 7.0 / 24) {
        const double d = jd - kJ2000;
        const double jde = ln_get_jde(jd);
        ln_date date;
        ln_get_date(jd, &date);
        const int year = date.years;

        for (int b = 0; b <= static_cast<int>(PlanetName::MOON); ++b) {
            const PlanetName body = static_cast<PlanetName>(b);
            double distance = 1;
            const ln_equ_posn geometric = Geometric(body, jde, distance);
            ln_equ_posn ref = Apparent(geometric, jde);
            ln_equ_posn own = geometric;
            if (body == PlanetName::MOON) ln_get_equ_prec2(&own, kJ2000, jde, &own);
            bool modelDone = false;
            for (const Place& p : kPlaces) {
                PlanetPosData pos;
                if (body == PlanetName::MOON)
                    CelestialCoordinates::MoonAt(float(p.lon), float(p.lat), d, pos);
                else
                    CelestialCoordinates::PlanetAt(float(p.lon), float(p.lat), body, d, pos);
                if (!modelDone) {
                    model[b].push_back(EquSeparation(pos.ra, pos.dec, own.ra, own.dec));
                    modelDone = true;
                }
                double alt, az;
                Horizontal(ref, p, jd, alt, az);
                double err = Separation(pos.alt, pos.az, alt, az);
                all[b].push_back(err);
                perYear[b][year].push_back(err);
                if (body == PlanetName::MOON) {
                    // What the observer sees: the Moon shifted by its parallax (up to a degree).
                    ln_lnlat_posn obs{p.lon, p.lat};
                    ln_equ_posn shift;
                    ln_get_parallax(&ref, distance, &obs, 0, jd, &shift);
                    ln_equ_posn topo{ref.ra + shift.ra, ref.dec + shift.dec};
                    Horizontal(topo, p, jd, alt, az);
                    err = Separation(pos.alt, pos.az, alt, az);
                    all[kMoonTopo].push_back(err);
                    perYear[kMoonTopo][year].push_back(err);
                }
            }
        }

        for (const Star& s : kStars) {
            const ln_equ_posn apparent = Apparent({s.ra * 15, s.dec}, jde);
            for (const Place& p : kPlaces) {
                AltAz ours = CelestialCoordinates::StarAt(float(p.lon), float(p.lat), float(s.ra), float(s.dec), d);
                double alt, az;
                Horizontal(apparent, p, jd, alt, az);
                double err = Separation(ours.altitude, ours.azimuth, alt, az);
                all[kStarsRow].push_back(err);
                perYear[kStarsRow][year].push_back(err);
            }
        }
    }

    // Series for the plot: one block per row, its title first, then "year median max".
    FILE* f = std::fopen((out + "/accuracy.dat").c_str(), "w");
    if (!f) {
        std::perror(out.c_str());
        return 1;
    }
    for (int r = 0; r < kRows; ++r) {
        std::fprintf(f, "\"%s\"\n", kRowNames[r]);  // the block's title for the plot
        for (auto& [year, errs] : perYear[r])
            std::fprintf(f, "%d %.6f %.6f\n", year, Median(errs), *std::max_element(errs.begin(), errs.end()));
        std::fprintf(f, "\n\n");
    }
    std::fclose(f);

    std::printf("| Body | median error (°) | largest error (°) | orbit model alone, median (°) |\n"
                "|---|---:|---:|---:|\n");
    for (int r = 0; r < kRows; ++r) {
        std::printf("| %s | %.3f | %.3f |", kRowNames[r], Median(all[r]),
                    *std::max_element(all[r].begin(), all[r].end()));
        if (model[r].empty())
            std::printf(" — |\n");
        else
            std::printf(" %.3f |\n", Median(model[r]));
    }
    return 0;
}
