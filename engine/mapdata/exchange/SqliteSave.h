#pragma once

namespace ZandrivelCore {

class CMapDataAccessor;
class CMapDataBase;
class MString;

// Saves every object of the data base (arrays and objects without points
// left out) as a map store that the SQLite accessor creates, layer by layer
// in batches of KSqliteSaveBatch objects. The store is built under a
// temporary name beside the file and renamed over it only when complete, so
// a failed save leaves the old file as it was. Result::Unimplemented for a
// data base whose point format is not map units, before anything is made.
void SaveToSqlite(CMapDataBase& dataBase, const MString& fileName, CMapDataAccessor& sqliteAccessor);

// The objects that share one transaction of the store.
inline constexpr unsigned KSqliteSaveBatch = 16384;

} // namespace ZandrivelCore
