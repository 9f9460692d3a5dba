#pragma once

#include "foundation/core/String.h"
#include "foundation/text/StringLessThan.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/db/LayerRequest.h"
#include "mapdata/db/RoadEntry.h"
#include "mapdata/db/SettingDictionary.h"
#include "mapdata/db/TileCoord.h"
#include "mapdata/objects/MapObjectPointer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ZandrivelCore {

class AbbreviationDictionary;
class Address;
class CMapDataAccessor;
class CMapDataContext;
class ClipRegion;
class Contour;
class FeatureInfo;
class InputStream;
class MWritableMapDataBase;
class MapObject;
class Projection;
class Route;
class RouteProfile;
class StackAllocatorBase;
class StringMatchFlags;
struct AddressFindParam;
struct TAddressQuery;
struct MapMetaData;
struct RouteRequest;
struct TFindRequest;
struct XmlErrorLocation;

// How a map file stores its coordinates; the values are those of the file
// headers, defined with the map metadata.
enum class PointFormat : uint32_t;
// The id of a router table stored with a map, defined with the map metadata.
enum class RouteTableKind : uint16_t;
enum class MapObjectType : int32_t;

// Takes one object with its ownership; false ends the whole walk.
using MapObjectCallback = std::function<bool(MapObjectPointer)>;
// Layer names compared unit by unit.
using LayerNameSet = std::set<String, StringLessThan>;
// An instant by which a find must end.
using FindDeadline = std::chrono::steady_clock::time_point;

// Every route type, for CMapDataBase::LoadRoads.
inline constexpr uint32_t KAllRouteTypes = 0xFFFFFFFF;

// The file types of saving and importing, also what a data base says its
// source was.
enum class MapFileType : int32_t {
    Unknown = -1,
    Zrm1 = 3,
    Zrms = 4,
    Kml = 5,
    Sqlite = 6,
    // Tiles of an online vector-tile service.
    VectorTiles = 11,
};

// The kind of online router a data base offers.
enum class OnlineRouterKind : int32_t {
    None = 0,
    // The engine's own online route request, by the router table the server's
    // map holds.
    AStar = 1,
    TurnExpanded = 2,
    ContractionHierarchy = 3,
    TurnExpandedContractionHierarchy = 4,
    // The outside directions web service.
    DirectionsService = 5,
};

// Whether a clone reads its own copy of what a source would otherwise share.
enum class CloneMode {
    Share,
    // A map file re-reads its text indexes for the copy.
    RereadIndexes,
};

// Which layers the building search along a street reads.
enum class AddressBuildingLayers {
    // "building/", "amenity/", "tourism/" and "address/".
    Any,
    // "building/" alone.
    BuildingsOnly,
};

// The version of the source data's format.
struct DataFormatVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
};

// Where a stored table lies in the data's stream; both 0 when it is absent.
struct StoredTableRange {
    int64_t start = 0;
    int64_t end = 0;
};

// The interface behind which every source of map data stands: objects by
// layer and region, finds, stored router tables and, for writable sources, a
// second face (Writable). A data base is used by one thread at a time; threads
// working in parallel use clones. The object loops LoadObjects and LoadRoads
// are written once here over CreateContext.
class CMapDataBase {
public:
    // Map units are 1/32 of a projected unit in this format, the only one the
    // unit conversions take.
    static constexpr uint32_t KMapUnitPointFormat = 8;

    // Every member at its default: no stream, no projection, the zero extent.
    CMapDataBase();
    // Takes the stream and names the data base after it.
    explicit CMapDataBase(std::unique_ptr<InputStream> stream);
    virtual ~CMapDataBase();
    CMapDataBase(const CMapDataBase&) = delete;
    CMapDataBase& operator=(const CMapDataBase&) = delete;

    // -- Operations each kind of data base may replace, in slot order --

