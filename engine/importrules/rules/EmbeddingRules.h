#pragma once

#include "importrules/rules/Rule.h"

namespace ZandrivelCore::ImportRules {

// A rule that holds a list of child rules.
class CRuleWithEmbeddedRules : public CRule {
public:
    const RuleList& Children() const noexcept { return m_children; }
    RuleList& Children() noexcept { return m_children; }

private:
    RuleList m_children;
};

// Runs its children on the current object; a break leaves only this rule.
class CIfRule final : public CRuleWithEmbeddedRules {
public:
    RuleResult Apply(TRuleContext& context) const override;
};

// Runs its children on a copy of the current object and drops the copy, so
// only what the children commit survives; a break leaves only this rule.
class CGroupRule final : public CRuleWithEmbeddedRules {
public:
    RuleResult Apply(TRuleContext& context) const override;
};

// Leaves the innermost if or group, or the rule array.
class CBreakRule final : public CRule {
public:
    RuleResult Apply(TRuleContext&) const override { return RuleResult::Break; }
};

// Ends the whole application.
class CExitRule final : public CRule {
public:
    RuleResult Apply(TRuleContext&) const override { return RuleResult::Exit; }
};

} // namespace ZandrivelCore::ImportRules
