/*
 * Lays out router tables as big-endian bytes, block after block, so that tests can feed a reader
 * chains of chosen shape. Each link is the distance from a block's own start to the next one, and
 * 0 ends the chain. Blocks are therefore built without knowing where they will land, and can
 * simply be appended. Header values given by the caller are written as they stand, even where they
 * disagree with the contents.
 */
#include "support/zrm1/Zrm1RouterWriter.h"

namespace ZandrivelCore::Testing {

namespace {

Bytes HierarchyBlock(const Zrm1HierarchyBlock& block, size_t width, bool last) {
    Bytes profile;
    const bool withProfile = !block.header || *block.header >= 10;
    if (withProfile) {
        AppendVarint(profile, block.version);
        AppendShortString(profile, block.profileXml);
    }
    const bool linked = withProfile && block.version >= 2;
    // With width 4, version 2 and 7 profile bytes this gives 4 + 4 + 7 + 4 = 19; 6 bytes of data
    // then put the next block at 25.
    const uint32_t header = block.header.value_or(uint32_t(4 + width + profile.size() + (linked ? width : 0)));
    Bytes bytes;
    AppendBigEndian(bytes, header, 4);
    AppendBigEndian(bytes, header, width);
    bytes.insert(bytes.end(), profile.begin(), profile.end());
    if (linked) {
        // The link fills the last width bytes of the header, so a longer given header gets its
        // zero padding between profile and link.
        bytes.resize(header - width);
        AppendBigEndian(bytes, block.next.value_or(last ? 0 : header + block.data.size()), width);
    }
    // Data must start exactly at the header length written above, so a given length pads or cuts
    // what precedes it.
    bytes.resize(header);
    bytes.insert(bytes.end(), block.data.begin(), block.data.end());
    return bytes;
}

} // namespace

Bytes Zrm1HierarchyTable(const std::vector<Zrm1HierarchyBlock>& blocks, size_t width, bool tiled) {
    Bytes bytes;
    // The offset counts from its own field, so 4 means directly behind it.
    if (tiled)
        AppendBigEndian(bytes, 4, 4);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Bytes block = HierarchyBlock(blocks[i], width, i + 1 == blocks.size());
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    return bytes;
}

Bytes Zrm1TurnExpandedTable(uint32_t version, const std::vector<Zrm1TurnExpandedBlock>& blocks, size_t width,
                            bool tiled) {
    Bytes bytes;
    AppendVarint(bytes, version);
    if (version < 3) {
        AppendVarint(bytes, blocks.size());
    } else {
        // The header length counts from its own field: itself, the count, a
        // value read past, and two bytes of padding.
        AppendBigEndian(bytes, 10, 4);
        AppendBigEndian(bytes, blocks.size(), 2);
        AppendBigEndian(bytes, 0xBEEF, 2);
        AppendBigEndian(bytes, 0, 2);
    }
    if (tiled)
        AppendBigEndian(bytes, 4, 4);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Zrm1TurnExpandedBlock& block = blocks[i];
        Bytes profile;
        AppendShortString(profile, block.profileXml);
        const size_t dataOffset = 2 * width + profile.size();
        AppendBigEndian(bytes, dataOffset, width);
        AppendBigEndian(bytes, i + 1 == blocks.size() ? 0 : dataOffset + block.data.size(), width);
        bytes.insert(bytes.end(), profile.begin(), profile.end());
        bytes.insert(bytes.end(), block.data.begin(), block.data.end());
    }
    return bytes;
}

Bytes Zrm1CompactTable(uint32_t first, uint32_t second, uint32_t offset, const Bytes& data) {
    Bytes bytes;
    AppendBigEndian(bytes, first, 4);
    AppendBigEndian(bytes, second, 4);
    AppendBigEndian(bytes, offset, 4);
    // The three fields take 12 bytes: an offset of 16 adds four zeros before the data, while one
    // below 12 is still written but leaves the data at 12.
    bytes.resize(offset > 12 ? offset : 12);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

} // namespace ZandrivelCore::Testing
