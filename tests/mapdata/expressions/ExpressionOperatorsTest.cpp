#include "mapdata/expressions/ExpressionOperators.h"

#include "foundation/core/String.h"
#include "mapdata/expressions/ExpressionEvaluator.h"
#include "mapdata/expressions/ExpressionValue.h"
#include "mapdata/expressions/RpnExpression.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

TExpressionValue Number(double number) {
    TExpressionValue value;
    value.SetNumber(number);
    return value;
}

// Every code and some beyond: the operators compute a code as a binary
// operation exactly when they list it, and the evaluator runs exactly those
// codes as binary, with the operators' result. The operands were chosen so
// that every binary operation changes the left one (7.125 rounds to 7.13).
TEST(ExpressionOperators, TheEvaluatorRunsExactlyTheBinaryOperationsTheOperatorsCompute) {
    size_t binary = 0;
    for (int32_t code = -1; code <= 45; ++code) {
        SCOPED_TRACE(code);
        const auto op = RpnOp(code);
        TExpressionValue left = Number(7.125);
        ApplyBinary(op, left, Number(2), DivisionByZero::Throws);
        const std::string computed = left.ToText().TextView().ToUtf8();
        EXPECT_EQ(IsBinaryOperation(op), computed != "7.125");
        if (!IsBinaryOperation(op))
            continue;
        ++binary;
        RpnExpression program;
        program.Append(RpnOp::NumberConstant, 7.125);
        program.Append(RpnOp::NumberConstant, 2);
        program.Append(op);
        CExpressionEvaluator evaluator(nullptr);
        String text;
        evaluator.EvaluateRpn(program, nullptr, &text, nullptr);
        EXPECT_EQ(text.ToUtf8(), computed);
    }
    // Arithmetic, shifts and bitwise operations, comparisons and string
    // equalities, and concatenation.
    EXPECT_EQ(binary, 22u);
}

} // namespace
} // namespace ZandrivelCore
