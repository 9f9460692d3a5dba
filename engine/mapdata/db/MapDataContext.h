#pragma once

#include "mapdata/db/LayerRequest.h"
#include "mapdata/objects/MapObjectPointer.h"

#include <memory>

namespace ZandrivelCore {

class CMapDataBase;
class MapObject;

// One query over one layer of a data base: Start stores the request and runs
// the query, Next hands out the objects one by one. Used by one thread and
// never outliving its data base.
class CMapDataContext {
public:
    virtual ~CMapDataContext() = default;
    CMapDataContext(const CMapDataContext&) = delete;
    CMapDataContext& operator=(const CMapDataContext&) = delete;

    // Runs the query for the stored request; true when there may be objects.
    virtual bool Query() = 0;
    // The next object, owned by the caller, or null when there are no more.
    virtual MapObjectPointer Next() = 0;

    // Copies the request (whose layer name is an exact layer name) and runs Query.
    bool Start(const TLayerRequest& request);

    const TLayerRequest& Request() const noexcept { return m_request; }
    CMapDataBase& DataBase() const noexcept { return *m_dataBase; }

protected:
    explicit CMapDataContext(CMapDataBase& dataBase) noexcept : m_dataBase(&dataBase) {}

private:
    TLayerRequest m_request;
    CMapDataBase* m_dataBase;
};

} // namespace ZandrivelCore
