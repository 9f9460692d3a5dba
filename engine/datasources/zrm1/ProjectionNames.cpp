/*
 * Finds a projection's name by binary search, which needs the table sorted by identifier;
 * lower_bound may stop at a greater entry or the end, hence the equality test.
 */
#include "datasources/zrm1/ProjectionNames.h"

#include <algorithm>

namespace ZandrivelCore {

std::string_view ProjectionDescriptiveName(std::string_view identifier) noexcept {
    const ProjectionName* end = ProjectionNameTable + ProjectionNameCount;
    const ProjectionName* found =
        std::lower_bound(ProjectionNameTable, end, identifier,
                         [](const ProjectionName& entry, std::string_view key) { return entry.identifier < key; });
    return found != end && found->identifier == identifier ? found->name : std::string_view();
}

} // namespace ZandrivelCore
