/*
 * Writes the graph of a turn-expanded router as the stored table 13 of a map file.
 * EncodeZrm1TurnExpandedTable serialises nodes with their turns, then road types, then texts,
 * mostly as varints. WriteZrm1WithTurnExpandedTable needs two passes: it writes and opens a first
 * file, lets the router build its graph from that, and writes the file again with the encoded
 * graph in place.
 */
#include "support/zrm1/Zrm1TurnExpandedWriter.h"

#include "mapdata/db/MapDataBase.h"
#include "routers/turnexpanded/TurnExpandedRouter.h"
#include "support/RoutingMapSupport.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <bit>
#include <memory>
#include <stdexcept>

namespace ZandrivelCore::Testing {

namespace {

// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
void AppendTurnTableVarint(Bytes& bytes, uint64_t value) {
    while (value >= 0x80) {
        bytes.push_back(uint8_t(value | 0x80));
        value >>= 7;
    }
    bytes.push_back(uint8_t(value));
}

// Interleaves the signs so that small negative numbers stay short: 0, -1, 1, -2 become 0, 1, 2, 3.
void AppendTurnTableZigzag(Bytes& bytes, int64_t value) {
    AppendTurnTableVarint(bytes, uint64_t(value) << 1 ^ uint64_t(value >> 63));
}

// A point index the table stores whole: the graph's nodes end at points.
uint32_t WholeIndex(float index) {
    // The round trip through float finds a fraction: 2.5 turns into 2, which differs, and throws.
    const auto whole = uint32_t(index);
    if (float(whole) != index)
        throw std::invalid_argument("a node between points of its road");
    return whole;
}

} // namespace

void AppendZrm1RoadType(Bytes& bytes, const Router::TExtendedRoadType& type, uint16_t major, uint16_t minor,
                        bool withReverseIndex) {
    AppendTurnTableVarint(bytes, type.FeatureInfo);
    if (withReverseIndex)
        AppendTurnTableVarint(bytes, type.ExtraValue);
    // The limits are stored as the bit patterns of 32-bit floats, so they come back exactly.
    for (float limit : {type.MaxWeight, type.MaxAxleLoad, type.MaxDoubleAxleLoad, type.MaxTripleAxleLoad,
                        type.MaxHeight, type.MaxWidth, type.MaxLength})
        AppendBigEndian(bytes, std::bit_cast<uint32_t>(limit), 4);
    // With major 8, the lowest the table writer accepts, the fuller flag byte starts at 8.4. A
    // type with NoHazMat, HasCustomType and CustomType 5 gives 1 + 2 + 20 = 23; just the low six
    // bits of CustomType fit.
    if (major > 8 || minor >= 4)
        bytes.push_back(uint8_t((type.NoHazMat ? 1 : 0) | (type.HasCustomType ? 2 : 0) | (type.CustomType & 63) << 2));
    else
        bytes.push_back(type.NoHazMat ? 1 : 0);
}

Bytes EncodeZrm1TurnExpandedTable(const TurnExpanded::CTurnExpandedRouter& router, uint16_t major, uint16_t minor,
                                  const std::vector<std::string>& texts) {
    if (major < 8)
        throw std::invalid_argument("road flags of versions before 8 are not written");
    const std::vector<TurnExpanded::CRoadNode>& nodes = router.Nodes();
    const std::vector<TurnExpanded::TTurnArc>& turns = router.Turns();
    Bytes bytes;
    AppendTurnTableVarint(bytes, 0);
    AppendTurnTableVarint(bytes, nodes.size());
    for (const TurnExpanded::CRoadNode& node : nodes) {
        // Route-point nodes belong to a single request and have no place in a stored graph, so one
        // with id 0 stops the writing.
        if (node.Id == 0)
            throw std::invalid_argument("a route-point node in the graph");
        AppendTurnTableZigzag(bytes, node.Start.x);
        AppendTurnTableZigzag(bytes, node.Start.y);
        AppendTurnTableVarint(bytes, node.Length);
        AppendTurnTableVarint(bytes, node.RoadType);
        AppendTurnTableVarint(bytes, node.ObjectId);
        AppendTurnTableVarint(bytes, WholeIndex(node.FirstPoint));
        AppendTurnTableVarint(bytes, WholeIndex(node.LastPoint));
        AppendTurnTableVarint(bytes, node.Turns.Size());
        for (size_t i = 0; i < node.Turns.Size(); ++i) {
            // The node holds indexes into the router's common list of turns; at throws if one lies
            // outside it. The arcs are written inline behind their node, so the indexes themselves
            // are not stored.
            const TurnExpanded::TTurnArc& turn = turns.at(node.Turns[i]);
            AppendTurnTableVarint(bytes, turn.Flags);
            AppendTurnTableVarint(bytes, turn.To);
            bytes.push_back(turn.TurnClass);
        }
    }
    const std::vector<Router::TExtendedRoadType>& types = *router.RoadTypes();
    AppendTurnTableVarint(bytes, types.size());
    for (const Router::TExtendedRoadType& type : types)
        AppendZrm1RoadType(bytes, type, major, minor, false);
    AppendTurnTableVarint(bytes, texts.size());
    for (const std::string& text : texts) {
        // The length counts bytes and is a varint, unlike the short strings of the other tables.
        AppendTurnTableVarint(bytes, text.size());
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    return bytes;
}

Zrm1File WriteZrm1WithTurnExpandedTable(Zrm1Spec spec) {
    constexpr uint16_t KTurnExpanded = 13;
    // The table comes last, so its contents move no record: the roads of a
    // first file without it have the final positions as ids.
    spec.extraTables.emplace_back(KTurnExpanded, Bytes());
    const Zrm1File first = WriteZrm1(spec);
    auto mapData = std::make_shared<CMapDataBaseArray>();
    // The data base reads from first.bytes without owning them, so first has to outlive mapData
    // and the router.
    mapData->push_back(OpenZrm1(first.bytes));
    // Ignore makes the router build the graph from the roads rather than take the still empty
    // table 13.
    const TurnExpanded::CTurnExpandedRouter router(Testing::MapOverDataBases(mapData), mapData, nullptr,
                                                   TurnExpanded::StoredTable::Ignore, {});
    // The filled table takes the place of the empty one, so the directory keeps its length. One
    // entry more would move the tables behind it by 2 bytes plus the position width.
    spec.extraTables.pop_back();
    spec.extraTables.emplace_back(KTurnExpanded, EncodeZrm1TurnExpandedTable(router, spec.major, spec.minor));
    return WriteZrm1(spec);
}

} // namespace ZandrivelCore::Testing
