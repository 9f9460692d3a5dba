#pragma once

#include "datasources/http/HttpOptions.h"
#include "mapdata/db/MapDataBase.h"

#include <memory>
#include <string>
#include <string_view>

namespace ZandrivelCore {

class Address;
class Projection;
struct AddressFindParam;
struct TFindRequest;

namespace Mvt {

// What the geocoding requests of a vector-tile map are made with.
struct TGeocodingService {
    // UTF-8, ending in "/"; the request paths are appended to it.
    std::string baseAddress;
    // UTF-8; percent-encoded into every request.
    std::string accessKey;
    // Adds "&permanent=true" to every request.
    bool permanent = false;
    // Converts the find areas and the replies' positions.
    std::shared_ptr<const Projection> projection;
    Pirun::RequestOptions options;
};

// Free-text search of the request's text, in its area when that has one, with
// autocomplete when its flags hold prefix matching: each feature of the reply
// as a point object in the layer "found" to the callback, until it answers
// false. Result::InvalidArgument, before anything is sent, for an empty text
// or a key that may not travel to the base address.
void GeocodeFreeText(const MapObjectCallback& callback, const TFindRequest& request, const TGeocodingService& service);
// Structured search of the street with its building, place and postcode, as
// GeocodeFreeText; Result::InvalidArgument for an empty street.
void GeocodeStructured(const MapObjectCallback& callback, const AddressFindParam& param,
                       const TGeocodingService& service);
// Clears the address and fills it from the first feature of the reverse
// geocoding of the position, names in the language (none or empty: the
// service's choice). Result::NotFound for a reply without features.
Address& ReverseGeocode(Address& address, double longitude, double latitude, const char* language,
                        const TGeocodingService& service);

// Reads a forward reply (a GeoJSON feature collection) and hands each feature,
// in order, to the callback as a point object in the projection's map units,
// until it answers false. Result::Corrupt for text that is not JSON or a
// reply or feature of the wrong shape, Result::Unimplemented for a feature
// that is not a point; the objects handed over before a failure stay with
// the callback.
void ParseGeocodingReply(std::string_view reply, const MapObjectCallback& callback,
                         const std::shared_ptr<const Projection>& projection);
// Clears the address and fills it from the context of the first feature of a
// reverse reply. Result::Corrupt for a reply of the wrong shape,
// Result::NotFound for one without features.
void ReadReverseGeocodingReply(std::string_view reply, Address& address);

} // namespace Mvt
} // namespace ZandrivelCore
