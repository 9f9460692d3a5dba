#pragma once

#include "datasources/mvt/TileKey.h"
#include "foundation/core/Mutex.h"
#include "foundation/io/AdaptiveReplacementCache.h"

#include <cstdint>
#include <memory>

namespace ZandrivelCore::Mvt {

class Tile;

// The built tiles of a vector-tile data base, shared by the data base and its
// clones and so by every thread that draws from the map. One mutex guards the
// policy, held only for look-up and insertion: tiles are fetched and built
// outside it, and shared, so eviction never frees a tile being drawn.
class TileCache {
public:
    // The number of built tiles kept.
    static constexpr uint64_t KCapacity = 1024;

    using TIndex = AdaptiveReplacementCache<TileKey, const Tile, TileKeyHash>;

    TileCache() = default;
    TileCache(const TileCache&) = delete;
    TileCache& operator=(const TileCache&) = delete;

    // The cached tile of the key (a tile used once moves to the frequent
    // list), or null.
    std::shared_ptr<const Tile> Get(const TileKey& key);
    // Stores the tile of the key, evicting as the policy says.
    void Put(const TileKey& key, std::shared_ptr<const Tile> tile);
    // The tile cached under the key when there is one (another thread built it
    // meanwhile), else the given tile, now cached.
    std::shared_ptr<const Tile> InsertOrGet(const TileKey& key, std::shared_ptr<const Tile> tile);
    // Runs a function on the policy under the lock (for inspection).
    template <typename TFunction>
    auto Inspect(TFunction&& function) {
        const TMutexLock lock(m_mutex);
        return function(static_cast<const TIndex&>(m_index));
    }

private:
    TMutex m_mutex;
    TIndex m_index ZC_GUARDED_BY(m_mutex){KCapacity};
};

} // namespace ZandrivelCore::Mvt
