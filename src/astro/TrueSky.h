// The precise model: apparent topocentric places of date for catalogue directions and for the
// Sun, the Moon and the planets. Time scales and frames come from liberfa (the IAU's SOFA
// routines: leap seconds, IAU 2006/2000A precession-nutation, the apparent sidereal time,
// aberration and light deflection for stars); the bodies from libnova's full theories (VSOP87
// for the Sun and planets, ELP 2000-82B for the Moon, Meeus's Pluto). What is written here is
// only the glue neither library offers: ΔT outside the leap-second era, the bodies' light time
// and topocentric place, and the choice between this model and the classic routines.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <erfa.h>

#include "astro/CelestialCoordinates.h"
#include "platform/core/datetime.h"

namespace skymap {

// Which routines place the sky: the precise model (default) or the classic routines of
// `CelestialCoordinates`, kept exactly as they are.
enum class AstroModel : int { Classic = 0, Precise = 1 };

AstroModel CurrentAstroModel();
void SetAstroModel(AstroModel model);
const char* AstroModelName(AstroModel model);  // "classic", "precise"
// "classic" or "precise", any case; false otherwise.
bool ParseAstroModel(std::string_view text, AstroModel& out);

// Whether the drawn sky and its horizon texts include atmospheric refraction (the precise
// model only; the classic routines never refract). On by default: the camera sees a refracted sky.
bool SkyRefraction();
void SetSkyRefraction(bool on);

namespace truesky {

// ΔT = TT − UT1 in seconds from the polynomials of Espenak and Meeus (NASA's Five Millennium
// Canon), for a decimal year. Used where the leap-second table does not reach (before 1960).
double DeltaTModel(double year);

// One instant on the time scales the precise model uses. Julian dates in two parts, as SOFA.
struct Moment {
    double utc1 = 0, utc2 = 0;  // UTC (quasi Julian date, SOFA's convention on leap-second days)
    double tt1 = 0, tt2 = 0;    // Terrestrial Time
    double ut1a = 0, ut1b = 0;  // UT1: UTC itself where the leap-second table applies (|UT1−UTC| < 0.9 s)
    double deltaT = 0;          // TT − UT1, seconds
    double JdTT() const { return tt1 + tt2; }
    double JdUT1() const { return ut1a + ut1b; }
};

// From a UTC calendar moment; `second` may reach 60.999… on a day that ends with a leap second
// (2016-12-31T23:59:60Z). False for fields outside the calendar.
bool MomentFromCalendar(int year, int month, int day, int hour, int minute, double second, Moment& out);
Moment MomentFromUtc(const DateTime& utc);
// TT as a calendar text with microseconds, "2017-01-01T00:01:08.184000".
std::string TtText(const Moment& m);

struct Observer {
    double latitude = 0;   // degrees, geodetic, north positive
    double longitude = 0;  // degrees, east positive
    double height = 0;     // metres above the ellipsoid
};

struct Horizontal {
    double altitude = 0;  // degrees, geometric (no refraction)
    double azimuth = 0;   // degrees, from north through east
};

struct Equatorial {
    double ra = 0;   // hours, 0..24
    double dec = 0;  // degrees
};

// Standard atmospheric refraction (Bennett's formula through libnova, 1010 hPa and 10 °C) in
// degrees, to add to a geometric altitude. Zero well below the horizon, where nothing is seen.
double Refraction(double geometricAltitude);

// The frame of one moment and place for catalogue directions. Building it costs the
// precession-nutation series and the Earth's ephemeris once; each direction after that costs a
// few trigonometric calls, so the sky is re-placed per tick with one frame for every star.
// Catalogue places are ICRS (J2000) at epoch J2000.0; proper motions in milliarcseconds a
// year, the one in right ascension multiplied by cos δ (as Hipparcos gives it).
class StarFrame {
public:
    StarFrame(const Moment& moment, const Observer& observer);

    // The apparent geocentric place of date (true equator and equinox): proper motion, light
    // deflection, annual aberration, precession and nutation.
    Equatorial Apparent(double raHours, double decDeg, double pmRaMas = 0, double pmDecMas = 0) const;
    // The topocentric horizontal place (diurnal aberration too), geometric: add Refraction()
    // for the seen altitude.
    Horizontal Observed(double raHours, double decDeg, double pmRaMas = 0, double pmDecMas = 0) const;
    // The horizontal place of an apparent place of date (true equator and equinox).
    Horizontal FromApparent(const Equatorial& apparent) const;
    // Unit vector of a horizontal place in scene axes (+X east, +Y zenith, +Z north).
    static void SceneDirection(const Horizontal& h, double out[3]);

