#include "datasources/zrm1/Type1RouterTables.h"

#include "datasources/zrm1/Zrm1TableDirectory.h"
#include "datasources/zrm1/Zrm1TableReader.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "mapdata/routes/RouteProfile.h"
#include "mapdata/routes/RouteProfileXml.h"

#include <algorithm>
#include <string>

namespace ZandrivelCore {

namespace {

// Contraction-hierarchy blocks with a header this long carry a version and a profile.
constexpr uint32_t KHeaderWithProfile = 10;
// From this version on a block links to the next one.
constexpr uint32_t KLinkedVersion = 2;
constexpr uint32_t KLastBlockVersion = 3;
// Turn-expanded contraction-hierarchy tables of later versions are not read.
constexpr uint32_t KLastTurnExpandedVersion = 4;
// From this version on the block count follows a header length.
constexpr uint32_t KHeaderLengthVersion = 3;
// The compact table's first value is at least this; its second is 0.
constexpr uint32_t KCompactMinimum = 8;
constexpr char KRouterLayer[] = "_route";

// One block found in a table: where it starts and its data offset from there.
struct TBlock {
    int64_t start = 0;
    int64_t dataOffset = 0;
};

// Builds the layers of a chain of blocks: each block's data runs to the next
// block, the last one's to the table's end.
class TRouterLayerBuilder {
public:
    TRouterLayerBuilder(const Zrm1TableRange& table, Type1RouterLayers& out) : m_table(table), m_out(out) {}

    void Add(const TBlock& block) { m_blocks.push_back(block); }

