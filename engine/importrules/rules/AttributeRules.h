#pragma once

#include "foundation/core/String.h"
#include "importrules/rules/Rule.h"
#include "mapdata/expressions/RpnExpression.h"

namespace ZandrivelCore::ImportRules {

// Sets one string attribute of the current object from an expression; an
// empty result changes nothing.
class CStringAttribRule final : public CRule {
public:
    // The empty name stands for the label.
    explicit CStringAttribRule(const MString& name) : m_name(name) {}

    RuleResult Apply(TRuleContext& context) const override;

    const String& Name() const noexcept { return m_name; }
    RpnExpression& Value() noexcept { return m_value; }

private:
    String m_name;
    RpnExpression m_value;
};

// Copies the source attributes whose names match a pattern; with a prefix only
// those the current object has no value for yet, under the prefixed name.
class CCopyRule final : public CRule {
public:
    CCopyRule(const MString& pattern, const MString& prefix) : m_pattern(pattern), m_prefix(prefix) {}

    RuleResult Apply(TRuleContext& context) const override;

private:
    String m_pattern;
    String m_prefix;
};

} // namespace ZandrivelCore::ImportRules
