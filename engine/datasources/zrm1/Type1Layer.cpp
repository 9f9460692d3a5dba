#include "datasources/zrm1/Type1Layer.h"

#include "datasources/zrm1/Zrm1TableDirectory.h"
#include "datasources/zrm1/Zrm1TableReader.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"

namespace ZandrivelCore {

namespace {

// The only layer-property type that files hold.
constexpr uint8_t KPropertyType = 1;

// Gives each level with data the length up to the next level with data in the
// table, the last one up to the table's end. The levels are in file order, so
// an offset below its predecessor's is damage.
void ChainLengths(const std::vector<Type1LayerLevel*>& withData, const TZrm1TableReader& table) {
    for (size_t i = 0; i < withData.size(); ++i) {
        Type1LayerLevel& level = *withData[i];
        int64_t next = i + 1 < withData.size() ? withData[i + 1]->offset : table.Range().Length();
        table.ExpectOffsetInside(level.offset);
        if (next < level.offset)
            throw Result(Result::Corrupt);
        level.length = next - level.offset;
    }
}

// A level record of the table, for a data offset read from it.
Type1LayerLevel LevelAt(const TZrm1TableReader& table, int32_t threshold, int32_t flags, int64_t offset) {
    Type1LayerLevel level;
    level.threshold = threshold;
    level.flags = flags;
    level.tableStart = table.Range().start;
    level.tableEnd = table.Range().end;
    level.offset = offset;
    return level;
}

void SkipProperties(const TZrm1TableReader& table) {
    InputStream& stream = table.Stream();
    uint8_t count = stream.ReadRequiredByte();
    for (uint8_t i = 0; i < count; ++i) {
        table.ReadShortString();
        if (stream.ReadRequiredByte() != KPropertyType)
            throw Result(Result::Corrupt);
        stream.ReadUint32BigEndian();
    }
}

} // namespace

const Type1LayerLevel* CType1Layer::SelectLevel(int32_t scaleStep) const noexcept {
    if (m_levels.empty())
        return nullptr;
    const Type1LayerLevel* chosen = &m_levels.front();
    if ((chosen->flags & Type1LayerLevel::AllScales) || m_levels.size() == 1)
        return chosen;
    for (size_t i = 1; i < m_levels.size() && m_levels[i].threshold <= scaleStep; ++i)
        chosen = &m_levels[i];
    return chosen;
}

Type1LayerList ReadZrm1LayerTable(InputStream& stream, const Zrm1TableDirectory& directory) {
    Type1LayerList layers;
    Zrm1TableRange range = directory.Range(Zrm1TableId::Layers);
    if (!range.Present())
        return layers;
    TZrm1TableReader table(stream, range);
    uint16_t count = stream.ReadUint16BigEndian();
    // A layer takes at least its name's length byte, its offset and its property count.
    table.ExpectRoomFor(count, 2 + uint64_t(stream.PositionWidth()));
    layers.reserve(count);
    std::vector<Type1LayerLevel*> withData;
    for (uint16_t i = 0; i < count; ++i) {
        auto name = std::make_shared<const String>(table.ReadShortString());
        int64_t offset = stream.ReadPosition();
        SkipProperties(table);
        table.ExpectInside();
        auto layer = std::make_shared<CType1Layer>(std::move(name), Type1LayerOrigin::LayerTable);
        if (offset != 0) {
            // Without a level table a layer's only level serves every scale.
            layer->Levels().push_back(LevelAt(table, 0, -1, offset));
            withData.push_back(&layer->Levels().back());
        }
        layers.push_back(std::move(layer));
    }
    ChainLengths(withData, table);
    return layers;
}

void ReadZrm1LevelTable(InputStream& stream, const Zrm1TableDirectory& directory, const Type1LayerList& layers) {
    Zrm1TableRange range = directory.Range(Zrm1TableId::LayerLevels);
    if (!range.Present())
        return;
    TZrm1TableReader table(stream, range);
    table.ExpectRoomFor(layers.size(), 8);
    for (const auto& layer : layers) {
        int32_t threshold = int32_t(stream.ReadUint32BigEndian());
        int32_t flags = int32_t(stream.ReadUint32BigEndian());
        if (!layer->Levels().empty()) {
            layer->Levels().front().threshold = threshold;
            layer->Levels().front().flags = flags;
        }
    }
    uint8_t levelCount = stream.ReadRequiredByte();
    // Each further level holds its threshold and, per layer, flags and an offset.
    table.ExpectRoomFor(levelCount, 4 + layers.size() * (4 + uint64_t(stream.PositionWidth())));

    std::vector<std::vector<Type1LayerLevel>> further(levelCount);
    for (auto& level : further) {
        int32_t threshold = int32_t(stream.ReadUint32BigEndian());
        level.reserve(layers.size());
        for (size_t i = 0; i < layers.size(); ++i) {
            int32_t flags = int32_t(stream.ReadUint32BigEndian());
            level.push_back(LevelAt(table, threshold, flags, stream.ReadPosition()));
        }
    }
    table.ExpectInside();

    std::vector<Type1LayerLevel*> withData;
    for (auto& level : further) {
        for (Type1LayerLevel& entry : level) {
            if (entry.offset != 0)
                withData.push_back(&entry);
        }
    }
    ChainLengths(withData, table);
    for (const auto& level : further) {
        for (size_t i = 0; i < layers.size(); ++i) {
            if (level[i].offset != 0)
                layers[i]->Levels().push_back(level[i]);
        }
    }
}

} // namespace ZandrivelCore
