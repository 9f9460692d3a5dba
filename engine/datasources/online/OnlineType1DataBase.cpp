/*
 * Presents a served map as a data base by forwarding each query to one shared MapClient.
 * Construction fetches the metadata once and copies it into the base class's settings, and
 * m_metaData is kept for later questions about the map. Object, road, find and address queries
 * pass the caller's callback along with this data base, so results are not gathered here. Clones
 * reuse the client and the metadata instead of asking the server again.
 */
#include "datasources/online/OnlineType1DataBase.h"

#include "datasources/online/MapClient.h"
#include "datasources/online/OnlineType1Context.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/projection/Projection.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/Route.h"

namespace ZandrivelCore {

OnlineType1DataBase::OnlineType1DataBase(const MString& address, const Pirun::RequestOptions& options) {
    std::string name = address.ToUtf8();
    // The steps depend on each other: the client needs the name before it is moved into SetName,
    // and TakeMetaData reads the m_metaData that the client has just filled. If a step throws, the
    // members built so far are destroyed and the caller gets no object.
    m_client = std::make_shared<const MapClient>(name, options);
    m_metaData = m_client->Metadata();
    SetName(std::move(name));
    TakeMetaData();
}

// Members are copied one by one because the base is default-constructed and then filled by
// CopyFrom. A new data member has to be added to this list, or clones will hold its default value.
OnlineType1DataBase::OnlineType1DataBase(const OnlineType1DataBase& source)
    : CMapDataBase(), m_client(source.m_client), m_metaData(source.m_metaData), m_routerKind(source.m_routerKind) {
    CopyFrom(source);
}

OnlineType1DataBase::~OnlineType1DataBase() = default;

void OnlineType1DataBase::TakeMetaData() {
    // The projection first: it is the step PROJ may refuse.
    SetProjection(MakeProjection(String(m_metaData.projectionParameters)));
    SetExtent(m_metaData.extent);
    SetExtentInDegrees(m_metaData.extentInDegrees);
    SetFormatVersion({m_metaData.fileVersionMajor, m_metaData.fileVersionMinor});
    SetFormatKind(MapFileType::Zrm1);
    SetDataSetName(String(m_metaData.dataSetName));
    SetCopyright(String(m_metaData.copyright));
    std::vector<std::shared_ptr<const String>> layers;
    layers.reserve(m_metaData.layerNames.size());
    for (const std::string& layer : m_metaData.layerNames)
        layers.push_back(std::make_shared<const String>(layer));
    SetLayers(std::move(layers));
    m_routerKind = RouterKindOf(m_metaData.routeTableKind);
}

// Storage variants of one method share a router: ContractionHierarchy, its stand-alone form and
// its tiled form all give OnlineRouterKind::ContractionHierarchy. A kind not listed,
// RouteTableKind::None included, gives OnlineRouterKind::None.
OnlineRouterKind OnlineType1DataBase::RouterKindOf(RouteTableKind kind) noexcept {
    switch (kind) {
        case RouteTableKind::AStar:
            return OnlineRouterKind::AStar;
        case RouteTableKind::TurnExpanded:
        case RouteTableKind::CompactTurnExpanded:
            return OnlineRouterKind::TurnExpanded;
        case RouteTableKind::ContractionHierarchy:
        case RouteTableKind::StandAloneContractionHierarchy:
        case RouteTableKind::TiledContractionHierarchy:
            return OnlineRouterKind::ContractionHierarchy;
        case RouteTableKind::TurnExpandedContractionHierarchy:
        case RouteTableKind::TiledTurnExpandedContractionHierarchy:
            return OnlineRouterKind::TurnExpandedContractionHierarchy;
        default:
            return OnlineRouterKind::None;
    }
}

void OnlineType1DataBase::LoadObjects(MapObjectCallback callback, const std::vector<TLayerRequest>& requests,
                                      const LayerNameSet*, std::shared_ptr<StackAllocatorBase>) {
    m_client->Objects(callback, *this, requests);
}

void OnlineType1DataBase::LoadRoads(MapObjectCallback callback, const Rect& mapRect,
                                    std::shared_ptr<StackAllocatorBase>, uint32_t routeTypes) {
    // The server answers with every road of the rectangle.
    m_client->Roads(
        [&](MapObjectPointer road) {
            // True means "go on reading", so a road of an unwanted type is skipped without ending
            // the reply. For a road that passes, the caller's own answer decides.
            if (!TakeAsRoad(*road, routeTypes))
                return true;
            return callback(std::move(road));
        },
        *this, mapRect);
}

std::unique_ptr<CMapDataContext> OnlineType1DataBase::CreateContext() {
    return std::make_unique<OnlineType1Context>(*this);
}

// The copy constructor is private, so std::make_unique could not call it; the plain new works
// because this is a member.
std::unique_ptr<CMapDataBase> OnlineType1DataBase::Clone(CloneMode) const {
    return std::unique_ptr<CMapDataBase>(new OnlineType1DataBase(*this));
}

bool OnlineType1DataBase::MetaData(MapMetaData& metaData) const {
    metaData = m_metaData;
    return true;
}

MapObjectPointer OnlineType1DataBase::LoadObjectById(uint64_t) { throw Result(Result::Unimplemented); }

void OnlineType1DataBase::Find(MapObjectCallback callback, const TFindRequest& request, std::optional<FindDeadline>) {
    m_client->Find(callback, *this, request);
}

void OnlineType1DataBase::FindAddress(MapObjectCallback callback, const AddressFindParam& param,
                                      const AbbreviationDictionary*) {
    m_client->Streets(callback, *this, param);
}

std::unique_ptr<Route> OnlineType1DataBase::OnlineRoute(const RouteRequest& request) {
    return m_client->Route(*this, request);
}

} // namespace ZandrivelCore
