#pragma once

#include "foundation/core/String.h"
#include "geometry/shapes/Path.h"
#include "mapdata/objects/AddressPart.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObjectPointer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZandrivelCore {

class Bitmap;
class CBasicMapObject;
class ClipRegion;
class Font;
class MapObject;
class StringMatchFlags;
struct FindTextMatch;
class Projection;
class ViewTransform;
struct AffineTransform;

// The kind of geometry of a map object.
enum class MapObjectType : int32_t {
    Point = 0,
    Line = 1,
    Polygon = 2,
    // A grid of samples (terrain heights) with a transform from grid cells to
    // map units; its outline is the rectangle the grid covers.
    Array = 3,
};

// How the samples of an array object are read by MapObject::TerrainHeight.
enum class TerrainSamples {
    // Type-8 bitmaps: one coded byte a sample, taken at the nearest cell.
    Coded8Bit,
    // Type-16 bitmaps: big-endian signed heights, interpolated.
    Signed16Bit,
};

// What clipping does with a line that leaves the clip and comes back when the
// caller takes no extra pieces.
enum class SplitLines {
    // One object holding all the pieces.
    OneObject,
    // No clipping: the caller keeps the whole line.
    KeepWhole,
};

using MapObjectList = std::vector<MapObjectPointer>;

// A writable contour over plain points owned elsewhere: the single point of a
// file object, exposed without allocating a contour. Changing the size only
// changes the count; the caller keeps it within the array.
class SimpleContourData final : public MWritableContour {
public:
    SimpleContourData() noexcept = default;
    SimpleContourData(ZandrivelCore::Point* points, uint64_t count, bool closed) noexcept
        : m_points(points), m_count(count), m_closed(closed) {}

    size_t ContourCount() const override { return 1; }
    ContourView Contour(size_t) const override { return ContourView(m_points, size_t(m_count), m_closed); }
    bool MayHaveCurves() const override { return false; }
    size_t PointCount() const override { return size_t(m_count); }
    OutlinePoint Point(size_t index) const override { return OutlinePoint(m_points[index]); }
    bool IsClosed() const override { return m_closed; }
    void SetPoint(size_t index, const OutlinePoint& point) override { m_points[index] = point; }
    void ReduceSize(size_t count) override { m_count = count; }
    void SetSize(size_t count) override { m_count = count; }
    void SetClosed(bool closed) override { m_closed = closed; }
    // The array cannot grow: nothing happens.
    void AppendPoint(const OutlinePoint&) override {}
    OutlinePoint* OutlinePointData() override { return nullptr; }
    ZandrivelCore::Point* PointData() override { return m_points; }

private:
    ZandrivelCore::Point* m_points = nullptr;
    uint64_t m_count = 0;
    bool m_closed = false;
};

// What MapObject::WritableContour gives: every operation goes to the target
// contour inside the object, or to the object's own single point. Valid while
// the object lives and its contours are neither added nor removed.
class WritableContourView final : public MWritableContour {
public:
    // Edits a stored contour.
    explicit WritableContourView(MWritableContour& target) noexcept : m_target(&target) {}
    // Edits one point held in a field of its own, as an open one-point contour.
    explicit WritableContourView(ZandrivelCore::Point& point) noexcept
        : m_single(&point, 1, false), m_target(&m_single) {}
    // A copy that edits the same target, its own copy of a single point's view.
    WritableContourView(const WritableContourView& other) noexcept
        : m_single(other.m_single), m_target(other.m_target == &other.m_single ? &m_single : other.m_target) {}
    WritableContourView& operator=(const WritableContourView&) = delete;

    size_t ContourCount() const override { return 1; }
    ContourView Contour(size_t index) const override { return m_target->Contour(index); }
    bool MayHaveCurves() const override { return m_target->MayHaveCurves(); }
    size_t PointCount() const override { return m_target->PointCount(); }
    OutlinePoint Point(size_t index) const override { return m_target->Point(index); }
    bool IsClosed() const override { return m_target->IsClosed(); }
    void SetPoint(size_t index, const OutlinePoint& point) override { m_target->SetPoint(index, point); }
    void ReduceSize(size_t count) override { m_target->ReduceSize(count); }
    void SetSize(size_t count) override { m_target->SetSize(count); }
    void SetClosed(bool closed) override { m_target->SetClosed(closed); }
    void AppendPoint(const OutlinePoint& point) override { m_target->AppendPoint(point); }
    OutlinePoint* OutlinePointData() override { return m_target->OutlinePointData(); }
    ZandrivelCore::Point* PointData() override { return m_target->PointData(); }

private:
    SimpleContourData m_single;
    MWritableContour* m_target;
};

