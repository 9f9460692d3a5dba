#!/usr/bin/python3
"""Writes the GPX files that the route-reading tests read as routes, from A*
routes on the Göteborg sample map, as a device would record them:

  goteborg-route-paths.txt   each route's path in degrees, as the engine's
                             A* router made it on the sample map
                             (write_goteborg_route_paths, a program of the
                             build run by this tool): "name<TAB>lon lat,..."
  goteborg-direct-track.gpx  the route "direct" as a GPX 1.1 track
  goteborg-direct-route.gpx  the same points as a GPX 1.1 route (rte)
  goteborg-detour-track.gpx  the route "detour", which runs through a
  goteborg-detour-route.gpx  waypoint well off the shortest way between its
                             ends, as a track and as a route

Each path is thinned to points about 30 m apart (its ends kept); every point
is then moved off the road by 5 to 15 m in a direction of its own (seeded, so
the files come out the same every run) with GeographicLib's GeodSolve, which
solves the direct geodesic problem on WGS84; GPSBabel turns the points into
GPX (-i unicsv ... -x transform,trk=wpt,del or rte=wpt,del -o gpx,gpxver=1.1).

Needs GeodSolve (Debian's geographiclib-tools) and gpsbabel (Debian's
gpsbabel) on the path, and a configured build folder with the sample map;
run by hand, the output is committed:

  /usr/bin/python3 tools/make_route_gpx_fixtures.py [build folder] [output folder]
"""

import math
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
OUTPUT = os.path.join(ROOT, "tests", "api", "route", "data")

SPACING_METRES = 30.0
OFFSET_METRES = (5.0, 15.0)
SEED = 60


def route_paths(build):
    subprocess.run(["cmake", "--build", build, "--target", "write_goteborg_route_paths", "goteborg_map"], check=True)
    program = os.path.join(build, "tools", "samplemap", "write_goteborg_route_paths")
    sample_map = os.path.join(build, "data", "goteborg.zrm1")
    environment = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    text = subprocess.run([program, sample_map], check=True, capture_output=True, text=True,
                          env=environment).stdout
    routes = []
    for line in text.splitlines():
        name, points = line.split("\t")
        routes.append((name, [tuple(float(v) for v in p.split(" ")) for p in points.split(",")]))
    return text, routes


def metres_between(a, b):
    # Haversine on the mean radius: only the spacing of kept points uses it.
    lon1, lat1, lon2, lat2 = map(math.radians, (a[0], a[1], b[0], b[1]))
    h = math.sin((lat2 - lat1) / 2) ** 2 + math.cos(lat1) * math.cos(lat2) * math.sin((lon2 - lon1) / 2) ** 2
    return 2 * 6371008.8 * math.asin(math.sqrt(h))


def thinned(points):
    kept = [points[0]]
    for point in points[1:-1]:
        if metres_between(kept[-1], point) >= SPACING_METRES:
            kept.append(point)
    kept.append(points[-1])
    return kept


def moved_off_the_road(points, generator):
    lines = []
    for lon, lat in points:
        azimuth = generator.uniform(0, 360)
        distance = generator.uniform(*OFFSET_METRES)
        lines.append("%.8f %.8f %.6f %.6f" % (lat, lon, azimuth, distance))
    result = subprocess.run(["GeodSolve", "-p", "9"], input="\n".join(lines) + "\n", check=True,
                            capture_output=True, text=True).stdout
    moved = []
    for line in result.splitlines():
        lat2, lon2, _ = line.split()
        moved.append((float(lon2), float(lat2)))
    return moved


def gpsbabel(table, target, kind):
    # gpsbabel writes the time of the run into the file; its own test suite's
    # switch freezes it, so that the files come out the same every time.
    environment = dict(os.environ, GPSBABEL_FREEZE_TIME="y")
    subprocess.run(["gpsbabel", "-i", "unicsv", "-f", table, "-x", "transform,%s=wpt,del" % kind,
                    "-o", "gpx,gpxver=1.1", "-F", target], check=True, env=environment)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "test")
    output = sys.argv[2] if len(sys.argv) > 2 else OUTPUT
    os.makedirs(output, exist_ok=True)
    text, routes = route_paths(build)
    with open(os.path.join(output, "goteborg-route-paths.txt"), "w", encoding="utf-8") as f:
        f.write(text)
    generator = random.Random(SEED)
    with tempfile.TemporaryDirectory() as scratch:
        for name, path in routes:
            points = moved_off_the_road(thinned(path), generator)
            table = os.path.join(scratch, name + ".csv")
            with open(table, "w", encoding="utf-8") as f:
                f.write("lat,lon,name\n")
                for number, (lon, lat) in enumerate(points, 1):
                    f.write("%.8f,%.8f,%s %d\n" % (lat, lon, name, number))
            gpsbabel(table, os.path.join(output, "goteborg-%s-track.gpx" % name), "trk")
            gpsbabel(table, os.path.join(output, "goteborg-%s-route.gpx" % name), "rte")


if __name__ == "__main__":
    main()
