// Both astronomical models against independent references, 1990 to 2045: the Sun, the Moon and
// the planets against JPL's DE405 through casacore's measures (apparent topocentric place, the
// geodetic horizon), and catalogue stars against astropy's ERFA frames (a reference file written
// by stars_astropy.py). Writes per-year error series for the plots and prints a Markdown table.
//
//   accuracy OUT_DIR STARS_REFERENCE      writes OUT_DIR/accuracy.dat and prints the table
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "astro/CelestialCoordinates.h"
#include "astro/TrueSky.h"
#include "casacore_reference.h"

using namespace skymap;

namespace {

constexpr double kDeg = M_PI / 180;
constexpr double kJ2000 = 2451545.0;
constexpr double kMjd = 2400000.5;

struct Place {
    const char* name;
    double lat, lon;
};
const Place kPlaces[] = {{"Beijing", 39.9, 116.3},      {"Paris", 48.857, 2.352},   {"New York", 40.713, -74.006},
                         {"Sydney", -33.868, 151.209}, {"Tromsø", 69.649, 18.956}};

double Separation(double alt1, double az1, double alt2, double az2) {
    const double c = std::sin(alt1 * kDeg) * std::sin(alt2 * kDeg) +
                     std::cos(alt1 * kDeg) * std::cos(alt2 * kDeg) * std::cos((az1 - az2) * kDeg);
    const double s = std::hypot(std::cos(alt2 * kDeg) * std::sin((az1 - az2) * kDeg),
                                std::cos(alt1 * kDeg) * std::sin(alt2 * kDeg) -
                                    std::sin(alt1 * kDeg) * std::cos(alt2 * kDeg) * std::cos((az1 - az2) * kDeg));
    return std::atan2(s, c) / kDeg;
}

double Median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}
double Largest(const std::vector<double>& v) { return v.empty() ? NAN : *std::max_element(v.begin(), v.end()); }

const char* kRowNames[] = {"Sun",   "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune",
                           "Pluto", "Moon (topocentric)", "Stars", "Moon (geocentric)"};
constexpr int kStarsRow = 10, kMoonGeo = 11, kRows = 12;

// casacore's topocentric step shrinks the Moon's parallax by about 1% (half an arcminute; astropy
// and the parallax formula agree with each other to 0.3″), so the Moon's topocentric reference is
// DE405's geocentric apparent place moved by the observer's place: the WGS84 point turned by the
// apparent sidereal time (UT1 taken as UTC), at the Moon's distance.
void MoonTopocentric(double raDeg, double decDeg, double distanceAu, const truesky::Moment& m, const Place& p,
                     double& alt, double& az) {
    double g[3];
    eraS2p(raDeg * kDeg, decDeg * kDeg, distanceAu, g);
    const double gast = eraGst06a(m.ut1a, m.ut1b, m.tt1, m.tt2);
    double itrs[3];
    eraGd2gc(1, p.lon * kDeg, p.lat * kDeg, 0, itrs);
    const double c = std::cos(gast), s = std::sin(gast), au = 149597870700.0;
    const double o[3] = {(c * itrs[0] - s * itrs[1]) / au, (s * itrs[0] + c * itrs[1]) / au, itrs[2] / au};
    double t[3] = {g[0] - o[0], g[1] - o[1], g[2] - o[2]};
    double ra, dec, a, e;
    eraC2s(t, &ra, &dec);
    eraHd2ae(gast + p.lon * kDeg - ra, dec, p.lat * kDeg, &a, &e);
    alt = e / kDeg;
    az = a / kDeg;
}

double EquSeparation(double ra1, double dec1, double ra2, double dec2) {
    return Separation(dec1, -ra1, dec2, -ra2);  // the same great-circle angle
}

struct Errors {
    std::vector<double> all;
    std::map<int, std::vector<double>> perYear;
    void Add(int year, double e) {
        all.push_back(e);
        perYear[year].push_back(e);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: accuracy OUT_DIR STARS_REFERENCE\n");
        return 64;
    }
    const std::string out = argv[1];
    Errors precise[kRows], classic[kRows];

