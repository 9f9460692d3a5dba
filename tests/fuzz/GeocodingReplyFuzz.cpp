// The replies of the geocoding service. The first byte chooses the reader:
// a forward reply, whose features become point objects, or a reverse reply,
// which fills an address. Each ends in its result or one of its Results.

#include "datasources/mvt/Geocoding.h"
#include "foundation/core/Result.h"
#include "fuzz/FuzzSupport.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/addresses/Address.h"
#include "mapdata/objects/MapObject.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 64 * 1024;

void FuzzForward(std::string_view reply) {
    static const std::shared_ptr<const Projection> mercator = MakeMercatorProjection(0);
    size_t count = 0;
    const uint32_t code = ResultOf([&] {
        Mvt::ParseGeocodingReply(
            reply,
            [&count](MapObjectPointer object) {
                Fuzz::Require(object && object->ContourCount() == 1, "a feature gives one point");
                Fuzz::Keep(uint64_t(object->Label().Length()));
                // Every fifth object ends the walk.
                return ++count % 5 != 0;
            },
            mercator);
    });
    Fuzz::Require(code == 0 || code == Result::Corrupt || code == Result::Unimplemented ||
                      code == Result::ProjectionOverflow || code == Result::ProjectionError,
                  "a forward reply fails as it should");
    Fuzz::Require(count <= reply.size(), "no more objects than bytes");
}

void FuzzReverse(std::string_view reply) {
    Address address;
    const uint32_t code = ResultOf([&] { Mvt::ReadReverseGeocodingReply(reply, address); });
    Fuzz::Require(code == 0 || code == Result::Corrupt || code == Result::NotFound,
                  "a reverse reply fails as it should");
    Fuzz::Require(address.feature.Empty() && address.island.Empty(), "no feature or island");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > KMaxInput)
        return 0;
    const std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0)
        FuzzForward(reply);
    else
        FuzzReverse(reply);
    return 0;
}
