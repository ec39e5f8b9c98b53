#!/usr/bin/env python3
"""Builds the search's name index from the catalogue bundle and public data.

    tools/names/build_names.py --bundle assets/csv.byte --d3 DIR --stellarium DIR --out assets/Search

Writes two files the module reads at start (formats in tools/names/README.md):
- names.tsv: every other name of the catalogue's objects (English and Latin names, Bayer and
  Flamsteed designations, HIP and HD numbers, Messier and NGC numbers, common Chinese names, the
  pinyin of every Chinese name, asterisms), one line per name;
- fold.tsv: traditional and regional variant characters with their simplified form, from OpenCC.
Same inputs give the same bytes.
"""
import argparse
import bz2
import json
import os
import re
import subprocess
import sys
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "catalog"))
from build_catalog import TRAD_TO_SIMP, read_bundle  # noqa: E402

UNIHAN_READINGS = "/usr/share/unicode/Unihan_Readings.txt.bz2"

GREEK = {"α": "alpha", "β": "beta", "γ": "gamma", "δ": "delta", "ε": "epsilon", "ζ": "zeta", "η": "eta",
         "θ": "theta", "ι": "iota", "κ": "kappa", "λ": "lambda", "μ": "mu", "ν": "nu", "ξ": "xi",
         "ο": "omicron", "π": "pi", "ρ": "rho", "σ": "sigma", "τ": "tau", "υ": "upsilon", "φ": "phi",
         "χ": "chi", "ψ": "psi", "ω": "omega"}

# Readings the star names take where the everyday reading of the character differs: the lunar
# mansions are 宿 xiù, the mansion Three Stars is 参 shēn, the Dippers are 斗 dǒu, the generals
# (上将, 天大将军) 将 jiàng, the minister 傅说 Fù Yuè.
ASTRO_READINGS = {"宿": "xiù", "参": "shēn", "斗": "dǒu", "觜": "zī", "车": "chē", "长": "cháng", "行": "xíng",
                  "将": "jiàng", "说": "yuè"}

# The bodies of the solar system, by the catalogue's Chinese name. Jupiter's four great moons find
# Jupiter, beside which the eyepiece view draws them.
BODIES = {
    "日": ["Sun", "Sol", "太阳"], "月": ["Moon", "Luna", "月亮", "月球"], "水星": ["Mercury"],
    "金星": ["Venus", "太白", "启明星", "长庚星"], "火星": ["Mars", "荧惑"], "木星": ["Jupiter", "岁星", "木卫一", "Io", "木卫二", "Europa", "木卫三", "Ganymede", "木卫四", "Callisto"],
    "土星": ["Saturn", "镇星"], "天王星": ["Uranus"], "海王星": ["Neptune"], "冥王星": ["Pluto"],
}

# Chinese names people use for famous deep-sky objects, beyond the data's own.
POPULAR_DSO = {
    "M1": ["蟹状星云"], "M8": ["礁湖星云"], "M13": ["武仙座球状星团", "武仙座大星团"], "M16": ["鹰状星云", "创生之柱"],
    "M17": ["Swan Nebula", "奥米茄星云", "天鹅星云"], "M20": ["三叶星云"], "M27": ["哑铃星云"], "M31": ["仙女座星系", "仙女座大星系", "仙女座大星云"],
    "M33": ["三角座星系"], "M42": ["猎户座大星云", "猎户座星云"], "M44": ["Beehive Cluster", "蜂巢星团", "鬼星团"], "M45": ["Seven Sisters", "昴星团", "七姐妹星团"],
    "M51": ["Whirlpool Galaxy", "涡状星系"], "M57": ["指环星云", "环状星云"], "M64": ["Black Eye Galaxy", "黑眼睛星系"], "M81": ["波德星系"], "M82": ["雪茄星系"],
    "M97": ["猫头鹰星云"], "M101": ["风车星系"], "M104": ["草帽星系", "阔边帽星系"],
    "NGC5139": ["Omega Centauri", "ω Cen", "半人马座ω星团", "半人马座欧米茄星团"],
    "NGC104": ["47 Tucanae", "47 Tuc", "杜鹃座47", "杜鹃座47球状星团"], "NGC253": ["Sculptor Galaxy", "玉夫座星系"],
    "NGC7000": ["North America Nebula", "北美洲星云"], "NGC869": ["Double Cluster", "英仙座双星团", "双星团"],
    "NGC2244": ["Rosette Nebula", "玫瑰星云"], "IC434": ["Horsehead Nebula", "马头星云"],
    "NGC3372": ["Carina Nebula", "Eta Carinae Nebula", "船底座星云", "船底座η星云"], "NGC7293": ["Helix Nebula", "螺旋星云"],
    "NGC6543": ["Cat's Eye Nebula", "猫眼星云"], "NGC6960": ["Veil Nebula", "面纱星云"],
    "NGC7009": ["Saturn Nebula", "土星状星云"], "NGC1499": ["California Nebula", "加利福尼亚星云"],
    "LMC": ["Large Magellanic Cloud", "大麦哲伦云", "大麦云"], "SMC": ["Small Magellanic Cloud", "小麦哲伦云", "小麦云"],
}

