#!/usr/bin/python3
"""Draws the pushpin pictograms and builds the icon font "Mapkey Icons".

Each pictogram is an SVG drawing of our own on a 100 x 100 grid (y down),
painted in order: black shapes and strokes add ink, white ones cut it away, as
a browser shows the drawing. FontForge imports each shape (expanding strokes
with their caps and joins), and unions or cuts it into the glyph.

The code points and names come from app/dialogs/PushPinGlyphs.h, the list the
pushpin dialog shows; every listed name needs a drawing here and every drawing
an entry there.

The glyph box spans the em from +0.5 to -0.5 about the baseline, so that text
drawn at half a cell's height down fills a square cell; the advance is 1.125
em with the drawing centred in it (the dialog's 36-pixel cells at 32 pixels).

Needs FontForge's Python module (Debian: python3-fontforge); the build and the
tests do not. Run by hand:
    /usr/bin/python3 tools/make_icon_font.py [--svg FOLDER]
writes resources/font/MapkeyIcons.ttf (and with --svg each drawing as
NAME.svg). Dates are fixed through SOURCE_DATE_EPOCH, so running it again
reproduces the committed file byte for byte. The font's licence is
resources/font/MapkeyIcons-LICENSE.txt.
"""

import math
import os
import re
import sys
import tempfile

# FontForge reads the date it writes into the font from here.
os.environ["SOURCE_DATE_EPOCH"] = "1767225600"  # 2026-01-01 00:00:00 UTC

import fontforge  # noqa: E402
import psMat  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIST = os.path.join(ROOT, "app", "dialogs", "PushPinGlyphs.h")
OUTPUT = os.path.join(ROOT, "resources", "font", "MapkeyIcons.ttf")

EM = 1000
ADVANCE = 1125
LEFT_BEARING = (ADVANCE - EM) // 2
GRID = 100  # drawing units across the em

COPYRIGHT = "Copyright (c) 2026 the Zandrivel Maps authors"
LICENCE = ("This Font Software is licensed under the SIL Open Font License, Version 1.1. "
           "This license is available with a FAQ at: https://openfontlicense.org")
LICENCE_URL = "https://openfontlicense.org"


def fill(d):
    return '<path d="%s"/>' % d


def cut(d):
    return '<path fill="#fff" d="%s"/>' % d


def stroke(d, width, cap="round", colour="#000"):
    return ('<path d="%s" fill="none" stroke="%s" stroke-width="%g" stroke-linecap="%s" '
            'stroke-linejoin="round"/>' % (d, colour, width, cap))


def circle(cx, cy, r, colour="#000"):
    return '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (cx, cy, r, colour)


def ring(cx, cy, r, width):
    return '<circle cx="%g" cy="%g" r="%g" fill="none" stroke="#000" stroke-width="%g"/>' % (cx, cy, r, width)


def rect(x, y, w, h, rx=0, colour="#000"):
    return '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>' % (x, y, w, h, rx, colour)


def star(cx, cy, outer, inner):
    points = []
    for i in range(10):
        radius = outer if i % 2 == 0 else inner
        angle = math.pi * i / 5
        points.append("%.2f %.2f" % (cx + radius * math.sin(angle), cy - radius * math.cos(angle)))
    return "M" + "L".join(points) + "Z"


def half_capsule(ax, ay, bx, by, radius):
    """A bar from a to b, square at a and rounded beyond b."""
    length = math.hypot(bx - ax, by - ay)
    nx, ny = (ay - by) / length * radius, (bx - ax) / length * radius
    return ("M%.2f %.2fL%.2f %.2fA%g %g 0 0 0 %.2f %.2fL%.2f %.2fZ"
            % (ax + nx, ay + ny, bx + nx, by + ny, radius, radius, bx - nx, by - ny, ax - nx, ay - ny))


def pharmacy():
    # A capsule across the cell, one half solid and one hollow with a wall of 6.
    return [
        fill(half_capsule(50, 50, 24, 76, 17)),
        fill(half_capsule(50, 50, 76, 24, 17)),
        cut(half_capsule(54.24, 45.76, 76, 24, 11)),
    ]


