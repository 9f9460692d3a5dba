#!/usr/bin/python3
"""Writes tests/routers/navigator/data/navigator-fixes.txt: position fixes near
the A* route from Vasaplatsen to Ullevigatan on the Goteborg sample map,
computed by GeographicLib's GeodSolve (package geographiclib-tools) on WGS84 at
full precision (-p 9).

Usage: /usr/bin/python3 tools/make_navigator_fixes.py [output]

The route's corners below are the map's own points (degrees, as the route
gives them). Fixes along a straight stretch come from GeodSolve's direct
problem from the stretch's first point in the stretch's azimuth; fixes off the
route from the direct problem at right angles (to the right of travel); fixes
counted back from the end walk the last lines of the route backwards.

Each line: name longitude latitude
"""

import os
import subprocess
import sys

# The straight stretch of Parkgatan, travelled northwards.
STRETCH = ((11.9786004, 57.7046639), (11.9785505, 57.7065525))
# The last lines of the route, on Ullevigatan, ending at the destination.
LAST_LINES = [(11.9782898, 57.7073007), (11.9780430, 57.7072989), (11.9779003, 57.7072739),
              (11.9777624, 57.7072235)]
ALONG = [20, 120, 180]
OFF = [3, 15, 25, 40]
TO_GO = [20, 30]


def geod(arguments, line):
    result = subprocess.run(["GeodSolve", "-p", "9"] + arguments, input=line + "\n", capture_output=True,
                            text=True, check=True)
    return [float(value) for value in result.stdout.split()]


def inverse(a, b):
    """Distance in metres and azimuth at a from a to b."""
    azimuth1, _, distance = geod(["-i"], "%.9f %.9f %.9f %.9f" % (a[1], a[0], b[1], b[0]))
    return distance, azimuth1


def direct(a, azimuth, distance):
    latitude, longitude, _ = geod([], "%.9f %.9f %.9f %.9f" % (a[1], a[0], azimuth, distance))
    return longitude, latitude


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "tests", "routers", "navigator", "data", "navigator-fixes.txt")
    rows = []
    _, azimuth = inverse(*STRETCH)
    for along in ALONG:
        on = direct(STRETCH[0], azimuth, along)
        rows.append(("along%d" % along, on))
        if along == ALONG[0] or along == ALONG[1]:
            for off in OFF:
                rows.append(("along%d_off%d" % (along, off), direct(on, azimuth + 90, off)))
    for to_go in TO_GO:
        remaining = to_go
        for index in range(len(LAST_LINES) - 1, 0, -1):
            start, end = LAST_LINES[index - 1], LAST_LINES[index]
            length, _ = inverse(start, end)
            if remaining <= length:
                _, back = inverse(end, start)
                rows.append(("togo%d" % to_go, direct(end, back, remaining)))
                break
            remaining -= length
        else:
            raise SystemExit("the last lines are shorter than %d m" % to_go)
    with open(output, "w") as stream:
        for name, (longitude, latitude) in rows:
            stream.write("%s %.9f %.9f\n" % (name, longitude, latitude))


if __name__ == "__main__":
    main()
