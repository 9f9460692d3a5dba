#include "foundation/core/String.h"
#include "foundation/text/TextConversion.h"

#include <cerrno>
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

const double kPowersOfTen[] = {1e1, 1e2, 1e4, 1e8, 1e16, 1e32, 1e64, 1e128, 1e256};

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

    // Mantissa: the digits kept as two integers of nine digits each.
    int digits = 0;
    int digitsBeforePoint = -1;
    int used = 0;
    int64_t high = 0;
    int64_t low = 0;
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
        if (used < MaxDigits) {
            const int64_t spill = low / 100000000; // the digit that moves from low to high
            low = (low % 100000000) * 10 + (u - u'0');
            high = high * 10 + spill;
            ++used;
        }
    }
    if (digits == 0) {
        if (end)
            *end = 0;
        return negative ? -0.0 : 0.0;
    }
    int64_t exponent = (digitsBeforePoint >= 0 ? digitsBeforePoint : digits) - used;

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

    int64_t magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude > MaxExponent) {
        errno = ERANGE;
        magnitude = MaxExponent;
    }
    double scale = 1.0;
    for (int bit = 0; magnitude != 0; ++bit, magnitude >>= 1)
        if (magnitude & 1)
            scale *= kPowersOfTen[bit];
    double value = double(high) * 1e9 + double(low);
    // The scale is infinite from 10^309 on, and 0 × ∞ would be NaN: zero stays
    // zero at any exponent.
    if (value != 0)
        value = exponent < 0 ? value / scale : value * scale;
    if (end)
        *end = i;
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
