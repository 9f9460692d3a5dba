#pragma once

#include "geometry/shapes/Contour.h"

#include <string_view>

namespace ZandrivelCore {

class CMapDataBase;

// The points of an encoded polyline (precision 5, latitude before longitude)
// in the data base's map units, rounded half away from zero, repeated points
// kept; none for an empty text. Result::General without a data base;
// Result::Corrupt for a text that ends inside a point or holds a value beyond
// 32 bits; the projection's failures pass through.
OnCurveContour DecodePolyline(std::string_view text, const CMapDataBase* dataBase);

} // namespace ZandrivelCore
