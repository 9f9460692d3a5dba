/*
 * Rules that change single fields of the current object's feature info word. The value comes from
 * an expression, a constant or the speed texts of the input's attributes. SetField unpacks the
 * word, changes one field and packs it again, so later rules see the result. A computed value that
 * is missing or out of range leaves the word alone.
 */
#include "importrules/rules/FeatureInfoRules.h"

#include "importrules/rules/ObjectInput.h"
#include "importrules/rules/RuleContext.h"
#include "mapdata/expressions/ExpressionEvaluator.h"
#include "mapdata/objects/FeatureTypes.h"

#include <cmath>
#include <optional>

namespace ZandrivelCore::ImportRules {

namespace {

constexpr uint32_t KMaxSpeedLimit = 255;

// The number truncated toward zero as a 32-bit word (negative numbers in two's
// complement, so raw words above 2^31 keep their bits); none for a number the
// word cannot hold.
std::optional<uint32_t> TruncatedWord(double number) noexcept {
    if (!std::isfinite(number))
        return std::nullopt;
    const double truncated = std::trunc(number);
    if (truncated < -2147483648.0 || truncated > 4294967295.0)
        return std::nullopt;
    // The step through int64_t is needed because converting a negative double straight to an
    // unsigned type is undefined; -1 becomes 0xFFFFFFFF.
    return uint32_t(int64_t(truncated));
}

// The speed field keeps eight bits: a wider value would wrap ("300" would
// store 44 km/h, "-1" 255), so it leaves the field as it was.
bool FitsField(FeatureInfo::Field field, double truncated) noexcept {
    if (field != FeatureInfo::Field::SpeedLimit)
        return true;
    return truncated >= 0 && truncated <= KMaxSpeedLimit;
}

void SetField(TRuleContext& context, FeatureInfo::Field field, uint32_t value) {
    FeatureInfo info = FeatureInfo::FromWord(context.Current().featureInfo);
    info.SetField(field, value);
    context.Current().featureInfo = info.Word();
}

} // namespace

RuleResult CFeatureInfoRule::Apply(TRuleContext& context) const {
    CExpressionEvaluator evaluator(&context.Input());
    // Evaluation starts from the "not given" number, so an expression without a numeric result
    // leaves the field unchanged.
    double number = RpnInstruction::KNumberNotGiven;
    evaluator.EvaluateRpn(m_value, &number, nullptr, nullptr);
    if (number == RpnInstruction::KNumberNotGiven)
        return RuleResult::Continue;
    const std::optional<uint32_t> word = TruncatedWord(number);
    if (!word || !FitsField(m_field, std::trunc(number)))
        return RuleResult::Continue;
    uint32_t value = *word;
    // Access turns the meaning round: a non-zero number clears the field, and zero writes a word
    // with all bits set.
    if (m_reading == ValueReading::Access)
        value = value != 0 ? 0 : 0xFFFFFFFFu;
    SetField(context, m_field, value);
    return RuleResult::Continue;
}

RuleResult CFeatureInfoConstantRule::Apply(TRuleContext& context) const {
    SetField(context, m_field, m_value);
    return RuleResult::Continue;
}

RuleResult COsmSpeedLimitRule::Apply(TRuleContext& context) const {
    for (const auto& [name, value] : context.Input().Attributes()) {
        if (!name.Equals(m_attributeName))
            continue;
        const FeatureInfo info = FeatureInfo::FromWord(context.Current().featureInfo);
        // The word is read again for each matching attribute, so a limit set by an earlier one
        // takes part in the comparison. An object that is no route counts as having no limit.
        const uint32_t currentLimit = info.IsRoute() ? info.SpeedLimit() : 0;
        const double speed = ParseSpeedText(value);
        // Rounds halves away from zero: 49.7 gives 50 and -0.5 gives -1, which is refused. The
        // negated range test below also refuses NaN.
        const double rounded = std::trunc(speed < 0 ? speed - 0.5 : speed + 0.5);
        if (!(rounded >= 0 && rounded <= KMaxSpeedLimit))
            continue;
        const uint32_t limit = uint32_t(rounded);
        // The lowest limit wins: for a route without one, 80 then 50 ends at 50, and so does 50
        // then 80.
        if (currentLimit == 0 || limit < currentLimit)
            SetField(context, FeatureInfo::Field::SpeedLimit, limit);
    }
    return RuleResult::Continue;
}

} // namespace ZandrivelCore::ImportRules
