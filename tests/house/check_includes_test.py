#!/usr/bin/env python3
"""Feeds check_includes.py small trees with one known offence each, so that a
check that stops finding anything fails here instead of passing in silence."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402

# A tree that passes every check: each row below adds files to it.
SOUND_TREE = {
    "engine/foundation/CMakeLists.txt": "zc_subsystem(foundation\n  PRIVATE_LIBS fmt::fmt)\n",
    "engine/geometry/CMakeLists.txt": "zc_subsystem(geometry\n  DEPENDS foundation\n  PRIVATE_LIBS fmt::fmt)\n",
    "engine/graphics/CMakeLists.txt": "zc_subsystem(graphics\n  DEPENDS foundation geometry)\n",
    "engine/foundation/core/Result.h": "#pragma once\n",
    "engine/foundation/core/String.h": '#pragma once\n#include "foundation/core/Result.h"\n',
    "engine/geometry/shapes/Point.h": '#pragma once\n#include "foundation/core/Result.h"\n',
    "engine/geometry/internal/StrokeBuilder.h": '#pragma once\n#include "geometry/shapes/Point.h"\n',
    "engine/geometry/stroke/Stroke.cpp": '#include "geometry/internal/StrokeBuilder.h"\n',
    "engine/graphics/bitmap/Bitmap.h": '#pragma once\n#include "geometry/shapes/Point.h"\n',
    "engine/graphics/internal/Cells.h": "#pragma once\n",
    "engine/graphics/raster/Raster.cpp": '#include "graphics/internal/Cells.h"\n#include "graphics/bitmap/Bitmap.h"\n',
    "tests/geometry/stroke/StrokeTest.cpp": '#include "geometry/internal/StrokeBuilder.h"\n#include "support/Helper.h"\n',
    "tests/support/Helper.h": "#pragma once\n",
    "bench/stroke.cpp": '#include "geometry/internal/StrokeBuilder.h"\n',
}

SOUND_HEADER_LIST = [
    "foundation/core/Result.h",
    "foundation/core/String.h",
    "geometry/shapes/Point.h",
    "geometry/internal/StrokeBuilder.h",
    "graphics/bitmap/Bitmap.h",
    "graphics/internal/Cells.h",
]

# Every value header that app/ may include exists in the sound tree.
for _header in check_includes.APP_VALUE_HEADERS:
    SOUND_TREE.setdefault("engine/" + _header, "#pragma once\n")
SOUND_HEADER_LIST = sorted(set(SOUND_HEADER_LIST) | set(check_includes.APP_VALUE_HEADERS))

# (name, check, files added to or replacing the sound tree, text the report must contain;
#  None where the tree must pass)
CASES = [
    ("sound tree passes layering", "layering", {}, None),
    ("sound tree passes internal", "internal", {}, None),
    ("sound tree passes app", "app", {}, None),
    ("sound tree passes headers", "headers", {}, None),
    (
        "geometry including graphics",
        "layering",
        {"engine/geometry/shapes/Path.h": '#pragma once\n#include "graphics/bitmap/Bitmap.h"\n'},
        'engine/geometry/shapes/Path.h:2: includes "graphics/bitmap/Bitmap.h": geometry sits below graphics',
    ),
    (
        "upward include written with angle brackets",
        "layering",
        {"engine/foundation/core/Text.cpp": "#include <geometry/shapes/Point.h>\n"},
        "foundation sits below geometry",
    ),
    (
        "upward include through a relative path",
        "layering",
        {"engine/geometry/shapes/Path.cpp": '#include "../../graphics/bitmap/Bitmap.h"\n'},
        "geometry sits below graphics",
    ),
    (
        "folder missing from the layering",
        "layering",
        {"engine/widgets/Widget.h": "#pragma once\n"},
        "engine/widgets: not a known subsystem",
    ),
    (
        "link dependency on a higher subsystem",
        "layering",
        {"engine/geometry/CMakeLists.txt": "zc_subsystem(geometry\n  DEPENDS foundation graphics)\n"},
        "zc_subsystem(geometry) depends on graphics",
    ),
    (
        "graphics including geometry's internal",
        "internal",
        {"engine/graphics/raster/Stroke.cpp": '#include "geometry/internal/StrokeBuilder.h"\n'},
        'engine/graphics/raster/Stroke.cpp:1: includes "geometry/internal/StrokeBuilder.h": '
        "engine/geometry/internal/ may be included only from engine/geometry/",
    ),
    (
        "another subsystem's tests including internal",
        "internal",
        {"tests/graphics/RasterTest.cpp": '#include "geometry/internal/StrokeBuilder.h"\n'},
        "tests/graphics/RasterTest.cpp:1",
    ),
    (
        "internal reached by a relative path",
        "internal",
        {"engine/graphics/bitmap/Blit.cpp": '#include "../../geometry/internal/StrokeBuilder.h"\n'},
        "engine/geometry/internal/ may be included only from",
    ),
    (
        "app including the API and a value type",
        "app",
        {
            "engine/api/Framework.h": "#pragma once\n",
            "app/shell/MainWindow.cpp": '#include "api/Framework.h"\n#include "foundation/core/String.h"\n',
        },
        None,
    ),
    (
        "app including an engine header that is no value type",
        "app",
        {
            "app/shell/MapView.cpp": '#include "geometry/ops/ClipRegion.h"\n',
            "engine/geometry/ops/ClipRegion.h": "#pragma once\n",
        },
        'app/shell/MapView.cpp:1: includes "geometry/ops/ClipRegion.h": app/ may include only engine/api/',
    ),
    (
        "header without a compile-alone unit",
        "headers",
        {"engine/geometry/ops/Simplify.h": "#pragma once\n"},
        "engine/geometry/ops/Simplify.h: no compile-alone unit",
    ),
]


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as file:
            file.write(text)


class CheckIncludesTest(unittest.TestCase):
    def run_check(self, check, files, header_list=SOUND_HEADER_LIST):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**SOUND_TREE, **files})
            if check == "headers":
                listing = os.path.join(root, "headers.txt")
                with open(listing, "w", encoding="utf-8") as file:
                    file.write("\n".join(header_list) + "\n")
                return check_includes.CHECKS[check](root, listing)
            return check_includes.CHECKS[check](root)

    def test_cases(self):
        for name, check, files, expected in CASES:
            with self.subTest(name):
                problems = self.run_check(check, files)
                if expected is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertTrue(any(expected in problem for problem in problems), "\n".join(problems))

    def test_stale_header_list_entry(self):
        problems = self.run_check("headers", {}, SOUND_HEADER_LIST + ["geometry/shapes/Gone.h"])
        self.assertIn("names geometry/shapes/Gone.h, which is not an engine header", "\n".join(problems))

    def test_subsystem_left_out_of_the_build_needs_no_units(self):
        # The GPU renderer is not built without the viewer: neither its units
        # nor its part of the listing exist, and only its headers are spared.
        gpu = {"engine/gpu/shaders/Shader.h": "#pragma once\n", "engine/geometry/ops/Simplify.h": "#pragma once\n"}
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**SOUND_TREE, **gpu})
            listing = os.path.join(root, "headers.txt")
            with open(listing, "w", encoding="utf-8") as file:
                file.write("\n".join(SOUND_HEADER_LIST) + "\n")
            problems = "\n".join(check_includes.check_headers(root, listing, "gpu"))
            self.assertNotIn("engine/gpu/shaders/Shader.h", problems)
            self.assertIn("engine/geometry/ops/Simplify.h: no compile-alone unit", problems)
            self.assertIn("engine/gpu/shaders/Shader.h", "\n".join(check_includes.check_headers(root, listing)))

    def test_tree_without_includes_is_a_broken_scanner(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {"engine/foundation/core/Result.h": "#pragma once\n"})
            self.assertIn("the scanner is broken", "\n".join(check_includes.check_layering(root)))

    def test_app_value_list_names_only_existing_headers(self):
        saved = check_includes.APP_VALUE_HEADERS
        check_includes.APP_VALUE_HEADERS = saved + ["graphics/bitmap/Gone.h"]
        try:
            problems = self.run_check("app", {})
        finally:
            check_includes.APP_VALUE_HEADERS = saved
        self.assertIn("names engine/graphics/bitmap/Gone.h, which does not exist", "\n".join(problems))

    def test_exit_status_reports_problems(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**SOUND_TREE, "engine/foundation/core/Up.h": '#include "graphics/bitmap/Bitmap.h"\n'})
            self.assertEqual(check_includes.main(["layering", root]), 1)
            self.assertEqual(check_includes.main(["internal", root]), 0)


if __name__ == "__main__":
    unittest.main()
