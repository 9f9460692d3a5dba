/*
 * Finds the ground height at a map point from objects that carry a grid of samples. HeightAt turns
 * the point into an integer cell, asks the cached objects whose bounds hold that cell, and on a
 * miss searches the metres layers and then the feet layers, unless the cache was filled at
 * construction. Fill stores an object with its inverted transform, so a cache hit needs no new
 * inversion. A shared use counter, stamped on every fill and hit, tells EntryToReplace which entry
 * has been idle longest.
 */
#include "mapdata/heights/TerrainHeightFinder.h"

#include "foundation/core/String.h"
#include "geometry/ops/ClipRegion.h"
#include "graphics/bitmap/Bitmap.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/find/FindInNamedLayers.h"

#include <cmath>
#include <limits>
#include <optional>

namespace ZandrivelCore {

namespace {

constexpr const char* KMetresLayers = "terrain-height-metres/";
constexpr const char* KFeetLayers = "terrain-height-feet/";

// The integer cell of a point; none when it is not a 32-bit integer (beyond
// the range, or NaN), where converting would be undefined.
std::optional<Point> CellOf(const Point2<double>& mapPoint) {
    // Rounding down keeps cells even across zero: -0.5 belongs to cell -1, where a plain cast
    // would put it in cell 0 together with 0.5.
    const double x = std::floor(mapPoint.x);
    const double y = std::floor(mapPoint.y);
    constexpr double KLowest = std::numeric_limits<int32_t>::min();
    constexpr double KHighest = std::numeric_limits<int32_t>::max();
    // Comparisons with NaN are false, so the negated test rejects it; the same test written with <
    // and || would let it through.
    if (!(x >= KLowest && x <= KHighest && y >= KLowest && y <= KHighest))
        return std::nullopt;
    return Point(int32_t(x), int32_t(y));
}

bool HasGrid(const MapObject& object) { return object.ArrayData() && object.ArrayTransform(); }

// Needs an object that passed HasGrid, because the array data is dereferenced unchecked.
TerrainSamples SamplesOf(const MapObject& object) {
    return object.ArrayData()->Type() == BitmapType::Alpha16 ? TerrainSamples::Signed16Bit : TerrainSamples::Coded8Bit;
}

// Works on a copy, so the object's own transform stays as it is. The object must have passed
// HasGrid.
AffineTransform MapToGrid(const MapObject& object) {
    AffineTransform inverse = *object.ArrayTransform();
    inverse.Invert();
    return inverse;
}

// The one-unit rectangle of the cell, moved in by one at the top of the range
// so that it keeps its area (an empty one would search the whole plane).
Rect CellRect(const Point& cell) {
    constexpr int32_t KHighest = std::numeric_limits<int32_t>::max();
    // Without the step back, x + 1 would overflow at 2147483647; that cell is searched as
    // 2147483646 to 2147483647 instead.
    const int32_t x = cell.x == KHighest ? KHighest - 1 : cell.x;
    const int32_t y = cell.y == KHighest ? KHighest - 1 : cell.y;
    return Rect(x, y, x + 1, y + 1);
}

} // namespace

TerrainHeightFinder::TerrainHeightFinder(std::shared_ptr<const CMapDataBaseArray> dataBases, int32_t generation,
                                         size_t cacheSize)
    : m_dataBaseArray(std::move(dataBases)), m_generation(generation), m_cache(cacheSize) {
    // The bare pointers collected here rely on m_dataBaseArray, which shares ownership of the
    // array for the finder's lifetime. A null array leaves no data bases to search.
    if (m_dataBaseArray)
        for (const std::shared_ptr<CMapDataBase>& dataBase : *m_dataBaseArray)
            m_dataBases.push_back(dataBase.get());
}

TerrainHeightFinder::TerrainHeightFinder(const std::vector<CMapDataBase*>& dataBases)
    : m_dataBases(dataBases), m_preloaded(true) {
    // The empty rectangle means the whole plane, so every object with a grid gets its own entry
    // and the cache grows as needed.
    FindInNamedLayers(
        m_dataBases, String(KMetresLayers), ClipRegion(Rect()),
        [this](MapObjectPointer object) {
            if (HasGrid(*object)) {
                const AffineTransform mapToGrid = MapToGrid(*object);
                Fill(m_cache.emplace_back(), std::move(object), mapToGrid);
            }
            return true;
        },
        nullptr);
}

TerrainHeightFinder::~TerrainHeightFinder() = default;

double TerrainHeightFinder::HeightAt(const Point2<double>& mapPoint) {
    const std::optional<Point> cell = CellOf(mapPoint);
    if (!cell)
        return KNoHeight;
    double height = KNoHeight;
    if (CachedHeight(mapPoint, *cell, height))
        return height;
    // A preloaded finder already holds all it will ever have, so a cache miss is final.
    if (m_preloaded)
        return KNoHeight;
    if (LoadHeight(KMetresLayers, mapPoint, *cell, height) || LoadHeight(KFeetLayers, mapPoint, *cell, height))
        return height;
    return KNoHeight;
}

bool TerrainHeightFinder::CachedHeight(const Point2<double>& mapPoint, const Point& cell, double& height) {
    for (TCacheEntry& entry : m_cache) {
        if (!entry.object)
            continue;
        // Half-open, so that a point on a shared edge goes to one tile only.
        const Rect& b = entry.bounds;
        if (cell.x < b.minX || cell.x >= b.maxX || cell.y < b.minY || cell.y >= b.maxY)
            continue;
        // An object can cover the cell with its bounds and still give no height there, so the loop
        // then tries the next entry.
        if (entry.object->TerrainHeight(mapPoint, entry.samples, &entry.mapToGrid, height)) {
            entry.lastUse = ++m_useCounter;
            return true;
        }
    }
    return false;
}

bool TerrainHeightFinder::LoadHeight(const char* layers, const Point2<double>& mapPoint, const Point& cell,
                                     double& height) {
    bool found = false;
    FindInNamedLayers(
        m_dataBases, String(layers), ClipRegion(CellRect(cell)),
        [&](MapObjectPointer object) {
            if (!HasGrid(*object))
                return true;
            // The object's own transform is inverted once here and kept.
            const AffineTransform mapToGrid = MapToGrid(*object);
            // Returning true lets the find go on to the next object; the false further down ends
            // it at the first height.
            if (!object->TerrainHeight(mapPoint, SamplesOf(*object), &mapToGrid, height))
                return true;
            // A finder without a cache answers without keeping the object.
            if (!m_cache.empty())
                Fill(EntryToReplace(), std::move(object), mapToGrid);
            found = true;
            return false;
        },
        nullptr);
    return found;
}

TerrainHeightFinder::TCacheEntry& TerrainHeightFinder::EntryToReplace() {
    // Needs a cache with at least one entry, which LoadHeight checks before calling.
    TCacheEntry* oldest = &m_cache.front();
    for (TCacheEntry& entry : m_cache) {
        if (!entry.object)
            return entry;
        // With uses 7, 3 and 9 the second entry is given up.
        if (entry.lastUse < oldest->lastUse)
            oldest = &entry;
    }
    return *oldest;
}

void TerrainHeightFinder::Fill(TCacheEntry& entry, MapObjectPointer object, const AffineTransform& mapToGrid) {
    // Samples and bounds are read before the object is moved into the entry, since the parameter
    // is empty afterwards.
    entry.samples = SamplesOf(*object);
    entry.mapToGrid = mapToGrid;
    entry.bounds = object->BoundingBox();
    entry.object = std::move(object);
    entry.lastUse = ++m_useCounter;
}

} // namespace ZandrivelCore
