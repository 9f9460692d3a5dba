#pragma once

#include "datasources/zrm1/Type1Layer.h"
#include "datasources/zrm1/Type1MapDataBase.h"
#include "datasources/zrm1objects/Type1ObjectReader.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/objects/MapObject.h"
#include "support/zrm1/Zrm1Writer.h"

#include <memory>

namespace ZandrivelCore::Testing {

// Opens the bytes of a map file, which the caller keeps alive as long as the
// data base and its copies.
inline std::unique_ptr<CType1MapDataBase> OpenZrm1(const Bytes& bytes) {
    return std::make_unique<CType1MapDataBase>(std::make_unique<MemoryInputStream>(bytes.data(), bytes.size()));
}

// The Result of opening the bytes of a map file.
inline uint32_t OpenZrm1Result(const Bytes& bytes) {
    return ResultOf([&] { OpenZrm1(bytes); });
}

// A copy of the data base's metadata record.
inline std::unique_ptr<MapMetaData> MetaDataOf(const CMapDataBase& db) {
    auto metaData = std::make_unique<MapMetaData>();
    db.MetaData(*metaData);
    return metaData;
}

// Where a level of a layer's data ends in the file.
inline int64_t Zrm1LevelEnd(const CType1MapDataBase& db, size_t layer, size_t level = 0) {
    const Type1LayerLevel& entry = db.Type1Layers().at(layer)->Levels().at(level);
    return entry.tableStart + entry.offset + entry.length;
}

// Reads the record at the position with the query, through the data base's
// object reader; null when the query skips it.
inline MapObjectPointer ReadZrm1Record(CType1MapDataBase& db, const TType1ObjectQuery& query, int64_t position,
                                       int64_t dataEnd) {
    db.FileStream().Seek(position);
    return db.ObjectReader().ReadObject(query, dataEnd);
}

} // namespace ZandrivelCore::Testing
