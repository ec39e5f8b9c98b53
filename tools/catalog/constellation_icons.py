#!/usr/bin/env python3
"""Draws the search list's picture of every constellation, `SerchIcon/<Chinese name>.png`: its
figure from the bundle's own lines, as seen on the sky (north up, east left), with its stars sized
by magnitude. Same bundle, same bytes.

    tools/catalog/constellation_icons.py assets/csv.byte assets/SerchIcon
"""
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from build_catalog import PNG_FLAGS, read_bundle  # noqa: E402

SIZE = 128      # pixels, square
MARGIN = 14     # pixels kept clear around the figure
LINE = "#8fb4ff"
STAR = "#ffffff"


def unit(ra_deg, dec_deg):
    ra, dec = math.radians(ra_deg), math.radians(dec_deg)
    return (math.cos(dec) * math.cos(ra), math.cos(dec) * math.sin(ra), math.sin(dec))


def projector(points):
    """Gnomonic projection about the figure's centre: (east, north) on the tangent plane."""
    cx, cy, cz = (sum(p[i] for p in points) for i in range(3))
    n = math.sqrt(cx * cx + cy * cy + cz * cz)
    c = (cx / n, cy / n, cz / n)
    east = (-c[1], c[0], 0.0)
    e = math.sqrt(east[0] ** 2 + east[1] ** 2) or 1.0
    east = (east[0] / e, east[1] / e, 0.0)
    north = (c[1] * east[2] - c[2] * east[1], c[2] * east[0] - c[0] * east[2], c[0] * east[1] - c[1] * east[0])

    def project(p):
        d = sum(p[i] * c[i] for i in range(3))
        return (sum(p[i] * east[i] for i in range(3)) / d, sum(p[i] * north[i] for i in range(3)) / d)
    return project


def draw(segments, magnitudes, path):
    ends = [unit(*s[0]) for s in segments] + [unit(*s[1]) for s in segments]
    project = projector(ends)
    planar = [(project(unit(*a)), project(unit(*b))) for a, b in segments]
    xs = [p[0] for s in planar for p in s]
    ys = [p[1] for s in planar for p in s]
    span = max(max(xs) - min(xs), max(ys) - min(ys)) or 1.0
    scale = (SIZE - 2 * MARGIN) / span
    mx, my = (max(xs) + min(xs)) / 2, (max(ys) + min(ys)) / 2

    def pixel(p):  # east to the left, north up
        return (SIZE / 2 - (p[0] - mx) * scale, SIZE / 2 - (p[1] - my) * scale)
    args = ["-size", "%dx%d" % (SIZE, SIZE), "xc:none", "-stroke", LINE, "-strokewidth", "2.5", "-fill", "none"]
    for a, b in planar:
        (x1, y1), (x2, y2) = pixel(a), pixel(b)
        args += ["-draw", "line %.2f,%.2f %.2f,%.2f" % (x1, y1, x2, y2)]
    args += ["-stroke", "none", "-fill", STAR]
    stars = {}
    for (a, b), seg in zip(planar, segments):
        for p, sky in ((a, seg[0]), (b, seg[1])):
            stars[(round(sky[0], 3), round(sky[1], 3))] = p
    for key, p in sorted(stars.items()):
        x, y = pixel(p)
        mag = magnitudes.get(key, 4.0)
        r = max(1.6, 5.0 - 0.8 * mag)
        args += ["-draw", "circle %.2f,%.2f %.2f,%.2f" % (x, y, x + r, y)]
    subprocess.run(["convert"] + args + PNG_FLAGS + ["PNG32:" + path], check=True)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 64
    tables = read_bundle(sys.argv[1])
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    # The magnitude of the star at each figure vertex (the figures are drawn between catalogue stars).
    by_cell = {}
    for r in tables["Constellation"]:
        ra, dec = r["RA_2"] * 15.0, r["DEC_2"]
        by_cell.setdefault((round(ra), round(dec)), []).append((ra, dec, float(r["ApparentMagnitude"])))

    def magnitude(ra, dec):
        best = None
        for dr in (-1, 0, 1):
            for dd in (-1, 0, 1):
                for sra, sdec, mag in by_cell.get((round(ra) + dr, round(dec) + dd), []):
                    d = ((sra - ra) * math.cos(math.radians(dec))) ** 2 + (sdec - dec) ** 2
                    if d < 0.2 ** 2 and (best is None or d < best[0]):
                        best = (d, mag)
        return best[1] if best else 4.0

    lines = {}
    for s in tables["ConstellationLine"]:
        lines.setdefault(s["Id"], []).append(((s["RA"], s["DEC"]), (s["RA_2"], s["DEC_2"])))
    for c in tables["ConstellationName"]:
        segments = lines.get(c["ID"], [])
        if not segments:
            continue
        mags = {}
        for a, b in segments:
            for p in (a, b):
                mags[(round(p[0], 3), round(p[1], 3))] = magnitude(*p)
        draw(segments, mags, os.path.join(out, c["CH"] + ".png"))
    with open(os.path.join(out, "CREDITS.txt"), "a", encoding="utf-8") as f:
        for c in tables["ConstellationName"]:
            f.write("%s.png\t\tgenerated: the figure of csv.byte's ConstellationLine, by tools/catalog\t\n" % c["CH"])
    print("constellation_icons: %d pictures" % len(tables["ConstellationName"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
