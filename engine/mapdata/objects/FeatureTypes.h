#pragma once

#include "mapdata/objects/FeatureInfo.h"

#include <cstdint>
#include <string>

namespace ZandrivelCore {

class MString;

// Names, classes and ranks of feature types. Types are 16-bit codes (FeatureType);
// the tables are built once and only read afterwards, so every function here
// may be called from any thread.

// -- Names --

// The table's name ("motorway", "admin area 3"); else the three letters of a
// three-letter code; else the code in decimal.
std::string FeatureTypeName(uint16_t type);
// The code of a name: digits and letters a-z count, spaces and hyphens are
// skipped, three letters give their code (older way codes give route types);
// FeatureType::Missing for anything else it does not know.
uint16_t FeatureTypeFromName(const MString& name);
// The name of a route type; "custom" and a number for 32 to 63; "invalid" above.
std::string RouteTypeName(uint16_t type);
// The route type of a name: a route-type name, or "custom" and a number below
// 32; FeatureType::UnknownRoute for anything else.
uint16_t RouteTypeFromName(const MString& name);

// -- Classes --

// Route types counted as the same kind of road by the turn analysis; 31 for
// every non-route.
uint16_t RoadTypeGroup(uint16_t type);
// True for route types that are roads for cars.
bool IsRoadRouteType(uint16_t type);
// True for the motorway, trunk, primary and secondary links.
bool RoadLinkCode(uint16_t type);
// True for cycleways, paths, footways, bridleways, steps and ski runs.
bool IsNonMotorRouteType(uint16_t type);
// True for the feature types of settlements: borough to village.
bool IsSettlementFeatureType(uint16_t type);
// The importance of a feature type, 0 (least, and unlisted) to 45 (continent).
int32_t FeatureTypeRank(uint16_t type);
// Drawing order of two words, negative when x goes first: by route flags,
// then by rank (higher first), then by sub-type.
int32_t CompareFeatureInfo(FeatureInfo x, FeatureInfo y);

// -- Gradients and speeds --

// The gradient class of a way climbing from the start to the end height
// (16-bit values; -32768 means none) over its length.
Gradient GradientClass(int32_t startHeight, int32_t endHeight, int32_t length);
// "up0" to "down3"; "invalid gradient" for any other value.
std::string GradientName(Gradient gradient);
// km/h of a speed text: a number with an optional unit (mph, knots, kph,
// km/h), or a zone such as "DE:urban"; 0 for anything else.
double ParseSpeedText(const MString& text);

} // namespace ZandrivelCore
