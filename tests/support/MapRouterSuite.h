#pragma once

// A map file read once for a test suite, with a router of one kind over it.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "support/RoutingMapSupport.h"

#include <memory>
#include <utility>

#include <gtest/gtest.h>

namespace ZandrivelCore::Testing {

// The map file at the path, memory-mapped.
inline std::shared_ptr<CMapDataBase> OpenMappedMapFile(const char* path) {
    return std::make_shared<CType1MapDataBase>(
        InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(path), nullptr));
}

// The suite's map and router live from the suite's set-up, which calls
// OpenSuiteMap, to its tear-down.
template <class TRouterKind>
class TMapRouterSuite : public testing::Test {
protected:
    // Reads the map file and makes the router over it, followed by the kind's
    // other arguments.
    template <class... TArguments>
    static void OpenSuiteMap(const char* path, TArguments&&... arguments) {
        s_mapData = new std::shared_ptr<CMapDataBaseArray>(std::make_shared<CMapDataBaseArray>());
        (*s_mapData)->push_back(OpenMappedMapFile(path));
        s_router = MakeRouterOver<TRouterKind>(*s_mapData, std::forward<TArguments>(arguments)...).release();
    }
    static void TearDownTestSuite() {
        delete s_router;
        delete s_mapData;
        s_router = nullptr;
        s_mapData = nullptr;
    }

    static inline std::shared_ptr<CMapDataBaseArray>* s_mapData = nullptr;
    static inline TRouterKind* s_router = nullptr;
};

} // namespace ZandrivelCore::Testing
