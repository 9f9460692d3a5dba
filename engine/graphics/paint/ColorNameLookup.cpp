/*
 * Finds a colour name by binary search, which relies on the table being sorted by UTF-16 code
 * units; upper-case letters are not folded.
 */
#include "graphics/paint/ColorNameTable.h"

#include <algorithm>

namespace ZandrivelCore {

const ColorName* FindColorName(std::u16string_view name) noexcept {
    const ColorName* end = ColorNameTable + ColorNameCount;
    const ColorName* found = std::lower_bound(
        ColorNameTable, end, name, [](const ColorName& entry, std::u16string_view key) { return entry.name < key; });
    if (found == end || found->name != name)
        return nullptr;
    return found;
}

} // namespace ZandrivelCore
