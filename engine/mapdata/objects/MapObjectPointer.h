#pragma once

#include <memory>
#include <type_traits>

namespace ZandrivelCore {

class MapObject;

// Gives a map object back the way it was made: a heap object is deleted, an
// object placed in a query's allocator is only destroyed, as the allocator
// frees its memory as a whole. Stateless, so an owning pointer stays one word.
struct DeleteMapObject {
    DeleteMapObject() noexcept = default;
    // Lets the owner of a heap-made object (std::make_unique) become a
    // MapObjectPointer.
    template <typename TObject>
    requires std::is_convertible_v<TObject*, MapObject*> DeleteMapObject(std::default_delete<TObject>)
    noexcept {}

    // Releases the object; nothing for null.
    void operator()(MapObject* object) const noexcept;
};

// The single owner of a map object, wherever its memory lies.
using MapObjectPointer = std::unique_ptr<MapObject, DeleteMapObject>;

} // namespace ZandrivelCore
