// Colour text as style sheets and map files give it: names, #hex and "+" mixtures.

#include "foundation/core/Result.h"
#include "fuzz/FuzzSupport.h"
#include "graphics/paint/Color.h"

#include <cstddef>
#include <cstdint>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    // The same bytes as UTF-8 and as UTF-16 units: names compare by units.
    for (const String& text : {String(reinterpret_cast<const char*>(data), size), Fuzz::Utf16Of(data, size)}) {
        Color color;
        size_t used = 0;
        const uint32_t code = ResultOf([&] { used = color.Parse(text); });
        Fuzz::Require(used <= text.Length(), "parsing uses no more units than the text has");
        if (code != 0)
            Fuzz::Require(color == Color(), "a failure leaves opaque black");
        Fuzz::Keep(color.Word());
    }
    return 0;
}