# Chinese names of the asterisms people name (Stellarium's Western asterisms by code).
ASTERISMS_CH = {
    "BDr": ["北斗七星", "北斗"], "LDr": ["小北斗"], "STr": ["夏季大三角"], "WTr": ["冬季大三角"], "SpT": ["春季大三角"],
    "GSP": ["飞马座大四边形", "秋季四边形"], "WHx": ["冬季六边形"], "OrB": ["猎户座腰带", "猎户腰带", "参宿三星"],
    "NCr": ["北十字"], "Ptr": ["指极星"], "GDi": ["春季大钻石"],
}


# --- folding: must give what the module's fold gives (src/hud/HudSearchNames.cpp) ----------------

TONE = {}
for base, marks in {"a": "āáǎàÄ", "e": "ēéěèÊ", "i": "īíǐì", "o": "ōóǒò", "u": "ūúǔù", "v": "üǖǘǚǜ"}.items():
    for m in marks:
        TONE[m] = base


def fold_ascii(text):
    """Lower-case letters and digits only, tone marks dropped, ü as v: the fold of a pinyin text."""
    out = []
    for c in text.lower():
        c = TONE.get(c, c)
        if "a" <= c <= "z" or "0" <= c <= "9":
            out.append(c)
    return "".join(out)


# --- sources -------------------------------------------------------------------------------------

def load_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def readings(path):
    """{Han character: its most common Mandarin reading}, from Unihan's kMandarin."""
    out = {}
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 3 and parts[1] == "kMandarin":
                out[chr(int(parts[0][2:], 16))] = parts[2].split()[0]
    return out


def opencc_fold(opencc):
    """{character: simplified character} for every CJK ideograph OpenCC turns into another one."""
    chars = [chr(c) for r in ((0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF)) for c in range(r[0], r[1] + 1)]
    text = "\n".join(chars) + "\n"
    out = {}
    for config in ("t2s.json", "tw2s.json", "hk2s.json"):
        res = subprocess.run([opencc, "-c", config], input=text.encode("utf-8"), capture_output=True, check=True)
        lines = res.stdout.decode("utf-8").split("\n")
        if len(lines) < len(chars):
            raise SystemExit("opencc %s gave %d lines for %d characters" % (config, len(lines), len(chars)))
        for c, s in zip(chars, lines):
            s = unicodedata.normalize("NFKC", s)
            if len(s) == 1 and s != c and c not in out:
                out[c] = s
    # Compatibility ideographs OpenCC leaves alone are their unified character.
    for c in chars:
        n = unicodedata.normalize("NFKC", c)
        if c not in out and len(n) == 1 and n != c:
            out[c] = out.get(n, n)
    return out


def fab_names(path):
    """[(HIP, name)] from a sky culture's star_names.fab: `HIP|_("Name") refs`."""
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"\s*(\d+)\|_\(\"(.+?)\"\)", line)
            if m:
                out.append((int(m.group(1)), m.group(2)))
    return out


def designations(path):
    """[(HIP, designation)] from Stellarium's name.fab: `HIP|α_CMa`, `HIP|9_CMa`."""
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"\s*(\d+)\|(\S+)", line)
            if m:
                out.append((int(m.group(1)), m.group(2).replace("_", " ")))
    return out