    // Every 10 days and 7 hours from 1990 to 2045: the hours walk round the clock.
    for (const Place& p : kPlaces) {
        CasacoreHorizon reference(p.lat, p.lon);
        for (double mjd = 47892.0; mjd < 68336.0; mjd += 10 + 7.0 / 24) {
            const double jd = kMjd + mjd;
            // casacore counts a UTC day as 86400 s, also on a leap-second day.
            int y, m, d, hmsf[4];
            eraD2dtf("", 0, kMjd, mjd, &y, &m, &d, hmsf);
            truesky::Moment moment;
            truesky::MomentFromCalendar(y, m, d, hmsf[0], hmsf[1], hmsf[2], moment);
            for (int b = 0; b <= int(PlanetName::MOON); ++b) {
                const PlanetName body = PlanetName(b);
                double refAlt, refAz;
                if (body == PlanetName::MOON) {
                    double ra, dec, distance;
                    reference.Apparent(b, mjd, ra, dec);
                    const truesky::Equatorial own = truesky::BodyGeocentric(body, moment, &distance);
                    precise[kMoonGeo].Add(y, EquSeparation(own.ra * 15, own.dec, ra, dec) * 3600);
                    MoonTopocentric(ra, dec, distance, moment, p, refAlt, refAz);
                } else {
                    reference.Body(b, mjd, refAlt, refAz);
                }
                PlanetPosData own;
                truesky::BodyPlace(body, moment, truesky::Observer{p.lat, p.lon, 0}, own);
                precise[b].Add(y, Separation(own.alt, own.az, refAlt, refAz) * 3600);
                PlanetPosData old;
                if (body == PlanetName::MOON) CelestialCoordinates::MoonAt(float(p.lon), float(p.lat), jd - kJ2000, old);
                else CelestialCoordinates::PlanetAt(float(p.lon), float(p.lat), body, jd - kJ2000, old);
                classic[b].Add(y, Separation(old.alt, old.az, refAlt, refAz));
            }
        }
    }

    // Stars: "MJD_UTC LAT LON RA_HOURS DEC PMRA PMDEC ALT AZ" lines from astropy.
    if (FILE* s = std::fopen(argv[2], "r")) {
        double mjd, lat, lon, ra, dec, pmRa, pmDec, alt, az;
        while (std::fscanf(s, "%lf %lf %lf %lf %lf %lf %lf %lf %lf", &mjd, &lat, &lon, &ra, &dec, &pmRa, &pmDec, &alt,
                           &az) == 9) {
            int y, m, d, hmsf[4];
            eraD2dtf("UTC", 3, kMjd, mjd, &y, &m, &d, hmsf);
            truesky::Moment moment;
            truesky::MomentFromCalendar(y, m, d, hmsf[0], hmsf[1], hmsf[2] + hmsf[3] / 1000.0, moment);
            const truesky::Horizontal h =
                truesky::StarFrame(moment, truesky::Observer{lat, lon, 0}).Observed(ra, dec, pmRa, pmDec);
            precise[kStarsRow].Add(y, Separation(h.altitude, h.azimuth, alt, az) * 3600);
            const AltAz c = CelestialCoordinates::StarAt(float(lon), float(lat), float(ra), float(dec), kMjd + mjd - kJ2000);
            classic[kStarsRow].Add(y, Separation(c.altitude, c.azimuth, alt, az));
        }
        std::fclose(s);
    } else {
        std::perror(argv[2]);
        return 1;
    }

    // Series for the plots: one block per row, its title first, then "year median max" for the
    // precise model (arcseconds) and the classic one (degrees).
    FILE* f = std::fopen((out + "/accuracy.dat").c_str(), "w");
    if (!f) {
        std::perror(out.c_str());
        return 1;
    }
    for (int r = 0; r < kRows; ++r) {
        std::fprintf(f, "\"%s\"\n", kRowNames[r]);
        for (auto& [year, errs] : precise[r].perYear) {
            auto& old = classic[r].perYear[year];
            if (old.empty()) old.push_back(NAN);
            std::fprintf(f, "%d %.4f %.4f %.6f %.6f\n", year, Median(errs), Largest(errs), Median(old), Largest(old));
        }
        std::fprintf(f, "\n\n");
    }
    std::fclose(f);

    std::printf("| | precise: median (″) | precise: largest (″) | classic: median (°) | classic: largest (°) |\n"
                "|---|---:|---:|---:|---:|\n");
    for (int r = 0; r < kRows; ++r) {
        if (classic[r].all.empty())
            std::printf("| %s | %.2f | %.2f | — | — |\n", kRowNames[r], Median(precise[r].all), Largest(precise[r].all));
        else
            std::printf("| %s | %.2f | %.2f | %.3f | %.3f |\n", kRowNames[r], Median(precise[r].all),
                        Largest(precise[r].all), Median(classic[r].all), Largest(classic[r].all));
    }
    return 0;
}
