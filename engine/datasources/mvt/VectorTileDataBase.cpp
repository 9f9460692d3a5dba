/*
 * Presents an online vector-tile service as a map data base. SetTilesForRect turns a rectangle and
 * a scale into a zoom and a tile range, and GetTile supplies each tile from the cache or through
 * the client and the builder. The finished list, with its zoom and range, is the current selection
 * that contexts read. Clones share client, builder and cache, so a tile fetched by one serves the
 * others. Searches are passed to the geocoding functions with a service description made from the
 * settings.
 */
#include "datasources/mvt/VectorTileDataBase.h"

#include "datasources/mvt/Geocoding.h"
#include "datasources/mvt/Tile.h"
#include "datasources/mvt/TileBuilder.h"
#include "datasources/mvt/TileCache.h"
#include "datasources/mvt/VectorTileClient.h"
#include "datasources/mvt/VectorTileContext.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/projection/WebMapTiles.h"
#include "mapdata/addresses/Address.h"
#include "mapdata/routes/RouteProfile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ZandrivelCore::Mvt {

namespace {

// The web-Mercator square in map units, ±20037508.34 m rounded.
constexpr int32_t KWorldEdge = 641200267;
// The sphere's radius in map units.
constexpr double KRadiusMapUnits = 6378137.0 * 32;

// The directions service's profiles, which its router takes by name.
constexpr struct {
    RouteProfileType type;
    const char* name;
} KProfiles[] = {
    {RouteProfileType::Car, "mapbox/driving-traffic"},
    {RouteProfileType::Car, "mapbox/driving"},
    {RouteProfileType::Walk, "mapbox/walking"},
    {RouteProfileType::Cycle, "mapbox/cycling"},
};

// The NaN test is needed because clamping would let NaN through; it becomes 0.
double Clamped(double value, double limit) { return std::isnan(value) ? 0 : std::clamp(value, -limit, limit); }

// Degrees of a map-unit rectangle, held to ±180 and ±90. Worked out on the
// sphere rather than through PROJ, which folds longitudes beyond ±180 back
// into range and would turn a rectangle reaching past the antimeridian to the
// other side of the world.
RectFP DegreesOf(const Rect& mapRect) {
    constexpr double KDegrees = 180 / std::numbers::pi;
    // The world's edge, 641200267, divided by the radius is about pi, which gives 180 degrees here
    // and, through the latitude formula below, about 85.05.
    const auto longitude = [](double x) { return Clamped(x / KRadiusMapUnits * KDegrees, 180); };
    const auto latitude = [](double y) { return Clamped(std::atan(std::sinh(y / KRadiusMapUnits)) * KDegrees, 90); };
    return RectFP(longitude(mapRect.minX), latitude(mapRect.minY), longitude(mapRect.maxX), latitude(mapRect.maxY));
}

// The text after the name's last ":", "/" or ".".
std::string DataSetNameOf(const std::string& mapName) {
    // "maps/city.roads" gives "roads", and a name that ends in one of the three characters gives
    // an empty text.
    const size_t last = mapName.find_last_of(":/.");
    return last == std::string::npos ? mapName : mapName.substr(last + 1);
}

} // namespace

Pirun::RequestOptions DataBase::DefaultOptions() { return TileRequestOptions(); }

DataBase::DataBase(const std::string& mapName, const std::string& accessKey, const Pirun::RequestOptions& options)
    : m_client(std::make_shared<const Client>(mapName, accessKey, options)),
      m_builder(std::make_shared<const TileBuilder>()), m_cache(std::make_shared<TileCache>()) {
    SetName(mapName);
    SetDataSetName(String(DataSetNameOf(mapName)));
    SetFormatKind(MapFileType::VectorTiles);
    SetProjection(m_builder->SharedProjection());
    const Rect world(-KWorldEdge, -KWorldEdge, KWorldEdge, KWorldEdge);
    SetExtent(world);
    SetExtentInDegrees(DegreesOf(world));
    std::vector<std::shared_ptr<const RouteProfile>> profiles;
    for (const auto& entry : KProfiles) {
        auto profile = std::make_shared<RouteProfile>(entry.type);
        profile->Name = entry.name;
        profiles.push_back(std::move(profile));
    }
    SetRouteProfiles(std::move(profiles));
    SetLayers(m_builder->LayerNames());
    // The returned tile is not needed here, but it stays in the cache, and a wrong address or a
    // refused key throws now, so that no data base comes into being.
    GetTile(KOpeningTile.zoom, KOpeningTile.x, KOpeningTile.y);
}

// Shares the client, builder and cache instead of making new ones, so cloning sends no request.
// The current tile selection is not taken over by the initializers.
DataBase::DataBase(const DataBase& source)
    : CMapDataBase(), m_client(source.m_client), m_builder(source.m_builder), m_cache(source.m_cache) {
    CopyFrom(source);
}

DataBase::~DataBase() = default;

int32_t DataBase::ZoomForScale(double scaleDenominator) noexcept {
    // Written so that NaN, zero and negative scales also fail the comparison and count as 100,
    // which keeps the logarithm defined.
    const double scale = scaleDenominator >= 100 ? scaleDenominator : 100;
    // Each doubling of the scale denominator lowers the zoom by one. At 1:10000 the logarithm is
    // about 13.29, leaving 14.71, which rounds to zoom 15 before the limit is applied.
    const double zoom = std::round(28 - std::log2(scale));
    return int32_t(std::clamp(zoom, 0.0, double(KMaxZoom)));
}

