#pragma once

#include "foundation/core/String.h"
#include "geometry/shapes/Outline.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class CMapDataBase;
class FrameworkMapDataSet;

// The line or polygon the user is drawing or editing. Every change is written
// at once into a writable map, so that the normal drawing shows it. The map
// holds the shape densified along geodesics; the points as the user placed
// them travel with it as path XML in the attribute "_simple_geometry", from
// which a picked object is edited again. Failures are thrown as Result.
class EditableObject {
public:
    static constexpr const char* KLayer = "edit";
    static constexpr const char* KSimpleGeometryAttribute = "_simple_geometry";
    static constexpr uint32_t KFeatureInfoWord = 2048;
    // Geodesic spacing of the stored shape: long edges stay close to the
    // great circle the user meant.
    static constexpr double KDensifySpacingMetres = 10000;

    // Edits in the built-in writable map; Result::ReadOnlyMap when it is not writable.
    explicit EditableObject(std::shared_ptr<FrameworkMapDataSet> dataSet);

    // Sends the next objects to the map with the handle and ends the edit in
    // progress; Result::InvalidArgument for a handle no map has and
    // Result::ReadOnlyMap for a read-only map, the edit going on in both cases.
    void SetMap(int32_t handle);
    // Starts a line of two points at the point, the second current, and writes it.
    void NewLine(const Point& mapUnits);
    // Starts a polygon of three points at the point, the third current, and writes it.
    void NewPolygon(const Point& mapUnits);
    // Moves the current point and writes the object; Result::NotFound without one.
    void MoveCurrentPoint(const Point& mapUnits);
    // Inserts a copy of the current point after it and makes it current; the
    // map is written at the next change. Result::NotFound without an object.
    void AddPoint();
    // Removes the current point, making the one before it current (the new
    // first point when the first was removed), and writes the object.
    // Result::General when a line would keep fewer than 2 or a polygon fewer
    // than 3 points; Result::NotFound without an object.
    void DeletePoint();
    // Deletes the object from the map and ends the edit; Result::NotFound without one.
    void Delete();
    // The geodesic length (without sign) and signed area in metres and square
    // metres; Result::NotFound without an object.
    void LengthAndArea(double& lengthMetres, double& areaSquareMetres) const;
    // Edits the line or polygon of the layer "edit" nearest to the box's
    // centre whose nearest point lies in the box; picking between two points
    // adds one there. Result::NotFound, changing nothing, when none does.
    void SelectObject(const Rect& boxMapUnits);
    // The geometry densified along geodesics, in map units; Result::NoProjection
    // when the map has no projection.
    Outline ToOutline() const;
    // The attributes with the simple geometry as path XML.
    String GeometryAttribute() const;

    bool HasObject() const noexcept { return m_objectId != 0; }
    uint64_t ObjectId() const noexcept { return m_objectId; }
    int32_t MapHandle() const noexcept { return m_mapHandle; }
    MapObjectType ObjectType() const noexcept { return m_objectType; }
    const Outline& Geometry() const noexcept { return m_geometry; }
    const String& Attributes() const noexcept { return m_attributes; }
    size_t CurrentContour() const noexcept { return m_currentContour; }
    size_t CurrentPoint() const noexcept { return m_currentPoint; }

private:
    void Start(MapObjectType type, const Point& mapUnits, size_t pointCount);
    void End() noexcept;
    void RequireObject() const;
    // Writes the object, replacing the stored one.
    void Update();
    std::vector<OutlinePoint>& CurrentPoints();

    std::shared_ptr<FrameworkMapDataSet> m_dataSet;
    int32_t m_mapHandle = 0;
    std::shared_ptr<CMapDataBase> m_dataBase;
    uint64_t m_objectId = 0;
    MapObjectType m_objectType = MapObjectType::Line;
    Outline m_geometry;
    String m_attributes;
    FeatureInfo m_featureInfo = FeatureInfo::FromWord(KFeatureInfoWord);
    size_t m_currentContour = 0;
    size_t m_currentPoint = 0;
};

} // namespace ZandrivelCore
