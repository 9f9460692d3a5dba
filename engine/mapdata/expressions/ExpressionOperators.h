#pragma once

#include "mapdata/expressions/ExpressionValue.h"
#include "mapdata/expressions/RpnExpression.h"

#include <cstddef>

namespace ZandrivelCore {

// What the operators of the expression language compute: the one definition
// that the parser (reading directly) and the evaluator (running programs) both
// call, so that a text and its compiled program cannot disagree.

// What a division or remainder by zero does.
enum class DivisionByZero {
    // Result::DivideByZero is thrown.
    Throws,
    // The result is 0: the parser's values while it compiles, which nobody reads.
    GivesZero,
};

// Replaces the operand by its negation, bitwise not (RpnOp::BitwiseNot) or
// logical not.
void ApplyUnary(RpnOp op, TExpressionValue& operand);

// True for the codes of the binary operations, those ApplyBinary computes.
bool IsBinaryOperation(RpnOp op) noexcept;

// Replaces the left operand by the result of a binary operation: arithmetic,
// shifts, comparisons, bitwise operations, the string equalities and
// concatenation. Joined texts are built at the end of joinBuffer when it is
// given and has room. Other codes leave the left operand unchanged.
void ApplyBinary(RpnOp op, TExpressionValue& left, const TExpressionValue& right, DivisionByZero division,
                 MString* joinBuffer = nullptr);

// Equality as "=" tests it: two strings by their units, anything else by number
// (NaN equal to nothing).
bool ValuesEqual(const TExpressionValue& left, const TExpressionValue& right);

// lower <= value <= upper, each comparison made as "<=" makes it.
bool InRange(const TExpressionValue& value, const TExpressionValue& lower, const TExpressionValue& upper);

// True when the value equals one of the members.
bool IsMember(const TExpressionValue& value, const TExpressionValue* members, size_t count);

// The two texts joined: appended to the buffer, and viewed there, when the
// buffer can take them without growing; else in a string of their own.
TExpressionValue JoinTexts(const MString& left, const MString& right, MString* buffer);

} // namespace ZandrivelCore
