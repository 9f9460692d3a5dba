/*
 * Commits a changed copy, so the current object stays as it was for later rules.
 */
#include "importrules/rules/CommitRule.h"

#include "importrules/rules/RuleContext.h"

#include <memory>

namespace ZandrivelCore::ImportRules {

RuleResult CCommitRule::Apply(TRuleContext& context) const {
    const TImportedObject& current = context.Current();
    // With no object type from either side nothing is committed, even if the rule names a layer.
    if (current.objectType == KKeepObjectType && m_objectType == KKeepObjectType)
        return RuleResult::Continue;
    auto copy = std::make_unique<TImportedObject>(current);
    if (m_objectType != KKeepObjectType)
        copy->objectType = m_objectType;
    FeatureInfo info = FeatureInfo::FromWord(copy->featureInfo);
    if (m_featureType != KKeepFeatureType)
        info.SetField(FeatureInfo::Field::FeatureType, m_featureType);
    copy->featureInfo = info.Word();
    // The sub-type takes the bits from 21 up and the low 21 stay: 3 sets 0x600000. The route test
    // sees the feature type just set.
    if (m_subType != 0 && !info.IsRoute())
        copy->featureInfo = (m_subType << 21) | (copy->featureInfo & 0x1FFFFF);
    if (!m_layer.Empty())
        copy->layer.Set(m_layer);
    context.Commit(std::move(copy));
    return RuleResult::Continue;
}

} // namespace ZandrivelCore::ImportRules
