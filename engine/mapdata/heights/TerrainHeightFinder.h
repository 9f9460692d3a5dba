#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "geometry/transform/AffineTransform.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "mapdata/objects/MapObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class CMapDataBase;

// The height of the ground at map points, from the array objects of the
// layers below "terrain-height-metres/" (and, in the array form, below
// "terrain-height-feet/"). The array form loads objects on demand and keeps
// the most recently useful ones in a cache of fixed size; the list form loads
// every metres object at once and nothing later. Not thread-safe: HeightAt
// changes the cache.
class TerrainHeightFinder {
public:
    // The height of a point no terrain covers.
    static constexpr double KNoHeight = -32768;

    // The array form over the data bases of the array, made for its change
    // counter, caching up to cacheSize objects; loads nothing yet.
    TerrainHeightFinder(std::shared_ptr<const CMapDataBaseArray> dataBases, int32_t generation, size_t cacheSize);
    // The list form: loads every metres object of the data bases now.
    // Failures of the find and Result::NoInverse for an array transform
    // without inverse pass out.
    explicit TerrainHeightFinder(const std::vector<CMapDataBase*>& dataBases);
    ~TerrainHeightFinder();
    TerrainHeightFinder(const TerrainHeightFinder&) = delete;
    TerrainHeightFinder& operator=(const TerrainHeightFinder&) = delete;

    // The height at a point in map units, in the units the array data gives,
    // or KNoHeight. A point whose cell is not a 32-bit integer has none.
    // Failures of the find and of the sampling pass out; the cache stays as
    // it was then, less any entry being replaced.
    double HeightAt(const Point2<double>& mapPoint);

    // The change counter the array form was made for; 0 in the list form.
    int32_t Generation() const noexcept { return m_generation; }

private:
    struct TCacheEntry {
        MapObjectPointer object;
        TerrainSamples samples = TerrainSamples::Signed16Bit;
        AffineTransform mapToGrid;
        Rect bounds;
        uint32_t lastUse = 0;
    };

    // The height from the first cached object whose bounds hold the cell.
    bool CachedHeight(const Point2<double>& mapPoint, const Point& cell, double& height);
    // Loads the first object of the layers that has a height at the point into
    // the least recently used entry.
    bool LoadHeight(const char* layers, const Point2<double>& mapPoint, const Point& cell, double& height);
    TCacheEntry& EntryToReplace();
    void Fill(TCacheEntry& entry, MapObjectPointer object, const AffineTransform& mapToGrid);

    std::shared_ptr<const CMapDataBaseArray> m_dataBaseArray;
    int32_t m_generation = 0;
    std::vector<CMapDataBase*> m_dataBases;
    std::vector<TCacheEntry> m_cache;
    uint32_t m_useCounter = 0;
    bool m_preloaded = false;
};

} // namespace ZandrivelCore
