// One frame of the GPU map: the tiles in view, substitutes for missing ones,
// and the tile cache they come from.

#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "geometry/shapes/CoordType.h"
#include "geometry/shapes/PointSequence.h"
#include "gpu/backend/VectorTileHelper.h"
#include "gpu/server/ServerSettings.h"
#include "gpu/server/VectorTile.h"
#include "gpu/server/VectorTileServer.h"
#include "mapdata/db/TileCoord.h"
#include "rendering/style/MapStyle.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

namespace {

// Keys a frame looks at in one pass at most: a view whose corners lie far
// apart on the ground (a tilted view near the horizon) is drawn with the gaps
// only rather than walking millions of keys.
constexpr int64_t KMaxFrameKeysPerPass = 16384;

// Tile units (-16384 .. 16384 across the tile) to clip space through the view.
Transform3D FrameTileMatrix(const RectFP& tileRect, const FrameView& view) {
    // Each call works on the result of the one before, so the order matters: shift to 0 .. 32768,
    // scale to the tile's width in map units, move to its corner, then project to pixels. The last
    // three steps take pixel (0, 0) to (-1, 1) and pixel (width, height) to (1, -1).
    Transform3D matrix;
    matrix.Translate(16384, 16384, 0);
    const double s = (tileRect.maxX - tileRect.minX) / 32768;
    matrix.Scale(s, s, s);
    matrix.Translate(tileRect.minX, tileRect.minY, 0);
    matrix.Concat(view.mapToPixel);
    matrix.FlipY(0);
    matrix.Scale(2.0 / view.state.widthPixels, 2.0 / view.state.heightPixels, 1);
    matrix.Translate(-1, 1, 0);
    return matrix;
}

// A corner that is infinite or not a number has no tile coordinates, so ChooseTiles asks this
// before it computes any.
bool FrameCornersFinite(const FrameView& view) {
    return std::all_of(view.corners.begin(), view.corners.end(),
                       [](const Point2<double>& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// Rounds down where integer division rounds toward zero: -1 gives -1 and -3 gives -2, not 0 and
// -1. Without this, ancestors of tiles with negative coordinates would be wrong.
int32_t FloorHalf(int32_t value) { return int32_t(std::floor(double(value) / 2)); }

} // namespace

// Empties the queue of finished tiles and puts each at the front of m_cache, which is kept in
// order of last use, so new tiles are the last to be trimmed.
void CVectorTileServer::TakeFinishedTiles() {
    while (std::shared_ptr<CVectorTile> tile = m_tileQueue.TakeResult()) {
        // A tile that does not upload is dropped; it is still missing and asked for again.
        if (tile->drawData->Upload())
            m_cache.insert(m_cache.begin(), std::move(tile));
    }
}

// Returns the tile with exactly this key, else the most recently used one of the same square, else
// null. A substitute does not stop the request for the exact tile.
std::shared_ptr<CVectorTile> CVectorTileServer::GetTile(const TileKey& key, TileRequest request) {
    TakeFinishedTiles();
    std::shared_ptr<CVectorTile> exact;
    std::shared_ptr<CVectorTile> substitute;
    size_t exactIndex = 0;
    for (size_t i = 0; i < m_cache.size(); i++) {
        if (m_cache[i]->key == key) {
            exact = m_cache[i];
            exactIndex = i;
            break;
        }
        if (!substitute && m_cache[i]->key.SameSquare(key))
            substitute = m_cache[i];
    }
    // Moving a hit to the front keeps the cache in order of use. It has to happen before the trim
    // below, which cuts from the back.
    if (exact && exactIndex != 0) {
        m_cache.erase(m_cache.begin() + std::ptrdiff_t(exactIndex));
        m_cache.insert(m_cache.begin(), exact);
    }
    if (m_cache.size() > m_cacheCapacity)
        m_cache.resize(m_cacheCapacity);
    if (exact) {
        // Once the exact tile is there, older generations of its square are no longer needed as
        // substitutes and give up their places.
        std::erase_if(m_cache, [&](const std::shared_ptr<CVectorTile>& tile) {
            return tile != exact && tile->key.SameSquare(key) && GenerationLess(tile->key.generation, key.generation);
        });
        return exact;
    }
    // AddSubstitutes passes TileRequest::None, so looking for ancestors and children never loads
    // them.
    if (request == TileRequest::Post) {
        PushTileRequest(key);
        m_lastFrame.requestedKeys.push_back(key);
    }
    return substitute;
}

// A stale tile stays in the cache under a changed generation: GetTile can still hand it out as a
// substitute for its square while the current tile is requested. Has to run before ChooseTiles,
// which does the lookups.
void CVectorTileServer::MarkStaleTiles() {
    const int32_t version = m_framework.MapDataVersion();
    const std::shared_ptr<const CMapDataBaseArray> dataBases = m_framework.MapDataBaseArray();
    if (!dataBases)
        return;
    for (const std::shared_ptr<CVectorTile>& tile : m_cache) {
        if (!TileIsCurrent(version, *dataBases, *tile))
            tile->key.generation = TileKey::KStaleGeneration;
    }
}

// Walks the keys in the bounding box of the view, keeps those whose square meets the view polygon,
// and sorts them into tiles to draw and missing keys. Returning early leaves the frame without
// tiles.
void CVectorTileServer::ChooseTiles(TFrameRecord& frame, std::vector<std::shared_ptr<CVectorTile>>& visible) {
    if (!FrameCornersFinite(m_frameView))
        return;
    std::vector<Point2<double>> polygon(m_frameView.corners.begin(), m_frameView.corners.end());
    polygon.push_back(polygon.front());
    RectFP box = BoundsOfPoints(polygon);
    box = RectFP(box.minX - 1, box.minY - 1, box.maxX + 1, box.maxY + 1);
    const TileCoord low(Point2<double>(box.minX, box.minY), frame.zoom);
    const TileCoord high(Point2<double>(box.maxX, box.maxY), frame.zoom);
    // Sorting both ends gives ascending loops whichever way tile coordinates run against map
    // units.
    const int32_t x0 = std::min(low.x, high.x), x1 = std::max(low.x, high.x);
    const int32_t y0 = std::min(low.y, high.y), y1 = std::max(low.y, high.y);
    // The spans are multiplied in 64 bits, since 100000 by 100000 keys would overflow 32. 128 by
    // 128 keys just pass; 129 by 128 do not.
    if ((int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1) > KMaxFrameKeysPerPass)
        return;
    // Read once, so that all keys of this frame carry the same generation even if the style
    // changes meanwhile.
    const int32_t generation = m_styleGeneration.load();
    // Tiles of kind 1 are requested and listed before those of kind 0. Only kind 0 counts as
    // missing below, so only it gets gaps and substitutes.
    for (const int32_t kind : {1, 0}) {
        for (int32_t x = x0; x <= x1; x++) {
            for (int32_t y = y0; y <= y1; y++) {
                const TileKey key{x, y, frame.zoom, kind, generation};
                // The box of a turned or tilted view also covers squares outside the view; these
                // are neither counted nor requested.
                if (!PolygonIntersectsRect(polygon, true, TileCoord(x, y, frame.zoom).MapRect()))
                    continue;
                // A square counts once for each kind. DrawFrame derives the cache capacity from
                // this number.
                frame.keysInView++;
                if (std::shared_ptr<CVectorTile> tile = GetTile(key, TileRequest::Post))
                    visible.push_back(std::move(tile));
                else if (kind == 0)
                    frame.missingKeys.push_back(key);
            }
        }
    }
    AddSubstitutes(frame, visible, polygon);
}

// For each missing square, records the gap and then looks for cached tiles to fill it: first up to
// four coarser levels, then the four squares one level finer.
void CVectorTileServer::AddSubstitutes(TFrameRecord& frame, std::vector<std::shared_ptr<CVectorTile>>& visible,
                                       const std::vector<Point2<double>>& viewPolygon) {
    RectFP extent;
    double extentValues[4] = {0, 0, 0, 0};
    m_framework.GetMapExtentRect(CoordType::MapUnits, extentValues);
    extent = RectFP(extentValues[0], extentValues[1], extentValues[2], extentValues[3]);
    for (const TileKey& missing : frame.missingKeys) {
        const RectFP rect = TileCoord(missing.x, missing.y, missing.zoom).MapRect();
        const RectFP gap(std::max(rect.minX, extent.minX), std::max(rect.minY, extent.minY),
                         std::min(rect.maxX, extent.maxX), std::min(rect.maxY, extent.maxY));
        // Parts outside the map extent leave an empty or inverted rectangle, which is not a gap.
        // The gap is recorded whether or not a substitute turns up below.
        if (gap.maxX > gap.minX && gap.maxY > gap.minY)
            frame.gapRects.push_back(gap);
        TileKey ancestor = missing;
        bool found = false;
        for (int32_t step = 0; step < 4 && ancestor.zoom > 0 && !found; step++) {
            // Halving both coordinates goes one level up: x 13 at zoom 10 becomes 6 at zoom 9,
            // then 3 at zoom 8.
            ancestor = TileKey{FloorHalf(ancestor.x), FloorHalf(ancestor.y), ancestor.zoom - 1, ancestor.kind,
                               ancestor.generation};
            std::shared_ptr<CVectorTile> tile;
            // Neighbouring missing squares often share an ancestor, so the list is searched first
            // and the tile is not added twice.
            for (const std::shared_ptr<CVectorTile>& shown : visible) {
                if (shown->key == ancestor)
                    tile = shown;
            }
            if (!tile) {
                tile = GetTile(ancestor, TileRequest::None);
                // A substitute of another generation is listed once too.
                if (tile && std::find(visible.begin(), visible.end(), tile) == visible.end())
                    visible.insert(visible.begin(), tile);
            }
            if (tile) {
                // The area is the missing square, not the ancestor's whole square, paired with the
                // zoom of the tile that fills it.
                frame.fallbackAreas.push_back(FallbackArea{rect, tile->key.zoom});
                found = true;
            }
        }
        if (found)
            continue;
        for (int32_t i = 0; i < 2; i++) {
            for (int32_t j = 0; j < 2; j++) {
                // The reverse of the halving above: x 5 has the children 10 and 11. Each child
                // found covers only its own quarter, so some quarters may stay unfilled.
                const TileKey child{2 * missing.x + i, 2 * missing.y + j, missing.zoom + 1, missing.kind,
                                    missing.generation};
                const RectFP childRect = TileCoord(child.x, child.y, child.zoom).MapRect();
                if (!PolygonIntersectsRect(viewPolygon, true, childRect))
                    continue;
                if (std::shared_ptr<CVectorTile> tile = GetTile(child, TileRequest::None)) {
                    if (std::find(visible.begin(), visible.end(), tile) == visible.end())
                        visible.push_back(tile);
                    frame.fallbackAreas.push_back(FallbackArea{childRect, tile->key.zoom});
                }
            }
        }
    }
}

// Hands the marker bitmap to the back end only when the zoom changes. The zoom is noted last, so a
// level whose style is not there yet is tried again next frame.
void CVectorTileServer::UpdateMarkerIcon(int32_t zoom) {
    if (zoom == m_markerZoom || !m_backEnd)
        return;
    std::shared_ptr<CMapStyle> style;
    {
        // The lock covers only the copy of the pointer; the copy keeps the style alive while its
        // bitmap is used.
        const TMutexLock lock(m_styleMutex);
        style = m_styles[size_t(zoom)];
    }
    if (!style)
        return;
    const Rect& bounds = style->routeVectorSymbolBounds;
    m_backEnd->SetOverlayBitmap(style->routeVectorSymbol, RectFP(double(bounds.minX), double(bounds.minY),
                                                                 double(bounds.maxX), double(bounds.maxY)));
    m_markerZoom = zoom;
}

// Steps the view first, since the zoom level, the tiles and the labels all depend on it. Without a
// back end the tiles are still chosen and requested, but nothing is drawn.
void CVectorTileServer::DrawFrame() {
    const int64_t now = Now();
    if (double(now - m_tileGridUpdateTime) / 1e9 > 1) {
        m_tileGridUpdateTime = now;
        // A tile grid that cannot load its tiles now tries again in a second.
        (void)ResultOf([&] { m_framework.UpdateTiles(); });
    }
    m_frameView = m_animator.Step(now, [&](const Point2<double>& mapUnits, Point2<double>& degrees) {
        uint32_t code = Result::Success;
        degrees = m_framework.ConvertPoint(mapUnits, CoordType::MapUnits, CoordType::Degrees, code);
        return code == Result::Success;
    });
    MarkStaleTiles();
    m_lastFrame = TFrameRecord();
    // Refers to the member itself: GetTile adds its requested keys to m_lastFrame, and they have
    // to land in the same record.
    TFrameRecord& frame = m_lastFrame;
    frame.zoom = FrameZoomLevel(m_frameView.state.scaleDenominator, m_resolutionFactor);
    std::vector<std::shared_ptr<CVectorTile>> visible;
    ChooseTiles(frame, visible);
    for (const std::shared_ptr<CVectorTile>& tile : visible)
        frame.visibleKeys.push_back(tile->key);
    if (m_backEnd) {
        m_backEnd->BeginFrame(m_frameView, frame.gapRects, Color(m_outlineColor.load()), Color(m_buildingColor.load()),
                              Color(m_mapBorderColor));
        UpdateMarkerIcon(frame.zoom);
        // Plain pointers are enough here, because visible shares ownership of the tiles until
        // drawing is done, even if the cache has dropped one.
        std::vector<CTileDrawData*> drawData;
        for (const std::shared_ptr<CVectorTile>& tile : visible) {
            CTileDrawData& data = *tile->drawData;
            data.zoomLevel = tile->key.zoom;
            data.tileMatrix =
                FrameTileMatrix(TileCoord(tile->key.x, tile->key.y, tile->key.zoom).MapRect(), m_frameView);
            // Halves with each level the tile is coarser than the frame: a zoom 10 tile in a zoom
            // 12 frame gets 0.25, a zoom 13 tile gets 2.
            data.relativeScale = float(1 / std::exp2(frame.zoom - tile->key.zoom));
            if (data.style)
                data.layerEnableMask = LayerEnableMask(*data.style);
            drawData.push_back(&data);
        }
        const std::vector<CLabelDrawData*> labels =
            m_backEnd->drawsLabels ? FrameLabels() : std::vector<CLabelDrawData*>();
        m_backEnd->DrawTiles(drawData, labels, frame.fallbackAreas,
                             m_framework.Draw3DBuildings() ? BuildingDrawing::Shown : BuildingDrawing::Hidden);
    }
    // Takes effect at the next GetTile, which does the trimming.
    m_cacheCapacity = FrameTileCacheCapacity(frame.keysInView);
}

} // namespace ZandrivelCore
