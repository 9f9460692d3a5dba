#pragma once

#include "geometry/ops/ClipRegion.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/db/LayerRequest.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "mapdata/objects/MapObject.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ZandrivelCore {

class CMap;
class CMapDataBase;
class CMapStyle;
class Projection;
class StackAllocatorBase;
class ViewTransform;
struct CMapDrawParam;
struct TDrawingStyle;

// What preparation marks an object as, in its indices word (the request and
// condition indices are no longer needed once an object is filed).
enum class StoreMark : int64_t {
    Ordinary = 0,
    // A polygon whose border was split off into an object of its own.
    BorderSplitOff = 1,
    // An object made from a polygon's border.
    FromBorder = 2,
    // Plus the index in the chain: an object made for a line's highlight.
    Highlight = 65536,
};

// Every map object one drawing pass or one vector tile needs, fetched from all
// data bases once and filed by level, style layer, condition and object type,
// so that drawing walks them in order without searching. Filled by its
// constructor; one thread at a time.
class CMapStore {
public:
    // The objects of one style layer at one level.
    struct TLayerGroup {
        int32_t level = 0;
        uint64_t styleLayerIndex = 0;
        uint64_t conditionCount = 0;
        // Four vectors per condition: points, lines, polygons, arrays.
        std::vector<MapObjectList> objects;

        // The vector of a condition and object type.
        MapObjectList& Objects(uint64_t condition, MapObjectType type) {
            return objects[condition * 4 + uint64_t(type)];
        }
        const MapObjectList& Objects(uint64_t condition, MapObjectType type) const {
            return objects[condition * 4 + uint64_t(type)];
        }
    };

    // The groups of one level, by style-layer index ascending.
    struct TLevel {
        int32_t level = 0;
        std::vector<std::unique_ptr<TLayerGroup>> groups;
    };

    // What LoadObjects fetches, and how.
    struct TFetchParam {
        std::shared_ptr<const CMapDataBaseArray> mapDataBases;
        std::shared_ptr<const CMapDrawParam> drawParam;
        ClipRegion clip{Rect()};
        ClipMode clipMode = ClipMode::Whole;
        bool useAllocator = false;
        RequestSelector fetchMode = RequestSelector::Normal;
        bool includeReadOnly = true;
        bool includeWritable = true;
    };

    // One style condition that has objects, for the label pass.
    struct TLabelItem {
        const TLayerGroup* group = nullptr;
        uint64_t condition = 0;
        int32_t priority = 0;
        // Style-layer index × 65536 + condition index.
        uint64_t key = 0;
    };

    // Fetches for the parameters with the compiled style, leaving the objects
    // in map units. Throws the first failure of a data base after filing and
    // sorting what the earlier ones gave.
    CMapStore(const TFetchParam& param, std::shared_ptr<const CMapStyle> style, uint32_t mapDataGeneration = 0);
    // Fetches what one view of the map draws inside the map rectangle, with
    // the map's compiled style (compiled first when needed), and leaves every
    // object in 1/64 display pixel. Draw parameters that do not draw objects
    // fetch only what carries a label or an icon.
    CMapStore(CMap& map, std::shared_ptr<const CMapDrawParam> drawParam, const RectFP& mapRect, bool useAllocator,
              ClipMode clipMode);
    ~CMapStore();
    CMapStore(const CMapStore&) = delete;
    CMapStore& operator=(const CMapStore&) = delete;

    // Tile preparation: highlight side lines, clipping to the rectangle, and
    // polygon borders made into objects of their own; t is the tolerance in
    // map units (a pixel of the tile).
    void Prepare(const Rect& clip, double tolerance);
    // Straightens every curved shape within the tolerance.
    void Simplify(double tolerance);
    // Every object from map units to 1/64 display pixel.
    void Transform(const ViewTransform& view);
    // Records every object's shape in map units, and sets aside copies of the
    // icons that may combine, so that TransformKept can show another view.
    // Called before Transform, with the objects still in map units.
    void KeepMapUnits();
    // Puts back what KeepMapUnits recorded (the icons uncombined), then
    // transforms every object to 1/64 display pixel of the view: the objects
    // a fresh fetch of the same area and Transform give.
    void TransformKept(const ViewTransform& view);
    // Every object from map units to degrees.
    void Project(const Projection& projection);
    // Merges point icons that would overlap at this view into one object
    // carrying the count, for conditions whose icon may combine. Objects are
    // in display units; the rectangle is the view in map units.
    void CombineIcons(const RectFP& mapRect, const ViewTransform& view);
    // The conditions with objects of the style layers first to last
    // (inclusive), by priority, then key.
    void LabelList(std::vector<TLabelItem>& list, size_t firstLayer, size_t lastLayer) const;

    const std::vector<TLevel>& Levels() const noexcept { return m_levels; }
    const std::shared_ptr<const CMapStyle>& Style() const noexcept { return m_style; }
    uint32_t MapDataGeneration() const noexcept { return m_mapDataGeneration; }
    // The keys of the data bases asked, ascending.
    const std::vector<uint64_t>& DataSetKeys() const noexcept { return m_dataSetKeys; }

private:
    void LoadObjects(const TFetchParam& param);
    void AddObject(MapObjectPointer object, RequestSelector fetchMode, bool oldWinding);
    TLayerGroup& GroupFor(int32_t level, uint64_t styleLayerIndex);
    void OrderExtrudedShapes(TLayerGroup& group);
    void ApplyIconAngles(const Projection& projection);
    void PrepareGroup(TLayerGroup& group, const Rect& clip, double tolerance);
    const TDrawingStyle& ConditionStyle(const TLayerGroup& group, uint64_t condition) const;
    bool IconsMayCombine(const TLayerGroup& group, uint64_t condition) const;
    bool IsSetAside(const MapObjectList& list) const noexcept;

    template <typename TFunction>
    void ForEachObject(TFunction&& function);

    // Declared first so that it goes last, after every object placed in it.
    std::shared_ptr<StackAllocatorBase> m_allocator;
    std::vector<TLevel> m_levels;
    std::shared_ptr<const CMapStyle> m_style;
    uint32_t m_mapDataGeneration = 0;
    std::vector<uint64_t> m_dataSetKeys;
    // The group the last object went to, so that runs of one layer skip both scans.
    TLayerGroup* m_lastGroup = nullptr;
    // What KeepMapUnits recorded: the point count of every contour, walked in
    // order, and their points in map units; and per list of icons that may
    // combine, copies of its objects in map units.
    std::vector<size_t> m_keptCounts;
    std::vector<OutlinePoint> m_keptPoints;
    std::vector<std::pair<MapObjectList*, MapObjectList>> m_setAsideIcons;
};

// Reads a "_clip" value: up to four decimal integers separated by commas, as
// minimum x, minimum y, maximum x, maximum y. Empty unless all four are read
// and fit in 32 bits.
std::optional<Rect> ParseClipAttribute(const MString& text);

} // namespace ZandrivelCore
