/*
 * Defines the shared names and splits the built-in version text once, on first request, for the
 * two version getters.
 */
#include "foundation/core/SharedConstants.h"

namespace ZandrivelCore {

namespace {

using View = std::u16string_view;

constexpr std::string_view BuiltInVersionText = "9.6-94-z75a7v1o35";

const EngineVersion& ThisEngineVersion() {
    // Parsed on the first call, while concurrent first callers wait, so it also works during
    // static initialisation.
    static const EngineVersion version = ParseEngineVersion(BuiltInVersionText);
    return version;
}

} // namespace

constinit const Text RouteLayerName(View(u"route"));
constinit const Text RouteStartLayerName(View(u"route/start"));
constinit const Text RouteEndLayerName(View(u"route/end"));
constinit const Text RouteWaypointLayerName(View(u"route/waypoint"));
constinit const Text RouteChoiceLayerName(View(u"route/choice"));
constinit const Text RouteVectorLayerName(View(u"route/vector"));
constinit const Text LegendScaleText(View(u"{scale}"));
constinit const Text EditLayerName(View(u"edit"));
constinit const Text EmptyText(View(u""));

// Unlike the constinit texts above, these are built at run time, so another file's static
// initialiser may run before them.
const String TerrainHeightFeetLayerPrefix("terrain-height-feet/");
const String TerrainHeightMetresLayerPrefix("terrain-height-metres/");

EngineVersion ParseEngineVersion(std::string_view versionText) {
    size_t first = versionText.find('-');
    if (first == std::string_view::npos)
        return {std::string(versionText), {}};
    std::string_view rest = versionText.substr(first + 1);
    // "9.6-94-x" gives "9.6" and "94"; without a second '-' find returns npos and the build runs
    // to the end.
    return {std::string(versionText.substr(0, first)), std::string(rest.substr(0, rest.find('-')))};
}

const std::string& EngineVersionText() { return ThisEngineVersion().release; }

const std::string& EngineBuildText() { return ThisEngineVersion().build; }

} // namespace ZandrivelCore
