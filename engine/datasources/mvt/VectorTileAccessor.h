#pragma once

#include "mapdata/db/MapDataAccessor.h"

namespace ZandrivelCore::Mvt {

// Opens online vector-tile maps by address, after the online ZRM1 accessor
// has refused them; streams and files are refused with Result::Unimplemented.
class Accessor final : public CMapDataAccessor {
public:
    // Releases the stream; Result::Unimplemented.
    std::unique_ptr<CMapDataBase> OpenFromStream(std::unique_ptr<InputStream> stream) override;
    // A vector-tile data base over the address (UTF-8) with the key as the
    // service's access key (none: empty).
    std::unique_ptr<CMapDataBase> OpenByName(const MString& name, const std::string* key) override;
};

} // namespace ZandrivelCore::Mvt
