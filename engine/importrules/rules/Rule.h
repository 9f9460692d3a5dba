#pragma once

#include "mapdata/expressions/RpnExpression.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore::ImportRules {

class TRuleContext;

// What applying a rule tells the rule list that runs it.
enum class RuleResult : uint32_t {
    Continue = 0,
    // Leaves the innermost if or group, or the whole array at the top level.
    Break = 1,
    // Ends the whole application.
    Exit = 2,
};

// Whether a rule's condition came from "test" or "else".
enum class ConditionKind {
    Test,
    Else
};

// The base of every import rule: an optional condition and what the rule does.
// Rules are built once by the reader and then only read, so one rule may be
// applied on several threads at once.
class CRule {
public:
    virtual ~CRule() = default;
    CRule(const CRule&) = delete;
    CRule& operator=(const CRule&) = delete;

    // Does what the rule does to the context's current object or outputs.
    virtual RuleResult Apply(TRuleContext& context) const = 0;

    bool HasCondition() const noexcept { return !m_condition.Empty(); }
    const RpnExpression& Condition() const noexcept { return m_condition; }
    RpnExpression& Condition() noexcept { return m_condition; }
    bool IsElse() const noexcept { return m_conditionKind == ConditionKind::Else; }
    void SetConditionKind(ConditionKind kind) noexcept { m_conditionKind = kind; }

protected:
    CRule() = default;

private:
    RpnExpression m_condition;
    ConditionKind m_conditionKind = ConditionKind::Test;
};

using RuleList = std::vector<std::unique_ptr<CRule>>;

} // namespace ZandrivelCore::ImportRules