DRAWINGS = {
    "home": [
        fill("M50 6L96 48H84V94H16V48H4Z"),
        fill("M68 12H80V40L68 29Z"),
        cut("M41 88V66H59V88Z"),
    ],
    "star": [fill(star(50, 53, 47, 19))],
    "flag": [
        rect(12, 4, 8, 92, 3),
        fill("M18 10C36 2 52 18 88 10V56C52 64 36 48 18 56Z"),
    ],
    "parking": [
        rect(6, 6, 88, 88, 16),
        cut("M32 80V20H55A18 18 0 0 1 55 56H45V80Z"),
        fill("M45 31V45H54A7 7 0 0 0 54 31Z"),
    ],
    "fuel": [
        rect(12, 8, 48, 80, 7),
        rect(6, 84, 60, 10, 3),
        rect(20, 17, 32, 22, 3, "#fff"),
        stroke("M60 44H66Q74 44 74 52V74Q74 82 81 82Q88 82 88 74V32L78 20", 7),
    ],
    "food": [
        fill("M14 6V36Q14 50 29 50Q44 50 44 36V6H38V32H32V6H26V32H20V6Z"),
        rect(24.5, 44, 9, 50, 4.5),
        fill("M67 6C81 10 88 24 88 46V56H77V89A5 5 0 0 1 67 89Z"),
    ],
    "hotel": [
        fill("M4 20H14V60H96V90H86V80H14V90H4Z"),
        rect(18, 44, 20, 13, 6),
        fill("M42 42H84Q96 42 96 54V57H42Z"),
    ],
    "bus": [
        rect(14, 6, 72, 78, 10),
        rect(5, 20, 12, 20, 3),
        rect(83, 20, 12, 20, 3),
        rect(20, 80, 14, 14, 4),
        rect(66, 80, 14, 14, 4),
        rect(22, 22, 56, 28, 3, "#fff"),
        rect(30, 12, 40, 5, 2.5, "#fff"),
        circle(27, 67, 6, "#fff"),
        circle(73, 67, 6, "#fff"),
    ],
    "train": [
        rect(14, 4, 72, 76, 12),
        rect(22, 14, 56, 28, 3, "#fff"),
        circle(30, 62, 7, "#fff"),
        circle(70, 62, 7, "#fff"),
        fill("M24 78H36L26 96H12Z"),
        fill("M76 78H64L74 96H88Z"),
    ],
    "cafe": [
        fill("M8 40H72V62Q72 86 48 86H32Q8 86 8 62Z"),
        stroke("M70 48H79Q90 48 90 58Q90 70 78 70H68", 7),
        rect(4, 89, 84, 7, 3.5),
        stroke("M28 32Q21 25 28 18Q35 11 28 4", 6),
        stroke("M50 32Q43 25 50 18Q57 11 50 4", 6),
    ],
    "shop": [
        fill("M10 34H90L82 94H18Z"),
        stroke("M32 34V28A18 18 0 0 1 68 28V34", 7),
        circle(32, 46, 4.5, "#fff"),
        circle(68, 46, 4.5, "#fff"),
    ],
    "hospital": [
        rect(6, 6, 88, 88, 16),
        cut("M39 16H61V39H84V61H61V84H39V61H16V39H39Z"),
    ],
    "pharmacy": pharmacy(),
    "info": [
        circle(50, 50, 46),
        circle(50, 26, 8, "#fff"),
        cut("M38 40H57V72H63V82H37V72H44V50H38Z"),
    ],
    "camera": [
        rect(4, 24, 92, 66, 10),
        fill("M30 26L37 12H63L70 26Z"),
        circle(50, 57, 23, "#fff"),
        circle(50, 57, 14),
        rect(77, 32, 11, 7, 2, "#fff"),
    ],
    "tree": [
        fill("M50 3L82 44H68L90 72H10L32 44H18Z"),
        rect(42, 68, 16, 28),
    ],
    "bicycle": [
        ring(21, 68, 15, 6),
        ring(79, 68, 15, 6),
        stroke("M21 68L39 40H68M48 68L37 34M48 68L68 40L79 68M21 68H48", 6),
        stroke("M29 33H46", 7),
        stroke("M68 40L64 27H76", 6),
    ],
    "car": [
        fill("M6 62V52Q6 46 12 45L26 43L37 28Q40 23 46 23H62Q68 23 71 28L81 43L89 45Q95 46 95 52V62"
             "Q95 66 91 66H88A14 14 0 0 0 60 66H42A14 14 0 0 0 14 66H10Q6 66 6 62Z"),
        cut("M41 31H50V44H31L38 33Q39 31 41 31Z"),
        cut("M56 31H63Q66 31 67 33L74 44H56Z"),
        circle(28, 68, 11),
        circle(74, 68, 11),
        circle(28, 68, 4, "#fff"),
        circle(74, 68, 4, "#fff"),
    ],
    "anchor": [
        ring(50, 12, 7, 6),
        rect(46, 18, 8, 74),
        rect(28, 30, 44, 8, 4),
        stroke("M14 58Q16 90 50 92Q84 90 86 58", 8, cap="butt"),
        fill("M4 64L14 46L25 62Z"),
        fill("M96 64L86 46L75 62Z"),
    ],
    "church": [
        rect(47, 2, 6, 20),
        rect(40, 7, 20, 6),
        fill("M50 20L66 36V96H34V36Z"),
        fill("M6 96V62L34 48V96Z"),
        fill("M94 96V62L66 48V96Z"),
        cut("M43 90V78A7 7 0 0 1 57 78V90Z"),
        cut("M47 50A3 3 0 0 1 53 50V60H47Z"),
    ],
    "school": [
        fill("M50 14L97 36L50 58L3 36Z"),
        fill("M22 50L50 63L78 50V70Q50 86 22 70Z"),
        stroke("M89 40V66", 4),
        circle(89, 70, 5),
    ],
    "toilet": [
        circle(24, 13, 9),
        rect(12, 26, 24, 36, 6),
        rect(13, 54, 9, 42, 4.5),
        rect(26, 54, 9, 42, 4.5),
        rect(48, 4, 4, 92, 2),
        circle(76, 13, 9),
        fill("M70 26H82Q86 26 87 30L96 68H56L65 30Q66 26 70 26Z"),
        rect(66, 64, 8, 32, 4),
        rect(78, 64, 8, 32, 4),
    ],
    "warning": [
        fill("M50 4L98 92H2Z"),
        cut("M44 36H56L53.5 68H46.5Z"),
        circle(50, 79, 5.5, "#fff"),
    ],
    "heart": [
        fill("M50 92C30 74 4 58 4 35C4 19 16 9 30 9C40 9 46 15 50 23"
             "C54 15 60 9 70 9C84 9 96 19 96 35C96 58 70 74 50 92Z"),
    ],
}

