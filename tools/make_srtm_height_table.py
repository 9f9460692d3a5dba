#!/usr/bin/env python3
"""Writes data/srtm/srtm-gdal-heights.tsv: GDAL's heights of the SRTM tile
N57E011 at the four tile nodes around each of a set of points, the outside
reference of the terrain-height tests. Run by hand (needs Debian's gdal-bin);
the tests read the committed table.

The points, from a fixed seed:
- "area": random points over the sample map west of 12 degrees east;
- "node": random tile nodes in that area exactly (no fraction);
- "tile": random points anywhere on the tile but its last row and column;
- "route-start", "route-end": the ends of the Goteborg route of the tests,
  road points of the sample map's network (its GeoJSON) nearest to two places.

Each row: kind, longitude, latitude (degrees), the node column and row
(row 0 at 58 degrees north) at or west and north of the point, the fractions
of a cell east and south from there, and GDAL's values at the nodes (c, r),
(c + 1, r), (c, r + 1) and (c + 1, r + 1).

Usage: tools/make_srtm_height_table.py (from the top folder)
"""

import gzip
import hashlib
import json
import os
import random
import subprocess
import sys
import tempfile

TILE = "data/srtm/N57E011.hgt.gz"
NETWORK = "data/goteborg/large-network.json.gz"
TABLE = "data/srtm/srtm-gdal-heights.tsv"
SHA256 = "627ee4a88d5f1520d05fc1dfb782c5924e7b3b0f11b0774c8b5573f9b112e319"
WEST, NORTH, PER_DEGREE, LAST = 11, 58, 1200, 1200
SEED = 36
# The sample map west of 12 degrees, a little inside its box.
AREA = (11.862, 57.650, 11.995, 57.760)
# The route runs from Linnéplatsen to Kungsportsplatsen, on car roads.
ROUTE_PLACES = {"route-start": (11.9495, 57.6935), "route-end": (11.9689, 57.7045)}
CAR_ROADS = {"primary", "secondary", "tertiary", "residential", "unclassified"}


def split(lon, lat):
    """The node at or west and north of the point and the fractions from it."""
    col = (lon - WEST) * PER_DEGREE
    row = (NORTH - lat) * PER_DEGREE
    c, r = int(col), int(row)
    return c, r, col - c, row - r


def from_node(c, r, fx, fy):
    return WEST + (c + fx) / PER_DEGREE, NORTH - (r + fy) / PER_DEGREE


def road_point_near(network, place):
    best = None
    for feature in network["features"]:
        geometry = feature["geometry"]
        if geometry["type"] != "LineString" or feature["properties"].get("highway") not in CAR_ROADS:
            continue
        for lon, lat in geometry["coordinates"]:
            d = (lon - place[0]) ** 2 + (lat - place[1]) ** 2
            if best is None or d < best[0]:
                best = (d, lon, lat)
    return best[1], best[2]


def points():
    rng = random.Random(SEED)
    rows = []
    for _ in range(40):
        lon, lat = rng.uniform(AREA[0], AREA[2]), rng.uniform(AREA[1], AREA[3])
        rows.append(("area", lon, lat) + split(lon, lat))
    west, north = split(AREA[0], AREA[3])[:2]
    east, south = split(AREA[2], AREA[1])[:2]
    for _ in range(8):
        c, r = rng.randrange(west, east), rng.randrange(north, south)
        rows.append(("node",) + from_node(c, r, 0, 0) + (c, r, 0.0, 0.0))
    for _ in range(12):
        c, r = rng.randrange(0, LAST), rng.randrange(0, LAST)
        fx, fy = rng.randrange(1, 64) / 64, rng.randrange(1, 64) / 64
        rows.append(("tile",) + from_node(c, r, fx, fy) + (c, r, fx, fy))
    with gzip.open(NETWORK) as source:
        network = json.load(source)
    for kind, place in ROUTE_PLACES.items():
        lon, lat = road_point_near(network, place)
        rows.append((kind, lon, lat) + split(lon, lat))
    return rows


def gdal_values(path, nodes):
    query = "".join("%.12f %.12f\n" % from_node(c, r, 0, 0) for c, r in nodes)
    out = subprocess.run(["gdallocationinfo", "-valonly", "-wgs84", path], input=query, capture_output=True,
                         text=True, check=True).stdout.split()
    if len(out) != len(nodes):
        sys.exit("gdallocationinfo answered %d values for %d nodes" % (len(out), len(nodes)))
    return [int(value) for value in out]


def main():
    with gzip.open(TILE) as packed:
        tile = packed.read()
    if hashlib.sha256(tile).hexdigest() != SHA256:
        sys.exit(TILE + " is not the SRTM tile N57E011")
    rows = points()
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "N57E011.hgt")
        with open(path, "wb") as out:
            out.write(tile)
        nodes = []
        for row in rows:
            c, r = row[3], row[4]
            nodes += [(c, r), (c + 1, r), (c, r + 1), (c + 1, r + 1)]
        values = gdal_values(path, nodes)
    with open(TABLE, "w") as out:
        out.write("# GDAL heights of SRTM N57E011 (gdallocationinfo -valonly -wgs84 at each node);\n")
        out.write("# written by tools/make_srtm_height_table.py.\n")
        out.write("kind\tlongitude\tlatitude\tcolumn\trow\teast\tsouth\th00\th10\th01\th11\n")
        for i, row in enumerate(rows):
            kind, lon, lat, c, r, fx, fy = row
            out.write("%s\t%.10f\t%.10f\t%d\t%d\t%.17g\t%.17g\t%s\n" %
                      (kind, lon, lat, c, r, fx, fy, "\t".join(str(v) for v in values[4 * i:4 * i + 4])))


if __name__ == "__main__":
    main()
