#pragma once

#include "datasources/http/HttpOptions.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapMetaData.h"

#include <memory>

namespace ZandrivelCore {

class MapClient;
class MString;

// The map data base of an online map: ZRM1 objects served by a map-data
// server. It holds no objects: every query is one request through the shared
// MapClient, whose reply's objects go straight to the caller. Immutable once
// made; clones share the client and outlive their source.
class OnlineType1DataBase final : public CMapDataBase {
public:
    // Opens the map at the address (UTF-16, "….zrm1") by reading its
    // metadata: the name, extents, format version, data-set name, copyright,
    // projection and layers come from it; the point format stays map units
    // whatever the metadata names. Throws the first failure
    // (Result::UnknownDataFormat for an address not ending in ".zrm1",
    // the reply's and the projection's failures); nothing half-made remains.
    OnlineType1DataBase(const MString& address, const Pirun::RequestOptions& options);
    ~OnlineType1DataBase() override;

    // The online router a stored route-table kind stands for.
    static OnlineRouterKind RouterKindOf(RouteTableKind kind) noexcept;

    // -- CMapDataBase --

    // One objects request for the whole list; the skip set and query data are not used.
    void LoadObjects(MapObjectCallback callback, const std::vector<TLayerRequest>& requests,
                     const LayerNameSet* skipLayers, std::shared_ptr<StackAllocatorBase> queryData) override;
    // One roads request for the rectangle; of the reply, the roads of the
    // route types pass on, as the road loader takes them.
    void LoadRoads(MapObjectCallback callback, const Rect& mapRect, std::shared_ptr<StackAllocatorBase> queryData,
                   uint32_t routeTypes) override;
    // An OnlineType1Context over this data base.
    std::unique_ptr<CMapDataContext> CreateContext() override;
    // A copy sharing the client.
    std::unique_ptr<CMapDataBase> Clone(CloneMode mode) const override;
    bool MetaData(MapMetaData& metaData) const override;
    // Result::Unimplemented, without asking the server.
    MapObjectPointer LoadObjectById(uint64_t identifier) override;
    // One find request; the deadline is not applied.
    void Find(MapObjectCallback callback, const TFindRequest& request, std::optional<FindDeadline> deadline) override;
    // One streets request; the abbreviations are not used.
    void FindAddress(MapObjectCallback callback, const AddressFindParam& param,
                     const AbbreviationDictionary* abbreviations) override;
    OnlineRouterKind OnlineRouterType() const override { return m_routerKind; }
    // One route request.
    std::unique_ptr<Route> OnlineRoute(const RouteRequest& request) override;
    bool RouteDataFlag() const override { return m_metaData.flagA; }
    bool RouteDataHasGradients() const override { return m_metaData.routeDataHasGradients; }

    // The client, shared by every clone.
    const std::shared_ptr<const MapClient>& Client() const noexcept { return m_client; }

private:
    explicit OnlineType1DataBase(const OnlineType1DataBase& source);

    void TakeMetaData();

    std::shared_ptr<const MapClient> m_client;
    MapMetaData m_metaData;
    OnlineRouterKind m_routerKind = OnlineRouterKind::None;
};

} // namespace ZandrivelCore
