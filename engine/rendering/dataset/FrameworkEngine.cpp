/*
 * Ties an engine with its fonts to an ordered list of map data accessors, and opens or creates map
 * databases by asking them in turn. Failures travel two ways: font loading and the factory
 * functions hand back a result code, while the database and accessor functions throw Result.
 * Accessors must be added before a database is opened, and one added later is asked later.
 */
#include "rendering/dataset/FrameworkEngine.h"

#include "datasources/mvt/VectorTileAccessor.h"
#include "datasources/online/OnlineType1MapDataAccessor.h"
#include "datasources/sqlite/SqliteAccessor.h"
#include "datasources/zrm1/Type1MapDataAccessor.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "graphics/context/Engine.h"
#include "graphics/text/FreeTypeAccessor.h"
#include "mapdata/db/MapDataAccessor.h"
#include "mapdata/db/MapDataBase.h"
#include "rendering/draw/BuiltInFont.h"

#include <cstring>
#include <limits>
#include <span>

namespace ZandrivelCore {

namespace {

// Only these two codes mean that an accessor doesn't handle the name; any other failure ends the
// search in OpenMapDataBase.
bool PassesNameOn(uint32_t code) { return code == Result::Unimplemented || code == Result::UnknownDataFormat; }

} // namespace

bool IsOnlineName(const MString& name) {
    const std::u16string_view view = name.View();
    // Both prefixes are needed, because the colon keeps the first from matching an https name.
    return view.starts_with(u"http:") || view.starts_with(u"https:");
}

FrameworkEngine::FrameworkEngine() : FrameworkEngine(std::make_shared<CEngine>()) {}

FrameworkEngine::FrameworkEngine(std::shared_ptr<CEngine> engine)
    : m_engine(std::move(engine)), m_settings(std::make_shared<SettingDictionary>()) {}

FrameworkEngine::FrameworkEngine(const MString& fontFileName) : FrameworkEngine() {
    m_engine->Typefaces().AddAccessor(std::make_unique<CFreeTypeAccessor>());
    // The first font's failure is not passed on: a map without labels is
    // still a map, and the caller may load another font later.
    if (fontFileName.Empty()) {
        const std::span<const uint8_t> font = BuiltInFontData();
        LoadFontFromMemory(font.data(), font.size(), FontBytes::Borrowed);
    } else {
        LoadFont(fontFileName);
    }
    AddProgramAccessors();
}

FrameworkEngine::~FrameworkEngine() = default;

std::unique_ptr<FrameworkEngine> FrameworkEngine::New(const MString& fontFileName, uint32_t& code) {
    std::unique_ptr<FrameworkEngine> engine;
    // The pointer is assigned only after the constructor has finished, so it is still null if
    // construction threw.
    code = ResultOf([&] { engine = std::make_unique<FrameworkEngine>(fontFileName); });
    return engine;
}

std::unique_ptr<FrameworkEngine> FrameworkEngine::Copy(uint32_t& code, FontCopy fonts) const {
    std::unique_ptr<FrameworkEngine> copy;
    code = ResultOf([&] {
        // Starts with a CEngine and settings of its own. Accessors that were added to this object
        // by hand are not carried over; the copy gets just the program's set.
        auto made = std::make_unique<FrameworkEngine>();
        if (fonts == FontCopy::With)
            made->m_engine->CopyTypefacesFrom(*m_engine);
        made->AddProgramAccessors();
        // Handing over last keeps a half-built copy from reaching the caller: if a step above
        // throws, the result is null.
        copy = std::move(made);
    });
    return copy;
}

uint32_t FrameworkEngine::LoadFont(const MString& fileName) {
    return ResultOf([&] { m_engine->LoadTypefaceFile(fileName); });
}

uint32_t FrameworkEngine::LoadFontFromMemory(const uint8_t* bytes, size_t length, FontBytes ownership) {
    return ResultOf([&] {
        // These throws happen inside ResultOf, so the caller sees them as the returned code.
        if (!bytes || length == 0)
            throw Result(Result::InvalidArgument);
        // The length is narrowed to 32 bits below; without this check 4294967296 bytes would be
        // passed on as 0.
        if (length > std::numeric_limits<uint32_t>::max())
            throw Result(Result::UnknownDataFormat);
        std::shared_ptr<const uint8_t[]> shared;
        if (ownership == FontBytes::Copied) {
            // The array is filled through a non-const pointer and then shared as const; it is
            // freed with its last owner, so the caller may drop its bytes after the call.
            std::shared_ptr<uint8_t[]> copy(new uint8_t[length]);
            std::memcpy(copy.get(), bytes, length);
            shared = std::move(copy);
        } else {
            // Shares no ownership: the caller keeps the bytes alive.
            shared = std::shared_ptr<const uint8_t[]>(std::shared_ptr<const uint8_t[]>(), bytes);
        }
        m_engine->Typefaces().LoadTypeface(std::move(shared), uint32_t(length));
    });
}

void FrameworkEngine::AddMapDataAccessor(std::unique_ptr<CMapDataAccessor> accessor) {
    // The loops over m_accessors call through each pointer without a check, so a null one must
    // never get in.
    if (!accessor)
        throw Result(Result::InvalidArgument);
    m_accessors.push_back(std::move(accessor));
}

void FrameworkEngine::AddProgramAccessors() {
    // The order decides which accessor gets a name first.
    AddMapDataAccessor(std::make_unique<CType1MapDataAccessor>());
    AddMapDataAccessor(std::make_unique<OnlineType1MapDataAccessor>());
    AddMapDataAccessor(std::make_unique<CSqliteAccessor>());
    // Last: it takes every online name the online map accessor refused.
    AddMapDataAccessor(std::make_unique<Mvt::Accessor>());
}

std::unique_ptr<CMapDataBase> FrameworkEngine::OpenMapDataBase(InputStreamKind kind, const MString& name,
                                                               const std::string& key) {
    const bool online = IsOnlineName(name);
    // Accessors get a null pointer, not an empty string, when there is no key.
    const std::string* keyOrNone = key.empty() ? nullptr : &key;
    for (const std::unique_ptr<CMapDataAccessor>& accessor : m_accessors) {
        try {
            // An online name is opened by name alone; kind and the file cache matter only for the
            // others.
            if (online)
                return accessor->OpenByName(name, keyOrNone);
            return accessor->Open(kind, m_engine->FileCache(), name, keyOrNone);
        } catch (const Result& result) {
            if (PassesNameOn(result.Code()))
                continue;
            // A missing file stops the search at once, under the code for a missing map, and later
            // accessors are not asked.
            if (result.Code() == Result::NotFound)
                throw Result(Result::MapNotFound);
            throw;
        }
    }
    // Reached when every accessor passed the name on, or when there are none.
    throw Result(Result::UnknownDataFormat);
}

std::unique_ptr<CMapDataBase> FrameworkEngine::CreateMapDataBase(MapDataType type, const MapDataBaseSpec& spec) {
    for (const std::unique_ptr<CMapDataAccessor>& accessor : m_accessors) {
        // The first accessor of the type decides: if its Create throws, no other is tried, unlike
        // when opening.
        if (accessor->DataType() == type)
            return accessor->Create(spec);
    }
    throw Result(Result::Unimplemented);
}

} // namespace ZandrivelCore
