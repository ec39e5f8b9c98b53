#!/usr/bin/env python3
"""Writes the fuzz corpus: small bundles, valid and broken, one per file in corpus/."""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(here, "..", "..", "tools", "catalog"))
from build_catalog import COLUMNS, Packet, write_rows  # noqa: E402

SAMPLE = {
    "Config": {"SettingID": 1, "UpdateURL": "", "IsTavrin": False},
    "Constellation": {"ConstellationID": 1, "ConstellationName": "大犬座", "FixedName": "天狼星", "HDID": "48915",
                      "HIPID": "32349", "RA": "06h45m08.9s", "DEC": "-16°42'58\"", "RA_2": 6.7525, "DEC_2": -16.716,
                      "ApparentMagnitude": "-1.44", "AbsoluteMagnitude": "", "Distance": "", "Distance2": 0.0,
                      "Spectrum": "A1V", "Properties": "", "Uuid": 1, "Tips": "t"},
    "ConstellationLine": {"Id": 1, "RA": 1.0, "DEC": 2.0, "RA_2": 3.0, "DEC_2": 4.0},
    "ConstellationName": {"ID": 1, "RA": 1.0, "DEC": 2.0, "EN": "Orion", "JP": "", "CH": "猎户座", "Trans": "",
                          "Trans2": "", "Tips": "", "Uuid": 1},
    "Nebula": {"Id": 1, "ImageURL": "m42.png", "RD1": [83.0, -5.0], "RD2": [84.0, -5.0], "RD3": [84.0, -6.0],
               "RD4": [83.0, -6.0]},
    "NewConstellation": {"FixedName": "织女星", "HDID": "172167", "HIPID": "91262", "RA": 18.6, "DEC": 38.8,
                         "ApparentMagnitude": 0.03, "Spectrum": "A0V", "Alias": "", "Distance": 0.0, "AbsMagn": 0.0,
                         "Class1": "主序星", "Class2": "", "Quality": "", "Radius": "", "Age": "",
                         "Temperature": "", "Distance2": 0.0, "Uuid": 1, "Tips": "", "DATAID": 1},
    "StarLevel": {"Level": 1, "Path": "Star_Lv1", "ViewMax": 0.0, "ViewMin": 0.0, "Distance": 0.0, "IsScale": True},
    "SunSystem": {"Name": "月", "Tips": "t"},
}


def table(path_name, kind, rows):
    t = Packet()
    t.string(path_name)
    write_rows(t, COLUMNS[kind], rows)
    return t.bytes()


def bundle(tables, version=1, header=b"csv ver"):
    outer = Packet()
    outer.int32(len(tables))
    for body in tables:
        outer.int32(len(body))
        outer.parts.append(body)
    body = outer.bytes()
    return bytes([len(header)]) + header + struct.pack("<Ii", version, len(body)) + body


def main():
    out = os.path.join(here, "corpus")
    os.makedirs(out, exist_ok=True)
    every = [table("Data\\%s.csv" % k, k, [v, v]) for k, v in SAMPLE.items()]
    cases = {
        "all_tables": bundle(every),
        "zero_tables": bundle([]),
        "version_2": bundle(every[:1], version=2),
        "bad_header": bundle(every[:1], header=b"csv vex"),
        "upper_case_name": bundle([table("CONFIG.CSV", "Config", [SAMPLE["Config"]])]),
        "repeated_table": bundle([every[0], every[0]]),
        "unknown_table": bundle([table("Data\\Planets.csv", "SunSystem", [SAMPLE["SunSystem"]])]),
        "truncated": bundle(every)[:200],
    }
    for name, data in cases.items():
        with open(os.path.join(out, name + ".byte"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
