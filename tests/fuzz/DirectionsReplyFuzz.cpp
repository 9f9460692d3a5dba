// The replies of the directions service and the polylines in them. The first
// byte chooses the reader: a whole reply, whose steps become route segments,
// or a polyline alone. Each ends in its result or one of its Results.

#include "foundation/core/Result.h"
#include "fuzz/FuzzSupport.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RouteProfile.h"
#include "routers/online/DirectionsReply.h"
#include "routers/online/Polyline.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 64 * 1024;

// The main map of a vector-tile service needs nothing but its projection here.
class TMercatorDataBase final : public CMapDataBase {
public:
    TMercatorDataBase() { SetProjection(MakeMercatorProjection(0)); }
    std::unique_ptr<CMapDataContext> CreateContext() override { return nullptr; }
};

bool ProjectionCode(uint32_t code) { return code == Result::ProjectionOverflow || code == Result::ProjectionError; }

void FuzzReply(const CMapDataBase& dataBase, std::string_view reply) {
    Route route(RouteProfile(RouteProfileType::Car), dataBase.GetProjection());
    uint64_t cost = 0;
    const uint32_t code = ResultOf([&] { ParseDirectionsReply(reply, &dataBase, route, &cost); });
    Fuzz::Require(code == 0 || code == Result::Corrupt || code == Result::NotConnected ||
                      code == Result::NoRoadNearPoint || code == Result::General || ProjectionCode(code),
                  "a reply fails as it should");
    Fuzz::Require(route.Segments.size() <= reply.size(), "no more segments than bytes");
    for (const auto& segment : route.Segments)
        Fuzz::Require(segment->Path.PointCount() >= 2, "every segment has a line");
    Fuzz::Keep(cost);
}

void FuzzPolyline(const CMapDataBase& dataBase, std::string_view text) {
    size_t count = 0;
    const uint32_t code = ResultOf([&] { count = DecodePolyline(text, &dataBase).PointCount(); });
    Fuzz::Require(code == 0 || code == Result::Corrupt || ProjectionCode(code), "a polyline fails as it should");
    Fuzz::Require(count * 2 <= text.size(), "a point takes two characters at least");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > KMaxInput)
        return 0;
    static const TMercatorDataBase dataBase;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0)
        FuzzReply(dataBase, text);
    else
        FuzzPolyline(dataBase, text);
    return 0;
}
