#pragma once

#include "geometry/shapes/Rect.h"
#include "geometry/transform/AffineTransform.h"
#include "mapdata/db/LayerRequest.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "rendering/draw/MapDrawParam.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace ZandrivelCore {

class CMap;
class CMapStore;
class CMapStyle;

// Whether a store made for a frame also carries the combined icons its labels need.
enum class StoreIcons {
    AsFetched,
    Combined
};

// The store of a map view's last frame, kept for the frames after it: a
// redraw of the same view (after a change that leaves the objects as they
// were: a layer of notices, a route line drawn over, a forced repaint) draws
// the objects read, styled and sorted before, and a small pan transforms them
// anew from map units. It is read again when the data, the compiled style,
// the fetch switches of the draw parameters, the scale, rotation or tilt of
// the view change, or when a pan leaves the area read.
//
// Objects are cut where the area read ends, and dashes, symbols and line
// labels are placed from those ends; so that a panned view draws what a fresh
// read of it draws, the area read is not the view's own but the view's
// snapped outward to a grid of map units at the view's scale. Every view
// whose snapped area is the same reads, and so draws, the same objects. One
// thread at a time, the map's.
class CKeptMapStore {
public:
    // The store to draw the map's view from, its objects in 1/64 display
    // pixel: the kept one when the map rectangle the view needs (map units),
    // snapped to the grid, is the one it was read for and the view differs
    // at most by a pan, else one read anew for that snapped rectangle and
    // kept. A failure while reading or transforming keeps nothing and passes out.
    std::shared_ptr<CMapStore> StoreFor(CMap& map, const std::shared_ptr<const CMapDrawParam>& drawParam,
                                        const RectFP& neededMapRect, ClipMode clipMode, StoreIcons icons);
    // Forgets the kept store, so that the next frame reads anew.
    void Drop() noexcept;
    // How many stores were read since this was made.
    uint64_t Reads() const noexcept { return m_reads; }
    // The rectangle read for a view needing the map rectangle: the needed one
    // snapped outward to a grid whose step is a power of two of map units,
    // between a 32nd and a 16th of the rectangle's longer side.
    static RectFP SnappedArea(const RectFP& neededMapRect) noexcept;

private:
    // What must be equal for the kept objects to still be those a fresh read
    // gives, apart from where they lie.
    struct TKey {
        std::shared_ptr<const CMapStyle> style;
        std::shared_ptr<const CMapDataBaseArray> dataBases;
        int32_t dataSetChanges = 0;
        // Per data base: whether it is drawn, and its content version when writable.
        std::vector<uint64_t> dataBaseStates;
        bool drawObjects = true;
        std::set<String, TStringLess> disabledLayers;
        ClipMode clipMode = ClipMode::Clip;
        StoreIcons icons = StoreIcons::AsFetched;
        // The view's scale, rotation and tilt: its transform without the translation.
        AffineTransform linear;
        int32_t thinningStep = 1;

        bool operator==(const TKey& other) const;
    };

    static TKey KeyOf(CMap& map, const std::shared_ptr<const CMapDrawParam>& drawParam, ClipMode clipMode,
                      StoreIcons icons);
    std::shared_ptr<CMapStore> Read(CMap& map, TKey key, const std::shared_ptr<const CMapDrawParam>& drawParam,
                                    const RectFP& mapRect);
    std::shared_ptr<CMapStore> Moved(CMap& map);

    std::shared_ptr<CMapStore> m_store;
    TKey m_key;
    RectFP m_keptMapRect;
    // The whole transform the kept objects are in now.
    AffineTransform m_transform;
    uint64_t m_reads = 0;
};

} // namespace ZandrivelCore
