#pragma once

#include "mapdata/db/MapDataContext.h"

#include <cstddef>
#include <vector>

namespace ZandrivelCore {

class OnlineType1DataBase;

// The query context of an online map: fetches every object of the layer in
// the request's rectangle with one objects request, then hands them out one
// by one, filtered by the request's conditions.
class OnlineType1Context final : public CMapDataContext {
public:
    explicit OnlineType1Context(OnlineType1DataBase& dataBase) noexcept;
    ~OnlineType1Context() override;

    // False when the request's rectangle misses the extent (the widened
    // extent for "map-border"); an empty rectangle stands for the extent.
    // Then Result::Unimplemented for a request that asks for clipping, before
    // anything is fetched; else fetches the layer unclipped within the
    // extent and answers whether any object came.
    bool Query() override;
    // The next object fetched, in reply order: with a condition list, the
    // index of the condition it meets (objects meeting none are dropped),
    // else -1, in the low half of its indices; null after the last.
    MapObjectPointer Next() override;

private:
    OnlineType1DataBase& m_online;
    std::vector<MapObjectPointer> m_objects;
    size_t m_next = 0;
};

} // namespace ZandrivelCore
