// Number texts: decimal numbers with exponents, distances with units and
// integers in any base up to 16. The first byte picks the base, the rest is
// the text, read once as UTF-8 and once as UTF-16 units.

#include "foundation/text/TextConversion.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    Fuzz::TInput input(data, size);
    const int base = 2 + input.Byte() % 15;
    const std::string bytes = input.Rest();
    for (const String& text : {String(bytes), Fuzz::Utf16Of(bytes)}) {
        size_t used = 0;
        const double number = ParseNumberToDouble(text.Data(), text.Length(), &used);
        Fuzz::Require(used <= text.Length(), "a number uses no more units than the text has");
        Fuzz::Require(!std::isnan(number), "no number text reads as NaN");
        const double value = text.ToDouble(&used);
        Fuzz::Require(used <= text.Length() && !std::isnan(value), "ToDouble gives no NaN");
        const double distance = text.ToDistance(&used);
        Fuzz::Require(used <= text.Length() && !std::isnan(distance), "ToDistance gives no NaN");
        uint64_t sum = 0;
        sum += uint64_t(text.ToInt32(&used, base));
        Fuzz::Require(used <= text.Length(), "ToInt32 uses no more units than the text has");
        sum += uint64_t(text.ToInt64(&used, base));
        Fuzz::Require(used <= text.Length(), "ToInt64 uses no more units than the text has");
        sum += text.ToUint32(&used, base);
        Fuzz::Require(used <= text.Length(), "ToUint32 uses no more units than the text has");
        Fuzz::Keep(sum);
    }
    return 0;
}
