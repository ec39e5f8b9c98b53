#!/usr/bin/env python3
"""Builds the catalogue bundle csv.byte and the nebula pictures from public data.

Inputs: the data folder of the npm package d3-celestial and Debian's stellarium-data tree.
Output: <out>/csv.byte and <out>/SerchIcon/*.png. Same inputs give the same bytes.
See README.md for where every column comes from.
"""
import argparse
import json
import math
import os
import re
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from narration import CONSTELLATION_TIPS, STAR_TIPS, SUN_SYSTEM_TIPS  # noqa: E402

LEGACY_MAG_LIMIT = 6.5   # every star to this magnitude goes into the legacy table
NEW_STAR_COUNT = 200     # brightest Chinese-named stars in the new-star table
# Stars the star field singles out by name: always in the new-star table too.
FEATURED = {"北极星", "天狼星", "织女星", "参宿七", "心宿一"}
PICTURE_SIZE = 256       # longest side of a committed nebula picture, pixels

# Popular Chinese names that people search for, in place of the traditional asterism name.
POPULAR_NAMES = {
    32349: "天狼星", 91262: "织女星", 97649: "牛郎星", 11767: "北极星", 69673: "大角星",
    30438: "老人星", 80763: "心宿二",
}

# d3-celestial's constellation names are in traditional characters; the module speaks simplified.
# Every traditional character the sources' names hold; check_names.py fails the build on any other.
TRAD_TO_SIMP = str.maketrans({
    "寶": "宝", "鷹": "鹰", "壇": "坛", "獵": "猎", "馬": "马", "鯨": "鲸", "圓": "圆", "鴿": "鸽",
    "髮": "发", "烏": "乌", "鵝": "鹅", "劍": "剑", "龍": "龙", "雙": "双", "鶴": "鹤", "時": "时",
    "長": "长", "蠍": "蝎", "獅": "狮", "貓": "猫", "顯": "显", "鏡": "镜", "蒼": "苍", "蠅": "蝇",
    "極": "极", "戶": "户", "飛": "飞", "鳳": "凤", "繪": "绘", "魚": "鱼", "羅": "罗", "盤": "盘",
    "網": "网", "儀": "仪", "遠": "远", "鵑": "鹃", "處": "处", "爐": "炉", "蜒": "蜓", "規": "规",
    "鴉": "鸦", "鐘": "钟",
})


# --- packet writer (the bundle's codec) ---------------------------------------------------------

class Packet:
    def __init__(self):
        self.parts = []

    def int32(self, v):
        self.parts.append(struct.pack("<i", v))

    def float(self, v):
        self.parts.append(struct.pack("<f", v))

    def bool(self, v):
        self.parts.append(b"\x01" if v else b"\x00")

    def string(self, s):
        b = s.encode("utf-8")
        if len(b) > 0xFFFE:
            raise ValueError("string too long for the format: %d bytes" % len(b))
        self.parts.append(struct.pack("<H", len(b) + 1) + b + b"\x00")

    def floats(self, vs):
        self.count(len(vs))
        for v in vs:
            self.float(v)

    def count(self, n):
        if n > 0xFFFF:
            raise ValueError("list too long for the format: %d entries" % n)
        self.parts.append(struct.pack("<H", n))

    def bytes(self):
        return b"".join(self.parts)


def write_rows(packet, columns, rows):
    packet.count(len(rows))
    for row in rows:
        for kind, name in columns:
            getattr(packet, kind)(row[name])


