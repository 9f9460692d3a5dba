#!/usr/bin/env python3
"""House checks on the include graph of the source tree.

  check_includes.py layering ROOT          no subsystem includes one above it
  check_includes.py internal ROOT          internal/ stays inside its subsystem
  check_includes.py app ROOT               app/ sees only engine/api/ and APP_VALUE_HEADERS
  check_includes.py headers ROOT LIST [SUBSYSTEM...]
                                           LIST names every engine header but
                                           those of the SUBSYSTEMs not built

Each prints one line per offence, "file:line: what is wrong and what to do",
and exits with 1 when it found any. ROOT is the top of the source tree.
"""

import os
import re
import sys

# The engine's subsystems from the bottom up: each may include only itself and
# the ones before it. A new folder under engine/ must be placed here first.
LAYERS = [
    "foundation",
    "geometry",
    "graphics",
    "mapdata",
    "importrules",
    "datasources",
    "rendering",
    "routing",
    "routers",
    "api",
    "gpu",
]

# Engine headers outside engine/api/ that app/ may include: the value types
# the API passes in and out. Kept short on purpose; each entry must exist.
APP_VALUE_HEADERS = [
    # The map view's GPU path: the renderer handle, made in the view's
    # OpenGL set-up and asked for a frame in each repaint.
    "gpu/server/MapRenderer.h",
    "foundation/core/Result.h",
    "foundation/core/SharedConstants.h",
    "foundation/core/String.h",
    # The viewer reads typed coordinates with the engine's coordinate reader.
    "foundation/text/TextConversion.h",
    # Find flags, parameters and the groups the find worker hands over.
    "foundation/text/StringMatchFlags.h",
    "foundation/io/InputStream.h",
    "foundation/io/OutputStream.h",
    "foundation/io/SimpleFileInputStream.h",
    # Where an SVG failed to read, as Framework::SvgToBitmap reports it.
    "foundation/xml/Sax.h",
    # The style editor's tree is read through the engine's rapidxml adaptor,
    # which bounds the nesting before rapidxml recurses.
    "foundation/xml/XmlDocument.h",
    # Extents, and the geometry of found objects the viewer highlights: a
    # found road is widened into a band before it is inserted.
    "geometry/shapes/CoordType.h",
    "geometry/shapes/MapGeometry.h",
    "geometry/shapes/Outline.h",
    "geometry/shapes/Rect.h",
    "graphics/bitmap/Bitmap.h",
    # The overlay context a map view draws the dragged map and the notices into.
    "graphics/context/32BitColorBitmapGraphicsContext.h",
    "graphics/paint/Color.h",
    # The pushpin dialog draws the pictograms of the icon font itself.
    "graphics/text/Font.h",
    "graphics/text/FontSpec.h",
    "graphics/text/TextRun.h",
    # Addresses the address calls fill and take.
    "mapdata/addresses/Address.h",
    "mapdata/find/FindParam.h",
    "mapdata/find/MapObjectGroup.h",
    # Map objects the find and insert calls hand out and take, with their
    # feature-info words.
    "mapdata/objects/FeatureInfo.h",
    "mapdata/objects/MapObject.h",
    "mapdata/objects/MapObjectPointer.h",
    # MapDataType, the kind of writable map Framework::CreateWritableMap makes.
    "mapdata/db/MapDataAccessor.h",
    # The metadata of a loaded map, with the kinds of its route tables.
    "mapdata/db/MapMetaData.h",
    # Where Framework::SetLegend and SetTurnInstructions place a legend.
    "rendering/notices/NoticePosition.h",
    # Route, which routing results hand to the viewer.
    "mapdata/routes/Route.h",
    # The position fixes the viewer's simulated driving gives Framework::Navigate.
    "mapdata/routes/NavigationFix.h",
    # The road nearest to a point gives a route point its heading.
    "mapdata/routes/NearestRoadInfo.h",
    "mapdata/routes/RouteProfile.h",
    "mapdata/routes/RouteProfileXml.h",
    # The profile's vehicle block, whose access bits the route-profile editor
    # chooses, and the road type names it lists the profile's tables by.
    "mapdata/routes/VehicleType.h",
    "mapdata/objects/FeatureTypes.h",
    # The router a view asks for ("Turn-expanded Router").
    "routing/router/RouterType.h",
    # Positions of the legend and bitmap calls: where the print footer is drawn.
    "geometry/shapes/Point.h",
    # PngPalette of Framework::SaveMapAsPng.
    "graphics/bitmap/WritePng.h",
    # MapFileType of Framework::SaveMap and ReadSerializedMap, CloneMode of Framework::Copy.
    "mapdata/db/MapDataBase.h",
    # FontCopy of Framework::Copy, which makes the print copy.
    "rendering/dataset/FrameworkEngine.h",
]

SOURCE_FOLDERS = ["engine", "tests", "bench", "app", "tools"]
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


class Include:
    """One #include line, with the file it resolves to (None when outside the tree)."""

    def __init__(self, source, line, written, target):
        self.source = source  # path relative to ROOT, with '/'
        self.line = line
        self.written = written  # the path as written between the quotes
        self.target = target  # path relative to ROOT, or None

    def where(self):
        return f'{self.source}:{self.line}: includes "{self.written}"'


def relative(root, path):
    return os.path.relpath(path, root).replace(os.sep, "/")


