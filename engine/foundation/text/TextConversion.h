#pragma once

#include "foundation/core/String.h"
#include "foundation/text/StringLessThan.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ZandrivelCore {

class InputStream;

enum class LetterCase : int32_t {
    None = 0,
    Lower = 1,
    Upper = 2,
    Title = 3,
};

// Words that title case treats specially, looked up exactly.
struct TitleCaseExceptions {
    enum : int32_t {
        // Written in lower case unless it is the first word.
        LowerUnlessFirst = 1,
        // Left as it is.
        Unchanged = 2,
    };
    std::map<String, int32_t, StringLessThan> words;
};

// Four doubles read in order.
struct FourDoubles {
    double values[4] = {0, 0, 0, 0};
};

// The value of a digit of any base up to 16 (0-9, A-F, a-f); 99 for any other unit.
int DigitValue(char16_t unit) noexcept;

// Parses a decimal number from UTF-16 units: leading white space, a sign, digits
// with one ".", an exponent. At most 18 digits count, and their value is rounded
// correctly to the nearest double, so every double written with 17 significant
// digits reads back exactly. *end receives the units read, 0 when there was no
// number. Exponents of 512 or more set errno to ERANGE. Never NaN: a zero
// mantissa gives zero, an overflow gives infinity.
double ParseNumberToDouble(const char16_t* units, size_t length, size_t* end = nullptr) noexcept;

// An angle in degrees from text such as "51 30 N" or "0 7 39.5 W": white-space
// separated numbers of degrees, minutes, seconds and sixtieths of a second,
// each number optionally followed by one sign such as a degree sign, and the
// letters N, E, S or W (S and W turn the sign). Minutes and seconds after
// negative degrees count negative too. Nothing when the text holds no number,
// a token that is neither such a number nor such a letter, or comes to no
// finite angle; the angle itself is not held to any range.
std::optional<double> ParseCoordinate(const MString& text);

// The text as UTF-8 with every byte but A-Z, a-z, 0-9, "-", "." and "~" written as %XX.
std::string PercentEncode(const MString& text);

// Appends ", " (after the first item), "label=" (when the label is not empty)
// and the item, and counts it; nothing when the count reached the maximum or the
// item is empty.
void AppendCommaSeparated(MString& text, const MString& label, const MString& item, int& count, int maxCount);

// Four big-endian doubles from the stream.
FourDoubles ReadFourDoubles(InputStream& stream);

} // namespace ZandrivelCore
