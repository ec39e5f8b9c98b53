#!/usr/bin/env bash
# Rebuilds the accuracy comparison and its plots: docs/images/accuracy*.png and the table that
# docs/accuracy.md quotes (printed on stdout).
#   tools/accuracy/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target accuracy >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/tools/accuracy/accuracy" "$work"
mkdir -p "$root/docs/images"
gnuplot -e "datafile='$work/accuracy.dat'; outdir='$root/docs/images'" "$root/tools/accuracy/accuracy.gp"
