#!/usr/bin/python3
"""Builds engine/foundation/core/UnicodePropertyTable.cpp from the Unicode 5.1.0 data.

Run from anywhere: /usr/bin/python3 tools/unicode/generate_property_table.py
It reads data/unicode-5.1.0/UnicodeData.txt and BidiMirroring.txt and rewrites
the table; running it again must reproduce the committed file byte for byte.
With --check it only compares and exits 1 when the committed file differs.
"""

import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
DATA = ROOT / "data" / "unicode-5.1.0"
OUTPUT = ROOT / "engine" / "foundation" / "core" / "UnicodePropertyTable.cpp"

CATEGORIES = ["Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd", "Ps",
              "Pe", "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs",
              "Co", "Cn"]
BIDI_CLASSES = ["L", "LRE", "LRO", "R", "AL", "RLE", "RLO", "PDF", "EN", "ES", "ET", "AN", "CS",
                "NSM", "BN", "B", "S", "WS", "ON"]
LOWER_CASE_MARK = 1 << 30
# Digraphs with both a lower- and an upper-case mapping: they keep the plain Lt
# record and are mapped by rule in the code.
TITLE_CASE_DIGRAPHS = (0x01C5, 0x01C8, 0x01CB, 0x01F2)

# Letters of U+00C0-U+017F without a canonical decomposition that still read as
# a base letter when accents are folded; the rest of the range without one
# (such as the sharp s, thorn, the multiplication sign and the ligatures) stays
# as it is.
EXTRA_ACCENT_FOLDS = {
    0x00C6: "A", 0x00E6: "a", 0x00D0: "D", 0x00F0: "d", 0x00D8: "O", 0x00F8: "o",
    0x0110: "D", 0x0111: "d", 0x0126: "H", 0x0127: "h", 0x0131: "i", 0x013F: "L",
    0x0140: "l", 0x0141: "L", 0x0142: "l", 0x0149: "n", 0x014A: "N", 0x014B: "n",
    0x0166: "T", 0x0167: "t", 0x017F: "s",
}


def read_unicode_data():
    """Returns {code point: fields} for the BMP, with First/Last ranges expanded."""
    entries = {}
    range_start = None
    for line in (DATA / "UnicodeData.txt").read_text(encoding="ascii").splitlines():
        fields = line.split(";")
        code = int(fields[0], 16)
        if fields[1].endswith(", First>"):
            range_start = code
            continue
        if fields[1].endswith(", Last>"):
            for c in range(range_start, min(code, 0xFFFF) + 1):
                entries[c] = fields
            range_start = None
            continue
        if code <= 0xFFFF:
            entries[code] = fields
    return entries


def read_mirrors():
    mirrors = {}
    for line in (DATA / "BidiMirroring.txt").read_text(encoding="ascii").splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        source, target = (int(part, 16) for part in line.split(";"))
        if source <= 0xFFFF:
            mirrors[source] = target - source
    return mirrors


def record_of(code, fields, mirrors):
    if fields is None:
        return (1 << CATEGORIES.index("Cn"), 0, 1 << BIDI_CLASSES.index("ON"), 0)
    category = 1 << CATEGORIES.index(fields[2])
    bidi = 1 << BIDI_CLASSES.index(fields[4])
    upper = int(fields[12], 16) if fields[12] else None
    lower = int(fields[13], 16) if fields[13] else None
    delta = 0
    if code in TITLE_CASE_DIGRAPHS:
        assert upper is not None and lower is not None
    elif lower is not None:
        assert upper is None, f"U+{code:04X} has both case mappings"
        category |= LOWER_CASE_MARK
        delta = lower - code
    elif upper is not None:
        delta = code - upper
    return (category, delta, bidi, mirrors.get(code, 0))


