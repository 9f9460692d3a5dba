#pragma once

#include "foundation/core/String.h"

namespace ZandrivelCore {

// The comparator of the engine's string-keyed ordered sets and maps: the plain
// unsigned unit ordering of MString::LessThan.
struct StringLessThan {
    // Lets ordered containers look up any MString, a Text view included.
    using is_transparent = void;

    // True when a sorts before b.
    bool operator()(const MString& a, const MString& b) const noexcept { return a.LessThan(b); }
};

} // namespace ZandrivelCore
