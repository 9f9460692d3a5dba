#pragma once

#include "importrules/rules/ObjectInput.h"

namespace ZandrivelCore::Mvt {

struct DecodedFeature;
struct DecodedLayer;

// One feature of a vector tile as the import rules see it: "@layer" is the
// tile layer's name and every other variable the value of the feature's first
// tag with that key, as text and as its lenient numeric reading. Lives for one
// feature; the layer and the feature must outlive it.
class ObjectInput final : public ImportRules::CObjectInput {
public:
    ObjectInput(const DecodedLayer& layer, const DecodedFeature& feature) noexcept
        : m_layer(layer), m_feature(feature) {}

    // Never found: tiles have no numbered variables.
    bool VariableByIndex(int32_t index, TExpressionValue& value, const TExpressionValue* arguments,
                         size_t argumentCount) override;
    // "@layer", or the first tag whose key is the name; a tag whose key or
    // value index lies beyond the layer's lists is passed over.
    bool VariableByName(const MString& name, TExpressionValue& value, const TExpressionValue* arguments,
                        size_t argumentCount) override;
    // 0: a tile feature has no size the rules could use.
    double Size() const override { return 0; }

private:
    const DecodedLayer& m_layer;
    const DecodedFeature& m_feature;
};

} // namespace ZandrivelCore::Mvt
