/*
 * Cuts a map object to a rectangle or to a region of free shape. The result has two parts: false
 * means the object is to be used as it stands, true means it is replaced by clipped, and a null
 * clipped then means that nothing is left. Arrays go to CropArray, which masks their bitmap;
 * points are only tested for being inside; lines and polygons are cut as outlines, which
 * ResultFromOutline turns into new objects.
 */
#include "geometry/ops/ClipRegion.h"
#include "geometry/ops/PathOperations.h"
#include "geometry/shapes/Outline.h"
#include "mapdata/objects/BasicMapObject.h"

#include <algorithm>

namespace ZandrivelCore {

bool MapObject::ClipToRect(const Rect& rect, MapObjectPointer& clipped, MapObjectList* pieces,
                           SplitLines splitLines) const {
    // Cleared first because several paths below return true without setting it, which tells the
    // caller that nothing is left.
    clipped.reset();
    if (ObjectType() == MapObjectType::Array)
        return CropArray(ClipRegion(rect), clipped);
    return ClipShapeToRect(rect, clipped, pieces, splitLines);
}

bool MapObject::ClipToRegion(const ClipRegion& region, MapObjectPointer& clipped, MapObjectList* pieces,
                             SplitLines splitLines) const {
    clipped.reset();
    if (ObjectType() == MapObjectType::Array)
        return CropArray(region, clipped);
    // Lines are only ever cut to the region's rectangle.
    if (region.IsRectangle() || ObjectType() == MapObjectType::Line)
        return ClipShapeToRect(region.Bounds(), clipped, pieces, splitLines);
    if (ObjectType() == MapObjectType::Point) {
        const Rect box = BoundingBox();
        return !region.Shape().Contains(box.minX, box.minY);
    }
    // Callers pass only objects whose box meets the region's rectangle; one that
    // merely touches it stays whole.
    if (!BoundingBox().Intersects(region.Bounds()))
        return false;
    return ResultFromOutline(ClipPathsWithClipper(*this, region.Shape()), clipped, pieces, splitLines);
}

bool MapObject::ClipShapeToRect(const Rect& rect, MapObjectPointer& clipped, MapObjectList* pieces,
                                SplitLines splitLines) const {
    if (ObjectType() == MapObjectType::Point)
        return ClipPoint(rect);
    // An object wholly inside needs no copy.
    if (!ExtendsOutsideRect(rect))
        return false;
    // The qualified name is needed: MapObject's own ClipToRect hides the one that returns an
    // outline.
    return ResultFromOutline(MPath::ClipToRect(rect), clipped, pieces, splitLines);
}

// A point on the rectangle's maximum edge is outside, as for pixels.
bool MapObject::ClipPoint(const Rect& rect) const {
    const Rect box = BoundingBox();
    // With neighbouring rectangles 0 to 256 and 256 to 512, a point at x = 256 belongs to the
    // second only, so it is not drawn from both.
    const bool inside = rect.minX <= box.minX && box.minX < rect.maxX && rect.minY <= box.minY && box.minY < rect.maxY;
    return !inside;
}

bool MapObject::ResultFromOutline(Outline&& outline, MapObjectPointer& clipped, MapObjectList* pieces,
                                  SplitLines splitLines) const {
    std::vector<ZandrivelCore::Contour>& contours = outline.Contours();
    // Only a line that had one contour and now has several counts as split; a line of several
    // contours is handled like a polygon.
    const bool splitLine = ObjectType() == MapObjectType::Line && ContourCount() == 1 && contours.size() > 1;
    if (splitLine && pieces) {
        // Every piece is built before any is handed out, so a failure leaves
        // the outputs as they were.
        MapObjectPointer first;
        MapObjectList rest;
        for (size_t i = 0; i < contours.size(); ++i) {
            if (contours[i].PointCount() == 0)
                continue;
            Outline piece;
            // This empties the contours of the outline, so the branch has to return without
            // falling through to the code below.
            piece.Contours().push_back(std::move(contours[i]));
            MapObjectPointer object = CopyWithContours(std::move(piece));
            if (i == 0)
                first = std::move(object);
            else
                rest.push_back(std::move(object));
        }
        // The room is reserved before anything is handed over, so a failed allocation leaves
        // pieces unchanged. Pieces are added to what the list already holds.
        pieces->reserve(pieces->size() + rest.size());
        for (MapObjectPointer& object : rest)
            pieces->push_back(std::move(object));
        clipped = std::move(first);
        return true;
    }
    // Reached only without a list for the pieces. Unless the line is to stay whole, its parts
    // become the contours of one object.
    if (splitLine && splitLines == SplitLines::KeepWhole)
        return false;
    // True for an outline with no contours at all as well; clipped then stays null.
    const bool nothingLeft = std::all_of(contours.begin(), contours.end(), [](const ZandrivelCore::Contour& contour) {
        return contour.PointCount() == 0;
    });
    if (!nothingLeft)
        clipped = CopyWithContours(std::move(outline));
    return true;
}

bool MapObject::CropArray(const ClipRegion& region, MapObjectPointer& clipped) const {
    Rect overlap = region.Bounds();
    overlap.Intersect(BoundingBox());
    if (overlap.IsEmpty())
        return true;
    const Bitmap* array = ArrayData();
    const AffineTransform* gridToMap = ArrayTransform();
    if (!array || !gridToMap)
        return false;
    // The region in 1/64 cells, the unit of the bitmap's mask.
    AffineTransform mapToCells = *gridToMap;
    // Map units become cells, then 1/64 cells: with cells 10 units wide starting at 0, x = 25 is
    // 2.5 cells, or 160.
    mapToCells.Invert();
    mapToCells.Scale(64, 64);
    Rect cells;
    Bitmap cut = array->MaskFromPath(region.Shape().Transformed(mapToCells), cells);
    if (cells.IsEmpty())
        return true;

    auto cropped = NewArrayMapObject(LayerName(), SharedComponent(), Identifier(), Indices());
    cropped->SetFeatureInfo(GetFeatureInfo());
    cropped->SetStringAttributes(StringAttributes());
    RectFP box(cells);
    gridToMap->TransformRect(box);
    // If the cut covers 20 to 50 map units and is 3 pixels wide, each pixel is 10 units. The size
    // must be read before the bitmap is moved away below.
    cropped->SetArrayTransform(AffineTransform((box.maxX - box.minX) / cut.Width(), 0, 0,
                                               (box.maxY - box.minY) / cut.Height(), box.minX, box.minY));
    cropped->SetArrayData(std::move(cut));
    // The outline takes whole map units, while the transform above keeps the fractions.
    const int32_t x0 = RoundHalfAway(box.minX), y0 = RoundHalfAway(box.minY);
    const int32_t x1 = RoundHalfAway(box.maxX), y1 = RoundHalfAway(box.maxY);
    ZandrivelCore::Contour& outline = cropped->AppendContour();
    outline.Points() = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    outline.SetClosed(true);
    clipped = std::move(cropped);
    return true;
}

} // namespace ZandrivelCore
