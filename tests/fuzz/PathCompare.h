#pragma once

#include "geometry/shapes/Outline.h"

#include <cstddef>

namespace ZandrivelCore::Fuzz {

// True when both have the same contours with points, in order, leaving out
// contours without points (path XML does not write them).
inline bool SameNonEmptyContours(const Outline& first, const Outline& second) {
    size_t i = 0, j = 0;
    const auto& a = first.Contours();
    const auto& b = second.Contours();
    for (;;) {
        while (i < a.size() && a[i].Points().empty())
            ++i;
        while (j < b.size() && b[j].Points().empty())
            ++j;
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size();
        if (a[i].Points() != b[j].Points() || a[i].IsClosed() != b[j].IsClosed())
            return false;
        ++i;
        ++j;
    }
}

} // namespace ZandrivelCore::Fuzz
