#!/usr/bin/env python3
"""Fails when a catalogue bundle's Chinese texts still hold traditional characters.

The module speaks simplified Chinese, and a name in traditional characters is one nobody finds by
search. A character counts as traditional when it is a key of the builder's TRAD_TO_SIMP or when
the Unicode Han database (Unihan_Variants, Debian's unicode-data) gives it a simplified form other
than itself. Every string column is read except the Japanese names.

    tools/catalog/check_names.py assets/csv.byte [--unihan FILE]

Exit 0 when clean, 1 listing each offending text with its fix, 2 when an input cannot be read.
"""
import argparse
import bz2
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from build_catalog import TRAD_TO_SIMP, read_bundle  # noqa: E402

UNIHAN_VARIANTS = "/usr/share/unicode/Unihan_Variants.txt.bz2"
SKIP_COLUMNS = {("ConstellationName", "JP")}  # Japanese keeps its own kanji


def unihan_simplified(path):
    """{traditional character: its simplified forms} from Unihan's kSimplifiedVariant lines."""
    out = {}
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 3 or parts[1] != "kSimplifiedVariant":
                continue
            c = chr(int(parts[0][2:], 16))
            forms = [chr(int(v[2:], 16)) for v in parts[2].split()]
            if c not in forms:  # e.g. 后 or 台: simplified text uses the character itself too
                out[c] = forms
    return out


def offences(tables, simplified):
    """{(table, column, text): [row numbers]} for each text holding a traditional character."""
    found = {}
    for table, rows in sorted(tables.items()):
        for i, row in enumerate(rows, 1):
            for column, value in row.items():
                if isinstance(value, str) and (table, column) not in SKIP_COLUMNS and \
                        any(c in simplified for c in value):
                    found.setdefault((table, column, value), []).append(i)
    return found


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("bundle")
    ap.add_argument("--unihan", default=UNIHAN_VARIANTS, help="Unihan_Variants.txt(.bz2)")
    a = ap.parse_args()
    try:
        simplified = unihan_simplified(a.unihan)
        tables = read_bundle(a.bundle)
    except (OSError, ValueError) as e:
        print("check_names: %s (the Unihan file comes with Debian's unicode-data)" % e, file=sys.stderr)
        return 2
    simplified.update({chr(k): [v] for k, v in TRAD_TO_SIMP.items()})
    found = offences(tables, simplified)
    for (table, column, text), rows in found.items():
        fixes = ", ".join("%s→%s" % (c, "/".join(simplified[c])) for c in sorted(set(text)) if c in simplified)
        where = "row %d" % rows[0] if len(rows) == 1 else "%d rows from row %d" % (len(rows), rows[0])
        print("%s.%s, %s: %s  (%s)" % (table, column, where, text.split("\n")[0][:40], fixes))
    if found:
        print("check_names: %d texts hold traditional characters; add them to TRAD_TO_SIMP in "
              "tools/catalog/build_catalog.py and rebuild" % len(found), file=sys.stderr)
        return 1
    print("check_names: every text of %s is in simplified characters" % os.path.basename(a.bundle))
    return 0


if __name__ == "__main__":
    sys.exit(main())
