#pragma once

#include "geometry/shapes/Contour.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/bitmap/Bitmap.h"
#include "mapdata/objects/MapObject.h"

#include <memory>
#include <vector>

namespace ZandrivelCore {

// The in-memory map objects: contours of one kind, the attribute block in one
// String and an optional projection. TContour is Contour (points with types,
// so curves are allowed) or OnCurveContour (plain points).
template <typename TContour>
class CStoredMapObject : public MapObject {
public:
    size_t ContourCount() const override { return m_contours.size(); }
    ContourView Contour(size_t index) const override {
        const TContour& contour = m_contours[index];
        return ContourView(contour.Points().data(), contour.Points().size(), contour.IsClosed());
    }
    // True for both kinds.
    bool MayHaveCurves() const override { return true; }
    Text StringAttributes() const override { return Text(m_attributes); }
    // Found afresh each time, so that writes through StringAttributesRef never
    // leave a stale label behind.
    Text Label() const override { return StringAttribute(Text()); }
    WritableContourView WritableContour(size_t index) override { return WritableContourView(m_contours[index]); }
    String* StringAttributesRef() override { return &m_attributes; }
    // Contours of fewer than 1 (point), 2 (line) or 3 (polygon) points are
    // erased; arrays are left alone.
    void RemoveDegenerateContours() override;
    // Each contour simplified with the resolution squared as area threshold;
    // closed contours left with fewer than 3 points and open ones with fewer
    // than 2 are erased. Arrays are left alone.
    void Simplify(int32_t resolution) override;
    std::shared_ptr<const Projection> SharedComponent() const override { return m_projection; }

    // Appends an empty open contour; the reference lasts until contours are
    // added or removed.
    TContour& AppendContour() { return m_contours.emplace_back(); }
    // Sets one attribute: a non-empty value replaces or adds the part, an empty
    // one removes it; the empty name is the label.
    void SetStringAttribute(const MString& name, const MString& value) { m_attributes.SetAttribute(name, value); }
    // Replaces the whole attribute block by a copy of the text.
    void SetStringAttributes(const MString& text) { m_attributes.Set(text); }

    const std::vector<TContour>& Contours() const noexcept { return m_contours; }
    std::vector<TContour>& Contours() noexcept { return m_contours; }

protected:
    CStoredMapObject(std::shared_ptr<const String> layerName, MapObjectType objectType,
                     std::shared_ptr<const Projection> projection, uint64_t identifier, int64_t indices)
        : MapObject(std::move(layerName), objectType, indices), m_projection(std::move(projection)) {
        SetIdentifier(identifier);
    }

    std::vector<TContour> m_contours;
    String m_attributes;
    std::shared_ptr<const Projection> m_projection;
};

extern template class CStoredMapObject<ZandrivelCore::Contour>;
extern template class CStoredMapObject<OnCurveContour>;

// The general in-memory object, whose contours may hold curves.
class CBasicMapObject : public CStoredMapObject<ZandrivelCore::Contour> {
public:
    // An empty object: no contours, no attributes.
    CBasicMapObject(std::shared_ptr<const String> layerName, MapObjectType objectType,
                    std::shared_ptr<const Projection> projection, uint64_t identifier, int64_t indices);
    // A point object at the point, or for a radius above 0 a polygon that is a
    // circle of that radius about it.
    CBasicMapObject(const ZandrivelCore::Point& point, std::shared_ptr<const String> layerName,
                    std::shared_ptr<const Projection> projection, int32_t radius, uint64_t identifier);
    // A copy of the source in its own layer, with the source's identifier when
    // the given one is 0; a point source with a radius of 1 or more becomes a
    // circle about its first point. The indices are 0.
    CBasicMapObject(const MapObject& source, int32_t radius, uint64_t identifier);

    using CStoredMapObject::AppendContour;
    // Appends the contour, taking over its points and closed flag.
    ZandrivelCore::Contour& AppendContour(ZandrivelCore::Contour&& contour) {
        return m_contours.emplace_back(std::move(contour));
    }
};

// An in-memory object of plain points, without point types.
class COnCurveMapObject : public CStoredMapObject<OnCurveContour> {
public:
    // An empty object: no contours, no attributes.
    COnCurveMapObject(std::shared_ptr<const String> layerName, MapObjectType objectType,
                      std::shared_ptr<const Projection> projection, uint64_t identifier, int64_t indices);
};

// An in-memory array object: a bitmap of samples (type 16: big-endian signed
// 16-bit heights, -32768 for no data; type 8: coded bytes) and the transform
// from grid cells to map units, the sample in column c and row r lying at (c, r).
class CBasicArrayMapObject : public CBasicMapObject {
public:
    // An empty array: no samples, the identity transform, no contours.
    CBasicArrayMapObject(std::shared_ptr<const String> layerName, std::shared_ptr<const Projection> projection,
                         uint64_t identifier, int64_t indices);

    const Bitmap* ArrayData() const override { return &m_array; }
    const AffineTransform* ArrayTransform() const override { return &m_transform; }

    // Replaces the samples.
    void SetArrayData(Bitmap&& array) noexcept { m_array = std::move(array); }
    // Replaces the transform from grid cells to map units.
    void SetArrayTransform(const AffineTransform& transform) noexcept { m_transform = transform; }

private:
    Bitmap m_array;
    AffineTransform m_transform;
};

// An owned empty array object of type 3.
std::unique_ptr<CBasicArrayMapObject> NewArrayMapObject(std::shared_ptr<const String> layerName,
                                                        std::shared_ptr<const Projection> projection,
                                                        uint64_t identifier, int64_t indices);
// An owned empty in-memory object.
std::unique_ptr<CBasicMapObject> NewBasicMapObject(std::shared_ptr<const String> layerName, MapObjectType objectType,
                                                   std::shared_ptr<const Projection> projection, uint64_t identifier,
                                                   int64_t indices);

} // namespace ZandrivelCore
