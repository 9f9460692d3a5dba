#pragma once

#include "foundation/core/String.h"
#include "importrules/rules/Rule.h"
#include "mapdata/objects/FeatureInfo.h"

#include <cstdint>

namespace ZandrivelCore::ImportRules {

// Emits a copy of the current object, changed by what the rule gives.
class CCommitRule final : public CRule {
public:
    // The object type to keep the current one.
    static constexpr int32_t KKeepObjectType = -1;
    // The feature type to keep the current one.
    static constexpr uint16_t KKeepFeatureType = FeatureType::Missing;

    // An empty layer and a sub-type of 0 keep the current object's.
    CCommitRule(const MString& layer, int32_t objectType, uint16_t featureType, uint32_t subType)
        : m_layer(layer), m_objectType(objectType), m_featureType(featureType), m_subType(subType) {}

    RuleResult Apply(TRuleContext& context) const override;

    const String& Layer() const noexcept { return m_layer; }
    int32_t ObjectType() const noexcept { return m_objectType; }
    uint16_t GetFeatureType() const noexcept { return m_featureType; }
    uint32_t SubType() const noexcept { return m_subType; }

private:
    String m_layer;
    int32_t m_objectType;
    uint16_t m_featureType;
    uint32_t m_subType;
};

} // namespace ZandrivelCore::ImportRules