    double ApparentSiderealDegrees() const { return gast_ * kRadToDeg + observer_.longitude; }  // local, unwrapped
    const Moment& moment() const { return moment_; }
    const Observer& observer() const { return observer_; }

    static constexpr double kRadToDeg = 57.29577951308232;

private:
    Moment moment_;
    Observer observer_;
    double gast_ = 0;       // Greenwich apparent sidereal time, radians
    double eo_ = 0;         // equation of the origins, radians (CIRS RA − apparent RA)
    eraASTROM astrom_{};    // SOFA's star-independent astrometry parameters
};

// The frame of one moment and place for the bodies: the precession-nutation matrix, the
// apparent sidereal time and the observer's place in the true equator of date, built once.
class BodyFrame {
public:
    BodyFrame(const Moment& moment, const Observer& observer);
    // The apparent geocentric vector of date (true equator and equinox), AU.
    void Geocentric(PlanetName body, double out[3]) const;
    // The topocentric record (see BodyPlace).
    void Place(PlanetName body, PlanetPosData& out, double* geocentricDistance = nullptr) const;
    double GreenwichSiderealRadians() const { return gast_; }

private:
    Moment moment_;
    Observer observer_;
    double rnpb_[3][3]{};
    double gast_ = 0;
    double obs_[3]{};  // AU, true equator of date
    double vel_[3]{};  // the observer's velocity over c
};

// A body's geocentric place sampled hourly over a span, for the rise-and-set scans that ask its
// altitude minute by minute: the place between samples is interpolated (the Moon's path bends by
// under 5″ within an hour) and the Earth's turn is applied exactly, so a day's scan costs 25
// evaluations of the theories instead of 1440.
class BodyTrack {
public:
    BodyTrack(PlanetName body, const DateTime& startUtc, int hours, const Observer& observer);
    // Topocentric geometric altitude (degrees) at a moment inside the span.
    double Altitude(const DateTime& utc) const;
    // The altitude of the body's centre at which its top edge stands on the seen horizon: the
    // standard refraction (34′) and, for the Sun and the Moon, their apparent radius (degrees).
    double RiseAltitude(const DateTime& utc) const;

private:
    PlanetName body_;
    DateTime start_;
    Observer observer_;
    double gast0_ = 0;                 // Greenwich apparent sidereal time at the start, radians
    double itrs_[3]{};                 // the observer in the Earth's axes, metres
    std::vector<std::array<double, 3>> samples_;  // AU, true equator of date, hourly
};

// One frame kept for the last moment and place asked (rebuilt when either changes), for callers
// that ask place after place for the same moment. Frame-loop use only.
const StarFrame& StarFrameAt(const DateTime& utc, double latitude, double longitude);
const BodyFrame& BodyFrameAt(const DateTime& utc, double latitude, double longitude);

// A body's precise place: light time, aberration, nutation, topocentric parallax. Fills the
// record like the classic routines do: `ra`/`dec` the apparent topocentric place of date
// (degrees), `distance` from the observer (AU), `alt` geometric, `az`, `ha` (degrees, 0..360).
// For the Moon and the planets the record's distance is the observer's; the geocentric one is
// returned in `geocentricDistance` when asked.
void BodyPlace(PlanetName body, const Moment& moment, const Observer& observer, PlanetPosData& out,
               double* geocentricDistance = nullptr);

// The body's apparent geocentric place of date and distance (AU), without the observer.
Equatorial BodyGeocentric(PlanetName body, const Moment& moment, double* distanceAu = nullptr);

}  // namespace truesky

// The model's answer for a body at a UTC moment: the classic routines or the precise place,
// as the single-precision triple the scene uses. Height 0.
AltAzDistance BodyHorizontal(AstroModel model, double longitude, double latitude, PlanetName body, const DateTime& utc,
                             PlanetPosData& posData);
// The model's answer for a J2000 catalogue direction (`ra` hours) at a UTC moment.
AltAz StarHorizontal(AstroModel model, double longitude, double latitude, double ra, double dec, const DateTime& utc,
                     double pmRaMas = 0, double pmDecMas = 0);

}  // namespace skymap
