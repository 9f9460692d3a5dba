#!/usr/bin/env python3
"""Draws the map windows' icon, ZR_Arrow-RGB-256x256.png: a navigation arrow
pointing north, dark blue with a lighter inner face, on a transparent ground.

  make_window_icon.py OUTPUT.png

Plain Python: coverage comes from 4 x 4 samples a pixel, and the PNG is written
with zlib at a fixed level, so the same script always gives the same bytes
(the window tests compare the committed file with a fresh drawing).
"""

import struct
import sys
import zlib

SIZE = 256
SAMPLES = 4  # per axis

# Tip, right wing, notch, left wing, in pixels (y down).
OUTER = [(128.0, 20.0), (220.0, 228.0), (128.0, 184.0), (36.0, 228.0)]
OUTER_COLOR = (0x10, 0x3C, 0x8C)
INNER_COLOR = (0x2F, 0x7D, 0xE1)
INNER_SHRINK = 0.72  # the inner face, scaled toward the arrow's centre


def shrunk(polygon, factor):
    cx = sum(x for x, _ in polygon) / len(polygon)
    cy = sum(y for _, y in polygon) / len(polygon)
    return [(cx + (x - cx) * factor, cy + (y - cy) * factor) for x, y in polygon]


def inside(polygon, x, y):
    """Even-odd rule on a sample point."""
    result = False
    count = len(polygon)
    for i in range(count):
        x0, y0 = polygon[i]
        x1, y1 = polygon[(i + 1) % count]
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            result = not result
    return result


def coverage(polygon, column, row):
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            if inside(polygon, column + (sx + 0.5) / SAMPLES, row + (sy + 0.5) / SAMPLES):
                hits += 1
    return hits / (SAMPLES * SAMPLES)


def draw():
    inner = shrunk(OUTER, INNER_SHRINK)
    rows = []
    for row in range(SIZE):
        line = bytearray([0])  # PNG filter type 0 for the row
        for column in range(SIZE):
            outer_cover = coverage(OUTER, column, row)
            inner_cover = coverage(inner, column, row) if outer_cover > 0 else 0.0
            # The inner face lies wholly inside the outer one: mix its colour
            # over the outer colour by its coverage; alpha is the outer coverage.
            rgb = [round(o + (i - o) * inner_cover) for o, i in zip(OUTER_COLOR, INNER_COLOR)]
            line += bytes(rgb + [round(255 * outer_cover)])
        rows.append(bytes(line))
    return b"".join(rows)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(pixels):
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9))
            + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(png(draw()))


if __name__ == "__main__":
    main()