LIST_BODY = re.compile(r"KPushPinGlyphs\[\] = \{(.*?)\};", re.S)
ENTRY = re.compile(r'\{0x([0-9A-F]{4}), "([a-z]+)"\},?')


def read_list():
    """The (code, name) pairs of the dialog's list, each checked."""
    with open(LIST, encoding="utf-8") as source:
        body = LIST_BODY.search(source.read())
    if not body:
        sys.exit("%s: KPushPinGlyphs not found" % LIST)
    entries = [(int(code, 16), name) for code, name in ENTRY.findall(body.group(1))]
    if not entries or ENTRY.sub("", body.group(1)).strip():
        sys.exit("%s: KPushPinGlyphs holds something other than {0xCODE, \"name\"} entries" % LIST)
    codes = [code for code, _ in entries]
    if codes != sorted(set(codes)) or not all(0xE000 <= code <= 0xF8FF for code in codes):
        sys.exit("%s: codes must rise, each once, inside the private use area" % LIST)
    names = [name for _, name in entries]
    if sorted(names) != sorted(DRAWINGS):
        sys.exit("%s: names without a drawing: %s; drawings without a name: %s"
                 % (LIST, sorted(set(names) - set(DRAWINGS)), sorted(set(DRAWINGS) - set(names))))
    return entries