// The unit of all map data: one feature with its layer, identifier, kind of
// geometry, feature-info word, string attributes and shape. Map objects are
// single-owner heap objects; layer names and projections are shared and never
// change after creation.
//
// The string attributes are one UTF-16 block: the label up to the first zero
// unit, then parts each made of a zero unit and name=value. The empty name
// stands for the label; names beginning with "_" are the engine's own.
class MapObject : public MPath {
public:
    // The condition index in the low half, the request index in the high half.
    static constexpr int64_t PackIndices(int32_t conditionIndex, int32_t requestIndex) noexcept {
        return int64_t(uint64_t(uint32_t(requestIndex)) << 32 | uint32_t(conditionIndex));
    }

    MapObject(const MapObject&) = delete;
    MapObject& operator=(const MapObject&) = delete;
    ~MapObject() override = default;

    // -- Operations of each class --

    // An owned in-memory copy (with curves kept when there are any); error 7
    // and null for an array object, which cannot be copied this way.
    virtual MapObjectPointer CopyToBasicObject(uint32_t& error) const;
    // The whole attribute block.
    virtual Text StringAttributes() const = 0;
    // The label: the block before its first zero unit.
    virtual Text Label() const = 0;
    // An editing view of the contour at the index.
    virtual WritableContourView WritableContour(size_t index) = 0;
    // The attribute block to write to, or null when the object has none of its own.
    virtual String* StringAttributesRef() { return nullptr; }
    // The samples of an array object, or null.
    virtual const Bitmap* ArrayData() const { return nullptr; }
    // The transform from grid cells to map units of an array object, or null.
    virtual const AffineTransform* ArrayTransform() const { return nullptr; }
    // Drops contours with too few points for the object type.
    virtual void RemoveDegenerateContours() {}
    // Drops points of little area from every contour for a resolution in map units.
    virtual void Simplify(int32_t) {}
    // The projection that gives map units a meaning on the Earth, or null.
    virtual std::shared_ptr<const Projection> SharedComponent() const { return nullptr; }

    // -- Fields --

    const std::shared_ptr<const String>& LayerName() const noexcept { return m_layerName; }
    // Unique within the data base; 0 when none is set.
    uint64_t Identifier() const noexcept { return m_identifier; }
    void SetIdentifier(uint64_t identifier) noexcept { m_identifier = identifier; }
    MapObjectType ObjectType() const noexcept { return m_objectType; }
    FeatureInfo GetFeatureInfo() const noexcept { return m_featureInfo; }
    void SetFeatureInfo(FeatureInfo featureInfo) noexcept { m_featureInfo = featureInfo; }
    // Both indices as one value, read so when finds rank their objects.
    int64_t Indices() const noexcept { return m_indices; }
    void SetIndices(int64_t indices) noexcept { m_indices = indices; }
    // The index of the map-data condition that selected the object in a query.
    int32_t ConditionIndex() const noexcept { return int32_t(uint32_t(uint64_t(m_indices))); }
    // The position of the layer request that produced the object.
    int32_t RequestIndex() const noexcept { return int32_t(uint32_t(uint64_t(m_indices) >> 32)); }
    void SetConditionIndex(int32_t index) noexcept { m_indices = PackIndices(index, RequestIndex()); }

    // -- Attributes --

    // The value of the first part with the name; the label for the empty name;
    // empty when absent.
    Text StringAttribute(const MString& name) const;
    // Walks the block: the empty name and the label at position 0, then each
    // part's name and value; false at the end or for an empty block.
    bool NextStringAttribute(size_t& position, Text& name, Text& value) const;
    // The attribute read as a distance in metres (a bare number counts as
    // metres); 0 when absent.
    double NumericAttribute(const MString& name) const;
    // The upper height of an extruded shape ("_t").
    double TopHeight() const;
    // The lower height of an extruded shape ("_b").
    double BottomHeight() const;
    // The name in a language (8-bit code such as "de-CH", or null): name:de-CH,
    // then name:de, then the name itself; the empty name looks up name:... and
    // falls back to the label.
    Text StringAttributeForLanguage(const MString& name, const char* language) const;
    // Which attribute matches a find text and where, filling and returning
    // the result: the first attribute in stored order (the label first) among
    // the names (separated by spaces or commas, "$" the label, "*" and "?"
    // wild; none or null: every attribute) whose value holds the text under
    // the flags. With words the match may lie inside the value between word
    // boundaries, else it must start the value and, without the prefix flag,
    // end it.
    const FindTextMatch& MatchFindText(FindTextMatch& result, const MString& text, StringMatchFlags flags,
                                       const MString* attributeNames, bool words) const;
    // The first non-empty value of a ";"-separated list of names that the font
    // (when given) can draw; an empty item stands for the default name, or the
    // label when that is empty. Throws Result 32 when the font has no typeface.
    Text StringAttributeFromList(const MString& list, const MString& defaultName, Font* font) const;

