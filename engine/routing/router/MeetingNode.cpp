/*
 * Joins the two halves of a two-sided search by walking both node lists in step, always advancing
 * the one with the lower node, so a single pass finds the cheapest common node.
 */
#include "routing/router/MeetingNode.h"

#include <cstddef>

namespace ZandrivelCore {

MeetingNodeEntry FindBestMeetingNode(const std::vector<MeetingNodeEntry>& forward,
                                     const std::vector<MeetingNodeEntry>& backward) noexcept {
    MeetingNodeEntry best{0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    size_t a = 0;
    size_t b = 0;
    while (a < forward.size() && b < backward.size()) {
        if (forward[a].Node < backward[b].Node) {
            ++a;
            continue;
        }
        if (backward[b].Node < forward[a].Node) {
            ++b;
            continue;
        }
        // Summed in 64 bits: 0xFFFFFFFF plus 1 would wrap to 0 in 32 and win.
        const uint64_t sum = uint64_t(forward[a].Cost) + backward[b].Cost;
        if (sum < best.Cost)
            best = MeetingNodeEntry{forward[a].Node, uint32_t(sum), forward[a].MeasureA + backward[b].MeasureA,
                                    forward[a].MeasureB + backward[b].MeasureB};
        ++a;
        ++b;
    }
    return best;
}

} // namespace ZandrivelCore
