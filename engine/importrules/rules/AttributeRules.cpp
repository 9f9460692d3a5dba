/*
 * Rules that write attributes of the current object from the input: one evaluates an expression,
 * the other copies attributes by name pattern. Both return Continue, so the rules after them still
 * run.
 */
#include "importrules/rules/AttributeRules.h"

#include "importrules/rules/ObjectInput.h"
#include "importrules/rules/RuleContext.h"
#include "mapdata/expressions/ExpressionEvaluator.h"

namespace ZandrivelCore::ImportRules {

RuleResult CStringAttribRule::Apply(TRuleContext& context) const {
    CExpressionEvaluator evaluator(&context.Input());
    String text;
    evaluator.EvaluateRpn(m_value, nullptr, &text, nullptr);
    if (!text.Empty())
        context.Current().attributes.SetAttribute(m_name, text);
    return RuleResult::Continue;
}

RuleResult CCopyRule::Apply(TRuleContext& context) const {
    String& attributes = context.Current().attributes;
    for (const auto& [name, value] : context.Input().Attributes()) {
        if (!name.WildMatch(m_pattern))
            continue;
        // The source attribute "name" becomes the label, whose key is empty.
        const Text key = name.Equals("name") ? Text() : Text(name);
        if (m_prefix.Empty()) {
            attributes.SetAttribute(key, value);
            continue;
        }
        // The test uses the plain key, the store the prefixed one: with the prefix "x_", "ref" is
        // copied to "x_ref" only while the object has no "ref".
        if (!attributes.Attribute(key).Empty())
            continue;
        String prefixed(m_prefix);
        prefixed.Append(name);
        attributes.SetAttribute(prefixed, value);
    }
    return RuleResult::Continue;
}

} // namespace ZandrivelCore::ImportRules
