// What a telescope shows of a planet: its disc (true size, the tilt of its axis, its phase),
// Saturn's rings at their tilt for the moment, and Jupiter's four great moons.
//  - Discs from the precise model's geocentric places of date and the IAU's poles of rotation
//    (Archinal et al. 2018, the report of the IAU working group on cartographic coordinates),
//    turned into the equator of date with the same precession-nutation as the places.
//  - The moons by the lower-accuracy theory of Meeus, Astronomical Algorithms (2nd ed.), ch. 44
//    (after Lieske's E2x3 theory): a few tenths of a second of arc at Jupiter's distance, well
//    inside what a telescope separates.
#pragma once

#include <array>
#include <string_view>

#include "astro/CelestialCoordinates.h"
#include "astro/TrueSky.h"

namespace skymap::planetdetail {

struct Disc {
    double ra = 0, dec = 0;       // apparent geocentric place of date, degrees
    double distance = 0;          // AU from the Earth's centre
    double radiusArcsec = 0;      // equatorial semi-diameter
    double polarRatio = 1;        // the disc's polar over equatorial semi-diameter, as seen
    double axisAngle = 0;         // position angle of the north pole (from north through east), degrees
    double earthLatitude = 0;     // the Earth's planetocentric latitude (Saturn: the ring's B), degrees
    double phaseAngle = 0;        // Sun–planet–Earth, degrees
    double illuminated = 1;       // lit fraction of the disc, 0..1
    double brightLimbAngle = 0;   // position angle of the lit limb's midpoint, degrees
};

// The disc of a planet (Mercury … Pluto) at a moment; a zero disc for the Sun and the Moon.
Disc DiscOf(PlanetName body, const truesky::Moment& moment);

// Saturn's rings as seen: the outer edge of ring A and the inner edge of ring C, semi-axes in
// seconds of arc (the minor ones |sin B| times the major); the axes lie along the disc's axis.
struct Rings {
    double outerMajor = 0, outerMinor = 0;
    double innerMajor = 0, innerMinor = 0;
    double tilt = 0;       // B, degrees: the Earth north of the ring plane when positive
    double axisAngle = 0;  // position angle of Saturn's north pole, degrees
};
Rings SaturnRings(const Disc& saturn);
inline constexpr double kRingOuterRadii = 136775.0 / 60268.0;  // ring A's outer edge, Saturn radii
inline constexpr double kRingInnerRadii = 74658.0 / 60268.0;   // ring C's inner edge

enum class GalileanMoon : int { Io = 0, Europa = 1, Ganymede = 2, Callisto = 3 };
inline constexpr int kGalileanMoonCount = 4;
const char* MoonName(GalileanMoon m);        // "io", "europa", "ganymede", "callisto"
const char* MoonChineseName(GalileanMoon m); // "木卫一" … "木卫四"
// A name in any case, English or Chinese; false for anything else.
bool ParseMoonName(std::string_view text, GalileanMoon& out);

struct MoonPlace {
    // Meeus's rectangular coordinates in Jupiter's equatorial radii: x towards the west along
    // Jupiter's equator as seen, y towards its north pole; `nearer` when the moon is on the
    // Earth's side of Jupiter.
    double x = 0, y = 0;
    bool nearer = false;
    bool behindDisc = false;  // occulted: hidden by the disc
    bool inShadow = false;    // eclipsed: in Jupiter's shadow
    bool transit = false;     // in front of the disc
    // Offsets from Jupiter's centre on the sky, seconds of arc: east (Δα·cos δ) and north.
    double east = 0, north = 0;
    // The moon's shadow on Jupiter's disc (a shadow transit), where it falls as the Sun sees it.
    bool shadowOnDisc = false;
    double shadowEast = 0, shadowNorth = 0;
    double radiusJupiter = 0;  // the moon's radius in Jupiter radii (its shadow's size)
};
// `jdTT` the moment (Terrestrial Time), `jupiter` the disc at that moment (for the axis and the
// semi-diameter).
std::array<MoonPlace, kGalileanMoonCount> GalileanMoons(double jdTT, const Disc& jupiter);

// The apparent place of date of a point `east`/`north` seconds of arc from a place (degrees).
void OffsetPlace(double raDeg, double decDeg, double east, double north, double& outRa, double& outDec);

}  // namespace skymap::planetdetail
