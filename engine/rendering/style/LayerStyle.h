#pragma once

#include "foundation/core/String.h"
#include "mapdata/expressions/MapDataCondition.h"
#include "rendering/style/DrawingStyle.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

// A condition of a style layer with the drawing style it selects.
struct TConditionalStyle {
    MapDataCondition condition;
    TDrawingStyle style;
    // The text the condition was compiled from, to compile it again when
    // Finish renumbers the entries.
    String conditionText;
};

// What ends at a style layer.
enum class LayerStyleType : uint32_t {
    Ordinary = 0,
    // The last layer of a label layer.
    LabelLayerEnd = 1,
    // The last layer of a stratum.
    StratumEnd = 2,
};

// One style layer of a compiled style.
class CLayerStyle {
public:
    // A layer with its default entry: always true, default drawing style.
    CLayerStyle();

    // Removes the entries that never match, numbers the rest by position,
    // finishes their drawing styles and takes the largest extent. Compiles a
    // renumbered condition again with the conversion; throws as that does.
    void Finish(const UnitConversion& conversion);

    String name;
    std::vector<TConditionalStyle> styles;
    LayerStyleType type = LayerStyleType::Ordinary;
    double extent = 0;
    int32_t group = 0;
    // Null when the layer has only one always-true entry.
    std::shared_ptr<const MapDataConditionList> conditionList;
};

} // namespace ZandrivelCore