    // Runs each request over the matching layers, passing every object to the
    // callback with its request index set; requests outside the widened extent
    // are skipped, as are layers in the skip set and, for tile requests,
    // layers whose flags have none of bits 1 to 3. The query data is lent for
    // the call and cleared on every way out; a failure ends the walk and is
    // thrown again.
    virtual void LoadObjects(MapObjectCallback callback, const std::vector<TLayerRequest>& requests,
                             const LayerNameSet* skipLayers, std::shared_ptr<StackAllocatorBase> queryData);
    // The road loader of the routers: route lines of one contour of two or more
    // points in the rectangle, from every layer that may have roads, of the
    // route types whose bits are set (bit n for type n; KAllRouteTypes for all).
    virtual void LoadRoads(MapObjectCallback callback, const Rect& mapRect,
                           std::shared_ptr<StackAllocatorBase> queryData, uint32_t routeTypes);
    // The roads LoadRoads delivers for the rectangle and route types, in its
    // order, appended to the list: each with its identifier and a box that
    // holds every point of it, and decoded only where the data base cannot
    // give those unread. By default every road is loaded through LoadRoads.
    virtual void ListRoads(std::vector<TRoadEntry>& entries, const Rect& mapRect, uint32_t routeTypes);
    // The road of an entry of ListRoads over the same rectangle and route
    // types, decoded and checked as LoadRoads would have delivered it, or null
    // where LoadRoads would have left it out. Result::Unimplemented unless the
    // kind lists roads unread; a damaged record throws its Result.
    virtual MapObjectPointer DecodeRoad(const TRoadEntry& entry, const Rect& mapRect, uint32_t routeTypes);
    // A new query context over this data base.
    virtual std::unique_ptr<CMapDataContext> CreateContext() = 0;
    // A copy for another thread; Result::Unimplemented unless the kind has one.
    virtual std::unique_ptr<CMapDataBase> Clone(CloneMode mode) const;
    // True when the data base holds no objects.
    virtual bool IsEmpty() const { return false; }
    // The writable face, or null when read-only.
    virtual MWritableMapDataBase* Writable() { return nullptr; }
    // Copies the metadata record into the caller's; false, leaving it alone,
    // when the data has none. (An out-parameter rather than an owned pointer,
    // so that this interface needs only the record's name.)
    virtual bool MetaData(MapMetaData&) const { return false; }
    // An owned copy of the object with the identifier; Result::Unimplemented
    // unless the kind can look objects up.
    virtual MapObjectPointer LoadObjectById(uint64_t identifier);
    // The objects of the request's layers in its region whose attributes
    // match its text (FindTextMatches), each layer searched once, in layer
    // order under the first pattern that matches it, to the callback until it
    // answers false. Nothing is searched when the region lies beyond the
    // widened extent, and a passed deadline ends the find quietly with what
    // was handed over. Failures of contexts and of the callback pass out.
    virtual void Find(MapObjectCallback callback, const TFindRequest& request, std::optional<FindDeadline> deadline);
    // The address find: the request's street (none: nothing is found) in the
    // places named its locality and the areas of its postcode, or, when there
    // are neither, anywhere in the data base within two seconds; its pieces
    // merged. With a building, the buildings along those streets
    // (FindAddressBuildings, started for one second) go to the callback in
    // place of the streets, whatever it answers; else the streets, until it
    // answers false. Every object carries its address match as ranking key.
    // The dictionary may be null. Failures of the finds underneath pass out.
    virtual void FindAddress(MapObjectCallback callback, const AddressFindParam& param,
                             const AbbreviationDictionary* abbreviations);
    // The data's stream at the start of a stored router table, or null.
    virtual InputStream* TableStream(RouteTableKind table);
    // The online router the data offers.
    virtual OnlineRouterKind OnlineRouterType() const { return OnlineRouterKind::None; }
    // A route from the data's online service; Result::Unimplemented unless it has one.
    virtual std::unique_ptr<Route> OnlineRoute(const RouteRequest& request);
    // A flag of the stored route data that the routers copy.
    virtual bool RouteDataFlag() const { return false; }
    // True when the stored route data carries gradients.
    virtual bool RouteDataHasGradients() const { return false; }
    // Called after the query data was set or cleared; must not throw, as the
    // data is also taken back while a failure leaves the call that lent it.
    virtual void QueryDataChanged() {}
    // False for layers LoadRoads may skip.
    virtual bool LayerMayHaveRoads(size_t) const { return true; }
    // The flag mask of a layer; all bits by default.
    virtual uint32_t LayerFlags(size_t) const { return 0xFFFFFFFF; }
    // True when stored router-table coordinates are whole projected units,
    // which readers multiply by 32.
    virtual bool LegacyPointFormat() const { return false; }
    // Brings the layer list up to date.
    virtual void RefreshLayers() {}
    // Brings the extent up to date.
    virtual void RefreshExtent() {}
    // The access key of the data's online service; empty by default.
    virtual std::string ServiceAccessKey() const { return {}; }
    // True when ReverseGeocode answers.
    virtual bool CanReverseGeocode() const { return false; }
    // Fills the address of a point (longitude, latitude in degrees) from the
    // online service, names in the language (8-bit code, may be empty);
    // Result::Unimplemented unless the data has one.
    virtual void ReverseGeocode(Address& address, const Point2<double>& degrees, const char* language);
    // Where a stored table lies; both 0 when absent.
    virtual StoredTableRange TableRange(RouteTableKind) const { return {}; }
    // The first contour of the object with the identifier as LoadObjectById
    // gives it (points and closed flag), in place of the contour's own; false,
    // leaving it empty, for an object without contours. For the routers that
    // need a road's points only: a kind may leave the rest of the object
    // unread and its faults unfound. By default through LoadObjectById, with
    // its errors.
    virtual bool LoadFirstContourById(uint64_t identifier, Contour& contour);

