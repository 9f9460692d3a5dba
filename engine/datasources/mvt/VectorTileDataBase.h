#pragma once

#include "datasources/http/HttpOptions.h"
#include "datasources/mvt/TileKey.h"
#include "mapdata/db/MapDataBase.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZandrivelCore {

class Address;

namespace Mvt {

class Client;
class Tile;
class TileBuilder;
class TileCache;
struct TGeocodingService;

// The tiles of one tile set, x-major: for each x, every y from north to south.
using TileList = std::vector<std::shared_ptr<const Tile>>;

// A block of tiles of one zoom, first (western, northern) to last, inclusive.
struct TileRange {
    int32_t firstX = 0;
    int32_t firstY = 0;
    int32_t lastX = 0;
    int32_t lastY = 0;

    friend bool operator==(const TileRange&, const TileRange&) = default;
    // The number of tiles in the block.
    uint64_t Count() const noexcept { return uint64_t(lastX - firstX + 1) * uint64_t(lastY - firstY + 1); }
};

// A rectangle selects at most this many tiles: a wide view at a small scale
// denominator would otherwise fetch thousands of tiles, one after another, on
// the drawing thread. Past it the zoom goes down until the block fits.
inline constexpr uint64_t KMaxTilesPerSet = 256;

// A read-only map whose objects come from an online vector-tile service on
// the web-Mercator tile grid: the tiles covering a query are fetched at a zoom
// chosen from its scale, built into objects by the built-in vector-tile
// import rules and kept in a cache shared with every clone. Finds, address
// finds and reverse geocoding go to the geocoding web service with the same
// access key. One thread at a time uses a data base; threads drawing in
// parallel use clones.
class DataBase final : public CMapDataBase {
public:
    // The setting that, set to exactly "true", adds "&permanent=true" to
    // every geocoding request.
    static constexpr const char* KPermanentSetting = "mapbox/geocoding/permanent";
    // The setting holding the geocoding service's base address.
    static constexpr const char* KGeocodingAddressSetting = "mapbox/geocoding/address";
    // The service's public endpoint, used when the setting is absent.
    static constexpr const char* KDefaultGeocodingAddress = "https://api.mapbox.com/";
    // The tile whose fetch proves at construction that the service answers.
    static constexpr TileKey KOpeningTile{9, 259, 169};
    // The zooms a scale can choose.
    static constexpr int32_t KMaxZoom = 21;

    // Opens the tile set at the map name (UTF-8, "http:" or "https:") with the
    // access key (UTF-8, may be empty): reads the built-in rules and fetches
    // the opening tile, which stays in the cache. Throws Result::InvalidArgument
    // for an empty name or a key that may not travel to it (nothing sent),
    // and the opening tile's failure (Result::InternetIoError for an error
    // status or no connection), so that the map does not open.
    DataBase(const std::string& mapName, const std::string& accessKey,
             const Pirun::RequestOptions& options = DefaultOptions());
    ~DataBase() override;

    // The options of the tile and geocoding requests (TileRequestOptions).
    static Pirun::RequestOptions DefaultOptions();
    // 28 - log2(scale), the scale taken as at least 100, rounded half away
    // from zero and held to 0..21.
    static int32_t ZoomForScale(double scaleDenominator) noexcept;

    // Makes the current tile set cover the rectangle (map units; an empty
    // one covers the world) at the zoom of the scale, or a lower one when it
    // would hold more than KMaxTilesPerSet tiles. The same zoom and range
    // keep the current set untouched. A failure leaves no current set, so
    // the next call builds it again; tiles already cached stay cached.
    void SetTilesForRect(const Rect& mapRect, double scaleDenominator);
    // The tile from the cache, else fetched and built (outside the cache's
    // lock) and offered to the cache.
    std::shared_ptr<const Mvt::Tile> GetTile(int32_t zoom, int32_t x, int32_t y);

    // The current zoom, -1 with no current set.
    int32_t CurrentZoom() const noexcept { return m_zoom; }
    const TileRange& CurrentRange() const noexcept { return m_range; }
    // The current tiles; a context keeps this list alive after the next
    // SetTilesForRect has replaced it.
    const std::shared_ptr<const TileList>& CurrentTiles() const noexcept { return m_tiles; }
    const std::shared_ptr<TileCache>& Cache() const noexcept { return m_cache; }
    const Client& TileClient() const noexcept { return *m_client; }

    // -- CMapDataBase --

    std::unique_ptr<CMapDataContext> CreateContext() override;
    // Shares the client, the builder and the cache; its own empty tile set.
    std::unique_ptr<CMapDataBase> Clone(CloneMode mode) const override;
    // Free-text geocoding of the request's text in its area; the deadline is
    // not applied.
    void Find(MapObjectCallback callback, const TFindRequest& request, std::optional<FindDeadline> deadline) override;
    // Structured geocoding; the abbreviations are not used.
    void FindAddress(MapObjectCallback callback, const AddressFindParam& param,
                     const AbbreviationDictionary* abbreviations) override;
    OnlineRouterKind OnlineRouterType() const override { return OnlineRouterKind::DirectionsService; }
    std::string ServiceAccessKey() const override;
    bool CanReverseGeocode() const override { return true; }
    // Reverse geocoding through the service.
    void ReverseGeocode(Address& address, const Point2<double>& degrees, const char* language) override;

private:
    DataBase(const DataBase& source);

    TileRange RangeAt(const RectFP& degrees, int32_t zoom) const;
    TGeocodingService GeocodingService() const;

    std::shared_ptr<const Client> m_client;
    std::shared_ptr<const TileBuilder> m_builder;
    std::shared_ptr<TileCache> m_cache;
    int32_t m_zoom = -1;
    TileRange m_range;
    std::shared_ptr<const TileList> m_tiles;
};

} // namespace Mvt
} // namespace ZandrivelCore
