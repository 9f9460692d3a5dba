#pragma once

#include "foundation/core/Mutex.h"
#include "foundation/core/String.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/db/RTree.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class MObjectCondition;
struct TLayerRequest;

// The objects of an in-memory data base and everything derived from them,
// shared by all its clones. One plain mutex guards it all; every public
// operation takes it itself and gives copies, never references into the
// guarded data. The change counter and the layer generation are also read
// without the lock, so that clones can tell cheaply whether their cached
// copies are current.
class CMemoryMapDataBase::CData {
public:
    // Makes the object to insert, given its shared layer name and identifier.
    using ObjectMaker = std::function<MapObjectPointer(std::shared_ptr<const String> layer, uint64_t identifier)>;

    // Identifiers handed out start at 2^32, leaving the lower ones to objects
    // whose identifiers come with them.
    static constexpr uint64_t KFirstIdentifier = 4294967296;
    // Merging insertion takes objects whose boxes lie this close for the same one.
    static constexpr int32_t KMergeTolerance = 64;

    // The state of the spatial index, for checking how it grows and shrinks.
    struct IndexShape {
        bool hasRoot = false;
        // -1 without a root.
        int32_t rootLevel = -1;
        int32_t spareNodes = 0;
    };

    // What a reader that fills the record in one go (a ZRMS stream) may do.
    // It exists only inside WithLock and relies on the lock held there, so
    // it never takes the lock itself.
    class TLockedWriter {
    public:
        TLockedWriter(const TLockedWriter&) = delete;
        TLockedWriter& operator=(const TLockedWriter&) = delete;

        // True when the record holds no object.
        bool IsEmpty() const;
        // Adds the layer unless the record has one of exactly that name.
        void AddLayer(const MString& name);
        // The layer names with the generation they belong to.
        std::vector<std::shared_ptr<const String>> Layers(uint32_t& generation) const;
        // The next free identifier.
        uint64_t AllocateId();
        // Files the finished object under its own identifier by merging
        // insertion; its layer is added to the record when the record lacks it,
        // so that requests for that layer find it.
        void InsertMerging(MapObjectPointer object);

    private:
        friend class CData;
        explicit TLockedWriter(CData& data) noexcept : m_data(data) {}

        CData& m_data;
    };

    CData() = default;
    CData(const CData&) = delete;
    CData& operator=(const CData&) = delete;

    // Files the object the maker makes under the identifier, or under a new
    // one (AllocateId) for 0, in the named layer (added when new); gives the
    // identifier. An existing object with that identifier stays (the new one
    // is dropped) or is replaced. When memory runs out the new object is
    // dropped and the failure passed on.
    uint64_t Insert(const MString& layer, uint64_t identifier, ExistingObject existing, const ObjectMaker& make)
        ZC_EXCLUDES(m_mutex);
    // Files the object the maker makes under a new identifier in the named
    // layer, first removing the objects of that layer with its feature-info
    // word and label whose boxes lie within KMergeTolerance of its box; gives
    // the identifier.
    uint64_t InsertMerging(const MString& layer, const ObjectMaker& make) ZC_EXCLUDES(m_mutex);
    // Runs the reader with the lock held throughout, handing it the writer;
    // the reader must call nothing that takes the lock again. What the reader
    // filed before a failure stays, and the failure passes out.
    void WithLock(const std::function<void(TLockedWriter&)>& reader) ZC_EXCLUDES(m_mutex);
    // Empties the data, index included; the layers stay. Gives the number of
    // objects deleted.
    uint64_t DeleteAll() noexcept ZC_EXCLUDES(m_mutex);
    // Deletes the objects from first to last (inclusive) that the condition
    // selects, all without one; gives their number.
    uint64_t DeleteRange(uint64_t first, uint64_t last, const MObjectCondition* condition) ZC_EXCLUDES(m_mutex);
    // Copies of the objects of the request's layer in its region (the extent
    // for an empty rectangle) that the condition selects, clipped as the
    // request asks, sorted by identifier.
    MapObjectList CollectObjects(const TLayerRequest& request, const MObjectCondition* condition) const
        ZC_EXCLUDES(m_mutex);
    // A copy of the object with the identifier; Result::NotFound for none.
    MapObjectPointer CopyOf(uint64_t identifier) const ZC_EXCLUDES(m_mutex);

