#include "routers/hierarchy/ContractionHierarchyRouter.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "mapdata/db/MapMetaData.h"

namespace ZandrivelCore::Router {

CContractionHierarchyRouter::CContractionHierarchyRouter(std::shared_ptr<CMap> map,
                                                         std::shared_ptr<const CMapDataBaseArray> mapData,
                                                         RouteTableKind table, const ChCacheOptions& cache)
    : CRouter(std::move(map), mapData), m_table(table), m_cache(cache) {
    if (!mapData || mapData->empty())
        throw Result(Result::InvalidArgument);
    const bool tiled = table == RouteTableKind::TiledContractionHierarchy;
    for (const std::shared_ptr<CMapDataBase>& dataBase : *mapData) {
        InputStream* stream = dataBase->TableStream(table);
        if (!stream || dataBase->LegacyPointFormat())
            throw Result(Result::Unimplemented);
        ChDataBaseEntry entry;
        entry.DataBase = dataBase.get();
        entry.Stream = stream;
        entry.Table = dataBase->TableRange(table);
        int64_t first = entry.Table.start;
        bool joins = true;
        if (tiled) {
            const ChTiledHeader header = ReadChTiledHeader(*stream, entry.Table);
            if (m_entries.empty())
                m_group = header.Group;
            else
                joins = header.Group == m_group;
            entry.MapNumber = header.MapNumber;
            entry.HeaderBytes[0] = header.HeaderBytes[0];
            entry.HeaderBytes[1] = header.HeaderBytes[1];
            first = header.FirstRecord;
        }
        entry.Profiles = ReadChProfileRecords(*stream, first, entry.Table);
        if (joins)
            m_entries.push_back(std::move(entry));
        if (m_group == 0)
            break;
    }
    if (BuiltInProfileCount() == 0)
        throw Result(Result::NotFound);
    MakeForProfile(0);
}

CContractionHierarchyRouter::~CContractionHierarchyRouter() {
    // The router for the profile reads the entries, so it goes first.
    m_forProfile.reset();
}

void CContractionHierarchyRouter::MakeForProfile(size_t index) {
    uint32_t bitCount = 0;
    if (m_table == RouteTableKind::TiledContractionHierarchy)
        bitCount = m_entries.front().Stream->PositionWidth() == 5 ? 56 : 48;
    auto made = std::make_unique<CContractionHierarchyRouterForProfile>(Map(), MapData(), m_entries, index, m_table,
                                                                        bitCount, m_cache);
    made->SetLocale(Locale());
    m_forProfile = std::move(made);
    m_profileIndex = index;
    Profile() = m_forProfile->Profile();
    CompileProfile();
}

void CContractionHierarchyRouter::CreateRoute(const RoutePoint& start, const RoutePoint& end, LegAttachment attachment,
                                              uint64_t* cost, RouteStatistics* statistics) {
    m_forProfile->SetLocale(Locale());
    m_forProfile->CreateRoute(start, end, attachment, cost, statistics);
}

void CContractionHierarchyRouter::MakeRoute(Route& route) {
    m_forProfile->SetLocale(Locale());
    m_forProfile->MakeRoute(route);
}

void CContractionHierarchyRouter::MatchTrafficRoute(MWritableContour& contour, std::vector<TArcKey>* arcs,
                                                    const TrafficRouteCheck* check) {
    m_forProfile->MatchTrafficRoute(contour, arcs, check);
}

void CContractionHierarchyRouter::ResetSearch() { m_forProfile->ResetSearch(); }

bool CContractionHierarchyRouter::UsesCrossTrafficTurnTime() const { return m_forProfile->UsesCrossTrafficTurnTime(); }

size_t CContractionHierarchyRouter::BuiltInProfileCount() const {
    return m_entries.empty() ? 0 : m_entries.front().Profiles.size();
}

const RouteProfile* CContractionHierarchyRouter::BuiltInProfile(size_t index) const {
    if (index >= BuiltInProfileCount())
        return nullptr;
    return &m_entries.front().Profiles[index].Profile;
}

void CContractionHierarchyRouter::SetBuiltInProfile(int32_t index) {
    if (index >= 0 && size_t(index) == m_profileIndex)
        return;
    if (index < 0 || size_t(index) >= BuiltInProfileCount())
        throw Result(Result::NotFound);
    MakeForProfile(size_t(index));
}

std::vector<RouteCostCell> CContractionHierarchyRouter::RouteCostTable(const std::vector<Point>&,
                                                                       const std::vector<Point>&,
                                                                       const LocationMatchParam&) {
    throw Result(Result::Unimplemented);
}

bool CContractionHierarchyRouter::RoutePointsConnected(const std::vector<RoutePoint>&, std::vector<int32_t>*) {
    throw Result(Result::Unimplemented);
}

} // namespace ZandrivelCore::Router
