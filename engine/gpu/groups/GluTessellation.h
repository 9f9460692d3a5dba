#pragma once

#include <vector>

namespace ZandrivelCore {

// A point given to or made by the tessellator; z rides along and is
// interpolated where contours cross.
struct TTessellatorVertex {
    double x = 0;
    double y = 0;
    double z = 0;
};

// The area enclosed by an odd number of the contours, in the plane z = 0 seen
// along (0, 0, 1), as independent triangles appended to the corners (three a
// triangle). Returns false, and appends nothing, when the tessellator reports
// an error or its work fails. Safe on any thread: each call has its own
// tessellator. Needs no OpenGL context.
bool TessellateOddWinding(const std::vector<std::vector<TTessellatorVertex>>& contours,
                          std::vector<TTessellatorVertex>& corners);

} // namespace ZandrivelCore
