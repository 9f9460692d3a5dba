#pragma once

#include "foundation/core/String.h"

#include <cstddef>
#include <cstdint>

namespace ZandrivelCore {

// Which attribute of a found object matched a find text, and where.
struct FindTextMatch {
    bool found = false;
    // Empty for the label.
    String attributeName;
    // The whole value of that attribute.
    String attributeValue;
    // The UTF-16 units [start, end) of the match in the value, without
    // leading and trailing spaces.
    uint64_t start = 0;
    uint64_t end = 0;
};

// How IsWordBoundary treats units that are neither letters, numbers, white
// space nor separators.
enum class WordSymbols {
    // They are word units.
    Count,
    // They are passed over to the nearest other unit.
    Ignore,
};

// True when a word boundary lies before the unit at the position: at the
// ends of the text, at white space or one of ' - / : after or at the
// position, and between a letter or number and anything else.
bool IsWordBoundary(const MString& text, size_t position, WordSymbols symbols);

} // namespace ZandrivelCore
