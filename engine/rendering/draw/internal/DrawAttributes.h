#pragma once

#include "foundation/core/String.h"

namespace ZandrivelCore {

// The attribute whose colour text overrides the style's colour of an object
// drawn or combined into the store.
inline const String KColorAttribute(u"_color");

} // namespace ZandrivelCore
