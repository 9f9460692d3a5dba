#include "mapdata/objects/MapObjectPointer.h"

#include "mapdata/objects/MapObject.h"

#include <cstddef>
#include <memory>
#include <new>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// A point object that counts how often its destructor runs.
class TCountedObject : public MapObject {
public:
    explicit TCountedObject(int& destroyed) : MapObject(nullptr, MapObjectType::Point), m_destroyed(&destroyed) {}
    ~TCountedObject() override { ++*m_destroyed; }

    size_t ContourCount() const override { return 1; }
    ContourView Contour(size_t) const override { return ContourView(&m_point, 1, false); }
    bool MayHaveCurves() const override { return false; }
    Text StringAttributes() const override { return Text(); }
    Text Label() const override { return Text(); }
    WritableContourView WritableContour(size_t) override { return WritableContourView(m_point); }

private:
    int* m_destroyed;
    Point m_point;
};

// The same object placed in memory it does not own, as the allocator of a
// query lends it.
class TPlacedObject final : public TCountedObject {
public:
    using TCountedObject::TCountedObject;

protected:
    void Dispose() noexcept override { this->~TPlacedObject(); }
};

static_assert(sizeof(MapObjectPointer) == sizeof(void*), "the deleter carries no state");

TEST(MapObjectPointer, HeapObjectsAreDestroyedOnceAndFreed) {
    int destroyed = 0;
    // Made as any heap object is; the sanitizer reports a leak if it is not freed.
    MapObjectPointer object = std::make_unique<TCountedObject>(destroyed);
    object.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(MapObjectPointer, PlacedObjectsAreDestroyedOnceAndNotFreed) {
    int destroyed = 0;
    alignas(TPlacedObject) std::byte storage[sizeof(TPlacedObject)];
    // The sanitizer reports a bad free if the pointer gives the storage back.
    MapObjectPointer object(::new (storage) TPlacedObject(destroyed));
    MapObjectList list;
    list.push_back(std::move(object));
    list.clear();
    EXPECT_EQ(destroyed, 1);
}

} // namespace
} // namespace ZandrivelCore
