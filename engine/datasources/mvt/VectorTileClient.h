#pragma once

#include "datasources/http/HttpOptions.h"
#include "datasources/mvt/DecodedLayer.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ZandrivelCore::Mvt {

// Tiles are fetched on the thread that draws: a dead or stalling service must
// end in an error within seconds, not hold the window for the client's
// minutes.
inline constexpr std::chrono::milliseconds KTileConnectLimit{10'000};
inline constexpr std::chrono::seconds KTileStallLimit{10};
inline constexpr std::chrono::milliseconds KTileTotalLimit{30'000};

// The options of vector-tile and geocoding requests: the limits above, a
// decoded body of at most KMaxTileBytes, and redirects reported rather than
// followed (a key must not be carried to another host).
Pirun::RequestOptions TileRequestOptions();

// The client of one vector-tile service: the tile-set address and the access
// key. Immutable once made and shared by a data base and all its clones.
class Client {
public:
    // The address is the map name with one trailing "/" removed. Throws
    // Result::InvalidArgument, before anything is sent, for an empty name and
    // for a key that may not travel to the address (KeyMayTravelTo).
    Client(std::string mapName, std::string accessKey, const Pirun::RequestOptions& options = TileRequestOptions());

    // The decoded layers of one tile, fetched synchronously on the calling
    // thread: "{address}/{z}/{x}/{y}.mvt?access_token={key}", the key
    // percent-encoded. Result::InternetIoError for a status outside 200 to
    // 299 (a redirect or a client failure included); an empty body that
    // declares gzip and compressed bytes that do not inflate whole within
    // KMaxTileBytes give Result::General; the decoder's Result::Corrupt
    // for bytes that are no tile.
    std::vector<DecodedLayer> RequestVectorTile(int32_t zoom, int32_t x, int32_t y) const;

    // The address the tile paths are appended to, UTF-8.
    const std::string& TileSetAddress() const noexcept { return m_address; }
    // The access key as given, UTF-8.
    const std::string& AccessKey() const noexcept { return m_accessKey; }
    const Pirun::RequestOptions& Options() const noexcept { return m_options; }

private:
    std::string m_address;
    std::string m_accessKey;
    Pirun::RequestOptions m_options;
};

} // namespace ZandrivelCore::Mvt
