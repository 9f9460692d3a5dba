#pragma once

#include "foundation/core/String.h"

#include <string>
#include <string_view>

namespace ZandrivelCore {

// Names several parts of the engine must agree on. The texts are views of
// literals, constant-initialised, so they are usable before main and allocate
// nothing.

// The layer of the route line object.
extern const Text RouteLayerName;
// The layer of the pushpin at the start of the displayed route.
extern const Text RouteStartLayerName;
// The layer of the pushpin at the end of the displayed route.
extern const Text RouteEndLayerName;
// The layer of the pushpins at the route's intermediate points.
extern const Text RouteWaypointLayerName;
// The layer of the route alternatives offered for choice.
extern const Text RouteChoiceLayerName;
// The layer of the position marker; renderers treat its objects specially.
extern const Text RouteVectorLayerName;
// Placeholder replaced by the current scale in legend text lines.
extern const Text LegendScaleText;
// The layer of lines and polygons created and edited interactively.
extern const Text EditLayerName;
// The empty text.
extern const Text EmptyText;

// The start of the layer names of terrain-height objects in feet.
extern const String TerrainHeightFeetLayerPrefix;
// The start of the layer names of terrain-height objects in metres.
extern const String TerrainHeightMetresLayerPrefix;

// A version text split at its first two '-': the release before the first,
// the build number between the first and the second.
struct EngineVersion {
    std::string release;
    std::string build;
};

// Splits a version text; without '-' the whole text is the release.
EngineVersion ParseEngineVersion(std::string_view versionText);
// The release of this engine, such as "9.6".
const std::string& EngineVersionText();
// The build number of this engine, such as "94".
const std::string& EngineBuildText();

} // namespace ZandrivelCore
