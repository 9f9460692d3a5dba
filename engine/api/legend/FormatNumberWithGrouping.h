#pragma once

#include "foundation/core/String.h"

#include <cstdint>
#include <string_view>

namespace ZandrivelCore {

// The integer in decimal with the digit grouping of the locale (a thin space
// in groups of three for a locale not known here; empty for none) from five
// digits on, followed by a space and the unit with "s" unless the number is 1
// (no unit when empty).
String FormatNumberWithGrouping(int64_t number, std::string_view locale, std::string_view unit);

} // namespace ZandrivelCore
