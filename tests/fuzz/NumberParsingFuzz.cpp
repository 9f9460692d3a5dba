// Number texts: decimal numbers with exponents, distances with units and
// integers in any base up to 16. The first byte picks the base, the rest is
// the text, read once as UTF-8 and once as UTF-16 units.

#include "foundation/text/TextConversion.h"
#include "fuzz/FuzzSupport.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 1024;

// The significant digits of the number at the start of the text: those of the
// mantissa after its leading zeros.
size_t SignificantDigits(const std::string& text) {
    size_t i = text.find_first_of("0123456789.");
    size_t count = 0;
    bool leading = true;
    for (; i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'); ++i) {
        if (text[i] == '.')
            continue;
        leading = leading && text[i] == '0';
        count += leading ? 0 : 1;
    }
    return count;
}

// The C library reads decimal numbers correctly rounded. Where its grammar and
// ours agree (ASCII decimals without hexadecimal digits, infinities or NaN) and
// the digits all count (at most 18 significant ones), both read the same.
void RequireAsTheCLibrary(const std::string& bytes, double number, size_t used) {
    if (bytes.find('\0') != std::string::npos || bytes.find_first_of("xXiInNpP") != std::string::npos)
        return;
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return;
    const std::string prefix = bytes.substr(0, used);
    if (used == 0 || SignificantDigits(prefix) > 18)
        return;
    errno = 0;
    char* end = nullptr;
    const double expected = std::strtod(prefix.c_str(), &end);
    if (errno == ERANGE || end != prefix.c_str() + prefix.size())
        return;
    Fuzz::Require(number == expected && std::signbit(number) == std::signbit(expected),
                  "a number reads as the C library reads it");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    Fuzz::TInput input(data, size);
    const int base = 2 + input.Byte() % 15;
    const std::string bytes = input.Rest();
    const String texts[] = {String(bytes), Fuzz::Utf16Of(bytes)};
    for (const String& text : texts) {
        size_t used = 0;
        const int savedErrno = errno;
        errno = 0;
        const double number = ParseNumberToDouble(text.Data(), text.Length(), &used);
        const bool outOfRange = errno == ERANGE;
        errno = savedErrno;
        Fuzz::Require(used <= text.Length(), "a number uses no more units than the text has");
        Fuzz::Require(!std::isnan(number), "no number text reads as NaN");
        if (&text == &texts[0] && !outOfRange)
            RequireAsTheCLibrary(bytes, number, used);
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
