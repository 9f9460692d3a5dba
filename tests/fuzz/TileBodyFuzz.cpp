// The body of a tile as the service sends it: recognised as plain, gzip or
// zlib bytes, inflated once under the cap (a small cap here, so that the
// fuzzer reaches it), decoded and built into a tile. Each step ends in its
// result or one of its Results.

#include "datasources/mvt/DecodedLayer.h"
#include "datasources/mvt/Tile.h"
#include "datasources/mvt/TileBody.h"
#include "datasources/mvt/TileBuilder.h"
#include "datasources/mvt/VectorTileDecoder.h"
#include "foundation/core/Result.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 64 * 1024;
constexpr size_t KFuzzCap = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    static const Mvt::TileBuilder builder;
    const std::string body(reinterpret_cast<const char*>(data), size);
    const Mvt::TileBodyKind kind = Mvt::RecogniseTileBody(body);
    std::string bytes;
    uint32_t code = ResultOf([&] { bytes = Mvt::TileBytesOfBody(body, KFuzzCap); });
    Fuzz::Require(code == 0 || code == Result::General, "inflating fails as it should");
    if (code != 0)
        return 0;
    Fuzz::Require(bytes.size() <= KFuzzCap, "no tile beyond the cap");
    if (kind == Mvt::TileBodyKind::Plain)
        Fuzz::Require(bytes == body, "plain bytes pass unchanged");
    std::vector<Mvt::DecodedLayer> layers;
    code = ResultOf([&] { layers = DecodeVectorTile(bytes); });
    Fuzz::Require(code == 0 || code == Result::Corrupt, "decoding fails as it should");
    if (code != 0)
        return 0;
    std::shared_ptr<const Mvt::Tile> tile;
    code = ResultOf([&] { tile = builder.BuildTile(14, 8736, 4959, layers); });
    Fuzz::Keep(code);
    if (tile)
        Fuzz::Require(!tile->Layers().empty() && tile->Layers()[0].name.Equals(String("outline")),
                      "a tile starts with its outline");
    return 0;
}
