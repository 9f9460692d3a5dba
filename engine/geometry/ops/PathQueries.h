#pragma once

#include "geometry/shapes/Path.h"

namespace ZandrivelCore {

// The distance between two shapes (MPath::DistanceToPath), with the nearest
// points and how the shapes lie when asked.
double PathDistance(const MPath& a, const MPath& b, Point2<double>* nearestA = nullptr,
                    Point2<double>* nearestB = nullptr, ContourRelation* relation = nullptr);

} // namespace ZandrivelCore
