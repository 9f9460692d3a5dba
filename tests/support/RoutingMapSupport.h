#pragma once

#include "mapdata/db/MapDataBaseArray.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"

#include <memory>
#include <utility>

namespace ZandrivelCore::Testing {

// A shared map over exactly these data bases in their order, as a route
// manager holds one: no writable map joins them, so routers made over it see
// the same route data as the array. Null without data bases.
inline std::shared_ptr<CMap> MapOverDataBases(std::shared_ptr<const CMapDataBaseArray> dataBases) {
    if (!dataBases || dataBases->empty())
        return nullptr;
    return std::make_shared<CMap>(std::make_shared<FrameworkMapDataSet>(nullptr, std::move(dataBases)), 0, 0);
}

// A router of the kind over the shared map of the data bases and the data
// bases themselves, followed by the kind's other arguments.
template <class TRouterKind, class... TArguments>
std::unique_ptr<TRouterKind> MakeRouterOver(std::shared_ptr<const CMapDataBaseArray> dataBases,
                                            TArguments&&... arguments) {
    std::shared_ptr<CMap> map = MapOverDataBases(dataBases);
    return std::make_unique<TRouterKind>(std::move(map), std::move(dataBases), std::forward<TArguments>(arguments)...);
}

} // namespace ZandrivelCore::Testing
