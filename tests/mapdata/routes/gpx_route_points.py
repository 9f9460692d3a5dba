#!/usr/bin/python3
"""Prints the route points of a GPX file as an outside reader (gpxpy) sees them.

  gpx_route_points.py FILE     one line per route point: "LATITUDE LONGITUDE"
  gpx_route_points.py FILE...  each file's lines after a line "FILE name"

The numbers are printed with repr, which reads back to the same double.
Exits with 1 when a file cannot be parsed.
"""

import sys

import gpxpy


def main():
    names = sys.argv[1:]
    for name in names:
        with open(name, encoding="utf-8") as f:
            gpx = gpxpy.parse(f)
        if len(names) > 1:
            print("FILE", name)
        for route in gpx.routes:
            for point in route.points:
                print(repr(point.latitude), repr(point.longitude))


if __name__ == "__main__":
    main()
