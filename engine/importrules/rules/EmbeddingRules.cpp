#include "importrules/rules/EmbeddingRules.h"

#include "importrules/rules/RuleContext.h"

namespace ZandrivelCore::ImportRules {

namespace {

RuleResult AbsorbBreak(RuleResult result) noexcept {
    return result == RuleResult::Break ? RuleResult::Continue : result;
}

} // namespace

RuleResult CIfRule::Apply(TRuleContext& context) const { return AbsorbBreak(context.ApplyRules(Children())); }

RuleResult CGroupRule::Apply(TRuleContext& context) const {
    context.PushCopy();
    // The copy goes also when a child throws; the context is dropped then anyway,
    // but the stack stays balanced for whoever looks at it.
    struct TPop {
        TRuleContext& context;
        ~TPop() { context.Pop(); }
    } pop{context};
    return AbsorbBreak(context.ApplyRules(Children()));
}

} // namespace ZandrivelCore::ImportRules