    // -- Operations common to all --

    // Copies every member but the stream and the query data, sharing the
    // projection, layer names and route profiles; for Clone implementations.
    void CopyFrom(const CMapDataBase& other);
    // The extent in map units, brought up to date first.
    Rect Extent();
    // The stored extent in degrees when it has area, else the box of the four
    // corners of the map-unit extent converted; Result::NoProjection without one.
    RectFP ExtentInDegrees();
    // The extent grown on every side by the larger of its width and height,
    // held to the 32-bit range: the area in which requests are run.
    Rect WidenedExtent();
    // The distance on the WGS84 ellipsoid between two map-unit points;
    // Result::NoProjection without a projection.
    double DistanceInMetres(const Point2<double>& a, const Point2<double>& b) const;
    // Through the projection; Result::NoProjection without one.
    Point2<double> DegreesToMapUnits(const Point2<double>& degrees) const;
    Point2<double> MapUnitsToDegrees(const Point2<double>& mapUnits) const;
    // Times or divided by 32; Result::Unimplemented for a point format other than map units.
    Point2<double> ProjectedToMapUnits(const Point2<double>& projected) const;
    Point2<double> MapUnitsToProjected(const Point2<double>& mapUnits) const;
    // Appends a layer, without a test for duplicates.
    void AddLayer(const MString& name);
    // The index of the first layer named exactly so (no patterns), or -1.
    int64_t LayerIndex(const MString& name);
    // The number of layers, brought up to date first.
    size_t LayerCount();
    // The map handle in the high half, the second identifier in the low: tells
    // data sets apart in caches.
    uint64_t DataSetKey() const noexcept { return uint64_t(m_mapHandle) << 32 | uint32_t(m_secondIdentifier); }
    // Lends (or with null, takes back) the query data, then calls QueryDataChanged.
    void SetQueryData(std::shared_ptr<StackAllocatorBase> queryData);
    // True for the same point format and either no projection on both sides or
    // projections of equal definition texts.
    bool HasSameProjection(const CMapDataBase& other) const;
    // Every object of the layer (its exact name) in the region that meets the
    // condition compiled from the text (none when null or empty), in context
    // order, until the callback answers false.
    void FindInLayer(const MString& layerName, const ClipRegion& region, MapObjectCallback callback,
                     const MString* condition);
    // FindInLayer appending every object to the list.
    void FindInLayerWithFunction(const MString& layerName, const ClipRegion& region,
                                 std::vector<MapObjectPointer>& objects, const MString* condition);
    // Every object of every layer meeting the region and, when a text is
    // given, the condition compiled from it.
    void LoadObjectsInAllLayers(const ClipRegion& region, MapObjectCallback callback, const MString* conditionText);
    // Reads a whole GPX file, then inserts its waypoints ("gpx/wpt"), tracks
    // ("gpx/trk") and routes ("gpx/rte"), in that order, as new objects of the
    // writable face. Result::ReadOnlyMap, before anything is read, without
    // one; a failure to read inserts nothing and fills the location of an XML
    // error.
    void LoadGpx(InputStream& stream, XmlErrorLocation& parseError);
    // Writes the data base as a file of the type, through a temporary file so
    // that a failed save leaves the old file whole: every object as ZRMS, as
    // KML (which needs a projection: Result::NoProjection, no file made), or
    // as a map store made by the SQLite accessor given (SaveToSqlite).
    // Result::Unimplemented for SQLite without that accessor and for every
    // other type.
    void SaveToFile(const MString& fileName, MapFileType type, CMapDataAccessor* sqliteAccessor = nullptr);
    // The buildings (and, with AddressBuildingLayers::Any, amenities, tourist
    // places and address points) within 100 m of the street's box that the
    // query's building scoring accepts against the building text (loosely
    // under fuzzy flags) go to the callback, whatever it answers. When none
    // is accepted and the text begins with a house number, an estimate placed
    // between the numbered buildings of the street (InterpolateHouseNumber)
    // goes instead, when there is one. True when anything was handed over.
    // The dictionary may be null; failures of the loading pass out.
    bool FindAddressBuildings(const MapObjectCallback& callback, const MapObject& street, const MString& building,
                              StringMatchFlags buildingFlags, AddressBuildingLayers layers,
                              const AbbreviationDictionary* abbreviations, TAddressQuery& query);
    // An estimated address object for the house number along the street (one
    // contour, a label) from the candidates' house numbers on either side of
    // it: a point 5 m off the street of feature type building, named
    // "[number]" and the street, in the layer of the samples it lies between
    // (an empty layer name when placed beyond them), scored as assumed by the
    // query; null when the street or the candidates give no position.
    MapObjectPointer InterpolateHouseNumber(const MapObject& street, const std::vector<MapObjectPointer>& candidates,
                                            int32_t number, TAddressQuery& query) const;

