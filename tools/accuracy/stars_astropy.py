#!/usr/bin/env python3
"""The star reference for tools/accuracy: astropy's apparent topocentric places (its ERFA
frames, no refraction, UT1 taken as UTC as the module does) of bright catalogue stars, with
their Hipparcos proper motions, every 10 days 7 hours from 1990 to 2045 at five places.
Writes lines "MJD_UTC LAT LON RA_HOURS DEC PMRA PMDEC ALT AZ" on stdout.

    stars_astropy.py HIP_PM_FILE > stars.ref
"""
import sys
import warnings

import numpy as np

warnings.simplefilter("ignore")
from astropy.utils import iers  # noqa: E402

iers.conf.auto_download = False
iers.conf.iers_degraded_accuracy = "ignore"
import astropy.units as u  # noqa: E402
from astropy.coordinates import AltAz, EarthLocation, SkyCoord  # noqa: E402
from astropy.time import Time  # noqa: E402

# name, HIP, J2000 right ascension (hours) and declination (degrees)
STARS = [("Sirius", 32349, 6.752477, -16.716116), ("Vega", 91262, 18.615649, 38.783692),
         ("Canopus", 30438, 6.399199, -52.695661), ("Polaris", 11767, 2.530301, 89.264109),
         ("Betelgeuse", 27989, 5.919529, 7.407064), ("Arcturus", 69673, 14.261020, 19.182410),
         ("Acrux", 60718, 12.443311, -63.099092), ("Altair", 97649, 19.846388, 8.868322)]
PLACES = [(39.9, 116.3), (48.857, 2.352), (40.713, -74.006), (-33.868, 151.209), (69.649, 18.956)]


def main():
    pm = {}
    with open(sys.argv[1]) as f:
        for line in f:
            if line.startswith("#"):
                continue
            hip, ra, dec = line.split()[:3]
            pm[int(hip)] = (float(ra), float(dec))
    mjd = np.arange(47892.0, 68336.0, 10 + 7.0 / 24)
    t = Time(mjd, format="mjd", scale="utc")
    t.delta_ut1_utc = 0
    for name, hip, ra, dec in STARS:
        pmra, pmdec = pm[hip]
        c = SkyCoord(ra=ra * 15 * u.deg, dec=dec * u.deg, pm_ra_cosdec=pmra * u.mas / u.yr,
                     pm_dec=pmdec * u.mas / u.yr, distance=1e9 * u.pc,
                     obstime=Time("J2000", scale="tt"), frame="icrs")
        moved = c.apply_space_motion(new_obstime=t)
        for lat, lon in PLACES:
            loc = EarthLocation.from_geodetic(lon * u.deg, lat * u.deg, 0 * u.m)
            a = moved.transform_to(AltAz(obstime=t, location=loc, pressure=0 * u.hPa))
            for i in range(len(mjd)):
                print(f"{mjd[i]:.6f} {lat} {lon} {ra} {dec} {pmra} {pmdec} {a.alt.deg[i]:.8f} {a.az.deg[i]:.8f}")


if __name__ == "__main__":
    main()
