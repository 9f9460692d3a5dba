/*
 * Opens or creates SQLite map files as CSqliteDataBase objects. Both ways make an empty data base,
 * let a helper attach the file or write the schema, and then set the format kind. The unique
 * pointer frees the object if the helper throws.
 */
#include "datasources/sqlite/SqliteAccessor.h"

#include "datasources/sqlite/SqliteDataBase.h"
#include "datasources/sqlite/SqliteMapStore.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "mapdata/db/MapDataBaseSpec.h"

namespace ZandrivelCore {

// AddLibraryUser throws before it counts, and a constructor that throws gets no destructor call,
// so a failed start leaves the count balanced.
CSqliteAccessor::CSqliteAccessor() { TSqliteConnection::AddLibraryUser(); }

CSqliteAccessor::~CSqliteAccessor() { TSqliteConnection::RemoveLibraryUser(); }

std::unique_ptr<CMapDataBase> CSqliteAccessor::OpenFromStream(std::unique_ptr<InputStream>) {
    throw Result(Result::Unimplemented);
}

std::unique_ptr<CMapDataBase> CSqliteAccessor::Open(InputStreamKind, std::shared_ptr<FileBufferCache>,
                                                    const MString& fileName, const std::string* key) {
    // Even an empty key string is refused, since only the pointer is tested.
    if (key)
        throw Result(Result::Unimplemented);
    auto dataBase = std::make_unique<CSqliteDataBase>();
    OpenSqliteMap(*dataBase, fileName.ToUtf8());
    dataBase->SetFormatKind(MapFileType::Sqlite);
    return dataBase;
}

std::unique_ptr<CMapDataBase> CSqliteAccessor::Create(const MapDataBaseSpec& spec) {
    // SQLite would make a temporary store of its own for an empty name.
    if (spec.fileName.Empty())
        throw Result(Result::InvalidArgument);
    auto dataBase = std::make_unique<CSqliteDataBase>();
    CreateSqliteMapSchema(*dataBase, spec);
    dataBase->SetFormatKind(MapFileType::Sqlite);
    return dataBase;
}

} // namespace ZandrivelCore
