#include "foundation/core/String.h"
#include "foundation/text/TextConversion.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace ZandrivelCore {

int DigitValue(char16_t unit) noexcept {
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    return 99;
}

namespace {

// Parses an optional "-" (when allowed) and digits of the base into an unsigned
// value of the result's width, wrapping on overflow.
template <typename Unsigned>
Unsigned ParseInteger(const MString& text, size_t* unitsUsed, int base, bool allowSign, bool& negative) noexcept {
    size_t i = 0;
    const size_t n = text.Length();
    negative = false;
    if (allowSign && n > 0 && text[0] == u'-') {
        negative = true;
        ++i;
    }
    Unsigned value = 0;
    for (; i < n; ++i) {
        const int digit = DigitValue(text[i]);
        if (digit >= base)
            break;
        value = Unsigned(value * Unsigned(base) + Unsigned(digit));
    }
    if (unitsUsed)
        *unitsUsed = i;
    return negative ? Unsigned(Unsigned(0) - value) : value;
}

bool IsParseSpace(char16_t unit) noexcept { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); }

bool IsDecimalDigit(char16_t unit) noexcept { return unit >= u'0' && unit <= u'9'; }

// Beyond this the exponent is out of range anyway; stops the sum from overflowing.
constexpr int64_t ExponentCap = 100000;
constexpr int MaxExponent = 511;
constexpr int MaxDigits = 18;

// The decimal digits times ten to the exponent as the double nearest to it.
// Scaling the digits by binary powers of ten rounds at every product and left
// about a quarter of 17-digit numbers one bit off, so written doubles did not
// read back. Beyond the double range the value is infinite, below it zero.
double ReadCorrectlyRounded(char* text, int digitCount, int exponent) noexcept {
    char* last = text + digitCount;
    *last++ = 'e';
    last = std::to_chars(last, text + digitCount + 8, exponent).ptr;
    double value = 0;
    // The library's reading leaves errno alone; its fallback through strtod
    // might not, and only an exponent beyond 511 reports ERANGE.
    const int savedErrno = errno;
    const std::from_chars_result read = std::from_chars(text, last, value, std::chars_format::scientific);
    errno = savedErrno;
    if (read.ec == std::errc::result_out_of_range)
        return exponent > 0 ? HUGE_VAL : 0.0;
    return value;
}

} // namespace

int32_t MString::ToInt32(size_t* unitsUsed, int base) const noexcept {
    bool negative = false;
    return int32_t(ParseInteger<uint32_t>(*this, unitsUsed, base, true, negative));
}

int64_t MString::ToInt64(size_t* unitsUsed, int base) const noexcept {
    bool negative = false;
    return int64_t(ParseInteger<uint64_t>(*this, unitsUsed, base, true, negative));
}

uint32_t MString::ToUint32(size_t* unitsUsed, int base) const noexcept {
    bool negative = false;
    return ParseInteger<uint32_t>(*this, unitsUsed, base, false, negative);
}

double ParseNumberToDouble(const char16_t* units, size_t length, size_t* end) noexcept {
    size_t i = 0;
    while (i < length && IsParseSpace(units[i]))
        ++i;
    bool negative = false;
    if (i < length && (units[i] == u'-' || units[i] == u'+')) {
        negative = units[i] == u'-';
        ++i;
    }

    // Mantissa: the digits used, as text for the correctly rounded reading
    // below. Zeros before the first other digit carry no precision and use
    // none of the 18, so that 0.0123 keeps as many digits as 1.23.
    char text[MaxDigits + 8];
    int64_t digits = 0;
    int64_t digitsBeforePoint = -1;
    int64_t leadingZeros = 0;
    int used = 0;
    for (; i < length; ++i) {
        const char16_t u = units[i];
        if (u == u'.') {
            if (digitsBeforePoint >= 0)
                break;
            digitsBeforePoint = digits;
            continue;
        }
        if (!IsDecimalDigit(u))
            break;
        ++digits;
        if (used == 0 && u == u'0')
            ++leadingZeros;
        else if (used < MaxDigits)
            text[used++] = char(u);
    }
    if (digits == 0) {
        if (end)
            *end = 0;
        return negative ? -0.0 : 0.0;
    }
    int64_t exponent = (digitsBeforePoint >= 0 ? digitsBeforePoint : digits) - leadingZeros - used;

    if (i + 1 < length && (units[i] == u'e' || units[i] == u'E')) {
        size_t k = i + 1;
        bool exponentNegative = false;
        if (units[k] == u'-' || units[k] == u'+') {
            exponentNegative = units[k] == u'-';
            ++k;
        }
        if (k < length && IsDecimalDigit(units[k])) {
            int64_t value = 0;
            for (; k < length && IsDecimalDigit(units[k]); ++k)
                if (value < ExponentCap)
                    value = value * 10 + (units[k] - u'0');
            exponent += exponentNegative ? -value : value;
            i = k;
        }
    }

    if (exponent > MaxExponent || exponent < -MaxExponent) {
        errno = ERANGE;
        exponent = exponent < 0 ? -MaxExponent : MaxExponent;
    }
    if (end)
        *end = i;
    const double value = used == 0 ? 0.0 : ReadCorrectlyRounded(text, used, int(exponent));
    return negative ? -value : value;
}

double MString::ToDouble(size_t* unitsUsed) const noexcept { return ParseNumberToDouble(Data(), Length(), unitsUsed); }

namespace {

// Metres per unit word; 0 for a word that is not a unit.
double MetresPerUnit(const char16_t* word, size_t length) noexcept {
    const std::u16string_view w(word, length);
    if (w.empty() || w == u"m")
        return 1;
    if (w == u"km")
        return 1000;
    if (w == u"mi")
        return 1609.344;
    if (w == u"nmi")
        return 1852;
    if (w == u"\"" || w == u"in")
        return 0.0254;
    if (w == u"'" || w == u"ft")
        return 0.3048;
    return 0;
}

} // namespace

double MString::ToDistance(size_t* unitsUsed) const noexcept {
    const char16_t* units = Data();
    const size_t n = Length();
    double total = 0;
    size_t position = 0;
    if (unitsUsed)
        *unitsUsed = 0;
    while (position < n) {
        size_t consumed = 0;
        const double number = ParseNumberToDouble(units + position, n - position, &consumed);
        if (consumed == 0)
            break;
        size_t i = position + consumed;
        while (i < n && (units[i] == u' ' || units[i] == u'_'))
            ++i;
        const size_t wordStart = i;
        while (i < n && units[i] != u' ' && units[i] != u'.' && !IsDecimalDigit(units[i]))
            ++i;
        const double factor = MetresPerUnit(units + wordStart, i - wordStart);
        if (factor == 0)
            break;
        // Numbers past the double range are infinite, and opposed infinities
        // would sum to NaN: such a term ends the parse as an unknown unit does.
        const double metres = number * factor;
        if (std::isnan(total + metres))
            break;
        total += metres;
        position = i;
        if (unitsUsed)
            *unitsUsed = position;
    }
    return total;
}

} // namespace ZandrivelCore
