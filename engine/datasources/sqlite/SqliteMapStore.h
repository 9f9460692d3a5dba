#pragma once

#include "mapdata/db/ExistingObject.h"
#include "mapdata/objects/FeatureInfo.h"

#include <cstdint>
#include <string>

namespace ZandrivelCore {

class CSqliteDataBase;
class MPath;
class MString;
enum class MapObjectType : int32_t;
struct MapDataBaseSpec;

// Opens the existing store file (UTF-8 name) into the data base: its globals,
// layers and extent. Result::UnknownDataFormat for a file that does not begin
// with the SQLite header (so that another accessor may take it),
// Result::General when it cannot be opened, Result::Corrupt for a missing
// global, a schema holding a trigger or a view, or layer ids that are not
// 0, 1, 2, … in turn, Result::Unimplemented for a point format other than 2
// or 8 or a zero axis direction, and the SQLite code of a failing statement.
void OpenSqliteMap(CSqliteDataBase& dataBase, const std::string& fileName);
// Makes a new store file of the spec's name, deleting a file of that name
// first, with empty tables and the six globals of the spec; the SQLite code
// of the first failing step is thrown.
void CreateSqliteMapSchema(CSqliteDataBase& dataBase, const MapDataBaseSpec& spec);
// Writes one object inside the transaction its caller opened: identifier 0
// asks for a new one, which is written back; an existing object of the
// identifier is removed first when replacing and left alone (nothing
// written) when keeping. Result::InvalidArgument for a geometry without
// points or an identifier beyond 63 bits; a repeated attribute key keeps its
// first value; a failing statement throws its SQLite code.
void WriteSqliteMapObject(CSqliteDataBase& dataBase, MapObjectType type, const MString& layer, const MPath& geometry,
                          const MString& attributes, FeatureInfo featureInfo, uint64_t& identifier,
                          ExistingObject existing);

} // namespace ZandrivelCore
