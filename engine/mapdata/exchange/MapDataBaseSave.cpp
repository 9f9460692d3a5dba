#include "foundation/core/Result.h"
#include "foundation/io/OutputStream.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/exchange/SqliteSave.h"
#include "mapdata/exchange/Zrms.h"
#include "mapdata/find/FindParam.h"

namespace ZandrivelCore {

void CMapDataBase::SaveToFile(const MString& fileName, MapFileType type, CMapDataAccessor* sqliteAccessor) {
    if (type == MapFileType::Sqlite) {
        if (!sqliteAccessor)
            throw Result(Result::Unimplemented);
        SaveToSqlite(*this, fileName, *sqliteAccessor);
        return;
    }
    if (type != MapFileType::Zrms)
        throw Result(Result::Unimplemented);
    FileOutputStream stream(fileName.ToUtf8());
    WriteZrms(*this, stream, FindParam());
    stream.Finish();
}

} // namespace ZandrivelCore
