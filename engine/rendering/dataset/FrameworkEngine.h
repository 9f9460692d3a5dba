#pragma once

#include "mapdata/db/SettingDictionary.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZandrivelCore {

class CEngine;
class CMapDataAccessor;
class CMapDataBase;
class MString;
enum class InputStreamKind : int;
enum class MapDataType : int32_t;
struct MapDataBaseSpec;

// True for the names the online accessors serve (http: and https:
// addresses), compared case-sensitively, unit by unit: no file of such a name
// is looked for.
bool IsOnlineName(const MString& name);

// Whether a copied engine loads the fonts of its source again. A copy that
// only finds or routes needs none.
enum class FontCopy {
    Without,
    With,
};

// Whether font bytes in memory are copied or used where they are.
enum class FontBytes {
    // The caller's bytes must outlive the engine.
    Borrowed,
    Copied,
};

// The handle a framework and its map-data set hold on the engine: the engine
// that is expensive to build (fonts, caches, file-block cache), the list of
// map accessors that open map data by name, and the shared dictionary of
// named settings. One drawing thread at a time, like the engine itself; the
// accessor list is filled when the handle is made and only read afterwards.
class FrameworkEngine {
public:
    // A bare engine: no typeface accessor, no fonts, no map accessors, an
    // empty setting dictionary. Tests and special sets add their own.
    FrameworkEngine();
    // Shares an engine made elsewhere, with no map accessors and a new empty
    // setting dictionary.
    explicit FrameworkEngine(std::shared_ptr<CEngine> engine);
    // The engine of a framework: a FreeType accessor, the named font file or,
    // for an empty name, the built-in font, and the map accessors of the
    // program. A font file that cannot be read leaves the engine without
    // typefaces (a later LoadFont may add one); anything else thrown while
    // building is passed on.
    explicit FrameworkEngine(const MString& fontFileName);
    FrameworkEngine(const FrameworkEngine&) = delete;
    FrameworkEngine& operator=(const FrameworkEngine&) = delete;
    ~FrameworkEngine();

    // The engine of a framework as the constructor from a font name makes
    // it, or null with the failure's code in code (0 on success).
    static std::unique_ptr<FrameworkEngine> New(const MString& fontFileName, uint32_t& code);
    // A new engine with its own caches and an empty setting dictionary, the
    // source's fonts loaded again when asked, and the map accessors of the
    // program; null with the failure's code in code (0 on success).
    std::unique_ptr<FrameworkEngine> Copy(uint32_t& code, FontCopy fonts) const;

    // Loads a font file; the code of the failure, 0 on success. A file that no
    // typeface accessor reads gives Result::UnknownDataFormat.
    uint32_t LoadFont(const MString& fileName);
    // Loads a font from bytes in memory; the code of the failure, 0 on success.
    uint32_t LoadFontFromMemory(const uint8_t* bytes, size_t length, FontBytes ownership);

    // Appends an accessor; names are offered to the accessors in the order added.
    void AddMapDataAccessor(std::unique_ptr<CMapDataAccessor> accessor);
    // The accessors in the order they get a name.
    const std::vector<std::unique_ptr<CMapDataAccessor>>& MapDataAccessors() const noexcept { return m_accessors; }
    // Opens map data by name with the first accessor that takes it. A name
    // beginning "http:" or "https:" goes to each accessor's OpenByName, any
    // other to its Open with the stream kind and the engine's file-block
    // cache; the key (none when empty) is passed on unchanged. An accessor
    // failing with Result::Unimplemented or Result::UnknownDataFormat passes
    // the name on; Result::NotFound ends the search as Result::MapNotFound,
    // any other failure as it is. Result::UnknownDataFormat when every
    // accessor passed or there is none.
    std::unique_ptr<CMapDataBase> OpenMapDataBase(InputStreamKind kind, const MString& name, const std::string& key);
    // A new writable data base made by the first accessor whose DataType is
    // the type; Result::Unimplemented when none makes that type.
    std::unique_ptr<CMapDataBase> CreateMapDataBase(MapDataType type, const MapDataBaseSpec& spec);

    // The shared engine.
    const std::shared_ptr<CEngine>& Engine() const noexcept { return m_engine; }
    // The shared setting dictionary.
    const std::shared_ptr<SettingDictionary>& Settings() const noexcept { return m_settings; }

private:
    // Registers the map accessors of the program, in the order they get a name.
    void AddProgramAccessors();

    std::shared_ptr<CEngine> m_engine;
    std::shared_ptr<SettingDictionary> m_settings;
    std::vector<std::unique_ptr<CMapDataAccessor>> m_accessors;
};

} // namespace ZandrivelCore
