/*
 * Connects the engine's accessor interface to online maps: opening by name builds an
 * OnlineType1DataBase, whose constructor already contacts the server, so its failures surface from
 * OpenByName itself.
 */
#include "datasources/online/OnlineType1MapDataAccessor.h"

#include "datasources/online/OnlineType1DataBase.h"
#include "datasources/online/SendOnlineRequest.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"

namespace ZandrivelCore {

std::unique_ptr<CMapDataBase> OnlineType1MapDataAccessor::OpenFromStream(std::unique_ptr<InputStream>) {
    throw Result(Result::Unimplemented);
}

std::unique_ptr<CMapDataBase> OnlineType1MapDataAccessor::OpenByName(const MString& name, const std::string*) {
    return std::make_unique<OnlineType1DataBase>(name, OnlineRequestOptions());
}

} // namespace ZandrivelCore
