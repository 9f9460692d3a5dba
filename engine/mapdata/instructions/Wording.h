#pragma once

#include <cstdint>

namespace ZandrivelCore {

// Whether units are written out ("kilometres") or short ("km"); the short
// form also abbreviates road names where a dictionary is given.
enum class Wording : uint32_t {
    Full = 0,
    Abbreviated = 1,
};

} // namespace ZandrivelCore
