/*
 * Answers the import rules' variable lookups directly from one feature's tag indices and its
 * layer's key and value lists.
 */
#include "datasources/mvt/ObjectInput.h"

#include "datasources/mvt/DecodedLayer.h"
#include "mapdata/expressions/NumericText.h"

namespace ZandrivelCore::Mvt {

bool ObjectInput::VariableByIndex(int32_t, TExpressionValue&, const TExpressionValue*, size_t) { return false; }

bool ObjectInput::VariableByName(const MString& name, TExpressionValue& value, const TExpressionValue*, size_t) {
    if (name.Length() == 0)
        return false;
    // Tested before the tags, so a tag with the key "@layer" cannot hide the layer's name.
    if (name.Equals("@layer")) {
        value.SetText(m_layer.name, 0);
        return true;
    }
    const std::vector<uint32_t>& tags = m_feature.tags;
    // An odd count leaves its last index without a partner: it is not a tag.
    for (size_t i = 0; i + 1 < tags.size(); i += 2) {
        // Tags 0, 3, 2, 1 pair key 0 with value 3 and key 2 with value 1.
        const uint32_t keyIndex = tags[i];
        const uint32_t valueIndex = tags[i + 1];
        if (keyIndex >= m_layer.keys.size() || valueIndex >= m_layer.values.size())
            continue;
        if (!m_layer.keys[keyIndex].Equals(name))
            continue;
        const String& text = m_layer.values[valueIndex];
        // Text that is not a number still counts as found, with 0 as its number.
        value.SetText(text, ParseNumericText(text, NumericFailure::GivesZero, FeatureTypeNames::Ignored, nullptr));
        return true;
    }
    return false;
}

} // namespace ZandrivelCore::Mvt
