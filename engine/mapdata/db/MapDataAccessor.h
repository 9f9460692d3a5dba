#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ZandrivelCore {

class CMapDataBase;
class FileBufferCache;
class InputStream;
class MString;
enum class InputStreamKind : int;
struct MapDataBaseSpec;

// The kinds of writable map data a map-data set can create by number.
enum class MapDataType : int32_t {
    // What an accessor answers when its Create makes nothing.
    None = -1,
    // The in-memory data base, made by the set itself.
    Memory = 0,
    Sqlite = 1,
};

// Opens one kind of map data. The engine offers a map name to its accessors
// in turn and moves on when one fails with Result::Unimplemented or
// Result::UnknownDataFormat.
class CMapDataAccessor {
public:
    CMapDataAccessor() = default;
    virtual ~CMapDataAccessor() = default;
    CMapDataAccessor(const CMapDataAccessor&) = delete;
    CMapDataAccessor& operator=(const CMapDataAccessor&) = delete;

    // A data base over the stream, which it takes.
    virtual std::unique_ptr<CMapDataBase> OpenFromStream(std::unique_ptr<InputStream> stream) = 0;
    // Opens the file as a stream of the kind (through the enciphered layer when
    // a key is given), hands it to OpenFromStream and names the data base after
    // the file.
    virtual std::unique_ptr<CMapDataBase> Open(InputStreamKind kind, std::shared_ptr<FileBufferCache> cache,
                                               const MString& fileName, const std::string* key);
    // Opens online data by name; Result::Unimplemented unless the kind is online.
    virtual std::unique_ptr<CMapDataBase> OpenByName(const MString& name, const std::string* key);
    // Creates a new, empty data base file; Result::Unimplemented unless the kind can.
    virtual std::unique_ptr<CMapDataBase> Create(const MapDataBaseSpec& spec);
    // The kind of data base Create makes; MapDataType::None when it makes none.
    virtual MapDataType DataType() const { return MapDataType::None; }
};

} // namespace ZandrivelCore
