/*
 * Each rule here overwrites one property of the current object and lets the list continue, so of
 * two layer rules, or two type rules, that run, the later one wins.
 */
#include "importrules/rules/ObjectRules.h"

#include "importrules/rules/RuleContext.h"

namespace ZandrivelCore::ImportRules {

RuleResult CLayerRule::Apply(TRuleContext& context) const {
    context.Current().layer.Set(m_layer);
    return RuleResult::Continue;
}

RuleResult CPointRule::Apply(TRuleContext& context) const {
    context.Current().objectType = 0;
    return RuleResult::Continue;
}

RuleResult CLineRule::Apply(TRuleContext& context) const {
    context.Current().objectType = 1;
    return RuleResult::Continue;
}

RuleResult CPolygonRule::Apply(TRuleContext& context) const {
    context.Current().objectType = 2;
    return RuleResult::Continue;
}

} // namespace ZandrivelCore::ImportRules
