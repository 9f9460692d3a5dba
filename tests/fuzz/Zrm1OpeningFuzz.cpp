// Opening ZRM1 map files: the bytes are the file, read from memory. A file that
// opens must hand out what it read consistently: its metadata, a copy reading
// through its own stream, its router tables and its strings, also those read
// on demand through a damaged position array.

#include "datasources/zrm1/Type1Layer.h"
#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

using namespace ZandrivelCore;

namespace {

// Larger than the other targets' limit: strings beyond the 65536 held in memory,
// read on demand, need a string table of more than 320 KB.
constexpr size_t KMaxInput = 512 * 1024;
// Enough look-ups to reach strings on both sides of the loaded ones.
constexpr uint32_t KStringsLookedUp = 16;

std::unique_ptr<MapMetaData> MetaDataOf(const CType1MapDataBase& db) {
    auto metaData = std::make_unique<MapMetaData>();
    db.MetaData(*metaData);
    return metaData;
}

void LookUpStrings(CType1MapDataBase& db) {
    const auto& table = db.StringTable();
    if (!table)
        return;
    const uint32_t count = table->Count();
    Fuzz::Require(table->LoadedCount() == std::min(count, CType1StringTable::KLoadedStrings),
                  "the first strings, at most 65536, are held in memory");
    for (uint32_t i = 0; i < KStringsLookedUp && i < count; ++i) {
        // From both ends, so that strings read on demand are met too.
        for (uint32_t index : {i, count - 1 - i}) {
            const int64_t position = db.FileStream().Position();
            uint64_t units = 0;
            const uint32_t code = ResultOf([&] {
                std::optional<Text> text = db.TableString(index);
                Fuzz::Require(text.has_value(), "an index below the count has a string");
                units = text->Length();
            });
            Fuzz::Require(code == 0 || index >= table->LoadedCount(), "held strings are always there");
            Fuzz::Require(db.FileStream().Position() == position, "a look-up leaves the stream where it stood");
            Fuzz::Keep(units);
        }
    }
    Fuzz::Require(!db.TableString(count), "the count is past the last string");
}

void CheckOpened(CType1MapDataBase& db) {
    std::unique_ptr<MapMetaData> meta = MetaDataOf(db);
    Fuzz::Require(meta->layerNames.size() == db.Type1Layers().size(), "the metadata names every layer");
    for (const auto& layer : db.Type1Layers()) {
        for (const Type1LayerLevel& level : layer->Levels()) {
            Fuzz::Require(level.offset >= 0 && level.length >= 0 &&
                              level.tableStart + level.offset + level.length <= level.tableEnd,
                          "a level's data lies inside its table");
        }
        for (int32_t step : {0, 1, 100, INT32_MAX}) {
            const Type1LayerLevel* chosen = layer->SelectLevel(step);
            Fuzz::Require((chosen == nullptr) == layer->Levels().empty(), "a layer with levels always has one");
        }
    }
    for (uint16_t id = 10; id <= 18; ++id) {
        InputStream* stream = db.TableStream(Zrm1TableId(id));
        Fuzz::Require(!stream || stream->Position() == db.TableRange(Zrm1TableId(id)).start,
                      "a router table's stream stands at its start");
    }
    LookUpStrings(db);

    CType1MapDataBase copy(db, CloneMode::Share);
    Fuzz::Require(*MetaDataOf(copy) == *meta, "a copy has the same metadata");
    Fuzz::Require(copy.StringTable() == db.StringTable() && copy.Palettes() == db.Palettes(),
                  "a copy shares the tables");
    Fuzz::Require(&copy.FileStream() != &db.FileStream() &&
                      copy.FileStream().PositionWidth() == db.FileStream().PositionWidth(),
                  "a copy reads through its own stream of the same position width");
    LookUpStrings(copy);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    std::unique_ptr<CType1MapDataBase> db;
    const uint32_t code =
        ResultOf([&] { db = std::make_unique<CType1MapDataBase>(std::make_unique<MemoryInputStream>(data, size)); });
    Fuzz::RequireOwnResult(code, "a damaged file gives a Result of its own");
    if (code == 0)
        ResultOf([&] { CheckOpened(*db); });
    return 0;
}
