#!/usr/bin/python3
"""Writes tests/routing/router/data/router-geodesics.txt: lengths and azimuths
of lines given in map units of the web Mercator projection (a sphere of radius
6378137 m, map units being metres times 32), computed by outside programs: PROJ's
invproj turns map units into degrees and GeographicLib's GeodSolve (package
geographiclib-tools) measures on WGS84 at full precision (-p 9).

Usage: /usr/bin/python3 tools/make_router_geodesic_table.py [output]

Each line: count x y x y ... length azimuth
  (map units; length in metres of the open line through the points; azimuth in
  degrees at the first point towards the second)
"""

import os
import subprocess
import sys

# Lines in map units: short roads, a long line, one across the equator and a
# line north to south whose azimuth is 180.
LINES = [
    [(0, 0), (320, 0)],
    [(0, 0), (0, 320)],
    [(1000000, 2000000), (1003200, 2006400), (1010000, 2006400)],
    [(-50000000, 300000000), (60000000, 320000000), (70000000, 330000000), (90000000, 310000000)],
    [(12000000, -3200000), (12003200, 3200000)],
    [(40000000, 200000000), (40000000, 199000000)],
]


def run(arguments, text):
    result = subprocess.run(arguments, input=text, capture_output=True, text=True, check=True)
    return [line for line in result.stdout.split("\n") if line.strip()]


def to_degrees(points):
    text = "".join("%.17g %.17g\n" % (x / 32.0, y / 32.0) for x, y in points)
    lines = run(["invproj", "-f", "%.15f", "+proj=merc", "+a=6378137", "+b=6378137"], text)
    return [tuple(float(v) for v in line.split()) for line in lines]


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "tests", "routing", "router", "data", "router-geodesics.txt")
    rows = []
    for points in LINES:
        degrees = to_degrees(points)
        text = "".join("%.15f %.15f %.15f %.15f\n" % (a[1], a[0], b[1], b[0]) for a, b in zip(degrees, degrees[1:]))
        replies = run(["GeodSolve", "-i", "-p", "9"], text)
        length = sum(float(reply.split()[2]) for reply in replies)
        azimuth = float(replies[0].split()[0])
        coordinates = " ".join("%d %d" % point for point in points)
        rows.append("%d %s %.9f %.9f" % (len(points), coordinates, length, azimuth))
    with open(output, "w") as stream:
        stream.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
