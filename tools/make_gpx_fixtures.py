#!/usr/bin/python3
"""Writes the GPX files that the GPX reader's tests read, with two outside
writers, from the ways of the Goteborg fixture (tests/datasources/data/
goteborg-ways.tsv), whose points carry both their degrees and their UTM 32N
map units as PROJ's cs2cs gave them: the tests read each file and compare
every point with those map units.

Needs GDAL's ogr2ogr (Debian's gdal-bin) and gpsbabel (Debian's gpsbabel) on
the path; run by hand, the output is committed:

  ogr-tracks.gpx      tracks of several segments: each name of several ways
                      becomes one multi-part line, one segment a way
  ogr-routes.gpx      routes: single ways written with FORCE_GPX_ROUTE=YES
  ogr-waypoints.gpx   waypoints: the first point of ways, named and unnamed
  gpsbabel-1.1.gpx    waypoints and a track of them from CSV, GPX 1.1
  gpsbabel-1.0.gpx    the same written as GPX 1.0
  ogr-tracks-bom.gpx  ogr-tracks.gpx after a UTF-8 byte-order mark

Usage: /usr/bin/python3 tools/make_gpx_fixtures.py [output folder]
"""

import csv
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FIXTURE = os.path.join(ROOT, "tests", "datasources", "data", "goteborg-ways.tsv")
OUTPUT = os.path.join(ROOT, "tests", "mapdata", "exchange", "data")

TRACK_NAMES = 6
ROUTE_WAYS = 10
NAMED_WAYPOINTS = 12
UNNAMED_WAYPOINTS = 4
GPSBABEL_WAYS = 3


def read_ways():
    ways = []
    with open(FIXTURE, encoding="utf-8") as f:
        for line in f:
            layer, name, tags, points = line.rstrip("\n").split("\t")
            # The degrees as the fixture writes them, so that the files hold
            # the very numbers cs2cs projected.
            degrees = [tuple(p.split(" ")[:2]) for p in points.split(",")]
            ways.append({"name": name, "degrees": degrees})
    return ways


def coordinates(way):
    return [[float(lon), float(lat)] for lon, lat in way["degrees"]]


def feature(name, geometry):
    properties = {"name": name} if name else {}
    return {"type": "Feature", "properties": properties, "geometry": geometry}


def write_geojson(path, features):
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"type": "FeatureCollection", "features": features}, f, ensure_ascii=False)


def ogr2ogr(source, target, *options):
    if os.path.exists(target):
        os.remove(target)
    subprocess.run(["ogr2ogr", "-f", "GPX", *options, target, source], check=True)


def gpsbabel(source, target, version):
    # gpsbabel writes the time of the run into the file; its own test suite's
    # switch freezes it, so that the files come out the same every time.
    environment = dict(os.environ, GPSBABEL_FREEZE_TIME="y")
    subprocess.run(["gpsbabel", "-i", "unicsv", "-f", source, "-x", "transform,trk=wpt",
                    "-o", "gpx,gpxver=" + version, "-F", target], check=True,
                   env=environment)


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else OUTPUT
    os.makedirs(output, exist_ok=True)
    ways = read_ways()
    named = [w for w in ways if w["name"]]
    unnamed = [w for w in ways if not w["name"]]

    by_name = {}
    for way in named:
        by_name.setdefault(way["name"], []).append(way)
    track_names = [n for n in by_name if len(by_name[n]) > 1][:TRACK_NAMES]

    with tempfile.TemporaryDirectory() as scratch:
        tracks = os.path.join(scratch, "tracks.geojson")
        write_geojson(tracks, [feature(n, {"type": "MultiLineString",
                                           "coordinates": [coordinates(w) for w in by_name[n]]})
                               for n in track_names])
        ogr2ogr(tracks, os.path.join(output, "ogr-tracks.gpx"))

        routes = os.path.join(scratch, "routes.geojson")
        write_geojson(routes, [feature(w["name"], {"type": "MultiLineString", "coordinates": [coordinates(w)]})
                               for w in named[:ROUTE_WAYS]])
        ogr2ogr(routes, os.path.join(output, "ogr-routes.gpx"), "-lco", "FORCE_GPX_ROUTE=YES")

        waypoints = os.path.join(scratch, "waypoints.geojson")
        chosen = named[:NAMED_WAYPOINTS] + unnamed[:UNNAMED_WAYPOINTS]
        write_geojson(waypoints, [feature(w["name"], {"type": "Point", "coordinates": coordinates(w)[0]})
                                  for w in chosen])
        ogr2ogr(waypoints, os.path.join(output, "ogr-waypoints.gpx"))

        table = os.path.join(scratch, "points.csv")
        with open(table, "w", encoding="utf-8", newline="") as f:
            writer = csv.writer(f)
            writer.writerow(["lat", "lon", "name"])
            number = 0
            for way in named[:GPSBABEL_WAYS]:
                for lon, lat in way["degrees"]:
                    number += 1
                    writer.writerow([lat, lon, "%s %d" % (way["name"], number)])
        gpsbabel(table, os.path.join(output, "gpsbabel-1.1.gpx"), "1.1")
        gpsbabel(table, os.path.join(output, "gpsbabel-1.0.gpx"), "1.0")

    with open(os.path.join(output, "ogr-tracks.gpx"), "rb") as f:
        text = f.read()
    with open(os.path.join(output, "ogr-tracks-bom.gpx"), "wb") as f:
        f.write(b"\xef\xbb\xbf" + text)


if __name__ == "__main__":
    main()
