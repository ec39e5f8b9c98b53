#!/usr/bin/env bash
# Rebuilds assets/csv.byte and assets/SerchIcon/ from the pinned public data.
# Needs: npm (for the pinned d3-celestial package), python3, ImageMagick's convert, stellarium-data,
# unicode-data (the name check).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
version="0.7.35"
work="$root/build/catalog-sources"
mkdir -p "$work"
tgz="$work/d3-celestial-$version.tgz"
if [ ! -f "$tgz" ]; then
  (cd "$work" && npm pack --silent "d3-celestial@$version" >/dev/null)
fi
expected="$(cat "$here/d3-celestial.sha256")"
actual="$(sha256sum "$tgz" | cut -d' ' -f1)"
if [ "$actual" != "$expected" ]; then
  echo "build.sh: $tgz does not match the pinned checksum" >&2
  exit 1
fi
rm -rf "$work/package"
tar -xzf "$tgz" -C "$work"
rm -rf "$root/assets/SerchIcon"
python3 "$here/build_catalog.py" --d3 "$work/package/data" --stellarium "${STELLARIUM_DATA:-/usr/share/stellarium}" \
  --out "$root/assets"
# The search list's picture of each constellation, drawn from the bundle's figures.
python3 "$here/constellation_icons.py" "$root/assets/csv.byte" "$root/assets/SerchIcon"
# A name left in traditional characters cannot be found by search.
python3 "$here/check_names.py" "$root/assets/csv.byte"
# The search's other names for the objects of this bundle.
python3 "$root/tools/names/build_names.py" --bundle "$root/assets/csv.byte" --d3 "$work/package/data" \
  --stellarium "${STELLARIUM_DATA:-/usr/share/stellarium}" --out "$root/assets/Search"
