/*
 * Feeds pairs of entry lists to FindBestMeetingNode and compares the entire returned entry. The
 * rows fix that a node must stand in both lists, that the least sum of the second field decides,
 * and that the last two fields are only added up for the node chosen.
 */
#include "routing/router/MeetingNode.h"

#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

TEST(FindBestMeetingNode, Cases) {
    // Fills the last three fields when no node is found, with node 0. A sum that reaches this
    // value therefore counts as no path, as 0xFFFFFFF0 + 0xF does below.
    constexpr uint32_t KNone = 0xFFFFFFFF;
    struct TCase {
        const char* name;
        std::vector<MeetingNodeEntry> forward;
        std::vector<MeetingNodeEntry> backward;
        MeetingNodeEntry expected;
    };
    // In the least-sum row the sums are 1+5=6, 1+4=5 and 2+1=3, so node 5 wins.
    const TCase cases[] = {
        {"both empty", {}, {}, {0, KNone, KNone, KNone}},
        {"one empty", {{1, 5, 1, 1}}, {}, {0, KNone, KNone, KNone}},
        {"no common node", {{1, 5, 1, 1}, {3, 5, 1, 1}}, {{2, 1, 1, 1}, {4, 1, 1, 1}}, {0, KNone, KNone, KNone}},
        {"one common node", {{1, 5, 10, 100}, {3, 7, 20, 200}}, {{3, 2, 30, 300}}, {3, 9, 50, 500}},
        {"least sum wins",
         {{1, 5, 0, 0}, {2, 1, 0, 0}, {5, 1, 0, 0}},
         {{1, 1, 0, 0}, {2, 4, 0, 0}, {5, 2, 0, 0}},
         {5, 3, 0, 0}},
        {"equal sums keep the lower node", {{2, 3, 1, 0}, {7, 1, 2, 0}}, {{2, 1, 0, 0}, {7, 3, 0, 0}}, {2, 4, 1, 0}},
        {"a sum of 0xFFFFFFFF is never chosen", {{4, 0xFFFFFFF0, 0, 0}}, {{4, 0xF, 0, 0}}, {0, KNone, KNone, KNone}},
        {"a sum beyond 32 bits is never chosen",
         {{4, 0xFFFFFFF0, 0, 0}},
         {{4, 0xFFFF, 0, 0}},
         {0, KNone, KNone, KNone}},
        {"node identifiers above 2^31 compare unsigned",
         {{5, 1, 0, 0}, {0x80000000, 1, 0, 0}},
         {{0x80000000, 1, 0, 0}},
         {0x80000000, 2, 0, 0}},
        {"measures wrap at 32 bits", {{1, 1, 0xFFFFFFFF, 2}}, {{1, 1, 2, 3}}, {1, 2, 1, 5}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FindBestMeetingNode(row.forward, row.backward), row.expected);
    }
}