# Serialised column order of every table: (codec kind, column name).
COLUMNS = {
    "Config": [("int32", "SettingID"), ("string", "UpdateURL"), ("bool", "IsTavrin")],
    "Constellation": [("int32", "ConstellationID"), ("string", "ConstellationName"), ("string", "FixedName"),
                      ("string", "HDID"), ("string", "HIPID"), ("string", "RA"), ("string", "DEC"),
                      ("float", "RA_2"), ("float", "DEC_2"), ("string", "ApparentMagnitude"),
                      ("string", "AbsoluteMagnitude"), ("string", "Distance"), ("float", "Distance2"),
                      ("string", "Spectrum"), ("string", "Properties"), ("int32", "Uuid"), ("string", "Tips")],
    "ConstellationLine": [("int32", "Id"), ("float", "RA"), ("float", "DEC"), ("float", "RA_2"),
                          ("float", "DEC_2")],
    "ConstellationName": [("int32", "ID"), ("float", "RA"), ("float", "DEC"), ("string", "EN"), ("string", "JP"),
                          ("string", "CH"), ("string", "Trans"), ("string", "Trans2"), ("string", "Tips"),
                          ("int32", "Uuid")],
    "Nebula": [("int32", "Id"), ("string", "ImageURL"), ("floats", "RD1"), ("floats", "RD2"),
               ("floats", "RD3"), ("floats", "RD4")],
    "NewConstellation": [("string", "FixedName"), ("string", "HDID"), ("string", "HIPID"), ("float", "RA"),
                         ("float", "DEC"), ("float", "ApparentMagnitude"), ("string", "Spectrum"),
                         ("string", "Alias"), ("float", "Distance"), ("float", "AbsMagn"), ("string", "Class1"),
                         ("string", "Class2"), ("string", "Quality"), ("string", "Radius"), ("string", "Age"),
                         ("string", "Temperature"), ("float", "Distance2"), ("int32", "Uuid"), ("string", "Tips"),
                         ("int32", "DATAID")],
    "StarLevel": [("int32", "Level"), ("string", "Path"), ("float", "ViewMax"), ("float", "ViewMin"),
                  ("float", "Distance"), ("bool", "IsScale")],
    "SunSystem": [("string", "Name"), ("string", "Tips")],
}


def write_bundle(path, tables):
    outer = Packet()
    outer.int32(len(tables))
    for name, rows in tables:
        t = Packet()
        t.string("Data\\%s.csv" % name)
        write_rows(t, COLUMNS[name], rows)
        body = t.bytes()
        outer.int32(len(body))
        outer.parts.append(body)
    body = outer.bytes()
    with open(path, "wb") as f:
        f.write(b"\x07csv ver" + struct.pack("<Ii", 1, len(body)) + body)


def read_bundle(path):
    """The tables of a bundle written by write_bundle: {table: [row dicts]}."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x07csv ver":
        raise ValueError("%s: not a catalogue bundle" % path)
    pos = 16  # magic, version, body length

    def take(fmt):
        nonlocal pos
        v = struct.unpack_from(fmt, data, pos)[0]
        pos += struct.calcsize(fmt)
        return v

    def string():
        nonlocal pos
        n = take("<H")
        s = data[pos:pos + n - 1].decode("utf-8")
        pos += n
        return s

    read = {"int32": lambda: take("<i"), "float": lambda: take("<f"), "bool": lambda: take("<B") != 0,
            "string": string, "floats": lambda: [take("<f") for _ in range(take("<H"))]}
    tables = {}
    for _ in range(take("<i")):
        end = take("<i") + pos
        name = re.fullmatch(r"Data\\(\w+)\.csv", string()).group(1)
        tables[name] = [{col: read[kind]() for kind, col in COLUMNS[name]} for _ in range(take("<H"))]
        if pos != end:
            raise ValueError("%s: table %s does not end where its length says" % (path, name))
    return tables


# --- sources -------------------------------------------------------------------------------------

def load_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def ra360(lon):
    return lon + 360.0 if lon < 0 else lon


def hip_to_hd(stellarium):
    table = {}
    with open(os.path.join(stellarium, "stars/default/cross-id.dat"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                continue
            cols = line.rstrip("\n").split("\t")  # HIP, component, SAO, HD, HR
            if len(cols) >= 4 and cols[0].strip() and cols[3].strip():
                table.setdefault(int(cols[0]), cols[3].strip())
    return table


def hip_spectra(stellarium):
    """Spectral types of the Hipparcos stars in Stellarium's two brightest star catalogues."""
    base = os.path.join(stellarium, "stars/default")
    with open(os.path.join(base, "stars_hip_sp_0v0_4.cat"), encoding="utf-8") as f:
        types = f.read().split("\n")
    spectra = {}
    for name in ("stars_0_0v0_8.cat", "stars_1_0v0_8.cat"):
        with open(os.path.join(base, name), "rb") as f:
            data = f.read()
        magic, kind, _, _, level = struct.unpack("<Iiiii", data[:20])
        if magic != 0x835F040A or kind != 0:
            raise SystemExit("unexpected star catalogue format: " + name)
        zones = 20 * 4 ** level
        count = sum(struct.unpack("<%dI" % zones, data[32:32 + 4 * zones]))
        off = 32 + 4 * zones
        for i in range(count):
            word, = struct.unpack_from("<i", data, off + 28 * i)
            sp_index, = struct.unpack_from("<H", data, off + 28 * i + 14)
            hip = word & 0xFFFFFF
            if hip and sp_index < len(types) and types[sp_index]:
                spectra[hip] = types[sp_index]
    return spectra


