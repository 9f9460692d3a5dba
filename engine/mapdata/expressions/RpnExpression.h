#pragma once

#include "foundation/core/String.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class OutputStream;

// The operation codes of compiled expressions. The numbers are fixed: they
// travel in the binary form of programs.
enum class RpnOp : int32_t {
    NumberConstant = 0,
    StringConstant = 1,
    Variable = 2,
    Negate = 3,
    BitwiseNot = 4,
    LogicalNot = 5,
    Multiply = 6,
    Divide = 7,
    Remainder = 8,
    Round = 9,
    Add = 10,
    Subtract = 11,
    ShiftLeft = 12,
    ShiftRight = 13,
    Less = 14,
    LessOrEqual = 15,
    Equal = 16,
    NotEqual = 17,
    GreaterOrEqual = 18,
    Greater = 19,
    BitwiseAnd = 20,
    ExclusiveOr = 21,
    BitwiseOr = 22,
    InSet = 23,
    NotInSet = 24,
    InRange = 25,
    NotInRange = 26,
    InRanges = 27,
    NotInRanges = 28,
    EqualIgnoringCase = 29,
    EqualIgnoringCaseAndAccents = 30,
    EqualLoosely = 31,
    WildcardMatch = 32,
    Concatenate = 33,
    Argument = 34,
    OrJump = 35,
    AndJump = 36,
    SkipUnlessText = 37,
    UniqueText = 38,
    ToText = 39,
    JoinIfBoth = 40,
};

// One instruction of a compiled expression: an operation, a number and an
// optional text shared between copies of the instruction.
class RpnInstruction {
public:
    // Texts are cut to this many units when they are stored.
    static constexpr size_t KMaxTextLength = 65535;
    // A string constant with this number takes the numeric reading of its text.
    static constexpr double KNumberNotGiven = 1.7976931348623157e308;

    // The operation with the number, without text.
    RpnInstruction(RpnOp op, double number) noexcept : m_op(op), m_number(number) {}
    // The operation with the number and a copy of the text's first 65535 units.
    RpnInstruction(RpnOp op, double number, const MString& text);

    RpnOp Op() const noexcept { return m_op; }
    double Number() const noexcept { return m_number; }
    void SetNumber(double number) noexcept { m_number = number; }
    // True when the instruction carries a text block (possibly of no units).
    bool HasText() const noexcept { return m_text != nullptr; }
    // A view of the text, valid while some copy of the instruction lives.
    Text TextView() const noexcept;

private:
    RpnOp m_op;
    double m_number;
    // The length in the first unit, then the units.
    std::shared_ptr<const char16_t[]> m_text;
};

// A compiled expression in reverse-Polish order; read-only while it runs, so
// one program may run on several threads, each with its own evaluator.
class RpnExpression {
public:
    bool Empty() const noexcept { return m_instructions.empty(); }
    size_t Size() const noexcept { return m_instructions.size(); }
    const RpnInstruction& operator[](size_t index) const noexcept { return m_instructions[index]; }
    RpnInstruction& operator[](size_t index) noexcept { return m_instructions[index]; }
    const std::vector<RpnInstruction>& Instructions() const noexcept { return m_instructions; }

    // Appends an instruction.
    void Append(const RpnInstruction& instruction) { m_instructions.push_back(instruction); }
    void Append(RpnOp op, double number = 0) { m_instructions.emplace_back(op, number); }
    void Append(RpnOp op, double number, const MString& text) { m_instructions.emplace_back(op, number, text); }
    // Puts the runs of instructions that begin at the ascending indices, the
    // last running to the end of the program, in the opposite order; each
    // keeps its own order. Jumps within a run stay right: their distances
    // are relative.
    void ReverseRuns(const std::vector<size_t>& starts);
    // Removes the last instruction; there must be one.
    void RemoveLast() noexcept { m_instructions.pop_back(); }
    // Removes every instruction.
    void Clear() noexcept { m_instructions.clear(); }

private:
    std::vector<RpnInstruction> m_instructions;
};

// Writes the binary form: the count, then per instruction a header (operation
// times 8 plus flags 1 integer, 2 double, 4 text) and what the flags announce.
void WriteRpnExpression(const RpnExpression& program, OutputStream& stream);

} // namespace ZandrivelCore