    // -- Geometry --

    // The height of an array object at a point in map units: false, with
    // -32768, when there is no sample there or the point maps to no finite
    // grid position. The transform, when given, maps
    // map units to grid cells; else the inverse of the array transform is
    // used, and Result 12 is thrown when it has none.
    bool TerrainHeight(const Point2<double>& mapPoint, TerrainSamples samples, const AffineTransform* mapToGrid,
                       double& height) const;
    // Multiplies every coordinate by 32 in place, for data stored in whole
    // projected units.
    void ScaleCoordinatesBy32();
    // Turns every contour from map units into 1/64 display pixels in place.
    void TransformToDisplay(const ViewTransform& view);

    // -- Measures, clipping and descriptions --

    // The length of all contours on the Earth in metres, curves along their
    // course; 0 with the error code (24 without projection) on failure.
    double LengthInMetres(uint32_t& error) const;
    // The signed area of all contours on the Earth in square metres, positive
    // anticlockwise, curves along their course; 0 with the error code on
    // failure.
    double AreaInSquareMetres(uint32_t& error) const;
    // The first point of a point object, the middle of a line along its
    // length, the centroid of a polygon or array; in map units.
    Point2<double> Center() const;
    // A copy with its curves made straight within the tolerance; null when
    // there is nothing to flatten (points, arrays, shapes without curves).
    MapObjectPointer FlattenedCopy(double tolerance) const;
    // Clips to a rectangle. True when clipped: clipped holds the part inside
    // (null when nothing is left) and further pieces of a split line go to
    // pieces when given. False when the object needs no clipping (or a split
    // line is to be kept whole); clipped is then null. Arrays are cropped cell
    // by cell; Result 12 passes out for an array transform without inverse.
    bool ClipToRect(const Rect& rect, MapObjectPointer& clipped, MapObjectList* pieces, SplitLines splitLines) const;
    // Clips to a region as ClipToRect does; lines only to the region's
    // rectangle, points and polygons to its outline.
    bool ClipToRegion(const ClipRegion& region, MapObjectPointer& clipped, MapObjectList* pieces,
                      SplitLines splitLines) const;
    // The name of the object's feature type.
    String FeatureTypeName() const;
    // A one-line description of everything the object carries, in UTF-8.
    std::string DescriptionText() const;
    // True when found objects stand for one feature and are merged: the same
    // object type, layer name and feature type, and either this object's
    // label is not empty and equals the other's, or its "ref" attribute is
    // not empty and equals the other's.
    bool SameFeature(const MapObject& other) const;

    // -- Addresses --

    // Which kind of address part the object can supply, from 1 (a bare
    // position) to 45 (a continent); 0 when it supplies none.
    int32_t AddressLevel() const;
    // The part the object supplies to an address, names in the language
    // (8-bit code, null or empty for none): a building adds its house name and
    // number, a major road its "ref", and the postcode comes from the postcode
    // attributes (or a postcode object's name).
    TAddressPart AddressPart(const char* language) const;
    // Reads the object's name, house number, street, city and postcode into
    // the views: non-empty texts replace what is there, or fill only empty ones.
    void AddressAttributes(TAddressAttributes& attributes, const char* language, AddressOverwrite overwrite) const;

protected:
    // Identifier 0, the unknown non-route, both indices 0 unless given.
    MapObject(std::shared_ptr<const String> layerName, MapObjectType objectType, int64_t indices = 0) noexcept
        : m_layerName(std::move(layerName)), m_objectType(objectType), m_indices(indices) {}

    void SetObjectType(MapObjectType objectType) noexcept { m_objectType = objectType; }

    // Ends the object's life for its owner: heap objects are deleted; objects
    // made in memory they do not own override this to run only their destructor.
    virtual void Dispose() noexcept { delete this; }

private:
    friend struct DeleteMapObject;

    // An in-memory copy of everything but the contours, which it takes over.
    std::unique_ptr<CBasicMapObject> CopyWithContours(Outline&& contours) const;
    bool ClipPoint(const Rect& rect) const;
    bool ClipShapeToRect(const Rect& rect, MapObjectPointer& clipped, MapObjectList* pieces,
                         SplitLines splitLines) const;
    bool ResultFromOutline(Outline&& outline, MapObjectPointer& clipped, MapObjectList* pieces,
                           SplitLines splitLines) const;
    bool CropArray(const ClipRegion& region, MapObjectPointer& clipped) const;

    std::shared_ptr<const String> m_layerName;
    uint64_t m_identifier = 0;
    MapObjectType m_objectType;
    FeatureInfo m_featureInfo;
    int64_t m_indices;
};

} // namespace ZandrivelCore
