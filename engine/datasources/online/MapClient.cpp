/*
 * Each query on an online map becomes one request here, and the complete reply goes to the reader
 * that fits its kind. Parameters travel in a request body, except for the road query, which puts
 * its rectangle in the query text and sends no body. The address and options are fixed at
 * construction and go with every request.
 */
#include "datasources/online/MapClient.h"

#include "datasources/http/HttpInitialization.h"
#include "datasources/online/OnlineReplies.h"
#include "datasources/online/OnlineRequestBodies.h"
#include "datasources/online/SendOnlineRequest.h"
#include "foundation/core/Result.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/routes/Route.h"

namespace ZandrivelCore {

namespace {

constexpr std::string_view KMapExtension = ".zrm1";

} // namespace

MapClient::MapClient(std::string address, const Pirun::RequestOptions& options)
    : m_address(std::move(address)), m_options(options) {
    // The member is tested because the parameter has already been moved from.
    if (!m_address.ends_with(KMapExtension))
        throw Result(Result::UnknownDataFormat);
    Pirun::MarkInitialized();
}

std::string MapClient::Send(std::string_view query, std::string_view body) const {
    return SendOnlineRequest(m_address, query, body, m_options);
}

MapMetaData MapClient::Metadata() const { return ReadOnlineMetaData(Send(KMetaDataQuery, {})); }

void MapClient::Streets(const MapObjectCallback& callback, CMapDataBase& dataBase,
                        const AddressFindParam& param) const {
    // The whole reply is in memory before the first object is read, so a callback that answers
    // false ends the reading but does not shorten the transfer.
    ReadOnlineObjects(Send(KStreetsQuery, StreetsRequestBody(param)), dataBase, callback);
}

void MapClient::Find(const MapObjectCallback& callback, CMapDataBase& dataBase, const TFindRequest& request) const {
    ReadOnlineObjects(Send(KFindQuery, FindRequestBody(request)), dataBase, callback);
}

void MapClient::Objects(const MapObjectCallback& callback, CMapDataBase& dataBase,
                        const std::vector<TLayerRequest>& requests) const {
    ReadOnlineObjects(Send(KObjectsQuery, ObjectsRequestBody(requests)), dataBase, callback);
}

void MapClient::Roads(const MapObjectCallback& callback, CMapDataBase& dataBase, const Rect& mapRect) const {
    ReadOnlineObjects(Send(RoadsRequestQuery(mapRect), {}), dataBase, callback);
}

std::unique_ptr<ZandrivelCore::Route> MapClient::Route(CMapDataBase& dataBase, const RouteRequest& request) const {
    // A reply that holds an error number instead of a route leaves here as a thrown Result.
    return ReadOnlineRoute(Send(KRouteQuery, RouteRequestBody(request)), dataBase.GetProjection());
}

} // namespace ZandrivelCore