def svg(elements):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n%s\n</svg>\n'
            % (GRID, GRID, GRID, GRID, "\n".join(elements)))


def is_cut(element):
    return '"#fff"' in element


def shape_layer(scratch, element, folder):
    """One element imported as filled outlines, its contours nested the TrueType way."""
    path = os.path.join(folder, "shape.svg")
    with open(path, "w", encoding="utf-8") as out:
        out.write(svg([element]))
    scratch.clear()
    scratch.importOutlines(path)
    scratch.correctDirection()
    return scratch.foreground.dup()


def directions_follow_nesting(glyph):
    layer = glyph.foreground.dup()
    before = [contour.isClockwise() for contour in layer]
    layer.correctDirection()
    return before == [contour.isClockwise() for contour in layer]


def draw_glyph(glyph, scratch, elements, folder):
    """Paints the elements in order. Ink is added by FontForge's overlap removal
    under the non-zero rule; a cut is added turned round, which takes it away
    where it lies on ink. FontForge's own exclusion gives wrong outlines here,
    and a cut reaching past the ink would leave ink of its own: the tool stops
    on that, as it shows as contours turning against their nesting."""
    for element in elements:
        shape = shape_layer(scratch, element, folder)
        if is_cut(element):
            shape.reverseDirection()
        layer = glyph.foreground.dup()
        layer += shape
        glyph.foreground = layer
        glyph.removeOverlap()
        if not directions_follow_nesting(glyph):
            sys.exit("%s: a cut reaches past the ink: %s" % (glyph.glyphname, element))
    glyph.transform(psMat.translate(LEFT_BEARING, 0))
    glyph.addExtrema()
    glyph.round()
    glyph.correctDirection()
    glyph.width = ADVANCE


def make_font(entries, folder):
    font = fontforge.font()
    font.encoding = "UnicodeBmp"
    font.em = EM
    font.ascent = EM // 2
    font.descent = EM // 2
    font.familyname = "Mapkey Icons"
    font.fontname = "MapkeyIcons-Regular"
    font.fullname = "Mapkey Icons"
    font.weight = "Regular"
    font.version = "1.000"
    font.copyright = COPYRIGHT
    font.os2_vendor = "ZRMP"
    # Latin pictorial: symbols, not letters.
    font.os2_panose = (5, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    for name_id, text in (("SubFamily", "Regular"), ("UniqueID", "Mapkey Icons 1.000"),
                          ("License", LICENCE), ("License URL", LICENCE_URL)):
        font.appendSFNTName("English (US)", name_id, text)

    notdef = font.createChar(-1, ".notdef")
    notdef.width = ADVANCE
    scratch = font.createChar(-1, "scratch")
    for code, name in entries:
        draw_glyph(font.createChar(code, name), scratch, DRAWINGS[name], folder)
    font.removeGlyph(scratch)
    return font


def main():
    args = sys.argv[1:]
    preview = None
    if args[:1] == ["--svg"] and len(args) == 2:
        preview = args[1]
    elif args:
        sys.exit(__doc__)
    entries = read_list()
    with tempfile.TemporaryDirectory() as folder:
        font = make_font(entries, folder)
        font.generate(OUTPUT, flags=("no-FFTM-table", "omit-instructions"))
    if preview:
        os.makedirs(preview, exist_ok=True)
        for _, name in entries:
            with open(os.path.join(preview, name + ".svg"), "w", encoding="utf-8") as out:
                out.write(svg(DRAWINGS[name]))
    print("%s: %d glyphs" % (OUTPUT, len(entries)))


if __name__ == "__main__":
    main()
