#pragma once

#include "mapdata/db/MapDataAccessor.h"

namespace ZandrivelCore {

// Opens ZRM1 map files. A file without the ZRM1 magic is refused with
// Result::UnknownDataFormat, so the engine offers it to the next accessor; a
// ZRM1 file of a version this reader does not know ends the search with
// Result::UnsupportedVersion.
class CType1MapDataAccessor final : public CMapDataAccessor {
public:
    // A ZRM1 data base read from the stream, which it takes.
    std::unique_ptr<CMapDataBase> OpenFromStream(std::unique_ptr<InputStream> stream) override;
};

} // namespace ZandrivelCore
