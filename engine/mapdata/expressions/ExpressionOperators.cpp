#include "mapdata/expressions/ExpressionOperators.h"

#include "foundation/core/Result.h"
#include "foundation/text/StringMatchFlags.h"
#include "mapdata/expressions/NumericText.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace ZandrivelCore {

namespace {

// How a binary operation is computed.
enum class BinaryFamily : uint8_t {
    // Not a binary operation.
    None,
    // Numbers in, a number out.
    Arithmetic,
    // A truth out, as 1 or 0.
    Comparison,
    Concatenation,
};

struct TBinaryOperation {
    RpnOp op;
    BinaryFamily family;
};

// The binary operations: the one list that both the evaluator (which codes
// take two values) and ApplyBinary (how they are computed) go by, so that no
// code can be an operation to one and be skipped by the other.
constexpr TBinaryOperation KBinaryOperations[] = {
    {RpnOp::Multiply, BinaryFamily::Arithmetic},
    {RpnOp::Divide, BinaryFamily::Arithmetic},
    {RpnOp::Remainder, BinaryFamily::Arithmetic},
    {RpnOp::Round, BinaryFamily::Arithmetic},
    {RpnOp::Add, BinaryFamily::Arithmetic},
    {RpnOp::Subtract, BinaryFamily::Arithmetic},
    {RpnOp::ShiftLeft, BinaryFamily::Arithmetic},
    {RpnOp::ShiftRight, BinaryFamily::Arithmetic},
    {RpnOp::BitwiseAnd, BinaryFamily::Arithmetic},
    {RpnOp::ExclusiveOr, BinaryFamily::Arithmetic},
    {RpnOp::BitwiseOr, BinaryFamily::Arithmetic},
    {RpnOp::Less, BinaryFamily::Comparison},
    {RpnOp::LessOrEqual, BinaryFamily::Comparison},
    {RpnOp::Equal, BinaryFamily::Comparison},
    {RpnOp::NotEqual, BinaryFamily::Comparison},
    {RpnOp::GreaterOrEqual, BinaryFamily::Comparison},
    {RpnOp::Greater, BinaryFamily::Comparison},
    {RpnOp::EqualIgnoringCase, BinaryFamily::Comparison},
    {RpnOp::EqualIgnoringCaseAndAccents, BinaryFamily::Comparison},
    {RpnOp::EqualLoosely, BinaryFamily::Comparison},
    {RpnOp::WildcardMatch, BinaryFamily::Comparison},
    {RpnOp::Concatenate, BinaryFamily::Concatenation},
};

// One past the highest operation code.
constexpr size_t KCodeCount = size_t(RpnOp::JoinIfBoth) + 1;

constexpr bool EachCodeListedOnce() {
    std::array<bool, KCodeCount> listed{};
    for (const TBinaryOperation& operation : KBinaryOperations) {
        const auto code = size_t(operation.op);
        if (code >= KCodeCount || listed[code])
            return false;
        listed[code] = true;
    }
    return true;
}
static_assert(EachCodeListedOnce(), "each binary operation is a known code, listed once");

// The list by code, for one look-up per instruction.
constexpr std::array<BinaryFamily, KCodeCount> KFamilyByCode = [] {
    std::array<BinaryFamily, KCodeCount> families{};
    for (const TBinaryOperation& operation : KBinaryOperations)
        families[size_t(operation.op)] = operation.family;
    return families;
}();

// None for codes outside the list, unknown codes among them.
BinaryFamily FamilyOf(RpnOp op) noexcept {
    const auto code = uint32_t(op);
    return code < KCodeCount ? KFamilyByCode[code] : BinaryFamily::None;
}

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
        case RpnOp::BitwiseOr:
            return IntegerOperand(l) | IntegerOperand(r);
        default:
            // Only codes of the arithmetic family come here.
            return l;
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

bool IsBinaryOperation(RpnOp op) noexcept { return FamilyOf(op) != BinaryFamily::None; }

void ApplyBinary(RpnOp op, TExpressionValue& left, const TExpressionValue& right, DivisionByZero division,
                 MString* joinBuffer) {
    switch (FamilyOf(op)) {
        case BinaryFamily::Arithmetic:
            left.SetNumber(Arithmetic(op, left.Number(), right.Number(), division));
            break;
        case BinaryFamily::Comparison:
            left.SetNumber(Comparison(op, left, right) ? 1 : 0);
            break;
        case BinaryFamily::Concatenation:
            Concatenate(left, right, joinBuffer);
            break;
        case BinaryFamily::None:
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