TileRange DataBase::RangeAt(const RectFP& degrees, int32_t zoom) const {
    TileRange range;
    // Tile rows grow southward while latitude grows northward, so the southern edge yields the
    // last row and the northern edge the first.
    TileFromLatLong(degrees.minX, degrees.minY, uint32_t(zoom), range.firstX, range.lastY);
    TileFromLatLong(degrees.maxX, degrees.maxY, uint32_t(zoom), range.lastX, range.firstY);
    // At zoom 3 the last column and row are 7. Clamping keeps positions on or past the world's
    // edge inside the grid, so that no tile outside it is requested.
    const int32_t last = (int32_t(1) << zoom) - 1;
    range.firstX = std::clamp(range.firstX, 0, last);
    range.firstY = std::clamp(range.firstY, 0, last);
    range.lastX = std::clamp(range.lastX, 0, last);
    range.lastY = std::clamp(range.lastY, 0, last);
    return range;
}

void DataBase::SetTilesForRect(const Rect& mapRect, double scaleDenominator) {
    // An empty rectangle stands for the whole world.
    const RectFP degrees = DegreesOf(mapRect.IsEmpty() ? Rect::Unbounded() : mapRect);
    int32_t zoom = ZoomForScale(scaleDenominator);
    TileRange range = RangeAt(degrees, zoom);
    // One zoom level less covers the same area with about a quarter of the tiles. The loop ends at
    // zoom 0 at the latest, where clamping leaves a single tile.
    while (range.Count() > KMaxTilesPerSet && zoom > 0)
        range = RangeAt(degrees, --zoom);
    // The same selection keeps its list, so repeated queries over one view touch neither the cache
    // nor the service.
    if (zoom == m_zoom && range == m_range)
        return;
    // Dropped before fetching, because GetTile may throw halfway. Zoom -1 equals no computed zoom,
    // so the next call with the same rectangle tries again instead of returning early with no
    // tiles.
    m_tiles.reset();
    m_zoom = -1;
    auto tiles = std::make_shared<TileList>();
    tiles->reserve(size_t(range.Count()));
    for (int32_t x = range.firstX; x <= range.lastX; ++x)
        for (int32_t y = range.firstY; y <= range.lastY; ++y)
            tiles->push_back(GetTile(zoom, x, y));
    // Set only when every tile is there, so a partly filled list is never current. A context that
    // holds the previous list keeps it.
    m_tiles = std::move(tiles);
    m_zoom = zoom;
    m_range = range;
}

std::shared_ptr<const Mvt::Tile> DataBase::GetTile(int32_t zoom, int32_t x, int32_t y) {
    const TileKey key{zoom, x, y};
    // A hit needs no request. On a miss, fetching and building run without the cache's lock, so a
    // slow service does not block other threads' look-ups; a failure caches nothing and the next
    // call asks again.
    if (std::shared_ptr<const Mvt::Tile> cached = m_cache->Get(key))
        return cached;
    std::shared_ptr<const Mvt::Tile> tile =
        m_builder->BuildTile(uint32_t(zoom), x, y, m_client->RequestVectorTile(zoom, x, y));
    m_cache->InsertOrGet(key, tile);
    return tile;
}

std::unique_ptr<CMapDataContext> DataBase::CreateContext() { return std::make_unique<Context>(*this); }

std::unique_ptr<CMapDataBase> DataBase::Clone(CloneMode) const {
    return std::unique_ptr<CMapDataBase>(new DataBase(*this));
}

// Put together anew for each search, so a changed setting takes effect with the next one. When the
// settings dictionary is gone, the default address stands.
TGeocodingService DataBase::GeocodingService() const {
    TGeocodingService service;
    service.baseAddress = KDefaultGeocodingAddress;
    if (const std::shared_ptr<SettingDictionary> settings = Settings().lock()) {
        // A setting that is present but empty counts as missing and leaves the default address.
        if (const auto found = settings->find(KGeocodingAddressSetting);
            found != settings->end() && !found->second.empty())
            service.baseAddress = found->second;
        const auto permanent = settings->find(KPermanentSetting);
        // Only the exact text "true" switches this on; "TRUE" or "1" does not.
        service.permanent = permanent != settings->end() && permanent->second == "true";
    }
    if (!service.baseAddress.ends_with('/'))
        service.baseAddress += '/';
    service.accessKey = m_client->AccessKey();
    service.projection = GetProjection();
    // Searches work under the same time and size limits as the tile requests of this data base.
    service.options = m_client->Options();
    return service;
}

void DataBase::Find(MapObjectCallback callback, const TFindRequest& request, std::optional<FindDeadline>) {
    GeocodeFreeText(callback, request, GeocodingService());
}

void DataBase::FindAddress(MapObjectCallback callback, const AddressFindParam& param, const AbbreviationDictionary*) {
    GeocodeStructured(callback, param, GeocodingService());
}

std::string DataBase::ServiceAccessKey() const { return m_client->AccessKey(); }

void DataBase::ReverseGeocode(Address& address, const Point2<double>& degrees, const char* language) {
    // The namespace must be spelled out: inside the class the plain name finds this member
    // function and hides the free one.
    Mvt::ReverseGeocode(address, degrees.x, degrees.y, language, GeocodingService());
}

} // namespace ZandrivelCore::Mvt
