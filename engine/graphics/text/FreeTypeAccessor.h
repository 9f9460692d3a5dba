#pragma once

#include "graphics/text/Typeface.h"

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

// The typeface accessor over FreeType: each instance has a FreeType library of
// its own, so engines on different threads never share one. Every face of every
// font file it loads, and every named variation instance, becomes a typeface.
class CFreeTypeAccessor final : public CTypefaceAccessor {
public:
    // Makes the FreeType library; throws a Result when FreeType cannot start.
    CFreeTypeAccessor();
    ~CFreeTypeAccessor() override;

    // The typefaces of the font file: Result::UnknownDataFormat for a format FreeType does not
    // read, 10 for a file without faces, 15 for a stream above 4 GB.
    std::unique_ptr<CTypefaceResource> LoadTypeface(const TypefaceData& data) override;

    // The FreeType library, shared with the faces so that it outlives them.
    struct Library;

private:
    std::shared_ptr<Library> m_library;
};

// The Result of a FreeType error code: no error gives Result::Success, an
// unknown file format Result::UnknownDataFormat, running out of memory
// Result::NoMemory, anything else Result::General.
uint32_t FreeTypeErrorToResult(int error) noexcept;

} // namespace ZandrivelCore
