#pragma once

#include "mapdata/db/MapDataAccessor.h"

namespace ZandrivelCore {

// Opens online maps in the ZRM1 object form by address. An address that does
// not end in ".zrm1" is refused with Result::UnknownDataFormat, so the engine
// offers it to the next accessor; streams and files are refused with
// Result::Unimplemented.
class OnlineType1MapDataAccessor final : public CMapDataAccessor {
public:
    // Releases the stream; Result::Unimplemented.
    std::unique_ptr<CMapDataBase> OpenFromStream(std::unique_ptr<InputStream> stream) override;
    // An OnlineType1DataBase over the address with the online request
    // options; the key is not used.
    std::unique_ptr<CMapDataBase> OpenByName(const MString& name, const std::string* key) override;
};

} // namespace ZandrivelCore
