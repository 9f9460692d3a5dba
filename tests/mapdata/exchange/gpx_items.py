#!/usr/bin/python3
"""Prints the waypoints, tracks and routes of a GPX file as an outside reader
(gpxpy) sees them.

  gpx_items.py FILE

One line per item, "KIND<TAB>NAME<TAB>COUNT" with KIND wpt, trk or rte, then
its COUNT points, one a line: "LATITUDE LONGITUDE" (repr, which reads back to
the same double). A track's segments are listed one after the other; items
come in file order, waypoints first, then tracks, then routes.
Exits with 1 when the file cannot be parsed.
"""

import sys

import gpxpy


def item(kind, name, points):
    print("%s\t%s\t%d" % (kind, name or "", len(points)))
    for point in points:
        print(repr(point.latitude), repr(point.longitude))


def main():
    with open(sys.argv[1], encoding="utf-8-sig") as f:
        gpx = gpxpy.parse(f)
    for waypoint in gpx.waypoints:
        item("wpt", waypoint.name, [waypoint])
    for track in gpx.tracks:
        item("trk", track.name, [p for segment in track.segments for p in segment.points])
    for route in gpx.routes:
        item("rte", route.name, route.points)


if __name__ == "__main__":
    main()