# Main-sequence colour index against spectral type, used only where no source gives the type.
BV_TYPES = [(-0.33, "O5"), (-0.30, "B0"), (-0.24, "B1"), (-0.17, "B3"), (-0.15, "B5"), (-0.11, "B8"),
            (-0.02, "A0"), (0.05, "A2"), (0.15, "A5"), (0.30, "F0"), (0.44, "F5"), (0.58, "G0"),
            (0.68, "G5"), (0.81, "K0"), (0.91, "K2"), (1.15, "K5"), (1.40, "M0"), (1.50, "M2"),
            (1.64, "M5")]


def spectrum_from_bv(bv):
    best = min(BV_TYPES, key=lambda t: (abs(t[0] - bv), t[0]))
    return best[1]


LUM_RE = re.compile(r"(Ia0|Iab|Ia|Ib|VII|VI|IV|V|III|II|I)")


def star_class(spectrum):
    """Class words the star field reads, from the luminosity class of the spectral type."""
    sp = spectrum.strip()
    if not sp:
        return "主序星"
    if sp.startswith("D"):
        return "白矮星"
    if sp.startswith("W"):
        return "沃夫拉叶星"
    m = re.match(r"[^A-Z]*([OBAFGKMCSN])[0-9.]*\s*", sp)
    temp = m.group(1) if m else ""
    lum = LUM_RE.search(sp[m.end():] if m else sp)
    lc = lum.group(1) if lum else ""
    if lc in ("VII",):
        return "白矮星"
    if lc.startswith("I") and lc not in ("II", "III", "IV"):
        return "红超巨星" if temp in "KM" and temp else ("蓝超巨星" if temp in "OB" and temp else "超巨星")
    if lc == "II":
        return "亮巨星"
    if lc == "III":
        return "红巨星" if temp in "KM" and temp else "巨星"
    if lc == "IV":
        return "亚巨星"
    if lc in ("V", "VI"):
        return "红矮星" if temp == "M" else "主序星"
    return "主序星"


def unit(ra_deg, dec_deg):
    a, d = math.radians(ra_deg), math.radians(dec_deg)
    return (math.cos(d) * math.cos(a), math.cos(d) * math.sin(a), math.sin(d))


