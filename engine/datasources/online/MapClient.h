#pragma once

#include "datasources/http/HttpOptions.h"
#include "mapdata/db/MapDataBase.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ZandrivelCore {

class Route;
struct AddressFindParam;
struct MapMetaData;
struct RouteRequest;
struct TFindRequest;
struct TLayerRequest;

// The client of one online map: the address of a map file on a map-data
// server ("….zrm1"), to which each call appends its query. Every call is one
// synchronous exchange on the calling thread (SendOnlineRequest); nothing is
// kept between calls, so any number of threads may use one client at once.
// The object calls read the reply's records in the given data base's context
// (its projection and layer names) and hand each object to the callback as it
// is read; the objects handed over before a failure stay with the callback.
class MapClient {
public:
    // Result::UnknownDataFormat unless the address ends in ".zrm1" exactly
    // (case-sensitive). The options bound every request.
    MapClient(std::string address, const Pirun::RequestOptions& options);

    // The map's metadata (ReadOnlineMetaData).
    MapMetaData Metadata() const;
    // The streets of the address find, until the callback answers false.
    void Streets(const MapObjectCallback& callback, CMapDataBase& dataBase, const AddressFindParam& param) const;
    // The objects of the text find, until the callback answers false.
    void Find(const MapObjectCallback& callback, CMapDataBase& dataBase, const TFindRequest& request) const;
    // The objects of the layer requests, each with its condition and request
    // index as the server gives them, until the callback answers false.
    void Objects(const MapObjectCallback& callback, CMapDataBase& dataBase,
                 const std::vector<TLayerRequest>& requests) const;
    // Every object the server gives for the roads of the rectangle (map
    // units), until the callback answers false.
    void Roads(const MapObjectCallback& callback, CMapDataBase& dataBase, const Rect& mapRect) const;
    // The route of the request, read with the data base's projection (ReadOnlineRoute).
    std::unique_ptr<ZandrivelCore::Route> Route(CMapDataBase& dataBase, const RouteRequest& request) const;

    // The map's address, UTF-8.
    const std::string& Address() const noexcept { return m_address; }
    const Pirun::RequestOptions& Options() const noexcept { return m_options; }

private:
    std::string Send(std::string_view query, std::string_view body) const;

    std::string m_address;
    Pirun::RequestOptions m_options;
};

} // namespace ZandrivelCore
