#pragma once

#include "datasources/sqlite/SqliteConnection.h"
#include "mapdata/db/MapDataContext.h"

#include <memory>
#include <optional>

namespace ZandrivelCore {

class CSqliteDataBase;
class MObjectCondition;

// The box query of a map store over one layer: the R-tree joined to the
// objects, rows turned into objects one at a time. Objects come whole; the
// request's clip mode, scale and selector are not used.
class CSqliteContext final : public CMapDataContext {
public:
    // A context over the data base and its connection; it must not outlive them.
    explicit CSqliteContext(CSqliteDataBase& dataBase);
    ~CSqliteContext() override;

    // False for an empty layer name, a layer the store lacks, a region beside
    // the extent or a store without objects; boxes touching the region at an
    // edge count as inside. An empty region reads the whole layer.
    bool Query() override;
    // The next object that meets the request's condition, carrying its result
    // index (0 without a condition), or null at the end. Result::Corrupt for
    // a damaged row.
    MapObjectPointer Next() override;

private:
    CSqliteDataBase& m_store;
    std::optional<TSqliteStatement> m_statement;
    std::unique_ptr<MObjectCondition> m_condition;
};

} // namespace ZandrivelCore