def source_files(root):
    for folder in SOURCE_FOLDERS:
        top = os.path.join(root, folder)
        for directory, subdirectories, files in os.walk(top):
            subdirectories[:] = sorted(d for d in subdirectories if not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield relative(root, os.path.join(directory, name))


def resolve(root, source, written, quoted):
    """Where the compiler finds the include: beside the file first (quoted only),
    then engine/, then tests/ (the folder of the shared test helpers)."""
    bases = [os.path.dirname(os.path.join(root, source))] if quoted else []
    bases += [os.path.join(root, "engine"), os.path.join(root, "tests")]
    for base in bases:
        candidate = os.path.normpath(os.path.join(base, written))
        if os.path.isfile(candidate):
            return relative(root, candidate)
    return None


def includes(root):
    for source in source_files(root):
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as file:
            for number, text in enumerate(file, start=1):
                match = INCLUDE.match(text)
                if match:
                    quoted = match.group(1) == '"'
                    written = match.group(2)
                    yield Include(source, number, written, resolve(root, source, written, quoted))


def subsystem_of(path):
    """The subsystem folder of a path under engine/, or None."""
    parts = path.split("/")
    return parts[1] if len(parts) > 2 and parts[0] == "engine" else None


def internal_folder_of(path):
    """The internal/ folder under engine/ that holds the path, or None."""
    parts = path.split("/")
    if len(parts) > 3 and parts[0] == "engine" and "internal" in parts[2:-1]:
        return "/".join(parts[: parts.index("internal", 2) + 1])
    return None


def check_layering(root):
    problems = []
    rank = {name: index for index, name in enumerate(LAYERS)}
    engine = os.path.join(root, "engine")
    for name in sorted(os.listdir(engine)):
        if os.path.isdir(os.path.join(engine, name)) and name not in rank:
            problems.append(
                f"engine/{name}: not a known subsystem; place it in LAYERS of tests/house/check_includes.py"
            )
    seen = 0
    for include in includes(root):
        source = subsystem_of(include.source)
        target = subsystem_of(include.target) if include.target else None
        if source is None or target is None:
            continue
        seen += 1
        if source in rank and target in rank and rank[target] > rank[source]:
            allowed = ", ".join(LAYERS[: rank[source] + 1])
            problems.append(
                f"{include.where()}: {source} sits below {target} in the layering and may include only {allowed}"
            )
    problems += check_link_layering(root, rank)
    if seen == 0:
        problems.append(f"{root}: found no include between engine files; the scanner is broken")
    return problems


def check_link_layering(root, rank):
    """The DEPENDS of zc_subsystem() follow the same order as the includes."""
    problems = []
    call = re.compile(r"zc_subsystem\(\s*(\w+)(.*?)\)", re.S)
    for name in LAYERS:
        listing = os.path.join(root, "engine", name, "CMakeLists.txt")
        if not os.path.isfile(listing):
            continue
        with open(listing, encoding="utf-8") as file:
            for match in call.finditer(file.read()):
                words = match.group(2).split()
                depends = []
                if "DEPENDS" in words:
                    for word in words[words.index("DEPENDS") + 1 :]:
                        if word.isupper():
                            break
                        depends.append(word)
                for dependency in depends:
                    if dependency not in rank or rank[dependency] >= rank[name]:
                        problems.append(
                            f"engine/{name}/CMakeLists.txt: zc_subsystem({name}) depends on {dependency}, "
                            f"which is not below {name} in the layering"
                        )
    return problems


def check_internal(root):
    problems = []
    for include in includes(root):
        folder = internal_folder_of(include.target) if include.target else None
        if folder is None:
            continue
        owner = subsystem_of(folder + "/")
        if include.source.startswith((f"engine/{owner}/", f"tests/{owner}/", "bench/")):
            continue
        problems.append(
            f"{include.where()}: {folder}/ may be included only from "
            f"engine/{owner}/, tests/{owner}/ and bench/; use a public header of {owner}"
        )
    return problems


def check_app(root):
    problems = []
    for header in APP_VALUE_HEADERS:
        if not os.path.isfile(os.path.join(root, "engine", header)):
            problems.append(
                f"tests/house/check_includes.py: APP_VALUE_HEADERS names engine/{header}, which does not exist"
            )
    allowed = {f"engine/{header}" for header in APP_VALUE_HEADERS}
    for include in includes(root):
        if not include.source.startswith("app/") or include.target is None:
            continue
        if not include.target.startswith("engine/"):
            continue
        if include.target.startswith("engine/api/") or include.target in allowed:
            continue
        problems.append(
            f"{include.where()}: app/ may include only engine/api/ and the value types in "
            f"APP_VALUE_HEADERS of tests/house/check_includes.py"
        )
    return problems


def check_headers(root, listing, *left_out):
    """The compile-alone units (one per header, generated by tests/house/CMakeLists.txt)
    must cover every engine header and nothing else; the headers of subsystems
    the build leaves out have no units."""
    with open(listing, encoding="utf-8") as file:
        listed = {line.strip() for line in file if line.strip()}
    present = {
        path[len("engine/") :]
        for path in source_files(root)
        if path.startswith("engine/") and path.endswith((".h", ".hpp"))
        and subsystem_of(path) not in left_out
    }
    problems = [
        f"engine/{header}: no compile-alone unit in {listing}; reconfigure, or see tests/house/CMakeLists.txt"
        for header in sorted(present - listed)
    ]
    problems += [f"{listing}: names {header}, which is not an engine header" for header in sorted(listed - present)]
    if not present:
        problems.append(f"{root}: found no engine header; the scanner is broken")
    return problems


CHECKS = {
    "layering": check_layering,
    "internal": check_internal,
    "app": check_app,
    "headers": check_headers,
}


def main(arguments):
    if len(arguments) < 2 or arguments[0] not in CHECKS:
        print(__doc__, file=sys.stderr)
        return 2
    problems = CHECKS[arguments[0]](*arguments[1:])
    for problem in problems:
        print(problem)
    if problems:
        print(f"{arguments[0]}: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
