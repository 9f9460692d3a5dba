/*
 * Keeps map objects in two structures under one mutex: a map by identifier, which owns them, and a
 * spatial tree, which points at them by their index boxes. Insertion files an object in the map
 * first and then in the tree; removal goes the other way, so that the tree is not left pointing at
 * a destroyed object. The extent follows the tree: it grows with a new box and is made again from
 * the tree's root once a box on its edge has gone. Searches walk the tree, filter by layer and
 * condition, and give copies to the caller.
 */
#include "mapdata/db/MemoryMapData.h"

#include "foundation/core/Result.h"
#include "foundation/core/ScopeGuard.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/db/LayerRequest.h"
#include "mapdata/db/ObjectCondition.h"
#include "mapdata/objects/MapObject.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace ZandrivelCore {

namespace {

constexpr uint64_t KLargestIdentifier = std::numeric_limits<uint64_t>::max();

// One more unit of extent: past the top of the 32-bit range the rectangle
// grows downward instead, rather than wrapping round.
void GrowByOne(int32_t& minimum, int32_t& maximum) noexcept {
    // A point at x = 5 gets the range 5 to 6; one at Rect::Highest gets Highest - 1 to Highest,
    // since adding one there would overflow a signed integer.
    if (maximum < Rect::Highest)
        ++maximum;
    else
        --minimum;
}

// Which objects of the index a search passes on: those of one layer that the
// condition, when there is one, selects.
class TSearchHandler {
public:
    // Only references are kept, so the layer name and the condition must outlive the handler.
    TSearchHandler(const MString& layer, const MObjectCondition* condition) noexcept
        : m_layer(layer), m_condition(condition) {}

    // The condition index of an object the search takes, or nothing.
    std::optional<int32_t> Accept(const MapObject& object) const {
        if (!object.LayerName() || !object.LayerName()->Equals(m_layer))
            return std::nullopt;
        // Without a condition each object of the layer is taken with index 0, so 0 is a hit and
        // only an empty optional is a miss.
        if (!m_condition)
            return 0;
        return m_condition->Match(object);
    }

private:
    const MString& m_layer;
    const MObjectCondition* m_condition;
};

// An owned copy of a stored object for a request: clipped to the region as
// the clip mode asks, whole otherwise; null when clipping leaves nothing.
MapObjectPointer CopyForRequest(const MapObject& object, const ClipRegion& region, ClipMode mode) {
    if (mode != ClipMode::Whole) {
        MapObjectPointer clipped;
        const SplitLines split =
            mode == ClipMode::ClipKeepingSplitLines ? SplitLines::KeepWhole : SplitLines::OneObject;
        // True means the clip was carried out, even when its result is null and nothing of the
        // object lies in the region. On false the object is copied whole below.
        if (object.ClipToRegion(region, clipped, nullptr, split))
            return clipped;
    }
    uint32_t error = Result::Success;
    MapObjectPointer copy = object.CopyToBasicObject(error);
    if (!copy)
        throw Result(error);
    return copy;
}

} // namespace

Rect CMemoryMapDataBase::CData::IndexBox(const MapObject& object) noexcept {
    Rect box = object.BoundingBox();
    // One flat axis is enough to grow both: a horizontal line from (0, 3) to (10, 3) is filed as 0
    // to 11 by 3 to 4. Insertion and removal must both use this box, or the tree would be asked to
    // remove an object under a box it was not filed with.
    if (box.minX >= box.maxX || box.minY >= box.maxY) {
        GrowByOne(box.minX, box.maxX);
        GrowByOne(box.minY, box.maxY);
    }
    return box;
}

uint64_t CMemoryMapDataBase::CData::AllocateId() {
    // The counter has wrapped round; 0 is skipped because Insert reads it as a request for a new
    // identifier.
    if (m_nextId == 0)
        m_nextId = 1;
    const uint64_t candidate = m_nextId++;
    if (!m_objects.contains(candidate))
        return candidate;
    // The candidate was just found in the map, so the map is not empty and rbegin is valid.
    const uint64_t largest = m_objects.rbegin()->first;
    // Adding one to the largest possible value would give 0, hence the search for a gap instead.
    if (largest != KLargestIdentifier)
        return largest + 1;
    // Walks the ascending keys until one lies beyond the running value: with 1, 2 and 4 in use,
    // free goes to 2, then 3, and the 4 ends the loop with 3 as the result.
    uint64_t free = 1;
    for (const auto& entry : m_objects) {
        if (entry.first > free)
            break;
        if (entry.first == free)
            ++free;
    }
    return free;
}

