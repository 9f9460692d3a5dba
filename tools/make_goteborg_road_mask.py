#!/usr/bin/python3
"""Burns the ways of the Goteborg fixture (tests/datasources/data/
goteborg-ways.tsv) into the road mask that the drawing test compares the drawn
fixture map with: an outside reference for where the roads go.

GDAL's gdal_rasterize (Debian's gdal-bin) does the burning; only this script
needs it, never the build. The ways become a GeoJSON file in UTM zone 32 north
(the fixture's map units divided by 32, which is exact), burned at the extent
and size the test draws: a grey PNG of 1024 x 768 whose pixels hold the value of
the layer of the last way burned there, 0 where no way runs. Wider layers are
burned last, so that where ways cross the pixel goes to the wider one.

The extent is the one the test's map shows after fitting the fixture's
extent into the display; the test checks that its view still shows it.

Usage: /usr/bin/python3 tools/make_goteborg_road_mask.py [output.png]
"""

import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WAYS = os.path.join(ROOT, "tests", "datasources", "data", "goteborg-ways.tsv")
OUTPUT = os.path.join(ROOT, "tests", "rendering", "data", "goteborg-road-mask.png")

WIDTH, HEIGHT = 1024, 768
# West, south, east, north in map units (1/32 m), as the test's view shows them.
EXTENT = (21627525.333333332, 204760117.0, 21697814.666666672, 204812834.0)

# Layer and its burn value, in burning order (narrowest first).
LAYERS = (("path", 64), ("road/minor", 128), ("road/mid", 192), ("road/major", 255))


def features():
    value = dict(LAYERS)
    ways = []
    with open(WAYS, encoding="utf-8") as source:
        for line in source:
            layer, _name, _tags, points = line.rstrip("\n").split("\t")
            coordinates = []
            for point in points.split(","):
                _lon, _lat, x, y = point.split(" ")
                coordinates.append([int(x) / 32, int(y) / 32])
            ways.append((layer, coordinates))
    order = [layer for layer, _ in LAYERS]
    ways.sort(key=lambda way: order.index(way[0]))
    return [{"type": "Feature", "properties": {"burn": value[layer]},
             "geometry": {"type": "LineString", "coordinates": coordinates}} for layer, coordinates in ways]


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else OUTPUT
    collection = {"type": "FeatureCollection",
                  "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32632"}},
                  "features": features()}
    with tempfile.TemporaryDirectory() as folder:
        vector = os.path.join(folder, "ways.geojson")
        raster = os.path.join(folder, "mask.tif")
        with open(vector, "w", encoding="utf-8") as out:
            json.dump(collection, out)
        extent = [str(value / 32) for value in EXTENT]
        subprocess.run(["gdal_rasterize", "-q", "-a", "burn", "-ot", "Byte", "-init", "0", "-te", *extent,
                        "-ts", str(WIDTH), str(HEIGHT), vector, raster], check=True)
        png = os.path.join(folder, "mask.png")
        subprocess.run(["gdal_translate", "-q", "-of", "PNG", "-co", "ZLEVEL=9", raster, png], check=True)
        os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
        with open(png, "rb") as made, open(output, "wb") as out:
            out.write(made.read())


if __name__ == "__main__":
    main()
