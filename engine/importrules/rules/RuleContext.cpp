/*
 * Runs rule lists on the stack of objects being built, with the source object supplying the
 * variables of conditions. A list ends early when a rule breaks or exits, and the caller gets that
 * result.
 */
#include "importrules/rules/RuleContext.h"

#include "importrules/rules/ObjectInput.h"
#include "mapdata/expressions/ExpressionEvaluator.h"

namespace ZandrivelCore::ImportRules {

namespace {

// Where an if-else chain stands.
enum class ChainState {
    None,
    AllFalse,
    Applied,
};

} // namespace

bool TRuleContext::ConditionHolds(const CRule& rule) {
    CExpressionEvaluator evaluator(&m_input);
    return evaluator.EvaluateRpnBoolean(rule.Condition());
}

RuleResult TRuleContext::ApplyRules(const RuleList& rules) {
    // A stack that already holds an object is left alone, so a nested list works on the current
    // object.
    if (m_objects.empty()) {
        TImportedObject object;
        object.objectType = m_sourceObjectType;
        m_objects.push_back(std::move(object));
    }
    ChainState chain = ChainState::None;
    for (const auto& rule : rules) {
        if (!rule->HasCondition()) {
            chain = ChainState::None;
        } else if (chain != ChainState::None && rule->IsElse()) {
            // In a chain of false test, true else, true else, the third rule is skipped here
            // without evaluating its condition.
            if (chain == ChainState::Applied)
                continue;
            if (!ConditionHolds(*rule))
                continue;
            chain = ChainState::Applied;
        } else {
            chain = ChainState::AllFalse;
            if (!ConditionHolds(*rule))
                continue;
            chain = ChainState::Applied;
        }
        const RuleResult result = rule->Apply(*this);
        if (result != RuleResult::Continue)
            return result;
    }
    return RuleResult::Continue;
}

} // namespace ZandrivelCore::ImportRules
