#pragma once

#include "mapdata/db/MapDataAccessor.h"

namespace ZandrivelCore {

// Opens and creates map stores (CSqliteDataBase). A file without the SQLite
// header is refused with Result::UnknownDataFormat, so the engine offers it
// to the next accessor. While any accessor (or connection) lives, the SQLite
// library stays initialised.
class CSqliteAccessor final : public CMapDataAccessor {
public:
    // Result::SqliteErrorBase plus the code when SQLite cannot be initialised.
    CSqliteAccessor();
    ~CSqliteAccessor() override;

    // Result::Unimplemented: stores are files, not streams.
    std::unique_ptr<CMapDataBase> OpenFromStream(std::unique_ptr<InputStream> stream) override;
    // Opens the store file; Result::Unimplemented for a key, as stores are
    // never enciphered. The stream kind and cache are not used.
    std::unique_ptr<CMapDataBase> Open(InputStreamKind kind, std::shared_ptr<FileBufferCache> cache,
                                       const MString& fileName, const std::string* key) override;
    // A new, empty store file of the spec's name (an old file of that name is
    // deleted); Result::InvalidArgument for an empty name.
    std::unique_ptr<CMapDataBase> Create(const MapDataBaseSpec& spec) override;
    MapDataType DataType() const override { return MapDataType::Sqlite; }
};

} // namespace ZandrivelCore