std::shared_ptr<const String> CMemoryMapDataBase::CData::FindOrAddLayer(const MString& name) {
    for (const std::shared_ptr<const String>& layer : m_layers)
        if (layer->Equals(name))
            return layer;
    m_layers.push_back(std::make_shared<const String>(name));
    // Moved after the name is in the list, so a push_back that throws leaves the generation
    // unchanged.
    m_layerGeneration.fetch_add(1);
    return m_layers.back();
}

bool CMemoryMapDataBase::CData::HasLayer(const MString& name) const noexcept {
    return std::any_of(m_layers.begin(), m_layers.end(),
                       [&](const std::shared_ptr<const String>& layer) { return layer->Equals(name); });
}

void CMemoryMapDataBase::CData::InsertObjectLocked(MapObjectPointer object, ExistingObject existing) {
    const uint64_t identifier = object->Identifier();
    bool touched = false;
    if (const auto found = m_objects.find(identifier); found != m_objects.end()) {
        if (existing == ExistingObject::Keep)
            return;
        // The old object must be gone before the emplace below, which would not overwrite an entry
        // with the same key. Whether it touched the extent is kept for later, when the new box is
        // in the tree too.
        touched = RemoveObjectLocked(*found->second);
    }
    const Rect box = IndexBox(*object);
    // Taken before the pointer is moved into the map; the tree files this raw pointer while the
    // map owns the object.
    const MapObject* stored = object.get();
    m_objects.emplace(identifier, std::move(object));
    m_editCount.fetch_add(1);
    // Covers both tree calls below: if either throws, the new object leaves the map again, so the
    // map holds no object that searches cannot find. A replaced object is not brought back, so the
    // extent is made again when that one touched it.
    TScopeGuard unfile([&]() ZC_REQUIRES(m_mutex) noexcept {
        m_objects.erase(identifier);
        if (touched)
            RecomputeExtent();
    });
    m_tree.ReserveSpareNodes();
    m_tree.Insert(box, stored);
    unfile.Dismiss();
    // The old box may have held the extent's edge, and combining can only widen, so the extent is
    // taken from the tree, which already has the new box.
    if (touched) {
        RecomputeExtent();
        return;
    }
    m_extent.Combine(box);
    BumpChangeCounter();
}

void CMemoryMapDataBase::CData::InsertObjectMerging(MapObjectPointer object) {
    // Matches are gathered first and removed after the search, because removal changes the tree
    // being walked.
    std::vector<const MapObject*> near;
    if (m_tree.HasRoot()) {
        // The object must have a layer name here, as it is used without a null check.
        const TSearchHandler handler(*object->LayerName(), nullptr);
        uint64_t hits = 0;
        m_tree.SearchNearEqual(
            KMergeTolerance, object->BoundingBox(),
            [&](const MapObject* candidate) {
                if (handler.Accept(*candidate))
                    near.push_back(candidate);
                return true;
            },
            hits);
    }
    bool touched = false;
    const Text label = object->Label();
    // Being near in the same layer is not enough: feature info and label must match too, so two
    // differently labelled points at one place both stay. The removal stands left of the || so
    // that it runs even when touched is already true.
    for (const MapObject* candidate : near)
        if (candidate->GetFeatureInfo() == object->GetFeatureInfo() && candidate->Label().Equals(label))
            touched = RemoveObjectLocked(*candidate) || touched;
    // Done before the insertion, which otherwise would combine the new box with an extent that
    // still covers the removed objects.
    if (touched)
        RecomputeExtent();
    // Replace matters for objects that bring their own identifier: one already stored under it
    // gives way even if it was not near.
    InsertObjectLocked(std::move(object), ExistingObject::Replace);
}