def inside(p, ring):
    """Point-in-polygon on the sphere: the ring's winding angle seen from p is ±2π inside, 0 outside."""
    total = 0.0
    proj = []
    for v in ring:
        d = sum(a * b for a, b in zip(p, v))
        proj.append(tuple(vi - d * pi for vi, pi in zip(v, p)))
    for i in range(len(proj)):
        a, b = proj[i], proj[(i + 1) % len(proj)]
        cross = (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
        total += math.atan2(sum(c * q for c, q in zip(cross, p)), sum(x * y for x, y in zip(a, b)))
    return abs(total) > math.pi


def fmt_ra(hours):
    s = round(hours * 3600, 1)
    h, rem = divmod(s, 3600)
    m, sec = divmod(rem, 60)
    return "%02dh%02dm%04.1fs" % (h % 24, m, sec)


def fmt_dec(deg):
    sign = "-" if deg < 0 else "+"
    s = round(abs(deg) * 3600)
    d, rem = divmod(s, 3600)
    m, sec = divmod(rem, 60)
    return "%s%02d°%02d'%02d\"" % (sign, d, m, sec)


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


# --- nebula pictures -----------------------------------------------------------------------------

def fix_json_numbers(text):
    # textures.json writes numbers such as -.97; make them valid JSON.
    return re.sub(r"(?<=[\[,\s-])\.(\d)", r"0.\1", text)


def convert(args):
    subprocess.run(["convert"] + args, check=True)


PNG_FLAGS = ["-strip", "-depth", "8", "-define", "png:exclude-chunks=date,time,tIME", "-define", "png:compression-level=9"]

GLOW_COLOURS = {"g": "#d8c8a0", "s": "#d8c8a0", "e": "#e0d0b0", "i": "#c8c8e0", "s0": "#d8c8a0",
                "oc": "#b8c8ff", "gc": "#fff0d0", "pn": "#a0ffd0", "snr": "#ffb0a0", "en": "#ff9090",
                "bn": "#ffa0a0", "sfr": "#ff9090", "rn": "#a0b0ff", "dn": "#606060"}


# Famous objects beyond Messier's list that Stellarium pictures: source file pattern -> name.
# Several source files of one object become its main picture and numbered extra tiles.
EXTRA_OBJECTS = [
    (r"n5139\.png", "NGC5139"), (r"n104\.png", "NGC104"), (r"n253\.png", "NGC253"),
    (r"n7000\.png", "NGC7000"), (r"n869-884spano\.png", "NGC869"), (r"n2244\.png", "NGC2244"),
    (r"ic434\.png", "IC434"), (r"etaCarinae\.png", "NGC3372"), (r"n7293\.png", "NGC7293"),
    (r"n6543\.png", "NGC6543"), (r"n6960\.png", "NGC6960"), (r"n7009\.png", "NGC7009"),
    (r"n1499\.png", "NGC1499"), (r"lmc_\d+\.png", "LMC"), (r"smc29-\d\.png", "SMC"),
]


def messier_pictures(stellarium, messier, out_dir, credits):
    """Rows of the nebula table: Stellarium's picture where it has one, else a generated glow."""
    base = os.path.join(stellarium, "nebulae/default")
    with open(os.path.join(base, "textures.json"), encoding="utf-8") as f:
        all_tiles = json.loads(fix_json_numbers(f.read()))["subTiles"]
    by_object = {}
    for tile in all_tiles:
        url = tile.get("imageUrl", "")
        m = re.match(r"m(\d+)(?!\d)", url)
        number = int(m.group(1)) if m else (45 if url == "pleiades.png" else None)
        if number is None or not 1 <= number <= 110:
            continue
        by_object.setdefault(number, []).append(tile)

    os.makedirs(out_dir, exist_ok=True)
    rows = []

    def add_picture(tile, image):
        convert([os.path.join(base, tile["imageUrl"]), "-resize", "%dx%d>" % (PICTURE_SIZE, PICTURE_SIZE)]
                + PNG_FLAGS + [os.path.join(out_dir, image + ".png")])
        credit = tile.get("imageCredits", {})
        credits.append((image + ".png", tile["imageUrl"], credit.get("short") or credit.get("Short") or "Stellarium",
                        credit.get("infoUrl", "")))
        rows.append((image, [[float(c[0]), float(c[1])] for c in tile["worldCoords"][0]]))

    for feature in messier:
        number = int(feature["id"][1:])
        name = "m%d" % number
        tiles = by_object.get(number, [])
        if tiles:
            for k, tile in enumerate(tiles):
                add_picture(tile, name if k == 0 else "%s_%d" % (name, k + 1))
        else:
            props = feature["properties"]
            ra, dec = ra360(feature["geometry"]["coordinates"][0]), feature["geometry"]["coordinates"][1]
            dims = [float(x) for x in str(props.get("dim", "")).split("x") if x]
            size = max(max(dims) if dims else 10.0, 10.0) * 1.5 / 60.0  # degrees, with a margin
            h = size / 2
            w = h / max(math.cos(math.radians(dec)), 0.05)
            # Same corner order as the source pictures: east-south, west-south, west-north, east-north.
            corners = [[ra + w, dec - h], [ra - w, dec - h], [ra - w, dec + h], [ra + w, dec + h]]
            colour = GLOW_COLOURS.get(props.get("type", ""), "#d0d0d0")
            convert(["-size", "128x128", "radial-gradient:%s-black" % colour, "-evaluate", "pow", "2.2"]
                    + PNG_FLAGS + [os.path.join(out_dir, name + ".png")])
            credits.append((name + ".png", "", "generated", ""))
            rows.append((name, corners))
    for pattern, name in EXTRA_OBJECTS:
        picked = [t for t in all_tiles if re.fullmatch(pattern, t.get("imageUrl", ""))]
        if not picked:
            raise SystemExit("no Stellarium picture matches " + pattern)
        for k, tile in enumerate(picked):
            image = name if k == 0 else "%s_%d" % (name, k + 1)
            add_picture(tile, image)
    return [{"Id": i + 1, "ImageURL": image + ".png",
             "RD1": c[0], "RD2": c[1], "RD3": c[2], "RD4": c[3]} for i, (image, c) in enumerate(rows)]


# --- tables --------------------------------------------------------------------------------------

def write_milky_way(d3, out):
    """The Milky Way outline for whoever draws the "Galaxy" object: five nested brightness levels,
    each a list of rings of [RA degrees 0..360, Dec degrees] points."""
    levels = []
    for f in load_json(os.path.join(d3, "milkyway.json"))["features"]:
        rings = [[[round(ra360(p[0]), 2), round(p[1], 2)] for p in ring] for ring in f["geometry"]["coordinates"]]
        levels.append({"level": f["id"], "rings": rings})
    os.makedirs(os.path.join(out, "Galaxy"), exist_ok=True)
    with open(os.path.join(out, "Galaxy", "milkyway.json"), "w", encoding="utf-8") as f:
        json.dump({"source": "d3-celestial 0.7.35 data/milkyway.json", "levels": levels}, f,
                  separators=(",", ":"))
        f.write("\n")


def clean_star_name(name):
    """A source's star name without the marks that are not part of it: the lunar mansion in brackets
    ("柱十一[角宿]"), a trailing "*" (an uncertain identification, "蜜蜂四*") or " '" ("贝克林星 '")."""
    name = re.sub(r"\[.*?\]", "", name)
    return re.sub(r"[\s*'\u2019]+$", "", name).strip().translate(TRAD_TO_SIMP)


def build(d3, stellarium, out):
    stars = load_json(os.path.join(d3, "stars.8.json"))["features"]
    names = load_json(os.path.join(d3, "starnames.json"))
    names_cn = load_json(os.path.join(d3, "starnames.cn.json"))
    consts = load_json(os.path.join(d3, "constellations.json"))["features"]
    lines = load_json(os.path.join(d3, "constellations.lines.json"))["features"]
    bounds = load_json(os.path.join(d3, "constellations.bounds.json"))["features"]
    messier = load_json(os.path.join(d3, "messier.json"))["features"]
    hd_of = hip_to_hd(stellarium)
    spectra = hip_spectra(stellarium)

    # Constellations: one row per IAU constellation (the two halves of Serpens share one).
    const_rows, const_id = [], {}
    for f in consts:
        abbr, p = f["id"], f["properties"]
        if abbr in const_id:
            continue
        const_id[abbr] = len(const_rows) + 1
        const_rows.append({"ID": const_id[abbr], "RA": ra360(f["geometry"]["coordinates"][0]),
                           "DEC": f["geometry"]["coordinates"][1], "EN": p["name"].replace(" Caput", ""),
                           "JP": p.get("ja", ""), "CH": p["zh"].translate(TRAD_TO_SIMP), "Trans": p.get("la", ""),
                           "Trans2": p.get("gen", ""), "Tips": "", "Uuid": const_id[abbr], "abbr": abbr})
    line_rows = []
    for f in lines:
        cid = const_id[f["id"]]
        for poly in f["geometry"]["coordinates"]:
            for a, b in zip(poly, poly[1:]):
                line_rows.append({"Id": cid, "RA": ra360(a[0]), "DEC": a[1], "RA_2": ra360(b[0]), "DEC_2": b[1]})
    rings = [(f["id"], [unit(ra360(v[0]), v[1]) for v in f["geometry"]["coordinates"][0]]) for f in bounds]

    def constellation_of(ra_deg, dec_deg, hint):
        if hint in const_id:
            return hint
        p = unit(ra_deg, dec_deg)
        for abbr, ring in rings:
            if inside(p, ring):
                return abbr
        return ""

    # Stars to the magnitude limit, brightest first.
    chosen = [f for f in stars if f["properties"]["mag"] <= LEGACY_MAG_LIMIT]
    chosen.sort(key=lambda f: (f["properties"]["mag"], int(f["id"])))
    legacy, by_hip = [], {}
    derived_spectra = 0
    for i, f in enumerate(chosen):
        hip = int(f["id"])
        lon, dec = f["geometry"]["coordinates"]
        ra = ra360(lon)
        info = names.get(str(hip), {})
        cname = clean_star_name(POPULAR_NAMES.get(hip) or names_cn.get(str(hip), {}).get("name") or info.get("zh", ""))
        hd = hd_of.get(hip) or info.get("hd", "").replace("HD", "").replace("\u2009", "").strip()
        spectrum = spectra.get(hip, "")
        if not spectrum:
            bv = f["properties"].get("bv")
            try:
                spectrum = spectrum_from_bv(float(bv))
                derived_spectra += 1
            except (TypeError, ValueError):
                spectrum = ""
        abbr = constellation_of(ra, dec, info.get("c", ""))
        crow = const_rows[const_id[abbr] - 1] if abbr else None
        row = {"ConstellationID": const_id.get(abbr, 0), "ConstellationName": crow["CH"] if crow else "",
               "FixedName": cname, "HDID": hd, "HIPID": str(hip), "RA": fmt_ra(ra / 15), "DEC": fmt_dec(dec),
               "RA_2": ra / 15, "DEC_2": dec, "ApparentMagnitude": "%.2f" % f["properties"]["mag"],
               "AbsoluteMagnitude": "", "Distance": "", "Distance2": 0.0, "Spectrum": spectrum,
               "Properties": info.get("name", ""), "Uuid": i + 1, "Tips": "", "mag": f["properties"]["mag"],
               "abbr": abbr}
        if hip in STAR_TIPS:
            row["Tips"] = STAR_TIPS[hip]
        legacy.append(row)
        by_hip[hip] = row

    # Constellation narration: the facts sentence, plus a written one for the best known.
    for c in const_rows:
        members = [r for r in legacy if r["abbr"] == c["abbr"]]
        text = "%s（%s）是全天88个星座之一" % (c["CH"], c["EN"])
        if members:
            top = members[0]
            label = top["FixedName"] or ("HD " + top["HDID"] if top["HDID"] else "")
            text += "，其中最亮的星是%s，视星等%s" % (label, top["ApparentMagnitude"]) if label else ""
            text += "，肉眼可见的星约有%d颗" % len(members)
        c["Tips"] = text + "。" + CONSTELLATION_TIPS.get(c["abbr"], "")

    # New stars: the brightest stars with a Chinese name.
    new_rows = []
    for row in legacy:
        if not row["FixedName"] or (len(new_rows) >= NEW_STAR_COUNT and row["FixedName"] not in FEATURED):
            continue
        info = names.get(row["HIPID"], {})
        spectrum = spectra.get(int(row["HIPID"]), row["Spectrum"])
        alias = ", ".join(x for x in (info.get("name", ""), (info.get("desig", "") + " " + info.get("c", "")).strip())
                          if x)
        new_rows.append({"FixedName": row["FixedName"], "HDID": row["HDID"], "HIPID": row["HIPID"],
                         "RA": row["RA_2"], "DEC": row["DEC_2"], "ApparentMagnitude": row["mag"],
                         "Spectrum": spectrum, "Alias": alias, "Distance": 0.0, "AbsMagn": 0.0,
                         "Class1": star_class(spectrum), "Class2": "", "Quality": "", "Radius": "", "Age": "",
                         "Temperature": "", "Distance2": 0.0, "Uuid": len(new_rows) + 1, "Tips": row["Tips"],
                         "DATAID": len(new_rows) + 1})

    credits = []
    nebula_rows = messier_pictures(stellarium, messier, os.path.join(out, "SerchIcon"), credits)

    levels = [{"Level": i, "Path": "Star_Lv%d" % i, "ViewMax": 0.0, "ViewMin": 0.0, "Distance": 0.0,
               "IsScale": True} for i in range(1, 8)]
    bodies = ["日", "水星", "金星", "火星", "木星", "土星", "天王星", "海王星", "冥王星", "月"]
    sun_rows = [{"Name": b, "Tips": SUN_SYSTEM_TIPS[b]} for b in bodies]
    config = [{"SettingID": 1, "UpdateURL": "", "IsTavrin": False}]

    tables = [("Config", config), ("Constellation", legacy), ("ConstellationLine", line_rows),
              ("ConstellationName", const_rows), ("Nebula", nebula_rows), ("NewConstellation", new_rows),
              ("StarLevel", levels), ("SunSystem", sun_rows)]
    write_bundle(os.path.join(out, "csv.byte"), tables)
    write_milky_way(d3, out)

    with open(os.path.join(out, "SerchIcon", "CREDITS.txt"), "w", encoding="utf-8") as f:
        f.write("# picture\tsource file (stellarium-data nebulae/default)\tcredit\tinfo\n")
        for c in credits:
            f.write("\t".join(c) + "\n")
    for name, rows in tables:
        print("%-18s %6d rows" % (name, len(rows)))
    print("spectra derived from B-V: %d; Chinese-named legacy stars: %d" %
          (derived_spectra, sum(1 for r in legacy if r["FixedName"])))


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--d3", required=True, help="d3-celestial's data folder")
    ap.add_argument("--stellarium", default="/usr/share/stellarium", help="stellarium-data tree")
    ap.add_argument("--out", required=True, help="assets folder to write")
    a = ap.parse_args()
    build(a.d3, a.stellarium, a.out)


if __name__ == "__main__":
    main()
