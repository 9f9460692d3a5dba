#pragma once

#include "geometry/shapes/Point.h"
#include "rendering/labels/Label.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace ZandrivelCore {

class MPath;
struct Rect;

// A straight label baseline, left end first (1/64 pixel).
using TLabelSegment = std::pair<Point, Point>;

// Tries along a path stop after this many candidates.
constexpr size_t KMaxPathLabelTries = 10;

// The start distances (pixels) at which a label of the width is tried along a
// path of the length, in order: centred labels alternate outwards from the
// middle, others walk from their end. Gives the number written.
size_t LabelPathStartDistances(double pathLength, double labelWidth, LabelPlacement placement,
                               std::array<double, KMaxPathLabelTries>& distances);

// The rows a label is tried at around a rectangle, in order: right, left,
// above, below, then above and below shifted right and shifted left.
constexpr size_t KAroundRectRows = 8;

// The offsets (pixels) of the label's start on its baseline from the centre
// of a rectangle of the width and height, unturned, for a margin, a label
// width and the label's height above and depth below its baseline. Offsets
// around a non-empty rectangle are pushed one pixel further out.
std::array<Point2<double>, KAroundRectRows> AroundRectOffsets(double width, double height, double margin,
                                                              double labelWidth, double above, double below);

// Up to three baselines inside the polygon (1/64 pixel) for a label of the
// length (1/64 pixel) reaching the pixels above and below its baseline,
// turned by the map's rotation vector, best first, inside the area; gives
// the number written.
size_t PolygonLabelSegments(const MPath& polygon, int32_t length, int32_t above, int32_t below,
                            const Point2<double>& rotation, const Rect& box, const Rect& area,
                            std::array<TLabelSegment, 3>& segments);

} // namespace ZandrivelCore
