/*
 * Chooses the data bases a router is built on. Each data base is sorted into one group by
 * JoinedGroup, and whole groups then compete: first the one FirstKind names for the requested
 * type, then those in fallback order, and last the online group. The overload for a map runs the
 * same choice and adds shared ownership of the array, which the plain one leaves to its caller.
 */
#include "routing/router/RouteDataSelection.h"

#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapMetaData.h"
#include "rendering/view/Map.h"

#include <array>
#include <cstddef>
#include <optional>

namespace ZandrivelCore {

namespace {

// The order in which a data base's tables decide its group.
constexpr std::array<RouteTableKind, 8> KJoinOrder = {
    RouteTableKind::AStar,
    RouteTableKind::ContractionHierarchy,
    RouteTableKind::TurnExpanded,
    RouteTableKind::CompactTurnExpanded,
    RouteTableKind::StandAloneContractionHierarchy,
    RouteTableKind::TiledContractionHierarchy,
    RouteTableKind::TurnExpandedContractionHierarchy,
    RouteTableKind::TiledTurnExpandedContractionHierarchy,
};

// The order in which groups are tried when the first one does not qualify.
constexpr std::array<RouteTableKind, 8> KFallbackOrder = {
    RouteTableKind::TiledTurnExpandedContractionHierarchy,
    RouteTableKind::TurnExpandedContractionHierarchy,
    RouteTableKind::CompactTurnExpanded,
    RouteTableKind::TurnExpanded,
    RouteTableKind::TiledContractionHierarchy,
    RouteTableKind::StandAloneContractionHierarchy,
    RouteTableKind::ContractionHierarchy,
    RouteTableKind::AStar,
};

// Groups indexed by their place in KJoinOrder, the online group last.
constexpr size_t KOnlineGroup = KJoinOrder.size();
using TGroups = std::array<std::vector<CMapDataBase*>, KJoinOrder.size() + 1>;

// A kind that is not in the join order ends up at the online group's index, so new table kinds
// have to be added to KJoinOrder.
size_t GroupOf(RouteTableKind kind) {
    for (size_t i = 0; i < KJoinOrder.size(); ++i)
        if (KJoinOrder[i] == kind)
            return i;
    return KOnlineGroup;
}

// A data base joins one group only: one with both A* and turn-expanded tables counts for A* and is
// not found under the other kind. One with neither a table nor an online service takes no part.
std::optional<size_t> JoinedGroup(CMapDataBase& dataBase) {
    for (size_t i = 0; i < KJoinOrder.size(); ++i)
        if (dataBase.TableStream(KJoinOrder[i]))
            return i;
    if (dataBase.OnlineRouterType() != OnlineRouterKind::None)
        return KOnlineGroup;
    return std::nullopt;
}

bool Qualifies(const TGroups& groups, RouteTableKind kind) {
    const size_t count = groups[GroupOf(kind)].size();
    const bool tiled = kind == RouteTableKind::TiledContractionHierarchy ||
                       kind == RouteTableKind::TiledTurnExpandedContractionHierarchy;
    return count == 1 || (tiled && count > 1);
}

// The compact turn-expanded tables are preferred as soon as one data base has joined their group.
// Types without a case of their own start with the turn-expanded contraction hierarchy.
RouteTableKind FirstKind(const TGroups& groups, RouterType requestedType) {
    switch (requestedType) {
        case RouterType::StandardAStar:
            return RouteTableKind::AStar;
        case RouterType::TurnExpandedAStar:
            return groups[GroupOf(RouteTableKind::CompactTurnExpanded)].empty() ? RouteTableKind::TurnExpanded
                                                                                : RouteTableKind::CompactTurnExpanded;
        case RouterType::StandardContractionHierarchy:
            return RouteTableKind::ContractionHierarchy;
        default:
            return RouteTableKind::TurnExpandedContractionHierarchy;
    }
}

RouteDataSelection Selected(const TGroups& groups, RouteTableKind kind) {
    return RouteDataSelection{groups[GroupOf(kind)], int32_t(kind), nullptr};
}

} // namespace

RouteDataSelection ChooseRouteData(const CMapDataBaseArray& dataBases, RouterType requestedType) {
    TGroups groups;
    bool any = false;
    for (const std::shared_ptr<CMapDataBase>& dataBase : dataBases) {
        if (!dataBase)
            continue;
        if (const std::optional<size_t> group = JoinedGroup(*dataBase)) {
            groups[*group].push_back(dataBase.get());
            any = true;
        }
    }
    if (!any)
        return {};
    // Two data bases with plain A* tables do not qualify when A* is requested, so the choice moves
    // on, for instance to a group of tiled tables, where several are allowed.
    if (const RouteTableKind first = FirstKind(groups, requestedType); Qualifies(groups, first))
        return Selected(groups, first);
    for (const RouteTableKind kind : KFallbackOrder)
        if (Qualifies(groups, kind))
            return Selected(groups, kind);
    if (groups[KOnlineGroup].size() == 1)
        return RouteDataSelection{groups[KOnlineGroup], 0, nullptr};
    return {};
}

RouteDataSelection ChooseRouteData(const CMap& map, RouterType requestedType) {
    std::shared_ptr<const CMapDataBaseArray> dataBases = map.MapDataBaseArray();
    if (!dataBases)
        return {};
    RouteDataSelection selection = ChooseRouteData(*dataBases, requestedType);
    // Moved in only after the choice, which still reads the array. Moving the shared pointer does
    // not move the array, so the raw pointers in the selection stay valid.
    selection.MapData = std::move(dataBases);
    return selection;
}

} // namespace ZandrivelCore
