#include "mapdata/expressions/NumericText.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "mapdata/objects/FeatureTypes.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace ZandrivelCore {

namespace {

// Up to 18 decimal digits always fit a 64-bit integer.
constexpr size_t KExactDigits = 18;

bool IsDigit(char16_t unit) noexcept { return unit >= u'0' && unit <= u'9'; }

double Failed(NumericFailure failure) {
    if (failure == NumericFailure::Throws)
        throw Result(Result::Corrupt);
    return 0;
}

// A text of decimal digits after an optional "-": its integer, read exactly
// while it fits 64 bits.
bool ReadPlainInteger(const MString& text, double& value) noexcept {
    const size_t start = !text.Empty() && text[0] == u'-' ? 1 : 0;
    if (start == text.Length())
        return false;
    for (size_t i = start; i < text.Length(); ++i)
        if (!IsDigit(text[i]))
            return false;
    const Text digits(text.Data() + start, text.Length() - start);
    if (digits.Length() <= KExactDigits) {
        uint64_t integer = 0;
        for (char16_t unit : digits)
            integer = integer * 10 + uint64_t(unit - u'0');
        value = double(integer);
    } else {
        value = digits.ToDouble();
    }
    if (start == 1)
        value = -value;
    return true;
}

// The decimal reading of the text, or the conversion's reading of the text as
// it was passed in when the decimal one leaves units over; true when the
// reading used the whole text.
bool ReadDecimal(const MString& text, const MString& original, const UnitConversion* conversion, double& value) {
    size_t used = 0;
    value = text.ToDouble(&used);
    if (used < text.Length() && conversion && *conversion)
        value = (*conversion)(original, used);
    return used >= text.Length();
}

// The text without spaces and without the commas that separate thousands:
// those with a multiple of four units from themselves to the end (1,234).
String WithoutSeparators(const MString& text) {
    String copy;
    const size_t length = text.Length();
    for (size_t i = 0; i < length; ++i) {
        const char16_t unit = text[i];
        if (unit == u' ' || (unit == u',' && (length - i) % 4 == 0))
            continue;
        copy.AppendChar(unit);
    }
    return copy;
}

double ReadDecimalText(const MString& text, NumericFailure failure, const UnitConversion* conversion) {
    double value = 0;
    if (ReadPlainInteger(text, value) || ReadDecimal(text, text, conversion, value))
        return value;
    const String copy = WithoutSeparators(text);
    if (ReadPlainInteger(copy, value) || ReadDecimal(copy, text, conversion, value))
        return value;
    return Failed(failure);
}

double ReadHexadecimal(const MString& text, size_t prefixLength, NumericFailure failure) {
    const Text rest(text.Data() + prefixLength, text.Length() - prefixLength);
    size_t used = 0;
    const int32_t value = rest.ToInt32(&used, 16);
    if (used != rest.Length())
        return Failed(failure);
    return value;
}

double ReadWord(const MString& text, NumericFailure failure, FeatureTypeNames names) {
    if (text.View() == u"true")
        return 1;
    if (text.View() == u"false")
        return 0;
    if (names == FeatureTypeNames::Ignored)
        return 0;
    const uint16_t type = FeatureTypeFromName(text);
    if (type == FeatureType::Missing && failure == NumericFailure::Throws)
        throw Result(Result::Corrupt);
    return type;
}

} // namespace

double ParseNumericText(const MString& text, NumericFailure failure, FeatureTypeNames names,
                        const UnitConversion* conversion) {
    if (text.Empty())
        return 0;
    const char16_t first = text[0];
    if (first == u'#')
        return ReadHexadecimal(text, 1, failure);
    if (first == u'0' && text.Length() >= 3 && (text[1] == u'x' || text[1] == u'X'))
        return ReadHexadecimal(text, 2, failure);
    if (IsDigit(first) || first == u'-' || first == u'.')
        return ReadDecimalText(text, failure, conversion);
    return ReadWord(text, failure, names);
}

String NumberToText(double number) { return String(fmt::format("{:.16g}", number)); }

int32_t IntegerOperand(double number) noexcept {
    if (std::isnan(number) || number <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (number >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(number);
}

} // namespace ZandrivelCore