    void Finish() {
        for (size_t i = 0; i < m_blocks.size(); ++i) {
            const TBlock& block = m_blocks[i];
            std::string name = KRouterLayer;
            if (i > 0)
                name += std::to_string(i);
            auto layer =
                std::make_shared<CType1Layer>(std::make_shared<const String>(name), Type1LayerOrigin::RouterTables);
            if (block.dataOffset != 0) {
                const int64_t room = m_table.end - block.start - block.dataOffset;
                if (room < 0)
                    throw Result(Result::Corrupt);
                // A block's objects end where the next block begins.
                const int64_t length =
                    i + 1 < m_blocks.size() ? m_blocks[i + 1].start - block.start - block.dataOffset : room;
                if (length < 0)
                    throw Result(Result::Corrupt);
                Type1LayerLevel level;
                level.tableStart = block.start;
                level.tableEnd = m_table.end;
                level.offset = block.dataOffset;
                // Kept inside the table, where the next block's header may follow.
                level.length = std::min(length, room);
                layer->Levels().push_back(level);
            }
            m_out.layers.push_back(std::move(layer));
        }
    }

private:
    Zrm1TableRange m_table;
    Type1RouterLayers& m_out;
    std::vector<TBlock> m_blocks;
};

// A profile stored as a short string of route-profile XML.
void ReadProfile(const TZrm1TableReader& table, Type1RouterLayers& out) {
    InputStream& stream = table.Stream();
    uint32_t length = stream.ReadRequiredByte();
    if (length == 255)
        length = stream.ReadUint32BigEndian();
    table.ExpectRoomFor(length, 1);
    std::string xml(length, '\0');
    if (stream.ReadBytes(xml.data(), length) != length)
        throw Result(Result::EndOfData);
    MemoryInputStream document(xml.data(), xml.size());
    out.profiles.push_back(std::make_shared<const RouteProfile>(ReadRouteProfile(document)));
}

// Moves to a block at a position; false when it lies at or past the table's
// end, which ends the chain.
bool EnterBlock(const TZrm1TableReader& table, int64_t position) {
    if (position >= table.Range().end)
        return false;
    table.Stream().Seek(position);
    return true;
}

void ReadContractionHierarchy(InputStream& stream, const Zrm1TableRange& range, bool tiled, Type1RouterLayers& out) {
    TZrm1TableReader table(stream, range);
    TRouterLayerBuilder builder(range, out);
    int64_t position = range.start;
    if (tiled)
        position += stream.ReadUint32BigEndian();
    while (EnterBlock(table, position)) {
        const uint32_t header = stream.ReadUint32BigEndian();
        const int64_t dataOffset = stream.ReadPosition();
        builder.Add({position, dataOffset});
        if (header < KHeaderWithProfile)
            break;
        const uint32_t version = stream.ReadVarUint32();
        if (version > KLastBlockVersion)
            throw Result(Result::UnknownDataFormat);
        ReadProfile(table, out);
        if (version < KLinkedVersion)
            break;
        // The block's last bytes link to the next block.
        const int64_t link = position + int64_t(header) - stream.PositionWidth();
        table.ExpectOffsetInside(link - range.start);
        stream.Seek(link);
        const int64_t next = stream.ReadPosition();
        table.ExpectInside();
        if (next == 0)
            break;
        position += next;
    }
    builder.Finish();
}

void ReadTurnExpandedContractionHierarchy(InputStream& stream, const Zrm1TableRange& range, bool tiled,
                                          Type1RouterLayers& out) {
    TZrm1TableReader table(stream, range);
    const uint32_t version = stream.ReadVarUint32();
    if (version > KLastTurnExpandedVersion)
        return;
    uint64_t count = 0;
    if (version < KHeaderLengthVersion) {
        count = stream.ReadVarUint64();
    } else {
        const int64_t field = stream.Position();
        const uint32_t headerLength = stream.ReadUint32BigEndian();
        count = stream.ReadUint16BigEndian();
        stream.ReadUint16BigEndian();
        table.ExpectOffsetInside(field + int64_t(headerLength) - range.start);
        stream.Seek(field + int64_t(headerLength));
    }
    int64_t position = stream.Position();
    if (tiled)
        position += stream.ReadUint32BigEndian();
    TRouterLayerBuilder builder(range, out);
    for (uint64_t i = 0; i < count && EnterBlock(table, position); ++i) {
        const int64_t dataOffset = stream.ReadPosition();
        const int64_t next = stream.ReadPosition();
        ReadProfile(table, out);
        builder.Add({position, dataOffset});
        if (next == 0)
            break;
        position += next;
    }
    builder.Finish();
}

void ReadCompactTurnExpanded(InputStream& stream, const Zrm1TableRange& range, Type1RouterLayers& out) {
    TZrm1TableReader table(stream, range);
    const uint32_t first = stream.ReadUint32BigEndian();
    const uint32_t second = stream.ReadUint32BigEndian();
    const uint32_t offset = stream.ReadUint32BigEndian();
    if (first < KCompactMinimum || second != 0 || int64_t(offset) >= range.Length())
        return;
    auto layer =
        std::make_shared<CType1Layer>(std::make_shared<const String>(KRouterLayer), Type1LayerOrigin::RouterTables);
    Type1LayerLevel level;
    level.tableStart = range.start;
    level.tableEnd = range.end;
    level.offset = offset;
    level.length = range.Length() - offset;
    layer->Levels().push_back(level);
    out.layers.push_back(std::move(layer));
}

} // namespace

Type1RouterLayers ReadZrm1RouterTables(InputStream& stream, const Zrm1TableDirectory& directory) {
    Type1RouterLayers out;
    const Zrm1TableRange hierarchy[] = {directory.Range(Zrm1TableId::ContractionHierarchyRouter),
                                        directory.Range(Zrm1TableId::StandAloneContractionHierarchyRouter),
                                        directory.Range(Zrm1TableId::TiledContractionHierarchyRouter)};
    for (size_t i = 0; i < std::size(hierarchy); ++i) {
        if (hierarchy[i].Present()) {
            ReadContractionHierarchy(stream, hierarchy[i], i == 2, out);
            break;
        }
    }
    const Zrm1TableRange turnExpanded[] = {directory.Range(Zrm1TableId::TurnExpandedContractionHierarchyRouter),
                                           directory.Range(Zrm1TableId::TiledTurnExpandedContractionHierarchyRouter)};
    for (size_t i = 0; i < std::size(turnExpanded); ++i) {
        if (turnExpanded[i].Present()) {
            ReadTurnExpandedContractionHierarchy(stream, turnExpanded[i], i == 1, out);
            break;
        }
    }
    const Zrm1TableRange compact = directory.Range(Zrm1TableId::CompactTurnExpandedRouter);
    if (compact.Present())
        ReadCompactTurnExpanded(stream, compact, out);
    return out;
}

} // namespace ZandrivelCore
