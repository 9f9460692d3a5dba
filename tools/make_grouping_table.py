#!/usr/bin/env python3
"""Writes the CLDR digit groupings of the locales the scale text knows, as
Babel (python3-babel) gives them, for the test of FormatNumberWithGrouping.
Run by hand; the output is committed so that the tests need no Babel.

Only locales whose CLDR grouping of both numbers equals the scale text's own
rule are written; the others are named on standard error, with CLDR's text.
"""
import pathlib
import sys

from babel.numbers import format_decimal

COMMA = ["en-GB", "en-US", "en-AU", "bn-BD", "es-MX", "fa-IR", "he-IL", "hi-IN", "ja-JP",
         "km-KH", "ko-KR", "ms-MY", "th-TH", "zh-CN", "zh-TW"]
DOT = ["bs-BA", "nl-NL", "da-DK", "de-AT", "de-DE", "el-GR", "es-CL", "es-CO", "es-UY",
       "id-ID", "it-IT", "ro-RO", "sl-SI", "sr-RS", "tr-TR", "vi-VN"]
INDIAN = {"bn-BD", "en-IN", "en-PK", "hi-IN", "ne-NP", "ur-PK"}
NUMBERS = [12345, 1234567]


def expected(number, separator, indian):
    digits = str(number)
    out = []
    for i, digit in enumerate(digits):
        remaining = len(digits) - i
        size = 2 if indian else 3
        if i > 0 and remaining >= 3 and (remaining - 3) % size == 0:
            out.append(separator)
        out.append(digit)
    return "".join(out)


def main():
    target = pathlib.Path(__file__).resolve().parent.parent / "tests/api/legend/data/cldr-grouping.tsv"
    rows = []
    for locale in COMMA + DOT + ["en-IN", "en-PK", "ne-NP", "ur-PK"]:
        if locale in DOT:
            separator = "."
        elif locale in COMMA or locale.startswith("en"):
            separator = ","
        else:
            separator = "\u2009"
        cldr = [format_decimal(n, locale=locale.replace("-", "_"), group_separator=True) for n in NUMBERS]
        ours = [expected(n, separator, locale in INDIAN) for n in NUMBERS]
        if cldr == ours:
            rows.append("\t".join([locale] + [str(n) for n in NUMBERS] + cldr))
        else:
            print(f"left out {locale}: CLDR gives {cldr!r}", file=sys.stderr)
    header = "# locale, two numbers, then the CLDR grouping of each (Babel, tools/make_grouping_table.py)\n"
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_text(header + "\n".join(rows) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
