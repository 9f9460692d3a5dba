// Opening map stores: the bytes are the SQLite file. A store that opens must
// hand out every object of every layer, each whole and in a layer the store
// names, and find each again by its identifier; damage is a Result, never a
// crash or a hang.

#include "datasources/sqlite/SqliteAccessor.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "fuzz/FuzzSupport.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/objects/MapObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 256 * 1024;
// Enough to meet every kind of row of a seed, few enough to stay fast.
constexpr size_t KMaxObjects = 4096;

void ReadObject(CMapDataBase& store, const MapObject& object, size_t layer) {
    Fuzz::Require(object.LayerName() == store.Layers()[layer], "an object shares its layer's name");
    Fuzz::Require(uint32_t(object.ObjectType()) <= uint32_t(MapObjectType::Polygon), "a store holds no arrays");
    uint64_t sum = object.StringAttributes().Length();
    for (size_t i = 0; i < object.ContourCount(); ++i)
        for (size_t j = 0; j < object.Contour(i).PointCount(); ++j)
            sum += uint32_t(object.Contour(i).At(j).x);
    const MapObjectPointer again = store.LoadObjectById(object.Identifier());
    Fuzz::Require(again && again->PointCount() == object.PointCount(), "an object is found by its identifier");
    Fuzz::Keep(sum);
}

void ReadEverything(CMapDataBase& store) {
    const Rect extent = store.Extent();
    Fuzz::Keep(uint64_t(uint32_t(extent.maxX)));
    size_t objects = 0;
    for (size_t layer = 0; layer < store.LayerCount() && objects < KMaxObjects; ++layer) {
        const std::unique_ptr<CMapDataContext> context = store.CreateContext();
        TLayerRequest request;
        request.layerName = *store.Layers()[layer];
        if (!context->Start(request))
            continue;
        while (MapObjectPointer object = context->Next()) {
            ReadObject(store, *object, layer);
            if (++objects >= KMaxObjects)
                break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    static CSqliteAccessor accessor;
    const Fuzz::TTemporaryFile file(data, size);
    std::unique_ptr<CMapDataBase> store;
    const uint32_t opened = ResultOf(
        [&] { store = accessor.Open(InputStreamKind::MemoryMapped, nullptr, String(file.Path().c_str()), nullptr); });
    Fuzz::Require((opened == Result::Success) == bool(store), "a store opens or says why not");
    if (!store)
        return 0;
    const uint32_t read = ResultOf([&] { ReadEverything(*store); });
    Fuzz::Keep(read);
    return 0;
}