    bool HasObject(uint64_t identifier) const ZC_EXCLUDES(m_mutex);
    size_t ObjectCount() const ZC_EXCLUDES(m_mutex);
    // The identifiers of all objects, ascending.
    std::vector<uint64_t> Identifiers() const ZC_EXCLUDES(m_mutex);
    // The union of the index's rectangles, zero when there are no objects;
    // with the change counter it belongs to when asked.
    Rect Extent(uint32_t* changeCounter = nullptr) const ZC_EXCLUDES(m_mutex);
    // The layer names, with the generation they belong to when asked.
    std::vector<std::shared_ptr<const String>> Layers(uint32_t* generation = nullptr) const ZC_EXCLUDES(m_mutex);
    IndexShape Index() const ZC_EXCLUDES(m_mutex);

    // -- Unlocked --

    // Moves whenever the extent may have changed.
    uint32_t ChangeCounter() const noexcept { return m_changeCounter.load(); }
    // Moves whenever a layer is added.
    uint32_t LayerGeneration() const noexcept { return m_layerGeneration.load(); }
    // Moves with every object inserted, replaced or deleted, also where the
    // extent stays and the change counter with it.
    uint64_t EditCount() const noexcept { return m_editCount.load(); }

    // The rectangle an object is filed under: its bounding box, grown by one
    // unit on both axes when it lacks width or height, so that every rectangle
    // in the index has area.
    static Rect IndexBox(const MapObject& object) noexcept;

private:
    using ObjectMap = std::map<uint64_t, MapObjectPointer>;

    // The next free identifier: the counter's next value, or when that is in
    // use the largest identifier in use plus one, or when that is the largest
    // there is the smallest positive one free.
    uint64_t AllocateId() ZC_REQUIRES(m_mutex);
    // The shared name of the layer, added when new.
    std::shared_ptr<const String> FindOrAddLayer(const MString& name) ZC_REQUIRES(m_mutex);
    // True when a layer has exactly the name.
    bool HasLayer(const MString& name) const noexcept ZC_REQUIRES(m_mutex);
    void InsertObjectLocked(MapObjectPointer object, ExistingObject existing) ZC_REQUIRES(m_mutex);
    void InsertObjectMerging(MapObjectPointer object) ZC_REQUIRES(m_mutex);
    // Takes the object out of the index and the map, destroying it; true when
    // its box touched the extent, which then needs RecomputeExtent.
    bool RemoveObjectLocked(const MapObject& object) ZC_REQUIRES(m_mutex);
    // The extent made again from the index.
    void RecomputeExtent() noexcept ZC_REQUIRES(m_mutex);
    uint64_t DeleteAllLocked() noexcept ZC_REQUIRES(m_mutex);
    uint64_t DeleteRangeLocked(uint64_t first, uint64_t last, const MObjectCondition* condition) ZC_REQUIRES(m_mutex);
    MapObjectList CollectObjectsLocked(const TLayerRequest& request, const MObjectCondition* condition) const
        ZC_REQUIRES(m_mutex);
    void BumpChangeCounter() noexcept { m_changeCounter.fetch_add(1); }

    mutable TMutex m_mutex;
    ObjectMap m_objects ZC_GUARDED_BY(m_mutex);
    TRTree<const MapObject> m_tree ZC_GUARDED_BY(m_mutex);
    uint64_t m_nextId ZC_GUARDED_BY(m_mutex) = KFirstIdentifier;
    std::vector<std::shared_ptr<const String>> m_layers ZC_GUARDED_BY(m_mutex);
    std::atomic<uint32_t> m_changeCounter{0};
    std::atomic<uint64_t> m_editCount{0};
    Rect m_extent ZC_GUARDED_BY(m_mutex);
    std::atomic<uint32_t> m_layerGeneration{0};
};

} // namespace ZandrivelCore
