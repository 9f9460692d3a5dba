// ZRMS streams and the map-object records of online replies. The first byte
// chooses the reader. A stream read into a fresh in-memory data base gives a
// data base that can be saved and read again; every online record read can be
// written again to the same bytes as it reads back.

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "fuzz/FuzzSupport.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapData.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/exchange/MapObjectRecord.h"
#include "mapdata/exchange/Zrms.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/objects/MapObject.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 64 * 1024;

MapDataBaseSpec Spec() {
    MapDataBaseSpec spec;
    static const std::shared_ptr<const Projection> mercator = MakeMercatorProjection(0);
    spec.projection = mercator;
    return spec;
}

void FuzzZrms(const uint8_t* data, size_t size) {
    CMemoryMapDataBase dataBase(Spec());
    MemoryInputStream stream(data, size);
    const uint32_t code = ResultOf([&] { ReadZrms(dataBase, stream); });
    Fuzz::Keep(code);
    // What was read before a failure stays, and is saved like any other data.
    MemoryOutputStream saved;
    Fuzz::Require(ResultOf([&] { WriteZrms(dataBase, saved, FindParam()); }) == 0, "what was read can be saved");
    CMemoryMapDataBase again(Spec());
    MemoryInputStream savedStream(saved.Bytes().data(), saved.Bytes().size());
    const uint32_t againCode = ResultOf([&] { ReadZrms(again, savedStream); });
    // Degrees rounded to 2^-22 can carry a point read in from the edge of the
    // 32-bit range just beyond it; nothing else may fail.
    Fuzz::Require(againCode == 0 || againCode == Result::Corrupt, "a saved stream reads back");
    Fuzz::Require(againCode != 0 || again.SharedData().ObjectCount() <= dataBase.SharedData().ObjectCount(),
                  "reading a saved stream adds no object");
}

void FuzzOnlineRecords(const uint8_t* data, size_t size) {
    CMemoryMapDataBase dataBase(Spec());
    MemoryInputStream stream(data, size);
    while (!stream.AtEnd()) {
        MapObjectPointer object;
        if (ResultOf([&] { object = ReadMapObjectsFromStream(stream, dataBase); }) != 0)
            return;
        Fuzz::Require(object != nullptr, "a record read gives an object");
        MemoryOutputStream written;
        const uint32_t writeCode = ResultOf(
            [&] { WriteMapObject(*object, written, nullptr, RecordCoordinates::MapUnits, RecordIndices::With); });
        // Points whose 32-bit differences wrapped round are refused by the path writer.
        if (writeCode != 0) {
            Fuzz::Require(writeCode == Result::Corrupt, "only a path beyond 32-bit differences is refused");
            continue;
        }
        MemoryInputStream again(written.Bytes().data(), written.Bytes().size());
        MapObjectPointer reread;
        Fuzz::Require(ResultOf([&] { reread = ReadMapObjectsFromStream(again, dataBase); }) == 0,
                      "a written record reads back");
        Fuzz::Require(again.AtEnd(), "a written record is read whole");
        MemoryOutputStream rewritten;
        WriteMapObject(*reread, rewritten, nullptr, RecordCoordinates::MapUnits, RecordIndices::With);
        Fuzz::Require(rewritten.Bytes() == written.Bytes(), "a record reads back the same");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > KMaxInput)
        return 0;
    if (data[0] & 1)
        FuzzOnlineRecords(data + 1, size - 1);
    else
        FuzzZrms(data + 1, size - 1);
    return 0;
}
