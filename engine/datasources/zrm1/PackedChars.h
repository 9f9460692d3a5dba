#pragma once

#include "foundation/core/String.h"

#include <cstdint>

namespace ZandrivelCore {

// The text of one to four UTF-16 units packed into a 64-bit value, most
// significant 16 bits first; leading groups that are 0 are left out, the
// lowest group never. Text indexes file street records under such keys.
String StringFromPackedChars(uint64_t value);

} // namespace ZandrivelCore
