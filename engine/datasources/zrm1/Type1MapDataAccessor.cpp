/*
 * Passes the stream on to a new CType1MapDataBase, whose constructor reads the file and throws
 * when that fails.
 */
#include "datasources/zrm1/Type1MapDataAccessor.h"

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/io/InputStream.h"

namespace ZandrivelCore {

std::unique_ptr<CMapDataBase> CType1MapDataAccessor::OpenFromStream(std::unique_ptr<InputStream> stream) {
    return std::make_unique<CType1MapDataBase>(std::move(stream));
}

} // namespace ZandrivelCore
