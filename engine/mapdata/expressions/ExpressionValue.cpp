/*
 * Builds and changes the values that expressions compute with, keeping kind, number, text and
 * owner in step. The From functions start from an undefined value and hand over to the matching
 * setter. Each setter writes all four fields, so nothing of the earlier value survives. A string
 * gets its number when it is set, either from the caller or through NumericReading.
 */
#include "mapdata/expressions/ExpressionValue.h"

#include "mapdata/expressions/NumericText.h"

namespace ZandrivelCore {

namespace {

double NumericReading(const MString& text) {
    return ParseNumericText(text, NumericFailure::GivesZero, FeatureTypeNames::Ignored, nullptr);
}

} // namespace

TExpressionValue TExpressionValue::FromNumber(double number) noexcept {
    TExpressionValue value;
    value.SetNumber(number);
    return value;
}

TExpressionValue TExpressionValue::FromText(const MString& text) {
    TExpressionValue value;
    value.SetText(text);
    return value;
}

TExpressionValue TExpressionValue::FromText(const MString& text, double number) noexcept {
    TExpressionValue value;
    value.SetText(text, number);
    return value;
}

TExpressionValue TExpressionValue::FromOwnedText(std::shared_ptr<const String> text) {
    TExpressionValue value;
    value.SetOwnedText(std::move(text));
    return value;
}

void TExpressionValue::SetNumber(double number) noexcept {
    m_kind = ExpressionValueKind::Number;
    m_number = number;
    m_text = Text();
    m_owner.reset();
}

void TExpressionValue::SetText(const MString& text) { SetText(text, NumericReading(text)); }

void TExpressionValue::SetText(const MString& text, double number) noexcept {
    m_kind = ExpressionValueKind::String;
    m_number = number;
    m_text = Text(text);
    m_owner.reset();
}

void TExpressionValue::SetOwnedText(std::shared_ptr<const String> text) {
    // Read before the move below, which leaves this pointer null.
    const double number = NumericReading(*text);
    SetOwnedText(std::move(text), number);
}

void TExpressionValue::SetOwnedText(std::shared_ptr<const String> text, double number) noexcept {
    m_kind = ExpressionValueKind::String;
    m_number = number;
    // The view is taken while text still holds the string; handing the pointer to m_owner
    // afterwards does not move the characters. The pointer must not be null.
    m_text = Text(*text);
    m_owner = std::move(text);
}

void TExpressionValue::SetUndefined() noexcept {
    m_kind = ExpressionValueKind::Undefined;
    m_number = std::numeric_limits<double>::quiet_NaN();
    m_text = Text();
    m_owner.reset();
}

bool TExpressionValue::IsTrue() const noexcept {
    switch (m_kind) {
        case ExpressionValueKind::String:
            // Only the length counts: the text "0" is true although its number is 0.
            return !m_text.Empty();
        case ExpressionValueKind::Number:
            // NaN is not equal to 0, so it counts as true.
            return m_number != 0;
        default:
            return false;
    }
}

TExpressionValue TExpressionValue::ToText() const {
    switch (m_kind) {
        case ExpressionValueKind::String:
            return *this;
        case ExpressionValueKind::Number:
            // The new string is parsed for its number, so it carries the value of the written
            // digits, which may be rounded from m_number.
            return FromOwnedText(std::make_shared<const String>(NumberToText(m_number)));
        default:
            // The number is given as 0, so undefined turned into text no longer carries NaN.
            return FromText(Text(), 0);
    }
}

} // namespace ZandrivelCore
