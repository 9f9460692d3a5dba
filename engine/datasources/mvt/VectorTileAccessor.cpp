/*
 * Makes a vector-tile data base from an address and an optional key. The DataBase constructor
 * already requests a tile, so a service that fails is reported on opening, not at the first
 * drawing.
 */
#include "datasources/mvt/VectorTileAccessor.h"

#include "datasources/mvt/VectorTileDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"

namespace ZandrivelCore::Mvt {

std::unique_ptr<CMapDataBase> Accessor::OpenFromStream(std::unique_ptr<InputStream>) {
    throw Result(Result::Unimplemented);
}

std::unique_ptr<CMapDataBase> Accessor::OpenByName(const MString& name, const std::string* key) {
    return std::make_unique<DataBase>(name.ToUtf8(), key ? *key : std::string());
}

} // namespace ZandrivelCore::Mvt
