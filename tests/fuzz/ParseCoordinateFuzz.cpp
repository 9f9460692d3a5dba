// Angles typed by the user: degrees, minutes and seconds with unit signs and
// hemisphere letters. The text is read once as UTF-8 and once as UTF-16
// units; a letter after it must keep (N, E) or turn (S, W) the angle's sign.

#include "foundation/core/String.h"
#include "foundation/text/TextConversion.h"
#include "fuzz/FuzzSupport.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 1024;

String Followed(const String& text, const char16_t* suffix) {
    String followed(text);
    followed.Append(suffix);
    return followed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const String& text : {String(bytes), Fuzz::Utf16Of(bytes)}) {
        const std::optional<double> degrees = ParseCoordinate(text);
        if (!degrees)
            continue;
        Fuzz::Require(std::isfinite(*degrees), "an angle read is a finite number");
        const std::optional<double> north = ParseCoordinate(Followed(text, u" N"));
        Fuzz::Require(north && *north == *degrees, "a north after the text keeps the angle");
        const std::optional<double> west = ParseCoordinate(Followed(text, u"\tW"));
        Fuzz::Require(west && *west == -*degrees, "a west after the text turns the angle's sign");
        Fuzz::Keep(std::bit_cast<uint64_t>(*degrees));
    }
    return 0;
}
