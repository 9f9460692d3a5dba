#pragma once

#include "foundation/core/String.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ZandrivelCore {

class InputStream;
struct Zrm1TableDirectory;

// One stored level of detail of a layer.
struct Type1LayerLevel {
    // Bits of the flags word; the first level's whole word is the layer's flags.
    enum Flag : int32_t {
        // The level serves every scale.
        AllScales = 1,
        // The layer may have roads.
        MayHaveRoads = 2,
    };

    // The scale step (scale denominator / 6000) from which the level is used.
    int32_t threshold = 0;
    int32_t flags = -1;
    // The table holding the level's data, whose start is the base of the offset.
    int64_t tableStart = 0;
    int64_t tableEnd = 0;
    // Where the level's object tree begins, from the table's start; never 0.
    int64_t offset = 0;
    int64_t length = 0;

    friend bool operator==(const Type1LayerLevel&, const Type1LayerLevel&) noexcept = default;
};

// Where a layer comes from: the layer table, or the router tables, which add
// layers of their own.
enum class Type1LayerOrigin {
    LayerTable,
    RouterTables,
};

// A layer of a ZRM1 file with its levels of detail, most detailed first.
// Shared by a data base and its copies, and not changed after opening.
class CType1Layer {
public:
    // A layer without levels.
    CType1Layer(std::shared_ptr<const String> name, Type1LayerOrigin origin)
        : m_name(std::move(name)), m_fromLayerTable(origin == Type1LayerOrigin::LayerTable) {}

    // The layer's name, shared with the data base's layer list.
    const std::shared_ptr<const String>& Name() const noexcept { return m_name; }
    // The levels, most detailed first.
    const std::vector<Type1LayerLevel>& Levels() const noexcept { return m_levels; }
    // The levels, for the readers that build the layer.
    std::vector<Type1LayerLevel>& Levels() noexcept { return m_levels; }
    // True for layers of the layer table.
    bool FromLayerTable() const noexcept { return m_fromLayerTable; }
    // The level that serves a scale step (a scale denominator divided by 6000):
    // the first level when it serves every scale or stands alone, else the last
    // of the following levels whose thresholds do not exceed the step, taken in
    // order (the first level when none does). Null for a layer without levels.
    const Type1LayerLevel* SelectLevel(int32_t scaleStep) const noexcept;

private:
    std::shared_ptr<const String> m_name;
    std::vector<Type1LayerLevel> m_levels;
    bool m_fromLayerTable;
};

using Type1LayerList = std::vector<std::shared_ptr<CType1Layer>>;

// Reads the layer table: each layer with its most detailed level, when it has
// data. No layers when the table is absent. Result::Corrupt for a property
// whose type is not 1, for data offsets that decrease or lie outside the
// table, and for a layer count that the table cannot hold.
Type1LayerList ReadZrm1LayerTable(InputStream& stream, const Zrm1TableDirectory& directory);

// Reads the level table into the layers: the thresholds and flags of their
// first levels, then the further levels with data. Nothing changes when the
// table is absent. Result::Corrupt for data offsets that decrease or lie
// outside the table, and for level counts that the table cannot hold.
void ReadZrm1LevelTable(InputStream& stream, const Zrm1TableDirectory& directory, const Type1LayerList& layers);

} // namespace ZandrivelCore
