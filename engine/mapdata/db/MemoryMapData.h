#pragma once

#include "foundation/core/String.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/db/RTree.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace ZandrivelCore {

class MObjectCondition;
struct TLayerRequest;

// The objects of an in-memory data base and everything derived from them,
// shared by all its clones. One plain mutex guards it all; the operations
// below marked "locked" expect the caller to hold it and call only each other,
// never the data base's public operations, since the mutex is not recursive.
// The change counter and the layer generation are also read without the lock,
// so that clones can tell cheaply whether their cached copies are current.
class CMemoryMapDataBase::CData {
public:
    using ObjectMap = std::map<uint64_t, MapObjectPointer>;

    // Identifiers handed out start at 2^32, leaving the lower ones to objects
    // whose identifiers come with them.
    static constexpr uint64_t KFirstIdentifier = 4294967296;
    // Merging insertion takes objects whose boxes lie this close for the same one.
    static constexpr int32_t KMergeTolerance = 64;

    CData() = default;
    CData(const CData&) = delete;
    CData& operator=(const CData&) = delete;

    std::mutex& Mutex() const noexcept { return m_mutex; }

    // -- Locked --

    // The next free identifier: the counter's next value, or when that is in
    // use the largest identifier in use plus one, or when that is the largest
    // there is the smallest positive one free.
    uint64_t AllocateId();
    // The shared name of the layer, added when new.
    std::shared_ptr<const String> FindOrAddLayer(const MString& name);
    // True when a layer has exactly the name.
    bool HasLayer(const MString& name) const noexcept;
    // Files the finished object under its identifier; an existing object with
    // that identifier stays (the new one is dropped) or is replaced. When
    // memory runs out the new object is dropped and the failure passed on.
    void InsertObjectLocked(MapObjectPointer object, ExistingObject existing);
    // Removes the objects of the new one's layer with its feature-info word and
    // label whose boxes lie within KMergeTolerance of its box, then files it,
    // replacing any object with its identifier.
    void InsertObjectMerging(MapObjectPointer object);
    // Takes the object out of the index and the map, destroying it; true when
    // its box touched the extent, which then needs RecomputeExtent.
    bool RemoveObjectLocked(const MapObject& object);
    // The extent made again from the index.
    void RecomputeExtent() noexcept;
    // Empties the data, index included; the layers stay. Gives the number of
    // objects deleted.
    uint64_t DeleteAllLocked() noexcept;
    // Deletes the objects from first to last (inclusive) that the condition
    // selects, all without one; gives their number.
    uint64_t DeleteRangeLocked(uint64_t first, uint64_t last, const MObjectCondition* condition);
    // Copies of the objects of the request's layer in its region (the extent
    // for an empty rectangle) that the condition selects, clipped as the
    // request asks, sorted by identifier.
    MapObjectList CollectObjectsLocked(const TLayerRequest& request, const MObjectCondition* condition) const;

    const ObjectMap& Objects() const noexcept { return m_objects; }
    // The union of the index's rectangles; zero when there are no objects.
    const Rect& Extent() const noexcept { return m_extent; }
    const std::vector<std::shared_ptr<const String>>& Layers() const noexcept { return m_layers; }
    const TRTree<const MapObject>& Index() const noexcept { return m_tree; }

    // -- Unlocked --

    // Moves whenever the extent may have changed.
    uint32_t ChangeCounter() const noexcept { return m_changeCounter.load(); }
    // Moves whenever a layer is added.
    uint32_t LayerGeneration() const noexcept { return m_layerGeneration.load(); }

    // The rectangle an object is filed under: its bounding box, grown by one
    // unit on both axes when it lacks width or height, so that every rectangle
    // in the index has area.
    static Rect IndexBox(const MapObject& object) noexcept;

private:
    void BumpChangeCounter() noexcept { m_changeCounter.fetch_add(1); }

    mutable std::mutex m_mutex;
    ObjectMap m_objects;
    TRTree<const MapObject> m_tree;
    uint64_t m_nextId = KFirstIdentifier;
    std::vector<std::shared_ptr<const String>> m_layers;
    std::atomic<uint32_t> m_changeCounter{0};
    Rect m_extent;
    std::atomic<uint32_t> m_layerGeneration{0};
};

} // namespace ZandrivelCore
