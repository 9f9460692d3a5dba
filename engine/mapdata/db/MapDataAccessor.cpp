/*
 * Gives accessors their default behaviour: a file is opened as a stream and passed to the derived
 * class, while opening by name and creating fail with Result::Unimplemented.
 */
#include "mapdata/db/MapDataAccessor.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "mapdata/db/MapDataBase.h"

namespace ZandrivelCore {

std::unique_ptr<CMapDataBase> CMapDataAccessor::Open(InputStreamKind kind, std::shared_ptr<FileBufferCache> cache,
                                                     const MString& fileName, const std::string* key) {
    std::unique_ptr<CMapDataBase> dataBase = OpenFromStream(InputStream::Open(kind, std::move(cache), fileName, key));
    // Replaces whatever name OpenFromStream left, so it has to follow that call.
    dataBase->SetName(fileName.ToUtf8());
    return dataBase;
}

std::unique_ptr<CMapDataBase> CMapDataAccessor::OpenByName(const MString&, const std::string*) {
    throw Result(Result::Unimplemented);
}

std::unique_ptr<CMapDataBase> CMapDataAccessor::Create(const MapDataBaseSpec&) { throw Result(Result::Unimplemented); }

} // namespace ZandrivelCore
