/*
 * Keeps the entries of a style layer so that the result index of a condition is also the position
 * of its drawing style. The constructor seeds entry 0, and Finish closes the gaps once the layer's
 * conditions have been added.
 */
#include "rendering/style/LayerStyle.h"

#include <algorithm>

namespace ZandrivelCore {

CLayerStyle::CLayerStyle() {
    styles.push_back(TConditionalStyle{MapDataCondition::Constant(true, 0, 0), TDrawingStyle(), String()});
}

void CLayerStyle::Finish(const UnitConversion& conversion) {
    std::erase_if(styles,
                  [](const TConditionalStyle& entry) { return entry.condition.Kind() == ConditionKind::Never; });
    extent = 0;
    for (size_t index = 0; index < styles.size(); ++index) {
        TConditionalStyle& entry = styles[index];
        const auto position = int32_t(index);
        // With entry 0 erased, the entry compiled as result 1 now stands at position 0 and must
        // report 0.
        if (entry.condition.ResultIndex() != position) {
            const int32_t level = entry.condition.Level();
            if (entry.condition.Kind() == ConditionKind::Always && entry.conditionText.Empty())
                entry.condition = MapDataCondition::Constant(true, position, level);
            else
                entry.condition = MapDataCondition(entry.conditionText, position, level, conversion);
        }
        entry.style.Finish();
        extent = std::max(extent, entry.style.extent);
    }
}

} // namespace ZandrivelCore
