#!/usr/bin/python3
"""Writes tests/mapdata/data/utm-measures.txt: lengths and areas on WGS84 of
map objects of UTM maps, computed by GeographicLib's Planimeter (package
geographiclib-tools) at full precision (-p 9). Planimeter reads the vertices
as UTM coordinates itself (--geoconvert-input), so neither the conversion to
degrees nor the geodesics go through the engine's code.

Usage: /usr/bin/python3 tools/make_map_object_measures.py [output]

Coordinates in the table are map units: UTM metres times 32, so every vertex
below is a whole number of map units.
  object NAME ZONE north|south line|polygon LENGTH AREA   (metres, square metres)
  open|closed x y x y ...                                 (one line a contour)
  end
LENGTH sums the contours, a closed one with its closing segment; AREA sums the
signed areas of the closed contours, positive anticlockwise (east, then north).
"""

import os
import subprocess
import sys

# (name, zone, hemisphere, kind, [(closed, [(easting, northing), ...]), ...]) in metres.
OBJECTS = [
    ("zigzag-line", 32, "north", "line", [
        (False, [(512000.5, 5402000.25), (518500, 5405000.75), (524000, 5401000), (530000.125, 5409000)]),
    ]),
    ("two-part-line", 32, "north", "line", [
        (False, [(490000, 5300000), (495000.03125, 5310000)]),
        (False, [(480000, 5290000), (470000, 5290000), (470000, 5280000.5)]),
    ]),
    ("polygon-with-hole", 32, "north", "polygon", [
        (True, [(500000, 5500000), (510000, 5500000), (510000, 5510000), (500000, 5510000)]),
        (True, [(502000, 5502000), (502000, 5505000), (505000, 5505000), (505000, 5502000)]),
    ]),
    ("clockwise-polygon", 32, "north", "polygon", [
        (True, [(650000, 5200000), (640000, 5215000.5), (660000, 5230000), (668000.25, 5210000)]),
    ]),
    ("southern-polygon", 56, "south", "polygon", [
        (True, [(320000, 6240000), (345000, 6242000), (340000, 6265000), (318000, 6258000.75)]),
    ]),
]


def planimeter(zone, hemisphere, closed, points):
    text = "".join(f"{zone}{hemisphere[0]} {e!r} {n!r}\n" for e, n in points)
    options = [] if closed else ["-l"]
    result = subprocess.run(["Planimeter", "-p", "9", "--geoconvert-input", *options], input=text,
                            capture_output=True, text=True, check=True)
    fields = result.stdout.split()
    return float(fields[1]), float(fields[2]) if closed else 0.0


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests/mapdata/data/utm-measures.txt")
    lines = ["# Made by tools/make_map_object_measures.py with GeographicLib's Planimeter (-p 9)."]
    for name, zone, hemisphere, kind, contours in OBJECTS:
        length = 0.0
        area = 0.0
        for closed, points in contours:
            perimeter, signed = planimeter(zone, hemisphere, closed, points)
            length += perimeter
            area += signed
        lines.append(f"object {name} {zone} {hemisphere} {kind} {length:.9f} {area:.4f}")
        for closed, points in contours:
            units = " ".join(f"{int(e * 32)} {int(n * 32)}" for e, n in points)
            lines.append(f"{'closed' if closed else 'open'} {units}")
        lines.append("end")
    with open(target, "w", encoding="ascii", newline="\n") as file:
        file.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
