/*
 * Builds geocoding URLs, sends them, and turns the JSON replies into point map objects or into the
 * parts of an Address. Both forward searches end in one reply parser, which hands objects to the
 * callback one at a time; the reverse search reads only the first feature. Sending and parsing are
 * separate steps, so the two reply readers work on any text without a connection. Failures leave
 * as thrown Result values, and whatever was delivered or filled in by then is not rolled back.
 */
#include "datasources/mvt/Geocoding.h"

#include "datasources/http/HttpRequestBinary.h"
#include "datasources/mvt/ServiceAddress.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/text/TextConversion.h"
#include "geometry/projection/Projection.h"
#include "mapdata/addresses/Address.h"
#include "mapdata/addresses/AddressFindParam.h"
#include "mapdata/find/FindRequest.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"

#include <string_view>

#include <fmt/format.h>
#include <rapidjson/document.h>

namespace ZandrivelCore::Mvt {

namespace {

using TJsonValue = rapidjson::Value;

// The service's feature types and the engine's feature types they stand for.
constexpr struct {
    // Compared exactly, case included; a type missing from the table gets a default FeatureInfo
    // and is not an error.
    std::string_view service;
    const char* engine;
} KFeatureTypes[] = {
    {"country", "country"},           {"region", "region"},        {"postcode", "postcode"},
    {"district", "district"},         {"place", "locality"},       {"locality", "locality"},
    {"neighborhood", "neighborhood"}, {"street", "unknown route"}, {"address", "address"},
};

// The members of a reverse reply's context and the address part each fills.
constexpr struct {
    // The names shift by one level here: the service's "place" is the engine's locality, and its
    // "locality" the engine's subLocality. "address" is not listed because its text sits under
    // "address_number" and not under "name".
    std::string_view member;
    String Address::*field;
} KContextParts[] = {
    {"street", &Address::street},         {"locality", &Address::subLocality}, {"place", &Address::locality},
    {"district", &Address::subAdminArea}, {"region", &Address::adminArea},     {"country", &Address::country},
    {"postcode", &Address::postCode},
};

// The view borrows the document's memory and must not outlive it. The value has to be a string
// already, which callers check first; member names always are.
std::string_view View(const TJsonValue& value) { return {value.GetString(), value.GetStringLength()}; }

String TextOf(const TJsonValue& value) { return String(value.GetString(), value.GetStringLength()); }

// The member's value when the object has it (the first of the name), else null.
const TJsonValue* Member(const TJsonValue& object, const char* name) {
    // FindMember may only be called on an object, so every caller tests IsObject before coming
    // here.
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

// The features array of a feature collection; Result::Corrupt otherwise.
// Iterative parsing: deep nesting cannot exhaust the stack.
const TJsonValue& FeaturesOf(rapidjson::Document& document, std::string_view reply) {
    // Parsing copies what it keeps into the document, so the reference returned below depends on
    // the caller's document and not on the reply text. The length is passed because a string_view
    // need not end in a null character.
    document.Parse<rapidjson::kParseIterativeFlag>(reply.data(), reply.size());
    if (document.HasParseError() || !document.IsObject())
        throw Result(Result::Corrupt);
    const TJsonValue* type = Member(document, "type");
    if (!type || !type->IsString() || View(*type) != "FeatureCollection")
        throw Result(Result::Corrupt);
    const TJsonValue* features = Member(document, "features");
    if (!features || !features->IsArray())
        throw Result(Result::Corrupt);
    return *features;
}

FeatureInfo FeatureInfoOfType(std::string_view serviceType) {
    for (const auto& entry : KFeatureTypes)
        if (entry.service == serviceType)
            return FeatureInfo(FeatureTypeFromName(String(entry.engine)));
    return FeatureInfo();
}

// One forward feature as a point object; the callback's answer.
bool GeocodingFeatureToObject(const TJsonValue& feature, const MapObjectCallback& callback,
                              const std::shared_ptr<const Projection>& projection,
                              const std::shared_ptr<const String>& layer) {
    // RapidJSON's getters assert on a wrong type and do not report it, so each level is checked
    // before it is read and a malformed reply becomes Result::Corrupt.
    if (!feature.IsObject())
        throw Result(Result::Corrupt);
    const TJsonValue* geometry = Member(feature, "geometry");
    if (!geometry || !geometry->IsObject())
        throw Result(Result::Corrupt);
    const TJsonValue* geometryType = Member(*geometry, "type");
    if (!geometryType || !geometryType->IsString())
        throw Result(Result::Corrupt);
    // Tested before the coordinates, whose nesting differs for other geometries: a well-formed
    // Polygon is thus reported as Unimplemented and not as Corrupt.
    if (View(*geometryType) != "Point")
        throw Result(Result::Unimplemented);
    const TJsonValue* properties = Member(feature, "properties");
    if (!properties || !properties->IsObject())
        throw Result(Result::Corrupt);
    const TJsonValue* featureType = Member(*properties, "feature_type");
    if (!featureType || !featureType->IsString())
        throw Result(Result::Corrupt);
    // GeoJSON puts longitude first, then latitude; further elements such as a height are ignored.
    // Whole numbers pass IsNumber too, and GetDouble converts them.
    const TJsonValue* coordinates = Member(*geometry, "coordinates");
    if (!coordinates || !coordinates->IsArray() || coordinates->Size() < 2 || !(*coordinates)[0].IsNumber() ||
        !(*coordinates)[1].IsNumber())
        throw Result(Result::Corrupt);
    const Point2<double> mapUnits =
        projection->DegreesToMapUnits({(*coordinates)[0].GetDouble(), (*coordinates)[1].GetDouble()});

    auto object = std::make_unique<COnCurveMapObject>(layer, MapObjectType::Point, projection, 0, -1);
    object->SetFeatureInfo(FeatureInfoOfType(View(*featureType)));
    object->AppendContour().AppendPoint(Point(RoundHalfAway(mapUnits.x), RoundHalfAway(mapUnits.y)));
    // Null marks a property that is not kept, whatever its type. A kept one must be a string, so
    // "name": 5 fails the whole reply; the callback never sees the half-filled object, as it is
    // called only after this loop.
    for (const auto& member : properties->GetObject()) {
        const std::string_view name = View(member.name);
        const char* attribute = name == "name"             ? ""
                                : name == "name_preferred" ? "alt_name"
                                : name == "full_address"   ? "addr:full"
                                                           : nullptr;
        if (!attribute)
            continue;
        if (!member.value.IsString())
            throw Result(Result::Corrupt);
        object->SetStringAttribute(String(attribute), TextOf(member.value));
    }
    return callback(std::move(object));
}

// The "&bbox=" part for an area with room in it; empty otherwise.
std::string BoxPart(const Rect& area, const Projection& projection) {
    // Both sides need a positive length: an area with minX = maxX = 100 gives no part, and the
    // search then runs without a box.
    if (!(area.minX < area.maxX && area.minY < area.maxY))
        return {};
    const RectFP degrees = projection.MapRectToLatLong(RectFP(area));
    return fmt::format("&bbox={},{},{},{}", degrees.minX, degrees.minY, degrees.maxX, degrees.maxY);
}

// Encoding keeps characters such as "&" or "=" in the key from being read as query syntax.
std::string KeyPart(const TGeocodingService& service) {
    return "&access_token=" + PercentEncode(String(service.accessKey));
}

std::string Send(const std::string& url, const TGeocodingService& service) {
    // Must stay ahead of the request: it throws for a key that may not go to this address, before
    // the URL holding the key is used.
    CheckKeyMayTravelTo(service.baseAddress, service.accessKey);
    int32_t status = 0;
    std::string reply = HttpRequestBinary(url.c_str(), {}, status, service.options);
    // The lower bound also catches negative client codes such as -1 for a request not sent, so a
    // 404 and a failed transfer end in the same Result.
    if (status < 200 || status > 299)
        throw Result(Result::InternetIoError);
    return reply;
}

} // namespace

void GeocodeFreeText(const MapObjectCallback& callback, const TFindRequest& request, const TGeocodingService& service) {
    if (request.text.Empty())
        throw Result(Result::InvalidArgument);
    std::string url = service.baseAddress + "search/geocode/v6/forward?q=" + PercentEncode(request.text);
    if (service.permanent)
        url += "&permanent=true";
    if (request.flags.TestAny(StringMatchFlags::Prefix))
        url += "&autocomplete=true";
    // The service needs its projection set: the box is made with it here, and the reply's
    // positions are converted with it later.
    url += BoxPart(request.region.Bounds(), *service.projection);
    url += KeyPart(service);
    ParseGeocodingReply(Send(url, service), callback, service.projection);
}

void GeocodeStructured(const MapObjectCallback& callback, const AddressFindParam& param,
                       const TGeocodingService& service) {
    if (param.street.Empty())
        throw Result(Result::InvalidArgument);
    std::string url = service.baseAddress + "search/geocode/v6/forward?street=" + PercentEncode(param.street);
    // Only the street is required. Empty parts are left out, so the service is not asked to match
    // an empty value. The pairing of building with address_number and locality with place is the
    // same one the reverse reply is read with.
    if (!param.building.Empty())
        url += "&address_number=" + PercentEncode(param.building);
    if (!param.locality.Empty())
        url += "&place=" + PercentEncode(param.locality);
    if (!param.postcode.Empty())
        url += "&postcode=" + PercentEncode(param.postcode);
    url += BoxPart(param.clip.Bounds(), *service.projection);
    if (param.flags.TestAny(StringMatchFlags::Prefix))
        url += "&autocomplete=true";
    if (service.permanent)
        url += "&permanent=true";
    url += KeyPart(service);
    ParseGeocodingReply(Send(url, service), callback, service.projection);
}

Address& ReverseGeocode(Address& address, double longitude, double latitude, const char* language,
                        const TGeocodingService& service) {
    std::string url =
        fmt::format("{}search/geocode/v6/reverse?longitude={}&latitude={}", service.baseAddress, longitude, latitude);
    if (language && *language)
        url += "&language=" + PercentEncode(String(language));
    if (service.permanent)
        url += "&permanent=true";
    url += KeyPart(service);
    // Send runs first, so a failed request throws while the address still holds its old content;
    // only a received reply clears it.
    ReadReverseGeocodingReply(Send(url, service), address);
    return address;
}

void ParseGeocodingReply(std::string_view reply, const MapObjectCallback& callback,
                         const std::shared_ptr<const Projection>& projection) {
    if (!projection)
        throw Result(Result::NoProjection);
    rapidjson::Document document;
    const TJsonValue& features = FeaturesOf(document, reply);
    // One layer name shared by all objects of the reply. An empty features array simply makes no
    // callback, unlike in the reverse reader.
    const auto layer = std::make_shared<const String>("found");
    for (const TJsonValue& feature : features.GetArray())
        if (!GeocodingFeatureToObject(feature, callback, projection, layer))
            return;
}

void ReadReverseGeocodingReply(std::string_view reply, Address& address) {
    address.Clear();
    rapidjson::Document document;
    const TJsonValue& features = FeaturesOf(document, reply);
    if (features.Empty())
        throw Result(Result::NotFound);
    const TJsonValue& feature = features[0];
    if (!feature.IsObject())
        throw Result(Result::Corrupt);
    const TJsonValue* properties = Member(feature, "properties");
    if (!properties || !properties->IsObject())
        throw Result(Result::Corrupt);
    const TJsonValue* context = Member(*properties, "context");
    // A first feature without context counts as success and leaves the address cleared.
    if (!context)
        return;
    if (!context->IsObject())
        throw Result(Result::Corrupt);
    // Driven by the reply's members, so unknown ones are skipped and a repeated one overwrites the
    // earlier. For example, "place": {"name": "Bergen"} with "address": {"address_number": "12"}
    // sets locality to Bergen and building to 12.
    for (const auto& member : context->GetObject()) {
        const std::string_view name = View(member.name);
        if (name == "address") {
            if (!member.value.IsObject())
                throw Result(Result::Corrupt);
            if (const TJsonValue* number = Member(member.value, "address_number")) {
                if (!number->IsString())
                    throw Result(Result::Corrupt);
                address.building = TextOf(*number);
            }
            continue;
        }
        for (const auto& part : KContextParts) {
            if (part.member != name)
                continue;
            const TJsonValue* value = member.value.IsObject() ? Member(member.value, "name") : nullptr;
            if (!value || !value->IsString())
                throw Result(Result::Corrupt);
            address.*part.field = TextOf(*value);
        }
    }
}

} // namespace ZandrivelCore::Mvt
