/*
 * Writes and reads single map objects as binary records, either in map units or in integer
 * degrees. WriteMapObject and ReadMapObject mirror each other field by field: identifier, layer
 * name, type, feature word, attributes, geometry, then the array part and the indices where they
 * apply. The record holds no tags for these fields, so a change to the order or form of one needs
 * the same change in the other. On reading, degree points are checked and projected before the
 * object receives them.
 */
#include "mapdata/exchange/MapObjectRecord.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Outline.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/bitmap/Bitmap.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/MapObject.h"

#include <cmath>
#include <new>

namespace ZandrivelCore {

namespace {

// The degree form converts a copy, so the object keeps its map units. It uses the projection
// without a test; WriteMapObject has made sure of one by then.
void WriteGeometry(const MapObject& object, OutputStream& stream, const Projection* projection,
                   RecordCoordinates coordinates) {
    if (coordinates == RecordCoordinates::MapUnits) {
        object.Serialize(stream);
        return;
    }
    Outline degrees(object);
    degrees.MapUnitsToDegrees(*projection, KRecordDegreeBits);
    degrees.Serialize(stream);
}

// Both parts are always written, a default transform and an empty bitmap standing in for missing
// ones, because ReadArray expects both.
void WriteArray(const MapObject& object, OutputStream& stream) {
    const AffineTransform* transform = object.ArrayTransform();
    (transform ? *transform : AffineTransform()).Write(stream);
    const Bitmap none;
    const Bitmap* samples = object.ArrayData();
    const uint32_t code = (samples ? samples : &none)->Serialize(stream);
    // Serialize answers with a code; it is thrown here so that it leaves WriteMapObject the way
    // stream failures do.
    if (code != Result::Success)
        throw Result(code);
}

// One map-unit coordinate of a converted degree point. The conversion that
// Outline offers clamps to the 32-bit range, which would move a point off the
// map silently to its edge; a record holding such a point is damaged instead.
int32_t CheckedMapUnit(double mapUnits) {
    // Written so that NaN fails the test too.
    if (!(mapUnits >= -2147483648.0 && mapUnits <= 2147483647.0))
        throw Result(Result::Corrupt);
    // Both bounds are whole numbers, so rounding an accepted value cannot take it out of the
    // range.
    return RoundHalfAway(mapUnits);
}

void DegreesToMapUnits(Outline& outline, const Projection& projection) {
    // A power of two, so scaling an integer coordinate is exact: 52428800 becomes 12.5 degrees.
    const double unit = std::ldexp(1.0, -KRecordDegreeBits);
    for (Contour& contour : outline.Contours()) {
        for (OutlinePoint& point : contour.Points()) {
            const Point2<double> degrees{point.x * unit, point.y * unit};
            // Tested before projecting, so the projection gets only places on the Earth. A stored
            // x of 754974720 is exactly 180 and passes; one more is refused.
            if (std::fabs(degrees.x) > 180 || std::fabs(degrees.y) > 90)
                throw Result(Result::Corrupt);
            const Point2<double> mapUnits = projection.DegreesToMapUnits(degrees);
            point.x = CheckedMapUnit(mapUnits.x);
            point.y = CheckedMapUnit(mapUnits.y);
        }
    }
}

// Prefers the data base's own string, so that objects read for a known layer share one name
// instead of each holding a copy.
std::shared_ptr<const String> SharedLayerName(CMapDataBase& dataBase, const String& name) {
    dataBase.RefreshLayers();
    for (const std::shared_ptr<const String>& layer : dataBase.Layers())
        if (layer->Equals(name))
            return layer;
    // The new name belongs to the object alone, so a second record of the same unknown layer gets
    // another string.
    return std::make_shared<const String>(name);
}

std::unique_ptr<CBasicMapObject> NewObjectOfType(uint64_t type, std::shared_ptr<const String> layer,
                                                 std::shared_ptr<const Projection> projection, uint64_t identifier,
                                                 RecordCoordinates coordinates) {
    // Compared at full width before the cast. The test by order relies on the values up to Polygon
    // being types that NewBasicMapObject takes.
    if (type <= uint64_t(MapObjectType::Polygon))
        return NewBasicMapObject(std::move(layer), MapObjectType(type), std::move(projection), identifier, 0);
    // Degrees cannot carry an array's grid transform, so files hold no arrays.
    if (type == uint64_t(MapObjectType::Array) && coordinates == RecordCoordinates::MapUnits)
        return NewArrayMapObject(std::move(layer), std::move(projection), identifier, 0);
    throw Result(Result::Unimplemented);
}

void ReadArray(CBasicMapObject& object, InputStream& stream) {
    // The cast is unchecked. It holds because ReadMapObject comes here only for type Array, for
    // which NewObjectOfType made an array object.
    auto& array = static_cast<CBasicArrayMapObject&>(object);
    array.SetArrayTransform(AffineTransform::Read(stream));
    uint32_t code = Result::Success;
    Bitmap samples = Bitmap::Read(stream, code);
    if (code != Result::Success)
        throw Result(code);
    // Set only after the code was tested, so samples that failed to read never reach the object.
    array.SetArrayData(std::move(samples));
}

} // namespace

void WriteMapObject(const MapObject& object, OutputStream& stream, const Projection* projection,
                    RecordCoordinates coordinates, RecordIndices indices) {
    // Keeps the object's own projection alive while the plain pointer refers to it; it must last
    // until the geometry is written.
    std::shared_ptr<const Projection> own;
    if (coordinates == RecordCoordinates::Degrees) {
        if (object.ObjectType() == MapObjectType::Array)
            throw Result(Result::Unimplemented);
        // The object's own projection goes before the given one, which serves only objects without
        // any.
        own = object.SharedComponent();
        if (own)
            projection = own.get();
        if (!projection)
            throw Result(Result::NoProjection);
    }
    stream.WriteVarUint(object.Identifier());
    stream.WriteVarLengthUtf8String(*object.LayerName());
    stream.WriteVarUint(uint32_t(object.ObjectType()));
    stream.WriteVarUint(object.GetFeatureInfo().Word());
    // An empty block and the empty string are the same byte: a zero length.
    stream.WriteVarLengthUtf8String(object.StringAttributes());
    WriteGeometry(object, stream, projection, coordinates);
    if (object.ObjectType() == MapObjectType::Array)
        WriteArray(object, stream);
    if (indices == RecordIndices::With) {
        // Condition first, then request; ReadMapObject takes them in this order, and swapping them
        // would go unnoticed, as both are plain integers.
        stream.WriteVarInt(object.ConditionIndex());
        stream.WriteVarInt(object.RequestIndex());
    }
}

uint32_t WriteMapObjectNoThrow(const MapObject& object, OutputStream& stream, const Projection* projection) noexcept {
    // A code other than 0 does not mean an untouched stream: a failure midway leaves the first
    // part of the record written.
    return ResultOf(
        [&] { WriteMapObject(object, stream, projection, RecordCoordinates::Degrees, RecordIndices::Without); });
}

MapObjectPointer ReadMapObject(InputStream& stream, CMapDataBase& dataBase, RecordCoordinates coordinates,
                               RecordIndices indices) {
    const uint64_t identifier = stream.ReadVarUint64();
    std::shared_ptr<const Projection> projection = dataBase.GetProjection();
    if (!projection)
        throw Result(Result::NoProjection);
    std::shared_ptr<const String> layer = SharedLayerName(dataBase, stream.ReadVarLengthUtf8String());
    // Read whole, so that a type beyond 32 bits is refused, not cut to a known one.
    const uint64_t type = stream.ReadVarUint64();
    // The projection is passed as a copy because the conversion of the points still needs it. The
    // unique pointer frees the half-filled object if a later read throws.
    std::unique_ptr<CBasicMapObject> object =
        NewObjectOfType(type, std::move(layer), projection, identifier, coordinates);
    object->SetFeatureInfo(FeatureInfo::FromWord(stream.ReadVarUint32()));
    object->SetStringAttributes(stream.ReadVarLengthUtf8String());
    Outline geometry = Outline::ReadBinary(stream);
    if (coordinates == RecordCoordinates::Degrees)
        DegreesToMapUnits(geometry, *projection);
    // The contours are moved out only after the conversion, so the object never holds degree
    // values.
    for (Contour& contour : geometry.Contours())
        object->AppendContour(std::move(contour));
    // An array here implies map units, since NewObjectOfType has refused it in the degree form.
    if (type == uint64_t(MapObjectType::Array))
        ReadArray(*object, stream);
    if (indices == RecordIndices::With) {
        const int32_t conditionIndex = stream.ReadVarInt32();
        const int32_t requestIndex = stream.ReadVarInt32();
        object->SetIndices(MapObject::PackIndices(conditionIndex, requestIndex));
    }
    return object;
}

// One call takes one record, whatever the plural in the name suggests.
MapObjectPointer ReadMapObjectsFromStream(InputStream& stream, CMapDataBase& dataBase) {
    return ReadMapObject(stream, dataBase, RecordCoordinates::MapUnits, RecordIndices::With);
}

} // namespace ZandrivelCore
