#!/usr/bin/python3
"""Writes the KML files that the KML reader's tests read, with GDAL's two KML
writers, from the ways of the Goteborg fixture (tests/datasources/data/
goteborg-ways.tsv), whose points carry both their degrees and their UTM 32N
map units as PROJ's cs2cs gave them.

Needs GDAL's ogr2ogr (Debian's gdal-bin) on the path; run by hand, the output
is committed:

  ogr-ways.kml      ogr2ogr -f KML: lines, points, a street of several ways
                    as one multi-line and closed ways as polygons
  libkml-ways.kml   ogr2ogr -f LIBKML: the same features
  kml-ways.txt      what each file holds, one placemark a line in file order:
                    kind, name and the contours, each point as the fixture's
                    map units ("x y" joined by ",", contours by "|")

Usage: /usr/bin/python3 tools/make_kml_fixtures.py [output folder]
"""

import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FIXTURE = os.path.join(ROOT, "tests", "datasources", "data", "goteborg-ways.tsv")
OUTPUT = os.path.join(ROOT, "tests", "mapdata", "exchange", "data")

LINE_WAYS = 8
POINT_WAYS = 4
RINGS = 3


def read_ways():
    ways = []
    with open(FIXTURE, encoding="utf-8") as f:
        for line in f:
            layer, name, tags, points = line.rstrip("\n").split("\t")
            parts = [p.split(" ") for p in points.split(",")]
            # The degrees as the fixture writes them, so that the files hold
            # the very numbers cs2cs projected.
            ways.append({"name": name,
                         "degrees": [[float(p[0]), float(p[1])] for p in parts],
                         "units": ["%s %s" % (p[2], p[3]) for p in parts]})
    return ways


def feature(name, geometry):
    return {"type": "Feature", "properties": {"name": name}, "geometry": geometry}


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else OUTPUT
    os.makedirs(output, exist_ok=True)
    ways = read_ways()
    named = []
    seen = set()
    for way in ways:
        if way["name"] and way["name"] not in seen:
            seen.add(way["name"])
            named.append(way)
    by_name = {}
    for way in ways:
        if way["name"]:
            by_name.setdefault(way["name"], []).append(way)
    # A street of several ways whose name no other placemark of the files has.
    used = {w["name"] for w in named[:LINE_WAYS + POINT_WAYS]}
    street = next(n for n in by_name if len(by_name[n]) > 2 and n not in used)
    rings = [w for w in ways if w["degrees"][0] == w["degrees"][-1] and len(w["degrees"]) > 3][:RINGS]

    features = []
    listing = []
    for way in named[:LINE_WAYS]:
        features.append(feature(way["name"], {"type": "LineString", "coordinates": way["degrees"]}))
        listing.append(("line", way["name"], [way["units"]]))
    for way in named[LINE_WAYS:LINE_WAYS + POINT_WAYS]:
        name = way["name"] + " start"
        features.append(feature(name, {"type": "Point", "coordinates": way["degrees"][0]}))
        listing.append(("point", name, [way["units"][:1]]))
    parts = by_name[street]
    features.append(feature(street, {"type": "MultiLineString", "coordinates": [w["degrees"] for w in parts]}))
    listing.append(("line", street, [w["units"] for w in parts]))
    for number, way in enumerate(rings, 1):
        name = "Ring %d" % number
        features.append(feature(name, {"type": "Polygon", "coordinates": [way["degrees"]]}))
        listing.append(("polygon", name, [way["units"]]))

    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "ways.geojson")
        with open(source, "w", encoding="utf-8") as f:
            json.dump({"type": "FeatureCollection", "features": features}, f, ensure_ascii=False)
        for driver, name in (("KML", "ogr-ways.kml"), ("LIBKML", "libkml-ways.kml")):
            target = os.path.join(output, name)
            if os.path.exists(target):
                os.remove(target)
            subprocess.run(["ogr2ogr", "-f", driver, target, source], check=True)

    with open(os.path.join(output, "kml-ways.txt"), "w", encoding="utf-8") as f:
        for kind, name, contours in listing:
            f.write("%s\t%s\t%s\n" % (kind, name, "|".join(",".join(c) for c in contours)))


if __name__ == "__main__":
    main()