def build_records(entries, mirrors):
    records = [(1 << i, 0, 1, 0) for i in range(len(CATEGORIES))]
    records.append(record_of(-1, None, mirrors))
    index_of = {record: i for i, record in enumerate(records)}
    indexes = []
    for code in range(0x10000):
        record = record_of(code, entries.get(code), mirrors)
        if record not in index_of:
            index_of[record] = len(records)
            records.append(record)
        indexes.append(index_of[record])
    assert len(records) <= 256
    return records, indexes


def pack_pages(indexes):
    """Lays the 256 pages into one byte array, sharing equal pages and letting a
    page start inside the tail of the one before it."""
    blob = bytearray()
    offsets = []
    for page in range(256):
        content = bytes(indexes[page * 256:(page + 1) * 256])
        found = blob.find(content)
        if found < 0:
            overlap = 0
            for size in range(min(len(blob), 255), 0, -1):
                if blob.endswith(content[:size]):
                    overlap = size
                    break
            found = len(blob) - overlap
            blob += content[overlap:]
        offsets.append(found)
    assert len(blob) <= 0xFFFF
    return offsets, blob


def decomposition_base(code, entries):
    """First character of the full canonical decomposition, or None."""
    fields = entries.get(code)
    if fields is None or not fields[5] or fields[5].startswith("<"):
        return None
    first = int(fields[5].split()[0], 16)
    deeper = decomposition_base(first, entries)
    return first if deeper is None else deeper


def build_accent_folds(entries):
    folds = []
    for code in range(0x00C0, 0x0180):
        base = decomposition_base(code, entries)
        if base is None:
            base = ord(EXTRA_ACCENT_FOLDS.get(code, chr(code)))
        folds.append(base)
    return folds


def rows(values, per_line, width):
    lines = []
    for start in range(0, len(values), per_line):
        chunk = values[start:start + per_line]
        lines.append("    " + " ".join(f"{v:>{width}}," for v in chunk))
    return "\n".join(lines)


def hex_rows(values, per_line, digits):
    lines = []
    for start in range(0, len(values), per_line):
        chunk = values[start:start + per_line]
        lines.append("    " + " ".join(f"0x{v:0{digits}X}," for v in chunk))
    return "\n".join(lines)


def render(records, offsets, blob, folds, mirrored_count):
    record_lines = []
    for i, (category, delta, bidi, mirror) in enumerate(records):
        record_lines.append(f"    {{0x{category:08X}, {delta}, 0x{bidi:05X}, {mirror}}}, // {i}")
    return f"""// Generated by tools/unicode/generate_property_table.py from the Unicode 5.1.0
// data in data/unicode-5.1.0; do not edit by hand, run the generator instead.

#include "foundation/core/UnicodePropertyTable.h"

namespace ZandrivelCore::UnicodeTable {{

// {mirrored_count} BMP code points have a mirroring glyph.
const size_t RecordCount = {len(records)};
const size_t RecordIndexBytes = {len(blob)};

const Record Records[] = {{
{chr(10).join(record_lines)}
}};

const uint16_t PageIndex[256] = {{
{rows(offsets, 16, 5)}
}};

const uint8_t RecordIndexes[] = {{
{rows(list(blob), 24, 3)}
}};

const uint16_t AccentFolds[192] = {{
{hex_rows(folds, 12, 4)}
}};

}} // namespace ZandrivelCore::UnicodeTable
"""


def main():
    entries = read_unicode_data()
    mirrors = read_mirrors()
    records, indexes = build_records(entries, mirrors)
    offsets, blob = pack_pages(indexes)
    folds = build_accent_folds(entries)
    text = render(records, offsets, blob, folds, len(mirrors))
    print(f"{len(records)} records, {len(set(offsets))} page offsets, {len(blob)} index bytes, "
          f"{len(mirrors)} mirrored", file=sys.stderr)
    if "--check" in sys.argv[1:]:
        if OUTPUT.read_text(encoding="ascii") != text:
            print(f"{OUTPUT} differs from the generated table", file=sys.stderr)
            return 1
        return 0
    OUTPUT.write_text(text, encoding="ascii")
    return 0


if __name__ == "__main__":
    sys.exit(main())
