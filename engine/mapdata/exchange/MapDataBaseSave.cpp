/*
 * Saves a whole data base to a named file by handing it to the writer of the chosen format; a type
 * without a writer ends in Result::Unimplemented.
 */
#include "foundation/core/Result.h"
#include "foundation/io/OutputStream.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/exchange/Kml.h"
#include "mapdata/exchange/SqliteSave.h"
#include "mapdata/exchange/Zrms.h"
#include "mapdata/find/FindParam.h"

namespace ZandrivelCore {

void CMapDataBase::SaveToFile(const MString& fileName, MapFileType type, CMapDataAccessor* sqliteAccessor) {
    if (type == MapFileType::Zrms) {
        FileOutputStream stream(fileName.ToUtf8());
        WriteZrms(*this, stream, FindParam());
        // Reached only when the writer returned normally; a save that throws leaves without
        // finishing the stream.
        stream.Finish();
        return;
    }
    if (type == MapFileType::Kml) {
        // Checked before the file is made, so that nothing at all is written.
        if (!GetProjection())
            throw Result(Result::NoProjection);
        FileOutputStream stream(fileName.ToUtf8());
        WriteKmlDocument(*this, stream);
        stream.Finish();
        return;
    }
    if (type == MapFileType::Sqlite) {
        // Only this format uses the accessor, so null is refused here and ignored for the others.
        if (!sqliteAccessor)
            throw Result(Result::Unimplemented);
        SaveToSqlite(*this, fileName, *sqliteAccessor);
        return;
    }
    throw Result(Result::Unimplemented);
}

} // namespace ZandrivelCore
