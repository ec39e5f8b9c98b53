#!/usr/bin/env bash
# user_star_search.sh SKYMAP SKYMAP_SERVER: the whole path of a user star. Starts skymap-server on
# a free loopback port, gives a user a star, runs a session that sends that user's identity and
# then searches the star by name, and checks that the view ends on the star's right ascension and
# declination (the direction `skymap altaz` gives for that place and moment), with its label.
set -u
skymap=$1 server=$2
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ra=5.59 dec=-5.39 name=爱丽丝之星 utc=2026-01-15T13:00:00Z lat=39.9 lon=116.3
added=$("$server" add-star --db "$work/stars.db" --uid alice --name "$name" --ra $ra --dec $dec --mag 2.4 \
  --desc "送给爱丽丝") || { echo "add-star failed" >&2; exit 1; }
[ "$added" = "added star for uid alice: $name, ra $ra h, dec $dec deg, mag 2.4" ] ||
  { echo "add-star said: $added" >&2; exit 1; }
"$server" serve --db "$work/stars.db" --port 0 >"$work/server.out" &
pid=$!
for _ in $(seq 100); do grep -q listening "$work/server.out" 2>/dev/null && break; sleep 0.05; done
url=$(sed -n 's/^listening on //p' "$work/server.out")
[ -n "$url" ] || { echo "skymap-server did not start" >&2; exit 1; }

cat >"$work/session.skym" <<SKYM
time $utc
location $lat $lon
gyro off
frames 90
host sendUid alice
frames 60
host serchByName $name
frames 120
dump view
pinch 960 540 200 800 10
frames 60
dump view
dump labels
SKYM
SKYMAP_DATA_DIR="$work/data" SKYMAP_SERVER_URL="$url" "$skymap" run "$work/session.skym" >"$work/out" \
  2>"$work/err" || { echo "skymap run failed:" >&2; cat "$work/err" >&2; exit 1; }
view=$(grep '"dump":"view"' "$work/out" | head -1)
# Labelled like a catalogue star once it is in view.
grep '"dump":"labels"' "$work/out" | grep -q "\"$name\"" || { echo "no label for $name:" >&2; grep labels "$work/out" >&2; exit 1; }
altaz=$("$skymap" altaz --ra $ra --dec $dec --utc "${utc%Z}" --lat $lat --lon $lon)
python3 - "$view" "$altaz" <<'PY'
import json, math, sys
view, altaz = json.loads(sys.argv[1]), json.loads(sys.argv[2])
a, z = math.radians(altaz["alt"]), math.radians(altaz["az"])
want = (math.cos(a) * math.sin(z), math.sin(a), math.cos(a) * math.cos(z))
got = view["forward"]
n = math.sqrt(sum(g * g for g in got))
angle = math.degrees(math.acos(max(-1, min(1, sum(g * w for g, w in zip(got, want)) / n))))
print(f"view {angle:.3f} degrees from the star")
sys.exit(0 if angle < 0.5 else 1)
PY
