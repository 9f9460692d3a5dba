#include "routers/tech/TechRouter.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "mapdata/db/MapMetaData.h"

namespace ZandrivelCore::Router {

CTECHRouter::CTECHRouter(std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData,
                         RouteTableKind table)
    : CRouter(std::move(map), mapData), m_table(table) {
    if (!mapData || mapData->empty())
        throw Result(Result::InvalidArgument);
    for (const std::shared_ptr<CMapDataBase>& dataBase : *mapData) {
        InputStream* stream = dataBase->TableStream(table);
        if (!stream || dataBase->LegacyPointFormat())
            throw Result(Result::Unimplemented);
        TechDataBaseEntry entry;
        entry.DataBase = dataBase.get();
        entry.Stream = stream;
        entry.Table = dataBase->TableRange(table);
        ReadTechHeader(*stream, table, entry);
        m_version = entry.Version;
        bool joins = true;
        if (m_entries.empty())
            m_group = entry.Group;
        else
            joins = entry.Group == m_group;
        if (joins)
            m_entries.push_back(std::move(entry));
        if (m_group == 0)
            break;
    }
    if (BuiltInProfileCount() == 0)
        throw Result(Result::NotFound);
    MakeForProfile(0);
}

CTECHRouter::~CTECHRouter() {
    // The router for the profile reads the entries, so it goes first.
    m_forProfile.reset();
}

void CTECHRouter::MakeForProfile(size_t index) {
    uint32_t bitCount = 0;
    if (m_table == RouteTableKind::TiledTurnExpandedContractionHierarchy)
        bitCount = m_entries.front().Stream->PositionWidth() == 5 ? 56 : 48;
    auto made = std::make_unique<CTECHRouterForProfile>(Map(), MapData(), m_entries, index, bitCount);
    made->SetLocale(Locale());
    m_forProfile = std::move(made);
    m_profileIndex = index;
    Profile() = m_forProfile->Profile();
    CompileProfile();
}

void CTECHRouter::CreateRoute(const RoutePoint& start, const RoutePoint& end, LegAttachment attachment, uint64_t* cost,
                              RouteStatistics* statistics) {
    m_forProfile->SetLocale(Locale());
    m_forProfile->CreateRoute(start, end, attachment, cost, statistics);
}

void CTECHRouter::MakeRoute(Route& route) {
    m_forProfile->SetLocale(Locale());
    m_forProfile->MakeRoute(route);
}

void CTECHRouter::MatchTrafficRoute(MWritableContour& contour, std::vector<TArcKey>* arcs,
                                    const TrafficRouteCheck* check) {
    m_forProfile->MatchTrafficRoute(contour, arcs, check);
}

void CTECHRouter::ResetSearch() { m_forProfile->ResetSearch(); }

bool CTECHRouter::UsesCrossTrafficTurnTime() const { return m_forProfile->UsesCrossTrafficTurnTime(); }

size_t CTECHRouter::BuiltInProfileCount() const { return m_entries.empty() ? 0 : m_entries.front().Profiles.size(); }

const RouteProfile* CTECHRouter::BuiltInProfile(size_t index) const {
    if (index >= BuiltInProfileCount())
        return nullptr;
    return &m_entries.front().Profiles[index].Profile;
}

void CTECHRouter::SetBuiltInProfile(int32_t index) {
    if (m_forProfile && index >= 0 && size_t(index) == m_profileIndex)
        return;
    if (index < 0 || size_t(index) >= BuiltInProfileCount())
        throw Result(Result::NotFound);
    MakeForProfile(size_t(index));
}

std::vector<RouteCostCell> CTECHRouter::RouteCostTable(const std::vector<Point>& from, const std::vector<Point>& to,
                                                       const LocationMatchParam& toMatch) {
    return m_forProfile->RouteCostTable(from, to, toMatch);
}

} // namespace ZandrivelCore::Router
