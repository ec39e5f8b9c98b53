#!/usr/bin/env bash
# Redraws every rendered picture in docs/images/: the README's `skymap render` pictures and the
# scripted sessions of this folder. (accuracy*.png come from tools/accuracy, fov-span.png from
# tools/figures.) Optionally from an earlier build: the wide view, as the "before" of the pair in
# docs/performance.md, and the names chart, the "before" of the README's pair.
# Usage, from the repository root: docs/images/scripts/redraw.sh [BUILD_DIR] [EARLIER_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../../.."
skymap="${1:-build}/apps/skymap/skymap"
out=docs/images
wide=(--time 2026-01-15T20:30:00+08:00 --az 140 --alt 36 --fov 40 --grid horizon --figures all)
"$skymap" render "${wide[@]}" -o "$out/sky-wide.png"
"$skymap" render --time 2026-01-23T19:00:00+08:00 --az 239 --alt 33.3 --fov 4 --figures off -o "$out/moon-phase.png"
"$skymap" render --time 2026-01-15T20:30:00+08:00 --az 288.24 --alt 53.86 --fov 2.2 --figures off -o "$out/nebula-m31.png"
"$skymap" render --time 2026-01-15T22:00:00+08:00 --az 176 --alt 50 --fov 30 -o "$out/labels-orion.png"
"$skymap" render --time 2026-01-15T22:00:00+08:00 --az 176 --alt 40 --fov 50 --labels all -o "$out/labels-chart.png"
names=(--time 2026-01-15T22:00:00+08:00 --az 176.2 --alt 50 --fov 30 --labels all)
"$skymap" render "${names[@]}" -o "$out/labels-names-after.png"
# The eyepiece view: the deep stars on the Pleiades, Jupiter at 6000× (a camera field of 0.03°)
# and at 360× with its moons named, Saturn's rings in 2019 and in 2025, the crescent Venus.
"$skymap" render --time 2026-01-15T20:00:00+08:00 --search M45 --span 3 --labels none -o "$out/eyepiece-pleiades.png"
"$skymap" render --time 2026-01-18T20:00:00+08:00 --search 木星 --fov 0.03 --labels none -o "$out/eyepiece-jupiter.png"
"$skymap" render --time 2026-01-18T20:00:00+08:00 --search 木星 --fov 0.5 -o "$out/eyepiece-jupiter-moons.png"
"$skymap" render --time 2026-03-05T20:00:00+08:00 --search 木星 --fov 0.03 --labels none -o "$out/eyepiece-jupiter-shadows.png"
"$skymap" render --time 2019-07-09T23:30:00+08:00 --search 土星 --fov 0.03 --labels none -o "$out/eyepiece-saturn-2019.png"
"$skymap" render --time 2025-09-21T23:00:00+08:00 --search 土星 --fov 0.03 --labels none -o "$out/eyepiece-saturn-2025.png"
"$skymap" render --time 2025-03-10T18:40:00+08:00 --search 金星 --fov 0.06 --labels none -o "$out/eyepiece-venus.png"
for script in docs/images/scripts/*.skym; do
  "$skymap" run "$script" > /dev/null
done
if [ -n "${2:-}" ]; then
  "$2/apps/skymap/skymap" render "${wide[@]}" -o "$out/sky-wide-before.png"
  "$2/apps/skymap/skymap" render "${names[@]}" -o "$out/labels-names-before.png"
fi
