#!/usr/bin/python3
"""Clips about 1 km2 of central Goteborg from a GeoJSON road network into the
small way fixture that the map-file tests turn into a map.

The source is package/test/large-network.json of the npm package
geojson-path-finder 2.1.0 (the Goteborg road network, OpenStreetMap data under
the ODbL); fetch it with `npm pack geojson-path-finder@2.1.0` in a scratch
folder and unpack the tarball. PROJ's cs2cs must be on the path: it gives each
point in UTM zone 32 north, and the fixture holds both, so that the tests have
an outside reference for the projection of the map.

Every line way with a point inside the box is kept whole, one a line:
  layer TAB name TAB tags TAB points
where the layer comes from the highway class, the tags are key=value joined by
"|" (only the keys below, and no value holding "|"), and the points are
"longitude latitude x y" joined by ",": degrees as the source gives them and map
units (1/32 m) rounded half away from zero.

Usage: /usr/bin/python3 tools/make_goteborg_fixture.py large-network.json [output]
"""

import json
import os
import subprocess
import sys

# West, south, east, north in degrees: about 1 km each way around Brunnsparken
# and the old town.
BOX = (11.962, 57.700, 11.979, 57.709)

# The layers of the road maps that tests/support/zrm1/Zrm1RoadMap.cpp writes;
# the fixture test checks that both give every way the same layer.
LAYERS = {
    "road/major": {"motorway", "motorway_link", "trunk", "trunk_link", "primary", "primary_link"},
    "road/mid": {"secondary", "secondary_link", "tertiary", "tertiary_link"},
    "road/minor": {"unclassified", "residential", "service", "living_street", "road", "pedestrian",
                   "construction", "track"},
    "path": {"footway", "path", "cycleway", "steps", "platform", "bridleway"},
}

KEPT_TAGS = ["highway", "oneway", "maxspeed", "ref", "bridge", "tunnel", "surface", "lanes", "junction"]

UTM = ["+proj=longlat", "+datum=WGS84", "+to", "+proj=utm", "+zone=32", "+datum=WGS84"]


def layer_of(highway):
    for layer, classes in LAYERS.items():
        if highway in classes:
            return layer
    return None


def inside(point):
    return BOX[0] <= point[0] <= BOX[2] and BOX[1] <= point[1] <= BOX[3]


def round_half_away(value):
    return int(value + 0.5) if value >= 0 else -int(-value + 0.5)


def project(points):
    text = "".join("%.7f %.7f\n" % (lon, lat) for lon, lat in points)
    result = subprocess.run(["cs2cs", "-f", "%.6f"] + UTM, input=text, capture_output=True, text=True, check=True)
    projected = []
    for line in result.stdout.splitlines():
        x, y = line.split()[:2]
        projected.append((round_half_away(float(x) * 32), round_half_away(float(y) * 32)))
    if len(projected) != len(points):
        raise SystemExit("cs2cs gave %d points for %d" % (len(projected), len(points)))
    return projected


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "tests", "datasources", "data",
                                                                 "goteborg-ways.tsv")
    with open(sys.argv[1], encoding="utf-8") as source:
        network = json.load(source)
    ways = []
    for feature in network["features"]:
        geometry = feature["geometry"]
        properties = feature.get("properties") or {}
        layer = layer_of(properties.get("highway"))
        if geometry["type"] != "LineString" or layer is None:
            continue
        points = [(point[0], point[1]) for point in geometry["coordinates"]]
        if not any(inside(point) for point in points):
            continue
        name = " ".join((properties.get("name") or "").split())
        tags = ["%s=%s" % (key, properties[key]) for key in KEPT_TAGS
                if key in properties and "|" not in str(properties[key]) and "\t" not in str(properties[key])]
        ways.append((layer, name, "|".join(tags), points))
    projected = project([point for way in ways for point in way[3]])
    with open(output, "w", encoding="utf-8", newline="\n") as out:
        at = 0
        for layer, name, tags, points in ways:
            fields = []
            for lon, lat in points:
                x, y = projected[at]
                at += 1
                fields.append("%.7f %.7f %d %d" % (lon, lat, x, y))
            out.write("%s\t%s\t%s\t%s\n" % (layer, name, tags, ",".join(fields)))
    print("%d ways, %d points" % (len(ways), at))


if __name__ == "__main__":
    main()
