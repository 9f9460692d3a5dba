#!/usr/bin/python3
"""Makes the vector tiles the tile-building tests read, with outside tools, and
the listing of each tile by GDAL's ogrinfo.

The ways of tests/datasources/data/goteborg-ways.tsv (OpenStreetMap data,
ODbL) are written twice:

1. As GeoJSON in the tile service's schema: one feature a way, its id the
   way's line number in the fixture (from 1), in the tile layer "road" with the
   properties "class", "type", "oneway", "structure", "layer" and "name". The
   highway tag gives "class" and "type" by HIGHWAY below; "oneway" is "true"
   for oneway=yes and "false" otherwise; "structure" is "bridge" for bridge=yes,
   "tunnel" for any tunnel tag and "none" otherwise; "layer" is the tag layer,
   or 0. GDAL's ogr2ogr (-f MVT, zooms 13 to 15, no simplification, no
   compression, the ids kept) makes tests/datasources/data/mvt/ogr/Z/X/Y.mvt
   of it.

2. As OpenStreetMap XML: one node a point (ids from 1 in fixture order, a
   point repeated by the fixture is one node), one way a line with the tags of
   the fixture and its name; osmium turns it into PBF, and tilemaker with its
   shipped OpenMapTiles configuration (config-openmaptiles.json and
   process-openmaptiles.lua, one thread, the box of the fixture) makes the
   tiles of zooms 13 and 14, which this script inflates into
   tests/datasources/data/mvt/tilemaker/Z/X/Y.mvt.

Beside every tile, Y.txt is `ogrinfo -ro -al -oo CLIP=NO` of it (coordinates in
EPSG:3857 metres, the tile's own place taken from its Z/X/Y path); for
tilemaker's tiles only the summary (-so: layers and feature counts).

ogr2ogr's tiles come out the same byte for byte on every run; tilemaker may
write the features of a tile in another order, with the same listing.
Run by hand (needs Debian's gdal-bin, osmium-tool and tilemaker); the tests
need only the committed files.
Usage: /usr/bin/python3 tools/make_vector_tile_fixtures.py
"""

import gzip
import json
import os
import shutil
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURE = os.path.join(ROOT, "tests/datasources/data/goteborg-ways.tsv")
OUT = os.path.join(ROOT, "tests/datasources/data/mvt")
TILEMAKER_EXAMPLES = "/usr/share/doc/tilemaker/examples"

# highway tag -> (class, type) of the tile service's road layer.
HIGHWAY = {
    "motorway": ("motorway", "motorway"),
    "motorway_link": ("motorway_link", "motorway_link"),
    "trunk": ("trunk", "trunk"),
    "trunk_link": ("trunk_link", "trunk_link"),
    "primary": ("primary", "primary"),
    "primary_link": ("primary_link", "primary_link"),
    "secondary": ("secondary", "secondary"),
    "secondary_link": ("secondary_link", "secondary_link"),
    "tertiary": ("tertiary", "tertiary"),
    "tertiary_link": ("tertiary_link", "tertiary_link"),
    "residential": ("street", "residential"),
    "unclassified": ("street", "unclassified"),
    "living_street": ("street_limited", "living_street"),
    "pedestrian": ("pedestrian", "pedestrian"),
    "service": ("service", "service"),
    "track": ("track", "track"),
    "footway": ("path", "footway"),
    "cycleway": ("path", "cycleway"),
    "path": ("path", "path"),
    "steps": ("path", "steps"),
    "bridleway": ("path", "bridleway"),
    "platform": ("path", "platform"),
    "construction": ("construction", "construction"),
}


def read_ways():
    ways = []
    with open(FIXTURE, encoding="utf-8") as f:
        for line in f:
            layer, name, tags, points = line.rstrip("\n").split("\t")
            tags = dict(t.split("=", 1) for t in tags.split("|") if t)
            coords = [tuple(p.split()[:2]) for p in points.split(",")]
            ways.append((name, tags, coords))
    return ways


def road_properties(name, tags):
    cls, typ = HIGHWAY[tags["highway"]]
    structure = "none"
    if tags.get("bridge") == "yes":
        structure = "bridge"
    elif "tunnel" in tags:
        structure = "tunnel"
    return {
        "class": cls,
        "type": typ,
        "oneway": "true" if tags.get("oneway") == "yes" else "false",
        "structure": structure,
        "layer": int(tags.get("layer", "0")),
        "name": name,
    }


