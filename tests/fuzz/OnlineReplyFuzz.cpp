// The replies of an online map-data server. The first byte chooses the
// reader: the framing (length and zlib stream), the metadata reply, an object
// reply or a route reply. Each ends in its result or one of its Results; a
// metadata record read is written again and reads back to the same bytes.

#include "datasources/online/OnlineReplies.h"
#include "foundation/core/Result.h"
#include "fuzz/FuzzSupport.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/Route.h"
#include "support/OnlineMapReplies.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 64 * 1024;

std::shared_ptr<const Projection> Mercator() {
    static const std::shared_ptr<const Projection> mercator = MakeMercatorProjection(0);
    return mercator;
}

void FuzzFraming(std::string_view bytes) {
    std::string reply;
    const uint32_t code = ResultOf([&] { reply = UncompressOnlineReply(bytes); });
    Fuzz::Require(code == 0 || code == Result::General || code == Result::Corrupt, "framing fails as it should");
    Fuzz::Require(reply.size() <= KMaxOnlineReplyBytes, "no reply beyond the cap");
    Fuzz::Require(reply.size() <= bytes.size() * KZlibMaxRatio + KZlibRatioSlack, "no reply beyond deflate's ratio");
}

void FuzzMetaData(std::string_view bytes) {
    MapMetaData metaData;
    const uint32_t code = ResultOf([&] { metaData = ReadOnlineMetaData(bytes); });
    Fuzz::Require(code == 0 || code == Result::UnsupportedVersion || code == Result::Corrupt,
                  "metadata fails as it should");
    if (code != 0)
        return;
    const std::string written = Testing::OnlineMetaDataReply(metaData);
    MapMetaData again;
    Fuzz::Require(ResultOf([&] { again = ReadOnlineMetaData(written); }) == 0, "written metadata reads back");
    Fuzz::Require(Testing::OnlineMetaDataReply(again) == written, "metadata reads back the same");
}

void FuzzObjects(std::string_view bytes) {
    MapDataBaseSpec spec;
    spec.projection = Mercator();
    CMemoryMapDataBase dataBase(spec);
    size_t count = 0;
    const uint32_t code = ResultOf([&] {
        ReadOnlineObjects(bytes, dataBase, [&count](MapObjectPointer object) {
            Fuzz::Require(object != nullptr, "a record read gives an object");
            // Every third object stops the reading.
            return ++count % 3 != 0;
        });
    });
    Fuzz::Keep(code);
    Fuzz::Require(count <= bytes.size(), "no more objects than bytes");
}

void FuzzRoute(std::string_view bytes) {
    std::unique_ptr<Route> route;
    const uint32_t code = ResultOf([&] { route = ReadOnlineRoute(bytes, Mercator()); });
    Fuzz::Require((code == 0) == (route != nullptr), "a route exactly when there is no failure");
    // Only route XML can carry codes beyond the messages.
    if (bytes.empty() || bytes.front() != '<')
        Fuzz::Require(code >= Result::General && code <= Result::VariableNotAllowed,
                      "an error number is a message code");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > KMaxInput)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0:
            FuzzFraming(bytes);
            break;
        case 1:
            FuzzMetaData(bytes);
            break;
        case 2:
            FuzzObjects(bytes);
            break;
        default:
            FuzzRoute(bytes);
            break;
    }
    return 0;
}