bool CMemoryMapDataBase::CData::RemoveObjectLocked(const MapObject& object) {
    // The box the object was filed under, which is what widened the extent;
    // the bare bounding box of a point lies inside the extent's edge and would
    // leave a stale extent behind.
    const Rect box = IndexBox(object);
    // Only a box on the edge can make the extent shrink: with an extent of 0 to 100 on both axes,
    // a box of 40 to 60 leaves it as it is, while one reaching 100 may have been the only one to
    // do so.
    const bool touched = box.minX == m_extent.minX || box.maxX == m_extent.maxX || box.minY == m_extent.minY ||
                         box.maxY == m_extent.maxY;
    m_tree.ReserveSpareNodes();
    if (m_tree.HasRoot())
        m_tree.Remove(box, &object);
    // Destroys the object the parameter refers to, so neither this function nor its caller may use
    // it afterwards.
    m_objects.erase(object.Identifier());
    m_editCount.fetch_add(1);
    return touched;
}

void CMemoryMapDataBase::CData::RecomputeExtent() noexcept {
    // With no root there is no cover and the extent falls back to the zero rectangle.
    m_extent = m_tree.RootCover().value_or(Rect());
    BumpChangeCounter();
}

uint64_t CMemoryMapDataBase::CData::DeleteAllLocked() noexcept {
    const uint64_t count = m_objects.size();
    // The tree goes first because it holds plain pointers to the objects the map destroys.
    m_tree.Clear();
    m_tree.TrimSpareNodes();
    m_objects.clear();
    m_editCount.fetch_add(1);
    m_extent = Rect();
    BumpChangeCounter();
    return count;
}

uint64_t CMemoryMapDataBase::CData::DeleteRangeLocked(uint64_t first, uint64_t last,
                                                      const MObjectCondition* condition) {
    const size_t before = m_objects.size();
    bool touched = false;
    // Also when a condition fails half-way: what went before it is gone.
    const TScopeGuard recompute([&]() ZC_REQUIRES(m_mutex) noexcept {
        if (touched)
            RecomputeExtent();
    });
    // When first is greater than last, the entry found already lies past last and nothing is
    // deleted.
    for (auto entry = m_objects.lower_bound(first); entry != m_objects.end() && entry->first <= last;) {
        const MapObject& object = *entry->second;
        // Advanced before the removal, since erasing a map entry invalidates iterators to that
        // entry only.
        ++entry;
        if (!condition || condition->Match(object))
            touched = RemoveObjectLocked(object) || touched;
    }
    return before - m_objects.size();
}

MapObjectList CMemoryMapDataBase::CData::CollectObjectsLocked(const TLayerRequest& request,
                                                              const MObjectCondition* condition) const {
    MapObjectList results;
    if (request.layerName.Empty() || !HasLayer(request.layerName))
        return results;
    // Filled only for an empty request rectangle, so that a given region is used in place without
    // being copied.
    std::optional<ClipRegion> wholeExtent;
    if (request.region.Bounds().IsEmpty())
        wholeExtent.emplace(m_extent);
    const ClipRegion& region = wholeExtent ? *wholeExtent : request.region;
    // A region wholly outside the extent can hold nothing, which saves the walk through the tree.
    if (region.Bounds().Intersects(m_extent) && m_tree.HasRoot()) {
        const TSearchHandler handler(request.layerName, condition);
        uint64_t hits = 0;
        m_tree.SearchOverlapping(
            region.Bounds(),
            [&](const MapObject* object) {
                const std::optional<int32_t> conditionIndex = handler.Accept(*object);
                if (!conditionIndex)
                    return true;
                MapObjectPointer copy = CopyForRequest(*object, region, request.clipMode);
                if (copy) {
                    // Set on the copy, so the stored object does not carry the result of one
                    // request into the next.
                    copy->SetConditionIndex(*conditionIndex);
                    results.push_back(std::move(copy));
                }
                return true;
            },
            hits);
    }
    // The tree yields objects in an order that depends on its shape; sorting makes the result
    // independent of it.
    std::sort(results.begin(), results.end(),
              [](const MapObjectPointer& a, const MapObjectPointer& b) { return a->Identifier() < b->Identifier(); });
    return results;
}

uint64_t CMemoryMapDataBase::CData::Insert(const MString& layer, uint64_t identifier, ExistingObject existing,
                                           const ObjectMaker& make) {
    const TMutexLock lock(m_mutex);
    if (identifier == 0)
        identifier = AllocateId();
    // The maker runs with the mutex held and must not call a locking operation of this record. The
    // layer is added before it runs, so a new layer stays even when Keep drops the object.
    InsertObjectLocked(make(FindOrAddLayer(layer), identifier), existing);
    return identifier;
}