def asterisms(skyculture):
    """{code: ([English names], [HIP])} from Stellarium's Western asterisms."""
    names = {}
    with open(os.path.join(skyculture, "asterism_names.eng.fab"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"(\w+)\s+_\(\"(.+?)\"", line)
            if m:
                full = m.group(2)
                parts = [full] + [p.strip() for p in re.split(r"[()]| or ", full) if p.strip()]
                names[m.group(1)] = list(dict.fromkeys(p.strip() for p in parts))
    stars = {}
    with open(os.path.join(skyculture, "asterism_lines.fab"), encoding="utf-8") as f:
        for line in f:
            w = line.split()
            if len(w) > 3 and w[0] in names and w[1] == "1":  # type 1: lines between stars
                stars[w[0]] = [int(h) for h in w[3:]]
    return {code: (names[code], stars[code]) for code in names if code in stars}


# --- the index -------------------------------------------------------------------------------------

class Index:
    def __init__(self, reading):
        self.reading = reading
        self.rows = []
        self.at = {}

    def add(self, kind, key, alias, extra=(), prefix_only=False):
        """One name; the same name again adds its extra forms to the first."""
        alias = alias.strip()
        if not alias:
            return
        if (kind, key, alias) not in self.at:
            self.at[(kind, key, alias)] = len(self.rows)
            self.rows.append([kind, key, alias, [], prefix_only])
        forms = self.rows[self.at[(kind, key, alias)]][3]
        forms += [f for f in extra if f not in forms]

    def lines(self):
        return ["\t".join([k, key, alias, " ".join(extra), "p" if p else ""]).rstrip("\t")
                for k, key, alias, extra, p in self.rows]

    def pinyin(self, kind, key, name, own=True):
        """The pinyin of a Chinese name, toneless with or without spaces, its initials (prefix only)
        and the u for ü variant. For the object's own name it is a name of its own, shown with tone
        marks (tiān láng xīng); for another Chinese name, forms of that name, which is then shown."""
        if not name or not all(c in self.reading or c in ASTRO_READINGS for c in name):
            return
        variants = [[ASTRO_READINGS.get(c, self.reading.get(c)) for c in name]]
        if any(c in ASTRO_READINGS and self.reading.get(c) != ASTRO_READINGS[c] for c in name):
            variants.append([self.reading[c] for c in name])
        for syllables in variants:
            shown = " ".join(syllables)
            plain = fold_ascii(shown)
            extra = [] if own else [plain]
            if len(syllables) > 1:
                extra.append("^" + "".join(fold_ascii(s)[0] for s in syllables))
            if "v" in plain:
                extra.append(plain.replace("v", "u"))
            if own:
                self.add(kind, key, shown, extra)
            else:
                self.add(kind, key, name, extra)


def chinese(text):
    return bool(text) and all("\u3400" <= c <= "\u9fff" for c in text)


def clean(text):
    return re.sub(r"\[.*?\]", "", text).strip().translate(TRAD_TO_SIMP)


def build(bundle, d3, stellarium, unihan, opencc, out):
    tables = read_bundle(bundle)
    reading = readings(unihan)
    fold = opencc_fold(opencc)
    index = Index(reading)
    names = load_json(os.path.join(d3, "starnames.json"))
    names_cn = load_json(os.path.join(d3, "starnames.cn.json"))
    consts = load_json(os.path.join(d3, "constellations.json"))["features"]
    messier = load_json(os.path.join(d3, "messier.json"))["features"]
    dso_names = load_json(os.path.join(d3, "dsonames.json"))

    # Constellations, keyed by their English (IAU) name.
    genitive, latin = {}, {}
    for c in tables["ConstellationName"]:
        key = c["EN"]
        for alias in (c["Trans"], c["Trans2"]):
            index.add("C", key, alias)
        index.pinyin("C", key, c["CH"])
        if c["CH"].endswith("座"):
            index.pinyin("C", key, c["CH"][:-1])
    for f in consts:
        p = f["properties"]
        en = p["name"].replace(" Caput", "").replace(" Cauda", "")
        genitive[f["id"]], latin[f["id"]] = p.get("gen", ""), en
        index.add("C", en, f["id"], prefix_only=True)

    # The bodies of the solar system, keyed by their Chinese name.
    for row in tables["SunSystem"]:
        key = row["Name"]
        index.pinyin("P", key, key)
        for alias in BODIES.get(key, []):
            index.add("P", key, alias)
            if chinese(alias):
                index.pinyin("P", key, alias, own=False)

    # Stars, keyed by Hipparcos number.
    stars = {}
    for r in tables["Constellation"]:
        stars[int(r["HIPID"])] = r
    for hip, r in sorted(stars.items(), key=lambda kv: kv[1]["Uuid"]):
        key = str(hip)
        info = names.get(key, {})
        if r["Properties"]:
            index.add("S", key, r["Properties"])
        index.add("S", key, "HIP %d" % hip, prefix_only=True)
        if r["HDID"]:
            index.add("S", key, "HD " + r["HDID"], prefix_only=True)
        if info.get("gl"):
            index.add("S", key, info["gl"], prefix_only=True)
        cn = clean(names_cn.get(key, {}).get("name", "")) or clean(info.get("zh", ""))
        fixed = r["FixedName"]
        for name in dict.fromkeys(n for n in (fixed, cn) if n):
            index.pinyin("S", key, name, own=name == fixed)
            if name != fixed:
                index.add("S", key, name)
    for hip, name in fab_names(os.path.join(stellarium, "skycultures/western/star_names.fab")):
        if hip in stars:
            index.add("S", str(hip), name)
    for hip, desig in designations(os.path.join(stellarium, "stars/default/name.fab")):
        if hip not in stars:
            continue
        m = re.fullmatch(r"(\S+?)(\d*) (\w+)", desig)
        index.add("S", str(hip), desig)
        if not m:
            continue
        letter, number, abbr = m.groups()
        if letter in GREEK:
            index.add("S", str(hip), "%s%s %s" % (GREEK[letter], number, abbr))
            if genitive.get(abbr):
                index.add("S", str(hip), "%s%s %s" % (GREEK[letter].capitalize(), number, genitive[abbr]))
        elif letter.isdigit() and genitive.get(abbr):
            index.add("S", str(hip), "%s%s %s" % (letter, number, genitive[abbr]))

    # Asterisms: the brightest of their stars.
    for code, (english, hips) in sorted(asterisms(os.path.join(stellarium, "skycultures/western")).items()):
        known = [h for h in hips if h in stars]
        if not known:
            continue
        top = str(min(known, key=lambda h: (float(stars[h]["ApparentMagnitude"]), h)))
        for alias in english:
            if len(alias) > 2:
                index.add("S", top, alias)
        for alias in ASTERISMS_CH.get(code, []):
            index.add("S", top, alias)
            index.pinyin("S", top, alias, own=False)

    # Nebulae, keyed by the module's nebula key (the picture's name, first letter upper case).
    keys = [re.sub(r"\.png$", "", n["ImageURL"]) for n in tables["Nebula"]]
    keys = [k[:1].upper() + k[1:] for k in keys if not re.search(r"_\d+$", k)]
    by_m = {f["id"]: f["properties"] for f in messier}
    for key in keys:
        aliases = []
        m = re.fullmatch(r"M(\d+)", key)
        g = re.fullmatch(r"(NGC|IC)(\d+)", key)
        desigs = []
        if m:
            aliases += ["M %s" % m.group(1), "Messier %s" % m.group(1)]
            p = by_m.get(key, {})
            if p.get("desig"):
                aliases.append(p["desig"])
                desigs.append(p["desig"])
            if p.get("alt"):
                aliases.append(p["alt"])
            desigs.append("M %s" % m.group(1))
        elif g:
            aliases.append("%s %s" % g.groups())
            desigs.append("%s %s" % g.groups())
        for d in desigs:
            if d in dso_names:
                aliases += [dso_names[d].get("name", ""), clean(dso_names[d].get("zh", ""))]
        aliases += POPULAR_DSO.get(key, [])
        for alias in dict.fromkeys(a for a in aliases if a):
            index.add("N", key, alias)
            if chinese(alias):
                index.pinyin("N", key, alias, own=False)

    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "names.tsv"), "w", encoding="utf-8", newline="\n") as f:
        f.write("# kind\tkey\talias\textra forms\tflags -- generated by tools/names/build_names.py\n")
        f.write("\n".join(index.lines()) + "\n")
    with open(os.path.join(out, "fold.tsv"), "w", encoding="utf-8", newline="\n") as f:
        f.write("# character\tsimplified -- generated by tools/names/build_names.py from OpenCC\n")
        f.write("".join("%s\t%s\n" % (c, s) for c, s in sorted(fold.items())))
    print("build_names: %d names, %d folded characters" % (len(index.rows), len(fold)))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bundle", required=True)
    ap.add_argument("--d3", required=True, help="d3-celestial's data folder")
    ap.add_argument("--stellarium", default="/usr/share/stellarium")
    ap.add_argument("--unihan", default=UNIHAN_READINGS, help="Unihan_Readings.txt.bz2 (Debian's unicode-data)")
    ap.add_argument("--opencc", default="opencc", help="OpenCC's command (Debian's opencc)")
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    build(a.bundle, a.d3, a.stellarium, a.unihan, a.opencc, a.out)


if __name__ == "__main__":
    main()
