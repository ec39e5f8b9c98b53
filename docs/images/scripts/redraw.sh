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
for script in docs/images/scripts/*.skym; do
  "$skymap" run "$script" > /dev/null
done
if [ -n "${2:-}" ]; then
  "$2/apps/skymap/skymap" render "${wide[@]}" -o "$out/sky-wide-before.png"
  "$2/apps/skymap/skymap" render "${names[@]}" -o "$out/labels-names-before.png"
fi
