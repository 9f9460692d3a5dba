/*
 * Ranks, groups and compares feature types, and sorts slopes into gradient classes. Route types
 * are looked up by code in a 32-entry array; three-letter types get their rank from compact code
 * strings. Both sources are merged into one hash table on the first rank query, and
 * CompareFeatureInfo uses that table to order two feature words. The functions accept arbitrary
 * 16-bit types and fall back to a default for those they do not know.
 */
#include "mapdata/objects/FeatureTypes.h"

#include <cmath>
#include <string_view>
#include <unordered_map>

namespace ZandrivelCore {

namespace {

// What the turn analysis, description texts and finds know of each route type.
struct TRouteTypeClass {
    // Higher ranks sort first in CompareFeatureInfo.
    uint8_t rank;
    // Types treated alike share a number, which is the code of one member: trunk and primary roads
    // both have 4, the primary road.
    uint8_t group;
    bool road;
    bool link;
    bool nonMotor;
};

// Indexed by route type code, so the rows must keep the order of the FeatureType enumerators.
constexpr TRouteTypeClass KRouteTypeClasses[32] = {
    {20, 0, true, false, false},   // motorway
    {20, 0, true, true, false},    // motorway link
    {19, 4, true, false, false},   // trunk road
    {19, 4, true, true, false},    // trunk road link
    {18, 4, true, false, false},   // primary road
    {18, 4, true, true, false},    // primary road link
    {17, 6, true, false, false},   // secondary road
    {17, 6, true, true, false},    // secondary road link
    {16, 6, true, false, false},   // tertiary road
    {15, 9, true, false, false},   // unclassified road
    {14, 9, true, false, false},   // residential road
    {12, 9, true, false, false},   // track
    {13, 9, true, false, false},   // service road
    {11, 13, true, false, false},  // pedestrian road
    {9, 14, false, false, false},  // vehicular ferry
    {9, 15, false, false, false},  // passenger ferry
    {11, 13, true, false, false},  // living street
    {6, 17, false, false, true},   // cycleway
    {5, 18, false, false, true},   // path
    {5, 18, false, false, true},   // footway
    {5, 20, false, false, true},   // bridleway
    {5, 18, false, false, true},   // steps
    {15, 9, true, false, false},   // road
    {12, 9, true, false, false},   // unpaved road
    {10, 24, false, false, false}, // railway
    {10, 25, false, false, false}, // light railway
    {10, 26, false, false, false}, // subway
    {10, 27, false, false, false}, // aerial way
    {7, 18, false, false, true},   // ski downhill
    {7, 18, false, false, true},   // ski nordic
    {0, 30, false, false, false},  // waterway
    {0, 31, false, false, false},  // unknown route
};

// Ranks of three-letter types, each with its codes separated by spaces.
struct TRankRow {
    uint8_t rank;
    const char* codes;
};

// Codes stand exactly four characters apart. A string split over two lines therefore needs the
// space at the end of its first half, or the codes after it would be read shifted.
constexpr TRankRow KRanks[] = {
    {45, "con"},
    {44, "aaa"},
    {43, "cry"},
    {42, "aab"},
    {41, "aac"},
    {40, "aad sta"},
    {39, "aae reg"},
    {38, "aaf cou"},
    {37, "cit"},
    {36, "tow"},
    {35, "isl"},
    {34, "sub"},
    {33, "vil"},
    {32, "nei"},
    {31, "ham"},
    {30, "hlt loc"},
    {29, "aag bor dst"},
    {28, "aah mun"},
    {27, "aai"},
    {26, "aaj"},
    {25, "pco"},
    {24, "bas bay can dit doc dra rap riv rsv rvb sea spr str wat wet"},
    {23, "aer air all art att bea cem clf com cpk cvn fel fet for gar gdn gla gol gry hea inf kin lnd mar mea nat nav "
         "orc par pea pic pkg ply qar rec spo spp spt stm swi thp tre vig viw woo zoo"},
    {22, "cyr"},
    {21, "hik"},
    // 20 to 5: the route types (above), and besides them:
    {8, "wlk"},
    {10, "mry"},
    {6, "cyc"},
    {5, "bri foo"},
    {4, "far fay"},
    {3, "alp ate bar bed bnk boa bui cab caf chl cin cli col ffd fis fue gho gue han hos hot hst iso lib mot mus nur "
        "pbu pha plf plw pof pol pub rst sch sho stn sup the uni"},
    {2, "add"},
    {1, "pos"},
};

constexpr const char* KSettlements[] = {"bor", "cit", "ham", "mun", "nei", "sub", "tow", "vil"};

// Needs at least three letters a-z. "con" gives 3 << 10 | 15 << 5 | 14 = 3566.
uint16_t CodeOf(std::string_view letters) {
    const char text[4] = {letters[0], letters[1], letters[2], 0};
    return FeatureType::FromLetters(text);
}

// Built once, on the first call. Letter codes start at 1057 ("aaa"), so they cannot collide with
// route types 0 to 31.
const std::unordered_map<uint16_t, int32_t>& RankTable() {
    static const std::unordered_map<uint16_t, int32_t> table = [] {
        std::unordered_map<uint16_t, int32_t> ranks;
        for (uint16_t type = 0; type < 32; ++type)
            ranks.emplace(type, KRouteTypeClasses[type].rank);
        for (const TRankRow& row : KRanks) {
            const std::string_view codes(row.codes);
            // "aad sta" has 7 characters, so the loop reads at 0 and 4 and then stops.
            for (size_t at = 0; at < codes.size(); at += 4)
                ranks.emplace(CodeOf(codes.substr(at, 3)), row.rank);
        }
        return ranks;
    }();
    return table;
}

} // namespace

// A non-route type shares the group of the unknown route, 31.
uint16_t RoadTypeGroup(uint16_t type) {
    return type < 32 ? KRouteTypeClasses[type].group : uint16_t(FeatureType::UnknownRoute);
}

bool IsRoadRouteType(uint16_t type) { return type < 32 && KRouteTypeClasses[type].road; }

bool RoadLinkCode(uint16_t type) { return type < 32 && KRouteTypeClasses[type].link; }

bool IsNonMotorRouteType(uint16_t type) { return type < 32 && KRouteTypeClasses[type].nonMotor; }

bool IsSettlementFeatureType(uint16_t type) {
    for (const char* settlement : KSettlements)
        if (type == CodeOf(settlement))
            return true;
    return false;
}

// A type without a rank gets 0, the same as waterways and unknown routes.
int32_t FeatureTypeRank(uint16_t type) {
    const auto& table = RankTable();
    const auto found = table.find(type);
    return found == table.end() ? 0 : found->second;
}

int32_t CompareFeatureInfo(FeatureInfo x, FeatureInfo y) {
    // The route status fills the top bits of the key and the larger key sorts first: bridges (2 <<
    // 27), then tunnels (1 << 27), then plain routes together with non-routes.
    const uint32_t xFlags = x.CompactRouteFlags();
    const uint32_t yFlags = y.CompactRouteFlags();
    // Both keys stay below 2^29, so their difference fits.
    if (xFlags != yFlags)
        return int32_t(yFlags) - int32_t(xFlags);
    const int32_t xRank = FeatureTypeRank(x.GetFeatureType());
    const int32_t yRank = FeatureTypeRank(y.GetFeatureType());
    if (xRank != yRank)
        return yRank - xRank;
    // Sub-types ascend, unlike the ranks. Routes have sub-type 0, so a path and a footway with
    // equal flags compare as 0 (both rank 5): a result of 0 does not mean equal words. The level
    // plays no part.
    return int32_t(x.SubType()) - int32_t(y.SubType());
}

Gradient GradientClass(int32_t startHeight, int32_t endHeight, int32_t length) {
    const int16_t start = int16_t(startHeight);
    const int16_t end = int16_t(endHeight);
    // -32768 marks a height without data. Such ends and a zero length, which would divide by zero
    // below, count as flat.
    if (start == -32768 || end == -32768 || length == 0)
        return Gradient::Up0;
    // Rise over length, so both must be in the same unit: from 100 to 130 over 1000 is 0.03, Up1.
    // A slope exactly on a limit falls in the gentler class both ways, and a level one is Up0.
    const double g = (double(end) - double(start)) / double(length);
    if (g < -0.08)
        return Gradient::Down3;
    if (g < -0.04)
        return Gradient::Down2;
    if (g < -0.01)
        return Gradient::Down1;
    if (g < 0)
        return Gradient::Down0;
    if (g <= 0.01)
        return Gradient::Up0;
    if (g <= 0.04)
        return Gradient::Up1;
    if (g <= 0.08)
        return Gradient::Up2;
    return Gradient::Up3;
}

std::string GradientName(Gradient gradient) {
    static constexpr const char* KNames[8] = {"up0", "up1", "up2", "up3", "down0", "down1", "down2", "down3"};
    // The enum can hold numbers beyond its eight names, hence the range test before indexing.
    const uint32_t index = uint32_t(gradient);
    return index < 8 ? KNames[index] : "invalid gradient";
}

} // namespace ZandrivelCore