uint64_t CMemoryMapDataBase::CData::InsertMerging(const MString& layer, const ObjectMaker& make) {
    const TMutexLock lock(m_mutex);
    const uint64_t identifier = AllocateId();
    InsertObjectMerging(make(FindOrAddLayer(layer), identifier));
    return identifier;
}

void CMemoryMapDataBase::CData::WithLock(const std::function<void(TLockedWriter&)>& reader) {
    const TMutexLock lock(m_mutex);
    TLockedWriter writer(*this);
    reader(writer);
}

bool CMemoryMapDataBase::CData::TLockedWriter::IsEmpty() const {
    // The writer's methods reach guarded data without locking; the assertion states that WithLock
    // holds the mutex.
    m_data.m_mutex.AssertHeld();
    return m_data.m_objects.empty();
}

void CMemoryMapDataBase::CData::TLockedWriter::AddLayer(const MString& name) {
    m_data.m_mutex.AssertHeld();
    m_data.FindOrAddLayer(name);
}

std::vector<std::shared_ptr<const String>>
CMemoryMapDataBase::CData::TLockedWriter::Layers(uint32_t& generation) const {
    m_data.m_mutex.AssertHeld();
    generation = m_data.LayerGeneration();
    return m_data.m_layers;
}

uint64_t CMemoryMapDataBase::CData::TLockedWriter::AllocateId() {
    m_data.m_mutex.AssertHeld();
    return m_data.AllocateId();
}

void CMemoryMapDataBase::CData::TLockedWriter::InsertMerging(MapObjectPointer object) {
    m_data.m_mutex.AssertHeld();
    // The object comes ready made with its own layer name, so unlike the other insertions nothing
    // has registered that layer yet.
    if (!m_data.HasLayer(*object->LayerName()))
        m_data.FindOrAddLayer(*object->LayerName());
    m_data.InsertObjectMerging(std::move(object));
}

uint64_t CMemoryMapDataBase::CData::DeleteAll() noexcept {
    const TMutexLock lock(m_mutex);
    return DeleteAllLocked();
}

uint64_t CMemoryMapDataBase::CData::DeleteRange(uint64_t first, uint64_t last, const MObjectCondition* condition) {
    const TMutexLock lock(m_mutex);
    return DeleteRangeLocked(first, last, condition);
}

MapObjectList CMemoryMapDataBase::CData::CollectObjects(const TLayerRequest& request,
                                                        const MObjectCondition* condition) const {
    const TMutexLock lock(m_mutex);
    return CollectObjectsLocked(request, condition);
}

MapObjectPointer CMemoryMapDataBase::CData::CopyOf(uint64_t identifier) const {
    const TMutexLock lock(m_mutex);
    const auto found = m_objects.find(identifier);
    if (found == m_objects.end())
        throw Result(Result::NotFound);
    uint32_t error = Result::Success;
    // Copied while the lock is held, so no other thread can delete the original halfway.
    MapObjectPointer copy = found->second->CopyToBasicObject(error);
    if (!copy)
        throw Result(error);
    return copy;
}

bool CMemoryMapDataBase::CData::HasObject(uint64_t identifier) const {
    const TMutexLock lock(m_mutex);
    return m_objects.contains(identifier);
}

size_t CMemoryMapDataBase::CData::ObjectCount() const {
    const TMutexLock lock(m_mutex);
    return m_objects.size();
}

std::vector<uint64_t> CMemoryMapDataBase::CData::Identifiers() const {
    const TMutexLock lock(m_mutex);
    std::vector<uint64_t> identifiers;
    identifiers.reserve(m_objects.size());
    for (const auto& entry : m_objects)
        identifiers.push_back(entry.first);
    return identifiers;
}

Rect CMemoryMapDataBase::CData::Extent(uint32_t* changeCounter) const {
    const TMutexLock lock(m_mutex);
    if (changeCounter)
        *changeCounter = m_changeCounter.load();
    return m_extent;
}

std::vector<std::shared_ptr<const String>> CMemoryMapDataBase::CData::Layers(uint32_t* generation) const {
    const TMutexLock lock(m_mutex);
    if (generation)
        *generation = m_layerGeneration.load();
    return m_layers;
}

CMemoryMapDataBase::CData::IndexShape CMemoryMapDataBase::CData::Index() const {
    const TMutexLock lock(m_mutex);
    return {m_tree.HasRoot(), m_tree.RootLevel(), m_tree.SpareNodeCount()};
}

} // namespace ZandrivelCore
