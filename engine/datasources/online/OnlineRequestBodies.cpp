/*
 * Turns requests held in memory into what the online protocol sends: binary bodies for the posted
 * requests, and a query string for roads. Each body is built in a local MemoryOutputStream and
 * copied out as a string. The streets, find and objects bodies open with a version number, while
 * the route request writes its own bytes. Fields carry no tags, so their order is the format.
 */
#include "datasources/online/OnlineRequestBodies.h"

#include "foundation/io/OutputStream.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/addresses/AddressFindParam.h"
#include "mapdata/db/LayerRequest.h"
#include "mapdata/expressions/MapDataCondition.h"
#include "mapdata/find/FindRequest.h"
#include "mapdata/routes/RouteRequest.h"

namespace ZandrivelCore {

namespace {

constexpr uint32_t KStreetsBodyVersion = 0;
constexpr uint32_t KFindBodyVersion = 0;
constexpr uint32_t KObjectsBodyVersion = 4;

// The bytes are copied because the reference points into the stream, which the callers keep as a
// local. The iterator pair sets the length, so zero bytes in the body survive.
std::string TakeString(MemoryOutputStream& stream) {
    const std::vector<uint8_t>& bytes = stream.Bytes();
    return std::string(bytes.begin(), bytes.end());
}

// The count goes first because nothing marks the end of the list; an empty list is just the count
// 0.
void WriteTexts(OutputStream& stream, const std::vector<String>& texts) {
    stream.WriteVarUint(texts.size());
    for (const String& text : texts)
        stream.WriteVarLengthUtf8String(text);
}

void WriteLayerRequest(OutputStream& stream, const TLayerRequest& request) {
    stream.WriteVarLengthUtf8String(request.layerName);
    request.region.Shape().Serialize(stream);
    stream.WriteVarUint(uint32_t(request.clipMode));
    // Widening through int64_t keeps the sign: -1 goes out as 2^64 - 1, where a cast to uint32_t
    // would send 4294967295.
    stream.WriteVarUint(uint64_t(int64_t(request.scaleDenominator)));
    stream.WriteVarUint(uint32_t(request.selector));
    // A missing list and an empty one both send the count 0, so the reply cannot depend on which
    // it was.
    if (!request.condition) {
        stream.WriteVarUint(0);
        return;
    }
    const std::vector<MapDataCondition>& conditions = request.condition->Conditions();
    stream.WriteVarUint(conditions.size());
    for (const MapDataCondition& condition : conditions)
        WriteMapDataCondition(condition, stream);
}

} // namespace

std::string StreetsRequestBody(const AddressFindParam& param) {
    MemoryOutputStream stream;
    stream.WriteVarUint(KStreetsBodyVersion);
    stream.WriteVarLengthUtf8String(param.building);
    stream.WriteVarLengthUtf8String(param.street);
    stream.WriteVarLengthUtf8String(param.locality);
    stream.WriteVarLengthUtf8String(param.postcode);
    param.clip.Shape().Serialize(stream);
    stream.WriteVarUint(param.flags.Bits());
    return TakeString(stream);
}

std::string FindRequestBody(const TFindRequest& request) {
    MemoryOutputStream stream;
    stream.WriteVarUint(KFindBodyVersion);
    stream.WriteVarLengthUtf8String(request.text);
    WriteTexts(stream, request.layers);
    WriteTexts(stream, request.attributes);
    request.region.Shape().Serialize(stream);
    stream.WriteVarUint(request.flags.Bits());
    return TakeString(stream);
}

std::string ObjectsRequestBody(const std::vector<TLayerRequest>& requests) {
    MemoryOutputStream stream;
    stream.WriteVarUint(KObjectsBodyVersion);
    stream.WriteVarUint(requests.size());
    for (const TLayerRequest& request : requests)
        WriteLayerRequest(stream, request);
    return TakeString(stream);
}

// Only digits, signs and fixed names go into the query, so no value needs URL escaping.
std::string RoadsRequestQuery(const Rect& mapRect) {
    return "?type=roads&x=" + std::to_string(mapRect.minX) + "&y=" + std::to_string(mapRect.minY) +
           "&w=" + std::to_string(mapRect.Width()) + "&h=" + std::to_string(mapRect.Height());
}

std::string RouteRequestBody(const RouteRequest& request) {
    MemoryOutputStream stream;
    request.Write(stream);
    return TakeString(stream);
}

} // namespace ZandrivelCore
