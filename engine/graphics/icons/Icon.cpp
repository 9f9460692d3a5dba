/*
 * Supplies the defaults for icons that have no bitmap, label place or text.
 */
#include "graphics/icons/Icon.h"

#include "geometry/shapes/FixedSizeContour.h"
#include "graphics/bitmap/Bitmap.h"

namespace ZandrivelCore {

CIcon::~CIcon() = default;

Point CIcon::LabelPosition() { return Point(0, 0); }

std::shared_ptr<Bitmap> CIcon::GetBitmap() { return nullptr; }

CBitmapIcon* CIcon::AsBitmapIcon() { return nullptr; }

double CIcon::Radius() {
    const Rect r = Bounds();
    // The position is the origin and need not be the middle, so all corners count: with bounds
    // (-1, -1) to (3, 4) the farthest lies at distance 5.
    const FixedSizeContour<4> corners(Point(r.minX, r.minY), Point(r.maxX, r.minY), Point(r.maxX, r.maxY),
                                      Point(r.minX, r.maxY));
    return double(corners.RadiusBound());
}

std::shared_ptr<CIcon> CIcon::CopyWithText(const MString&) const { return nullptr; }

} // namespace ZandrivelCore
