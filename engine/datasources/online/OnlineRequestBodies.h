#pragma once

#include <string>
#include <vector>

namespace ZandrivelCore {

struct Rect;
struct AddressFindParam;
struct RouteRequest;
struct TFindRequest;
struct TLayerRequest;

// The requests of the online map-data protocol: the query each appends to the
// map's address and the body it posts (none for a GET). Texts are a varint
// byte count and UTF-8, paths the binary path encoding; a shape the path
// encoding cannot hold throws Result::Corrupt.

// "?type=metadata", a GET.
inline constexpr const char* KMetaDataQuery = "?type=metadata";
// Posted with the bodies below.
inline constexpr const char* KStreetsQuery = "?type=streets";
inline constexpr const char* KFindQuery = "?type=find";
inline constexpr const char* KObjectsQuery = "?type=objects";
inline constexpr const char* KRouteQuery = "?type=route";

// Version 0, building, street, locality, postcode, the clip outline, the match flags.
std::string StreetsRequestBody(const AddressFindParam& param);
// Version 0, the text, the layer patterns and attribute names (each a count
// and texts), the clip outline, the match flags.
std::string FindRequestBody(const TFindRequest& request);
// Version 4 and the count of requests, then for each its layer name, clip
// outline, clip mode, scale denominator (sign-extended to 64 bits) and
// selector as unsigned varints, and its conditions (a count, 0 without a
// list, then each in its binary form).
std::string ObjectsRequestBody(const std::vector<TLayerRequest>& requests);
// The query of a roads GET: "?type=roads&x=…&y=…&w=…&h=…" with the
// rectangle's minimum corner, width and height in map units.
std::string RoadsRequestQuery(const Rect& mapRect);
// The route request as the route request writes it.
std::string RouteRequestBody(const RouteRequest& request);

} // namespace ZandrivelCore
