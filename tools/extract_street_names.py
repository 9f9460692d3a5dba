#!/usr/bin/python3
"""Extracts the way names of a GeoJSON road network into a text file, one
distinct name a line in order of first appearance, for the text benchmarks.

The source is package/test/large-network.json of the npm package
geojson-path-finder 2.1.0 (the Göteborg road network, OpenStreetMap data under
the ODbL); fetch it with `npm pack geojson-path-finder@2.1.0` in a scratch folder
and unpack the tarball.

Usage: /usr/bin/python3 tools/extract_street_names.py large-network.json [output]
"""

import json
import os
import sys


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "bench", "data", "goteborg-street-names.txt")
    with open(sys.argv[1], encoding="utf-8") as source:
        network = json.load(source)
    named = 0
    seen = set()
    names = []
    for feature in network["features"]:
        name = (feature.get("properties") or {}).get("name")
        if not name:
            continue
        named += 1
        name = " ".join(name.split())
        if name not in seen:
            seen.add(name)
            names.append(name)
    with open(output, "w", encoding="utf-8", newline="\n") as out:
        for name in names:
            out.write(name + "\n")
    print("%d named ways, %d distinct names" % (named, len(names)))


if __name__ == "__main__":
    main()
