#pragma once

#include "foundation/core/String.h"
#include "importrules/rules/Rule.h"

namespace ZandrivelCore::ImportRules {

// Sets the current object's layer.
class CLayerRule final : public CRule {
public:
    explicit CLayerRule(const MString& layer) : m_layer(layer) {}

    RuleResult Apply(TRuleContext& context) const override;

private:
    String m_layer;
};

// Makes the current object a point.
class CPointRule final : public CRule {
public:
    RuleResult Apply(TRuleContext& context) const override;
};

// Makes the current object a line.
class CLineRule final : public CRule {
public:
    RuleResult Apply(TRuleContext& context) const override;
};

// Makes the current object a polygon.
class CPolygonRule final : public CRule {
public:
    RuleResult Apply(TRuleContext& context) const override;
};

} // namespace ZandrivelCore::ImportRules
