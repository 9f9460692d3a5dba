#pragma once

#include "mapdata/db/ExistingObject.h"
#include "mapdata/objects/MapObject.h"

#include <cstdint>
#include <span>

namespace ZandrivelCore {

class InputStream;
enum class LineCap : int;
enum class MapFileType : int32_t;

// The writable face of a data base that can take objects (CMapDataBase::Writable).
class MWritableMapDataBase {
public:
    virtual ~MWritableMapDataBase() = default;

    // Inserts an object of type point, line or polygon built from the geometry,
    // attribute block and feature-info word. Identifier 0 asks for a new one,
    // which is written back. Result::Unimplemented for any other type and
    // Result::InvalidArgument for a geometry without points, both changing
    // nothing.
    virtual void InsertOrReplace(MapObjectType type, const MString& layer, const MPath& geometry,
                                 const MString& attributes, FeatureInfo featureInfo, uint64_t& identifier,
                                 ExistingObject existing) = 0;
    // Deletes the objects from first to last (inclusive) that meet the
    // condition text (all for an empty text) and gives their number.
    virtual void DeleteObjects(uint64_t first, uint64_t last, uint64_t& count, const MString& condition) = 0;
    // Inserts a copy of each object, in order, each with a new identifier.
    virtual void InsertObjects(const MapObjectList& objects, ExistingObject existing) = 0;
    // Reads serialized objects of a file type (ZRMS or KML); Result::Unimplemented
    // for another type. What was read before a failure stays.
    virtual void ReadSerialized(InputStream& stream, MapFileType type) = 0;
    // Moves with every change of the objects, so that what was read from the
    // data base earlier can be known to be still current.
    virtual uint64_t ContentVersion() const noexcept = 0;

    // A point object at the point.
    void InsertPoint(const MString& layer, const Point& point, const MString& attributes, FeatureInfo featureInfo,
                     uint64_t& identifier, ExistingObject existing);
    // A polygon that is an ellipse about the centre, turned by the angle in degrees.
    void InsertEllipse(const MString& layer, const Point2<double>& centre, double radiusX, double radiusY,
                       double angleDegrees, const MString& attributes, FeatureInfo featureInfo, uint64_t& identifier,
                       ExistingObject existing);
    // A polygon enclosing the path at the distance: a circle about a single
    // point, else the path offset with round joins and the given ends.
    void InsertEnvelope(const MString& layer, const MPath& path, int32_t distance, const MString& attributes,
                        FeatureInfo featureInfo, uint64_t& identifier, ExistingObject existing, LineCap ends);
};

// Deletes the objects of the identifiers, cut into runs of consecutive
// identifiers, one DeleteObjects a run, and gives the total deleted. An
// unsorted list only makes more and shorter runs.
void DeleteObjectsByIdList(MWritableMapDataBase& dataBase, std::span<const uint64_t> identifiers, uint64_t& total,
                           const MString& condition);

} // namespace ZandrivelCore
