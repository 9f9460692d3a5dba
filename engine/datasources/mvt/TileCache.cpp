/*
 * Guards each visit to the index with the mutex. InsertOrGet does its look-up and insertion under
 * one lock, so when two threads have built the same tile, the later one is given the tile already
 * cached.
 */
#include "datasources/mvt/TileCache.h"

#include "datasources/mvt/Tile.h"

namespace ZandrivelCore::Mvt {

std::shared_ptr<const Tile> TileCache::Get(const TileKey& key) {
    const TMutexLock lock(m_mutex);
    return m_index.Find(key);
}

void TileCache::Put(const TileKey& key, std::shared_ptr<const Tile> tile) {
    const TMutexLock lock(m_mutex);
    m_index.Insert(key, std::move(tile));
}

std::shared_ptr<const Tile> TileCache::InsertOrGet(const TileKey& key, std::shared_ptr<const Tile> tile) {
    const TMutexLock lock(m_mutex);
    if (std::shared_ptr<const Tile> cached = m_index.Find(key))
        return cached;
    // Passed as a copy of the pointer, since the same tile is returned below.
    m_index.Insert(key, tile);
    return tile;
}

} // namespace ZandrivelCore::Mvt
