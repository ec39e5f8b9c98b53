// casacore's measures (JPL DE405) as the reference for the bodies: the apparent topocentric
// place on the geodetic horizon (AZELGEO), no refraction. Kept apart because casacore's headers
// build only as C++17.
#pragma once

#include <memory>

class CasacoreHorizon {
public:
    CasacoreHorizon(double latitude, double longitude);  // degrees, WGS84, height 0
    ~CasacoreHorizon();
    // body: 0 Sun, 1..8 Mercury..Pluto, 9 Moon; the moment as a UTC modified Julian date.
    void Body(int body, double mjdUtc, double& altitude, double& azimuth);
    // The geocentric apparent place of date (APP): right ascension and declination, degrees.
    void Apparent(int body, double mjdUtc, double& ra, double& dec);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