    // -- Members --

    uint32_t MapHandle() const noexcept { return m_mapHandle; }
    void SetMapHandle(uint32_t handle) noexcept { m_mapHandle = handle; }
    int32_t SecondIdentifier() const noexcept { return m_secondIdentifier; }
    void SetSecondIdentifier(int32_t identifier) noexcept { m_secondIdentifier = identifier; }
    uint32_t MapDataSetId() const noexcept { return m_mapDataSetId; }
    void SetMapDataSetId(uint32_t identifier) noexcept { m_mapDataSetId = identifier; }
    // UTF-8: empty, or the name of the stream or file the data came from.
    const std::string& Name() const noexcept { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    // A disabled data base is not drawn; the map-data set hides tiles the view does not need this way.
    bool Enabled() const noexcept { return m_enabled; }
    void SetEnabled(bool enabled) noexcept { m_enabled = enabled; }
    // Counts the edits made through the map-data set.
    int32_t ChangeCounter() const noexcept { return m_changeCounter; }
    void IncrementChangeCounter() noexcept { ++m_changeCounter; }
    // The map-data set's tile generation in which the data was last needed.
    int32_t TileGeneration() const noexcept { return m_tileGeneration; }
    void SetTileGeneration(int32_t generation) noexcept { m_tileGeneration = generation; }
    // The tile the data covers; zoom -1 for data that is no tile.
    const TileCoord& Tile() const noexcept { return m_tile; }
    void SetTile(const TileCoord& tile) noexcept { m_tile = tile; }
    // The engine's named settings, which online sources read their options from.
    const std::weak_ptr<SettingDictionary>& Settings() const noexcept { return m_settings; }
    void SetSettings(std::weak_ptr<SettingDictionary> settings) noexcept { m_settings = std::move(settings); }
    // The stream the data is read from; may be null.
    InputStream* Stream() const noexcept { return m_stream.get(); }
    // The query data lent for the current query; null outside queries.
    const std::shared_ptr<StackAllocatorBase>& QueryData() const noexcept { return m_queryData; }
    const std::shared_ptr<const Projection>& GetProjection() const noexcept { return m_projection; }
    void SetProjection(std::shared_ptr<const Projection> projection) noexcept { m_projection = std::move(projection); }
    // The profiles stored with the data's router tables.
    const std::vector<std::shared_ptr<const RouteProfile>>& RouteProfiles() const noexcept { return m_routeProfiles; }
    void SetRouteProfiles(std::vector<std::shared_ptr<const RouteProfile>> profiles) {
        m_routeProfiles = std::move(profiles);
    }
    PointFormat GetPointFormat() const noexcept { return m_pointFormat; }
    void SetPointFormat(PointFormat format) noexcept { m_pointFormat = format; }
    // The extent as last brought up to date; Extent refreshes it first.
    const Rect& StoredExtent() const noexcept { return m_extent; }
    void SetExtent(const Rect& extent) noexcept { m_extent = extent; }
    // Minimum longitude, minimum latitude, maximum longitude, maximum latitude
    // as the source stores them; all 0 when it stores none.
    const RectFP& StoredExtentInDegrees() const noexcept { return m_extentInDegrees; }
    void SetExtentInDegrees(const RectFP& extent) noexcept { m_extentInDegrees = extent; }
    // The layer names as last brought up to date; LayerCount refreshes them first.
    const std::vector<std::shared_ptr<const String>>& Layers() const noexcept { return m_layers; }
    // The two numbers a ZRMS file carries in its header.
    uint16_t HeaderNumber(size_t index) const noexcept { return m_headerNumbers[index]; }
    void SetHeaderNumbers(uint16_t first, uint16_t second) noexcept {
        m_headerNumbers[0] = first;
        m_headerNumbers[1] = second;
    }
    DataFormatVersion FormatVersion() const noexcept { return m_formatVersion; }
    void SetFormatVersion(DataFormatVersion version) noexcept { m_formatVersion = version; }
    // The file type of the data's source.
    MapFileType FormatKind() const noexcept { return m_formatKind; }
    void SetFormatKind(MapFileType kind) noexcept { m_formatKind = kind; }
    const String& DataSetName() const noexcept { return m_dataSetName; }
    void SetDataSetName(const MString& name) { m_dataSetName = name; }
    const String& Copyright() const noexcept { return m_copyright; }
    void SetCopyright(const MString& text) { m_copyright = text; }

protected:
    // Replaces the cached layer list, for data bases whose layers change.
    void SetLayers(std::vector<std::shared_ptr<const String>> layers) { m_layers = std::move(layers); }
    // The request LoadRoads runs over one layer.
    static TLayerRequest RoadLayerRequest(const String& layerName, const Rect& mapRect, uint32_t routeTypes);
    // True for a record LoadRoads selects by its kind and feature info: a
    // route line of one of the route types.
    static bool IsRoadRecord(MapObjectType type, const FeatureInfo& info, uint32_t routeTypes) noexcept;
    // True when LoadRoads delivers the object: a road record (IsRoadRecord) of
    // one contour of two points or more. Mends the access bits of old map
    // files on the way.
    bool TakeAsRoad(MapObject& object, uint32_t routeTypes) const;

private:
    bool RunRequest(const MapObjectCallback& callback, const TLayerRequest& request, int32_t requestIndex,
                    const std::vector<std::shared_ptr<const String>>& layers, const LayerNameSet* skipLayers);
    bool RunRoadLayer(const MapObjectCallback& callback, const Rect& mapRect, const String& layerName,
                      uint32_t routeTypes);
    const Projection& RequireProjection() const;

    uint32_t m_mapHandle = 0;
    int32_t m_secondIdentifier = 0;
    uint32_t m_mapDataSetId = 0;
    std::string m_name;
    bool m_enabled = true;
    int32_t m_changeCounter = 0;
    int32_t m_tileGeneration = 0;
    TileCoord m_tile{0, 0, -1};
    std::weak_ptr<SettingDictionary> m_settings;
    std::unique_ptr<InputStream> m_stream;
    std::shared_ptr<StackAllocatorBase> m_queryData;
    std::shared_ptr<const Projection> m_projection;
    std::vector<std::shared_ptr<const RouteProfile>> m_routeProfiles;
    PointFormat m_pointFormat;
    Rect m_extent;
    RectFP m_extentInDegrees;
    std::vector<std::shared_ptr<const String>> m_layers;
    uint16_t m_headerNumbers[2] = {0, 0};
    DataFormatVersion m_formatVersion;
    MapFileType m_formatKind = MapFileType::Unknown;
    String m_dataSetName;
    String m_copyright;
};

} // namespace ZandrivelCore
