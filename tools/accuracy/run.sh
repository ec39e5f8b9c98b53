#!/usr/bin/env bash
# Rebuilds the accuracy comparison and its plots: docs/images/accuracy*.png and the table that
# docs/accuracy.md quotes (printed on stdout). Needs casacore-dev, casacore-data-jpl-de405,
# casacore-data-tai-utc, python3-astropy and gnuplot; takes a few minutes.
#   tools/accuracy/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target accuracy >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# casacore's measures data: DE405 and the leap-second table, which Debian installs in two places.
mkdir -p "$work/data/geodetic"
ln -s /usr/share/casacore/data/ephemerides "$work/data/ephemerides"
ln -s /var/lib/casacore/data/geodetic/TAI_UTC "$work/data/geodetic/TAI_UTC"
printf 'measures.directory: %s\nmeasures.jpl.ephemeris: DE405\n' "$work/data" > "$work/casarc"

# The stars' reference from astropy (Debian's python3-astropy, hence the system interpreter).
/usr/bin/python3 "$root/tools/accuracy/stars_astropy.py" "$build/generated-assets/Stars/hip_pm.tsv" > "$work/stars.ref"
CASARCFILES="$work/casarc" "$build/tools/accuracy/accuracy" "$work" "$work/stars.ref" 2>/dev/null
mkdir -p "$root/docs/images"
gnuplot -e "datafile='$work/accuracy.dat'; outdir='$root/docs/images'" "$root/tools/accuracy/accuracy.gp"
