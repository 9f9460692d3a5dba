#pragma once

#include "foundation/core/String.h"
#include "importrules/rules/Rule.h"
#include "mapdata/expressions/RpnExpression.h"
#include "mapdata/objects/FeatureInfo.h"

#include <cstdint>

namespace ZandrivelCore::ImportRules {

// How a value rule reads its number.
enum class ValueReading {
    // The number, truncated toward zero.
    Number,
    // A truth value: non-zero allows access (clears the field's restriction).
    Access,
};

// Sets one feature-info field from the number of an expression; a result
// without a number changes nothing, and a speed limit outside 0 to 255 too.
class CFeatureInfoRule final : public CRule {
public:
    CFeatureInfoRule(FeatureInfo::Field field, ValueReading reading) noexcept : m_field(field), m_reading(reading) {}

    RuleResult Apply(TRuleContext& context) const override;

    FeatureInfo::Field Field() const noexcept { return m_field; }
    ValueReading Reading() const noexcept { return m_reading; }
    RpnExpression& Value() noexcept { return m_value; }

private:
    FeatureInfo::Field m_field;
    ValueReading m_reading;
    RpnExpression m_value;
};

// Sets one feature-info field to a constant.
class CFeatureInfoConstantRule final : public CRule {
public:
    CFeatureInfoConstantRule(FeatureInfo::Field field, uint32_t value) noexcept : m_field(field), m_value(value) {}

    RuleResult Apply(TRuleContext& context) const override;

    FeatureInfo::Field Field() const noexcept { return m_field; }
    uint32_t Value() const noexcept { return m_value; }

private:
    FeatureInfo::Field m_field;
    uint32_t m_value;
};

// Lowers the speed limit from the speed texts of a source attribute; never
// raises it.
class COsmSpeedLimitRule final : public CRule {
public:
    explicit COsmSpeedLimitRule(const MString& attributeName) : m_attributeName(attributeName) {}

    RuleResult Apply(TRuleContext& context) const override;

private:
    String m_attributeName;
};

} // namespace ZandrivelCore::ImportRules