def write_geojson(ways, path):
    features = []
    for number, (name, tags, coords) in enumerate(ways, 1):
        features.append({
            "type": "Feature",
            "id": number,
            "properties": road_properties(name, tags),
            "geometry": {"type": "LineString", "coordinates": [[float(x), float(y)] for x, y in coords]},
        })
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"type": "FeatureCollection", "features": features}, f, ensure_ascii=False)


def write_osm(ways, path):
    nodes = {}
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<osm version="0.6" generator="make_vector_tile_fixtures">']
    way_lines = []
    for number, (name, tags, coords) in enumerate(ways, 1):
        refs = []
        for lon, lat in coords:
            if (lon, lat) not in nodes:
                nodes[(lon, lat)] = len(nodes) + 1
                lines.append(f'  <node id="{nodes[(lon, lat)]}" version="1" lat="{lat}" lon="{lon}"/>')
            refs.append(nodes[(lon, lat)])
        way_lines.append(f'  <way id="{number}" version="1">')
        way_lines += [f'    <nd ref="{r}"/>' for r in refs]
        all_tags = dict(tags)
        if name:
            all_tags["name"] = name
        for k, v in all_tags.items():
            v = v.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")
            way_lines.append(f'    <tag k="{k}" v="{v}"/>')
        way_lines.append("  </way>")
    lines += way_lines + ["</osm>"]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    lons = [float(lon) for lon, _ in nodes]
    lats = [float(lat) for _, lat in nodes]
    return f"{min(lons)},{min(lats)},{max(lons)},{max(lats)}"


def list_tiles(folder, options):
    for dirpath, _, files in os.walk(folder):
        for name in sorted(files):
            if name.endswith(".mvt"):
                tile = os.path.join(dirpath, name)
                listing = subprocess.run(["ogrinfo", "-ro", "-al", "-oo", "CLIP=NO"] + options + [tile], check=True,
                                         capture_output=True, text=True, cwd=folder).stdout
                # The listing names the tile by its path inside the folder.
                listing = listing.replace(folder + "/", "")
                with open(tile[:-4] + ".txt", "w", encoding="utf-8") as f:
                    f.write(listing)


def main():
    ways = read_ways()
    with tempfile.TemporaryDirectory() as work:
        geojson = os.path.join(work, "road.geojson")
        write_geojson(ways, geojson)
        ogr = os.path.join(OUT, "ogr")
        shutil.rmtree(ogr, ignore_errors=True)
        subprocess.run(["ogr2ogr", "-preserve_fid", "-f", "MVT", os.path.join(work, "ogr"), geojson, "-nln", "road",
                        "-dsco", "MINZOOM=13", "-dsco", "MAXZOOM=15", "-dsco", "COMPRESS=NO",
                        "-dsco", "TILE_EXTENSION=mvt", "-dsco", "SIMPLIFICATION=0", "-dsco", "FORMAT=DIRECTORY"],
                       check=True)
        os.makedirs(ogr)
        for zoom in ("13", "14", "15"):
            shutil.copytree(os.path.join(work, "ogr", zoom), os.path.join(ogr, zoom))
        list_tiles(ogr, [])

        osm = os.path.join(work, "ways.osm")
        bbox = write_osm(ways, osm)
        pbf = os.path.join(work, "ways.osm.pbf")
        subprocess.run(["osmium", "cat", "--no-progress", "-o", pbf, osm], check=True)
        made = os.path.join(work, "tilemaker")
        subprocess.run(["tilemaker", "--input", pbf, "--output", made, "--bbox", bbox, "--threads", "1",
                        "--config", os.path.join(TILEMAKER_EXAMPLES, "config-openmaptiles.json"),
                        "--process", os.path.join(TILEMAKER_EXAMPLES, "process-openmaptiles.lua")],
                       check=True, cwd=work, capture_output=True)
        target = os.path.join(OUT, "tilemaker")
        shutil.rmtree(target, ignore_errors=True)
        for zoom in ("13", "14"):
            for dirpath, _, files in os.walk(os.path.join(made, zoom)):
                for name in files:
                    source = os.path.join(dirpath, name)
                    relative = os.path.relpath(source, made)
                    destination = os.path.join(target, os.path.splitext(relative)[0] + ".mvt")
                    os.makedirs(os.path.dirname(destination), exist_ok=True)
                    with open(source, "rb") as f:
                        data = f.read()
                    if data[:2] == b"\x1f\x8b":
                        data = gzip.decompress(data)
                    with open(destination, "wb") as f:
                        f.write(data)
        list_tiles(target, ["-so"])


if __name__ == "__main__":
    main()
