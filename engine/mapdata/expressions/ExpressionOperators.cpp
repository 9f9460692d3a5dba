#include "mapdata/expressions/ExpressionOperators.h"

#include "foundation/core/Result.h"
#include "foundation/text/StringMatchFlags.h"
#include "mapdata/expressions/NumericText.h"

#include <cmath>
#include <cstdint>

namespace ZandrivelCore {

namespace {

bool BothStrings(const TExpressionValue& left, const TExpressionValue& right) noexcept {
    return left.IsString() && right.IsString();
}

// Unit by unit as unsigned numbers, a proper prefix first.
int CompareUnits(const TExpressionValue& left, const TExpressionValue& right) noexcept {
    return left.TextView().View().compare(right.TextView().View());
}

bool Less(const TExpressionValue& left, const TExpressionValue& right) noexcept {
    return BothStrings(left, right) ? CompareUnits(left, right) < 0 : left.Number() < right.Number();
}

bool LessOrEqual(const TExpressionValue& left, const TExpressionValue& right) noexcept {
    return BothStrings(left, right) ? CompareUnits(left, right) <= 0 : left.Number() <= right.Number();
}

bool EqualUnder(const TExpressionValue& left, const TExpressionValue& right, StringMatchFlags flags) {
    if (!BothStrings(left, right))
        return left.Number() == right.Number();
    return left.TextView().Compare(right.TextView(), flags) == 0;
}

bool WildcardEqual(const TExpressionValue& left, const TExpressionValue& right) noexcept {
    if (!BothStrings(left, right))
        return left.Number() == right.Number();
    return left.TextView().WildMatch(right.TextView());
}

double ZeroDivision(DivisionByZero division) {
    if (division == DivisionByZero::Throws)
        throw Result(Result::DivideByZero);
    return 0;
}

double Divide(double left, double right, DivisionByZero division) {
    if (right == 0)
        return ZeroDivision(division);
    return left / right;
}

// The remainder of -2147483648 by -1 overflows the hardware's division; every
// remainder by -1 is 0.
double Remainder(double left, double right, DivisionByZero division) {
    const int32_t divisor = IntegerOperand(right);
    if (divisor == 0)
        return ZeroDivision(division);
    if (divisor == -1)
        return 0;
    return IntegerOperand(left) % divisor;
}

double Round(double left, double right) {
    const double scale = std::pow(10.0, IntegerOperand(right));
    return std::floor(left * scale + 0.5) / scale;
}

// Both shifts work on the sign-extended 64-bit value with the low six bits of
// the count, so counts of 32 to 63 give what a wide shift gives (0 or -1 to
// the right) and negative counts wrap, in both modes alike. Shifting the
// unsigned pattern keeps the left shift defined when bits leave the top.
double ShiftLeft(double left, double right) noexcept {
    const uint64_t pattern = uint64_t(int64_t(IntegerOperand(left)));
    return double(int64_t(pattern << (uint32_t(IntegerOperand(right)) & 63)));
}

double ShiftRight(double left, double right) noexcept {
    return double(int64_t(IntegerOperand(left)) >> (uint32_t(IntegerOperand(right)) & 63));
}

void Concatenate(TExpressionValue& left, const TExpressionValue& right, MString* joinBuffer) {
    TExpressionValue leftText = left.ToText();
    TExpressionValue rightText = right.ToText();
    if (leftText.TextView().Empty())
        left = std::move(rightText);
    else if (rightText.TextView().Empty())
        left = std::move(leftText);
    else
        left = JoinTexts(leftText.TextView(), rightText.TextView(), joinBuffer);
}

// The arithmetic, bitwise and shift operations: numbers in, a number out.
double Arithmetic(RpnOp op, double l, double r, DivisionByZero division) {
    switch (op) {
        case RpnOp::Multiply:
            return l * r;
        case RpnOp::Divide:
            return Divide(l, r, division);
        case RpnOp::Remainder:
            return Remainder(l, r, division);
        case RpnOp::Round:
            return Round(l, r);
        case RpnOp::Add:
            return l + r;
        case RpnOp::Subtract:
            return l - r;
        case RpnOp::ShiftLeft:
            return ShiftLeft(l, r);
        case RpnOp::ShiftRight:
            return ShiftRight(l, r);
        case RpnOp::BitwiseAnd:
            return IntegerOperand(l) & IntegerOperand(r);
        case RpnOp::ExclusiveOr:
            return IntegerOperand(l) ^ IntegerOperand(r);
        default:
            return IntegerOperand(l) | IntegerOperand(r);
    }
}

// The comparisons; false for codes that are not comparisons.
bool Comparison(RpnOp op, const TExpressionValue& left, const TExpressionValue& right) {
    switch (op) {
        case RpnOp::Less:
            return Less(left, right);
        case RpnOp::LessOrEqual:
            return LessOrEqual(left, right);
        case RpnOp::Equal:
            return ValuesEqual(left, right);
        case RpnOp::NotEqual:
            return !ValuesEqual(left, right);
        case RpnOp::GreaterOrEqual:
            return LessOrEqual(right, left);
        case RpnOp::Greater:
            return Less(right, left);
        case RpnOp::EqualIgnoringCase:
            return EqualUnder(left, right, StringMatchFlags::FoldCase);
        case RpnOp::EqualIgnoringCaseAndAccents:
            return EqualUnder(left, right, StringMatchFlags::Fold);
        case RpnOp::EqualLoosely:
            return EqualUnder(left, right, StringMatchFlags::Fuzzy);
        case RpnOp::WildcardMatch:
            return WildcardEqual(left, right);
        default:
            return false;
    }
}

} // namespace

void ApplyUnary(RpnOp op, TExpressionValue& operand) {
    switch (op) {
        case RpnOp::Negate:
            operand.SetNumber(-operand.Number());
            break;
        case RpnOp::BitwiseNot:
            // Saturated first like every integer operand, so numbers beyond
            // 2^31 give ~2147483647 in both modes.
            operand.SetNumber(~IntegerOperand(operand.Number()));
            break;
        case RpnOp::LogicalNot:
            operand.SetNumber(operand.IsTrue() ? 0 : 1);
            break;
        default:
            break;
    }
}

void ApplyBinary(RpnOp op, TExpressionValue& left, const TExpressionValue& right, DivisionByZero division,
                 MString* joinBuffer) {
    switch (op) {
        case RpnOp::Multiply:
        case RpnOp::Divide:
        case RpnOp::Remainder:
        case RpnOp::Round:
        case RpnOp::Add:
        case RpnOp::Subtract:
        case RpnOp::ShiftLeft:
        case RpnOp::ShiftRight:
        case RpnOp::BitwiseAnd:
        case RpnOp::ExclusiveOr:
        case RpnOp::BitwiseOr:
            left.SetNumber(Arithmetic(op, left.Number(), right.Number(), division));
            break;
        case RpnOp::Less:
        case RpnOp::LessOrEqual:
        case RpnOp::Equal:
        case RpnOp::NotEqual:
        case RpnOp::GreaterOrEqual:
        case RpnOp::Greater:
        case RpnOp::EqualIgnoringCase:
        case RpnOp::EqualIgnoringCaseAndAccents:
        case RpnOp::EqualLoosely:
        case RpnOp::WildcardMatch:
            left.SetNumber(Comparison(op, left, right) ? 1 : 0);
            break;
        case RpnOp::Concatenate:
            Concatenate(left, right, joinBuffer);
            break;
        default:
            break;
    }
}

bool ValuesEqual(const TExpressionValue& left, const TExpressionValue& right) {
    if (BothStrings(left, right))
        return left.TextView().View() == right.TextView().View();
    return left.Number() == right.Number();
}

bool InRange(const TExpressionValue& value, const TExpressionValue& lower, const TExpressionValue& upper) {
    return LessOrEqual(lower, value) && LessOrEqual(value, upper);
}

bool IsMember(const TExpressionValue& value, const TExpressionValue* members, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (ValuesEqual(value, members[i]))
            return true;
    return false;
}

TExpressionValue JoinTexts(const MString& left, const MString& right, MString* buffer) {
    const size_t length = left.Length() + right.Length();
    if (buffer && buffer->Writable() && buffer->MaxLength() - buffer->Length() >= length) {
        const size_t start = buffer->Length();
        buffer->Append(left);
        buffer->Append(right);
        return TExpressionValue::FromText(Text(buffer->Data() + start, length));
    }
    auto joined = std::make_shared<String>(left);
    joined->Append(right);
    return TExpressionValue::FromOwnedText(std::move(joined));
}

} // namespace ZandrivelCore
