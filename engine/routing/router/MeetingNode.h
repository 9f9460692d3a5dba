#pragma once

#include <cstdint>
#include <vector>

namespace ZandrivelCore {

// A node reached by one direction of a two-sided search, with the cost and
// two measures summed along the way.
struct MeetingNodeEntry {
    uint32_t Node = 0;
    uint32_t Cost = 0;
    uint32_t MeasureA = 0;
    uint32_t MeasureB = 0;

    bool operator==(const MeetingNodeEntry&) const = default;
};

// The node present in both search spaces (each ascending by node) with the
// least summed cost below 0xFFFFFFFF, the lower node on ties, with the summed
// measures; node 0 and all three values 0xFFFFFFFF when the spaces do not meet.
MeetingNodeEntry FindBestMeetingNode(const std::vector<MeetingNodeEntry>& forward,
                                     const std::vector<MeetingNodeEntry>& backward) noexcept;

} // namespace ZandrivelCore
