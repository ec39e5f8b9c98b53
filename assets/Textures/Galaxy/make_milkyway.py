#!/usr/bin/env python3
"""Draws Textures/Galaxy/MilkyWay.png from the Milky Way outline of d3-celestial (data/mw.json,
BSD-3-Clause, Olaf Frohn): five nested brightness contours filled and softened into one
equirectangular map, u = right ascension 0..360 degrees, v = declination +90 (top) .. -90.

usage: make_milkyway.py path/to/mw.json path/to/MilkyWay.png
"""
import json
import struct
import sys
import zlib

W, H = 1024, 512
WEIGHTS = [0.16, 0.16, 0.18, 0.22, 0.28]  # ol1 (faint, widest) .. ol5 (brightest core)


def fill(rings):
    """Even-odd scanline fill of lon/lat rings; returns a W*H list of 0/1."""
    mask = bytearray(W * H)
    buckets = [[] for _ in range(H)]
    for ring in rings:
        # Unwrap the longitudes so that no edge jumps across RA 0.
        xs, ys = [], []
        for lon, lat in ring:
            x = (lon % 360.0) / 360.0 * W
            if xs:
                while x - xs[-1] > W / 2:
                    x -= W
                while x - xs[-1] < -W / 2:
                    x += W
            xs.append(x)
            ys.append((90.0 - lat) / 180.0 * H)
        close = xs[0] - xs[-1]
        close -= W * round(close / W)
        if abs(xs[-1] + close - xs[0]) > W / 2:
            # A ring that goes once round the sky: close it over the north pole, so that the area
            # between two such rings (the band itself) comes out of the even-odd rule.
            xe = xs[-1] + close  # the first point again, one turn on: the two risers fold onto one column
            xs += [xe, xe, xs[0]]
            ys += [ys[0], -1.0, -1.0]
        pts = list(zip(xs, ys))
        for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]):
            if y0 == y1:
                continue
            if y0 > y1:
                x0, y0, x1, y1 = x1, y1, x0, y0
            for row in range(max(0, int(y0 + 0.5)), min(H, int(y1 + 0.5))):
                yc = row + 0.5
                if y0 <= yc < y1:
                    buckets[row].append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
        # Each ring is filled on its own (its spans may lie outside 0..W before folding).
        for row, bx in enumerate(buckets):
            bx.sort()
            for a, b in zip(bx[0::2], bx[1::2]):
                for x in range(int(a + 0.5), int(b + 0.5)):
                    mask[row * W + (x % W)] ^= 1
            bx.clear()
    return mask


def blur(img, radius):
    out = [0.0] * (W * H)
    for y in range(H):  # horizontal, wrapping in right ascension
        row = img[y * W:(y + 1) * W]
        acc = sum(row[x % W] for x in range(-radius, radius + 1))
        for x in range(W):
            out[y * W + x] = acc / (2 * radius + 1)
            acc += row[(x + radius + 1) % W] - row[(x - radius) % W]
    res = [0.0] * (W * H)
    for x in range(W):  # vertical, clamped at the poles
        col = [out[y * W + x] for y in range(H)]
        acc = sum(col[min(max(y, 0), H - 1)] for y in range(-radius, radius + 1))
        for y in range(H):
            res[y * W + x] = acc / (2 * radius + 1)
            acc += col[min(y + radius + 1, H - 1)] - col[max(y - radius, 0)]
    return res


def main(src, dst):
    features = {f["id"]: f for f in json.load(open(src))["features"]}
    total = [0.0] * (W * H)
    for level, weight in enumerate(WEIGHTS, start=1):
        rings = [r for poly in features["ol%d" % level]["geometry"]["coordinates"] for r in poly]
        mask = fill(rings)
        for i, m in enumerate(mask):
            if m:
                total[i] += weight
    total = blur(blur(total, 3), 3)
    raw = bytearray()
    for y in range(H):
        raw.append(0)
        for x in range(W):
            a = min(1.0, total[y * W + x])
            # A cool white; the brightness lives in the alpha so the shader can fade it.
            raw += bytes((226, 232, 255, int(a * 255 + 0.5)))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    open(dst, "wb").write(png)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
