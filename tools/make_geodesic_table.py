#!/usr/bin/python3
"""Writes tests/geometry/data/geodesic-reference.txt: reference geodesics on
WGS84 computed by GeographicLib's own command-line tools (package
geographiclib-tools: GeodSolve and Planimeter) at full precision (-p 9).

Usage: /usr/bin/python3 tools/make_geodesic_table.py [output]

Positions in the table are longitude then latitude in degrees.
  inverse lon1 lat1 lon2 lat2 distance azimuth1
  line lon1 lat1 lon2 lat2 spacing count   followed by count - 1 lines
  point lon lat                            (the points after the start, the last being the end)
  ring|polyline count perimeter area lon lat lon lat ...   (area 0 for a polyline)
"""

import os
import subprocess
import sys

# (lon1, lat1, lon2, lat2): ordinary, short, across the antimeridian,
# from and to the poles, nearly and exactly antipodal.
INVERSE = [
    (0, 0, 1, 0),
    (0, 0, 0, 1),
    (2.35, 48.85, 139.69, 35.69),
    (13.4, 52.5, 13.4001, 52.5001),
    (179.5, -16, -179.5, -17),
    (10, 90, -50, -45),
    (0, -90, 30, 60),
    (0, 89.5, 180, 89.5),
    (0, 0, 179.5, 0.5),
    (0, 0, 180, 0),
    (10, 30, -170, -30),
    (-73.78, 40.64, 103.99, 1.36),
]

# (lon1, lat1, lon2, lat2, spacing in metres); the counts must not sit on an
# integer boundary, where the last digit of the length could change them.
LINES = [
    (0, 0, 1, 0, 10000),
    (2.35, 48.85, 139.69, 35.69, 500000),
    (0, 80, 180, 80, 250000),
    (13.4, 52.5, 13.4003, 52.5, 10),
    (10, 30, -170, -29.9, 2000000),
]

# (kind, [(lon, lat), ...])
AREAS = [
    ("ring", [(0, 0), (1, 0), (1, 1), (0, 1)]),
    ("ring", [(0, 1), (1, 1), (1, 0), (0, 0)]),
    ("polyline", [(0, 0), (1, 0), (1, 1), (0, 1)]),
    ("ring", [(0, 80), (90, 80), (180, 80), (-90, 80)]),
    ("ring", [(-10, -60), (120, -45), (60, 30)]),
    ("ring", [(170, -10), (-170, -10), (-170, 10), (170, 10)]),
]


def run(arguments, text):
    result = subprocess.run(arguments, input=text, capture_output=True, text=True, check=True)
    return result.stdout.split("\n")


def number(value):
    return repr(float(value)) if not isinstance(value, str) else value


def inverse(lines):
    text = "".join(f"{lat1} {lon1} {lat2} {lon2}\n" for lon1, lat1, lon2, lat2 in INVERSE)
    output = run(["GeodSolve", "-i", "-p", "9"], text)
    for (lon1, lat1, lon2, lat2), row in zip(INVERSE, output):
        azimuth1, _, distance = row.split()
        lines.append(f"inverse {lon1} {lat1} {lon2} {lat2} {distance} {azimuth1}")


def line_points(lines):
    for lon1, lat1, lon2, lat2, spacing in LINES:
        length = float(run(["GeodSolve", "-i", "-p", "9"], f"{lat1} {lon1} {lat2} {lon2}\n")[0].split()[2])
        count = int(length / max(1.0, spacing)) + 1
        step = length / count
        distances = []
        distance = 0.0
        for _ in range(1, count):
            distance += step
            distances.append(distance)
        lines.append(f"line {lon1} {lat1} {lon2} {lat2} {spacing} {count}")
        if distances:
            text = "".join(f"{d!r}\n" for d in distances)
            output = run(["GeodSolve", "-I", str(lat1), str(lon1), str(lat2), str(lon2), "-p", "9"], text)
            for row in output[: len(distances)]:
                lat, lon, _ = row.split()
                lines.append(f"point {lon} {lat}")
        lines.append(f"point {lon2} {lat2}")


def areas(lines):
    for kind, points in AREAS:
        text = "".join(f"{lat} {lon}\n" for lon, lat in points)
        options = ["-l"] if kind == "polyline" else []
        fields = run(["Planimeter", "-p", "9", *options], text)[0].split()
        area = fields[2] if kind == "ring" else "0"
        coordinates = " ".join(f"{lon} {lat}" for lon, lat in points)
        lines.append(f"{kind} {fields[0]} {fields[1]} {area} {coordinates}")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests/geometry/data/geodesic-reference.txt")
    lines = ["# Made by tools/make_geodesic_table.py with GeographicLib's GeodSolve and Planimeter (-p 9)."]
    inverse(lines)
    line_points(lines)
    areas(lines)
    with open(target, "w", encoding="ascii", newline="\n") as file:
        file.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
