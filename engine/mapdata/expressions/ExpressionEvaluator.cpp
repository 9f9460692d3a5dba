#include "mapdata/expressions/ExpressionEvaluator.h"

#include "foundation/core/Result.h"
#include "foundation/text/StringMatchFlags.h"
#include "mapdata/expressions/ExpressionOperators.h"
#include "mapdata/expressions/ExpressionParser.h"
#include "mapdata/expressions/NumericText.h"
#include "mapdata/expressions/RpnExpression.h"

#include <cstddef>
#include <cstdint>

namespace ZandrivelCore {

namespace {

// Programs of up to this many pushes run without a heap block: most style
// conditions push a variable and a few constants.
constexpr size_t KInlineStackSize = 12;

void Malformed() { throw Result(Result::Corrupt); }

// Only constants and variables push, and jumps only go forward, so the stack
// never holds more values than the program has pushing instructions.
size_t PushCount(const RpnExpression& program) noexcept {
    size_t count = 0;
    for (const RpnInstruction& instruction : program.Instructions()) {
        const RpnOp op = instruction.Op();
        if (op == RpnOp::NumberConstant || op == RpnOp::StringConstant || op == RpnOp::Variable)
            ++count;
    }
    return count;
}

// The value stack of one run: inside the call for small programs, else one
// heap vector sized by the push count.
class TValueStack {
public:
    explicit TValueStack(size_t pushCount) {
        if (pushCount > KInlineStackSize) {
            m_heap.resize(pushCount);
            m_base = m_heap.data();
        }
    }
    TValueStack(const TValueStack&) = delete;
    TValueStack& operator=(const TValueStack&) = delete;

    size_t Size() const noexcept { return m_size; }
    // Result::Corrupt unless the stack holds at least count values.
    void Require(size_t count) const {
        if (m_size < count)
            Malformed();
    }
    // The value at the depth below the top (0 the top).
    TExpressionValue& Top(size_t depth = 0) noexcept { return m_base[m_size - 1 - depth]; }
    TExpressionValue& Push() noexcept { return m_base[m_size++]; }
    void Pop(size_t count) noexcept { m_size -= count; }

private:
    TExpressionValue m_inline[KInlineStackSize];
    std::vector<TExpressionValue> m_heap;
    TExpressionValue* m_base = m_inline;
    size_t m_size = 0;
};

} // namespace

// One run of one program.
class CExpressionEvaluator::TRun {
public:
    TRun(CExpressionEvaluator& evaluator, const RpnExpression& program)
        : m_evaluator(evaluator), m_program(program), m_stack(PushCount(program)) {}

    // Runs every instruction and gives the one value left.
    const TExpressionValue& Run();

private:
    void Step(size_t& index);
    void Variable(const RpnInstruction& instruction);
    void Binary(RpnOp op);
    void SetMembership(RpnOp op);
    void RangeMembership(RpnOp op);
    void RangesMembership(RpnOp op);
    void Jump(const RpnInstruction& instruction, size_t& index);
    void UniqueText();
    void JoinIfBoth();
    // The count on top for membership of sets and ranges; Result::Corrupt when it is
    // negative or the stack does not hold what it announces.
    size_t CountOnTop(size_t valuesPerItem);

    CExpressionEvaluator& m_evaluator;
    const RpnExpression& m_program;
    TValueStack m_stack;
    std::vector<TExpressionValue> m_arguments;
};

const TExpressionValue& CExpressionEvaluator::TRun::Run() {
    for (size_t index = 0; index < m_program.Size(); ++index)
        Step(index);
    if (m_stack.Size() != 1)
        Malformed();
    return m_stack.Top();
}

void CExpressionEvaluator::TRun::Step(size_t& index) {
    const RpnInstruction& instruction = m_program[index];
    const RpnOp op = instruction.Op();
    switch (op) {
        case RpnOp::NumberConstant:
            m_stack.Push().SetNumber(instruction.Number());
            break;
        case RpnOp::StringConstant:
            if (instruction.Number() == RpnInstruction::KNumberNotGiven)
                m_stack.Push().SetText(instruction.TextView());
            else
                m_stack.Push().SetText(instruction.TextView(), instruction.Number());
            break;
        case RpnOp::Variable:
            Variable(instruction);
            break;
        case RpnOp::Negate:
        case RpnOp::BitwiseNot:
        case RpnOp::LogicalNot:
            m_stack.Require(1);
            ApplyUnary(op, m_stack.Top());
            break;
        case RpnOp::InSet:
        case RpnOp::NotInSet:
            SetMembership(op);
            break;
        case RpnOp::InRange:
        case RpnOp::NotInRange:
            RangeMembership(op);
            break;
        case RpnOp::InRanges:
        case RpnOp::NotInRanges:
            RangesMembership(op);
            break;
        case RpnOp::Argument:
            m_stack.Require(1);
            m_arguments.push_back(std::move(m_stack.Top()));
            m_stack.Pop(1);
            break;
        case RpnOp::OrJump:
        case RpnOp::AndJump:
        case RpnOp::SkipUnlessText:
            Jump(instruction, index);
            break;
        case RpnOp::UniqueText:
            UniqueText();
            break;
        case RpnOp::ToText:
            m_stack.Require(1);
            m_stack.Top() = m_stack.Top().ToText();
            break;
        case RpnOp::JoinIfBoth:
            JoinIfBoth();
            break;
        default:
            // The binary operations come from their one list; unknown codes
            // are skipped without effect.
            if (IsBinaryOperation(op))
                Binary(op);
            break;
    }
}

void CExpressionEvaluator::TRun::Variable(const RpnInstruction& instruction) {
    TExpressionValue& value = m_stack.Push();
    value.SetUndefined();
    if (MVariableDictionary* dictionary = m_evaluator.m_dictionary) {
        if (instruction.Number() >= 0)
            dictionary->VariableByIndex(IntegerOperand(instruction.Number()), value, m_arguments.data(),
                                        m_arguments.size());
        else
            dictionary->VariableByName(instruction.TextView(), value, m_arguments.data(), m_arguments.size());
    }
    m_arguments.clear();
}

void CExpressionEvaluator::TRun::Binary(RpnOp op) {
    m_stack.Require(2);
    ApplyBinary(op, m_stack.Top(1), m_stack.Top(), DivisionByZero::Throws, m_evaluator.m_outputString);
    m_stack.Pop(1);
}

size_t CExpressionEvaluator::TRun::CountOnTop(size_t valuesPerItem) {
    m_stack.Require(1);
    const int32_t count = IntegerOperand(m_stack.Top().Number());
    if (count < 0)
        Malformed();
    // Below the count: the items and the tested value.
    const uint64_t needed = uint64_t(count) * valuesPerItem + 1;
    if (m_stack.Size() - 1 < needed)
        Malformed();
    return size_t(count);
}

void CExpressionEvaluator::TRun::SetMembership(RpnOp op) {
    const size_t count = CountOnTop(1);
    const TExpressionValue* members = &m_stack.Top(count);
    const bool member = IsMember(m_stack.Top(count + 1), members, count);
    m_stack.Pop(count + 1);
    m_stack.Top().SetNumber(member == (op == RpnOp::InSet) ? 1 : 0);
}

void CExpressionEvaluator::TRun::RangeMembership(RpnOp op) {
    m_stack.Require(3);
    const bool inside = InRange(m_stack.Top(2), m_stack.Top(1), m_stack.Top());
    m_stack.Pop(2);
    m_stack.Top().SetNumber(inside == (op == RpnOp::InRange) ? 1 : 0);
}

void CExpressionEvaluator::TRun::RangesMembership(RpnOp op) {
    const size_t count = CountOnTop(2);
    const TExpressionValue& value = m_stack.Top(2 * count + 1);
    const TExpressionValue* bounds = &m_stack.Top(2 * count);
    bool inside = false;
    for (size_t i = 0; i < count && !inside; ++i)
        inside = InRange(value, bounds[2 * i], bounds[2 * i + 1]);
    m_stack.Pop(2 * count + 1);
    m_stack.Top().SetNumber(inside == (op == RpnOp::InRanges) ? 1 : 0);
}

// The distance check makes every jump land inside the program, so programs
// need no validation before they run.
void CExpressionEvaluator::TRun::Jump(const RpnInstruction& instruction, size_t& index) {
    m_stack.Require(1);
    const int32_t distance = IntegerOperand(instruction.Number());
    if (distance < 1 || index + size_t(distance) >= m_program.Size())
        Malformed();
    const TExpressionValue& top = m_stack.Top();
    bool jump;
    switch (instruction.Op()) {
        case RpnOp::OrJump:
            jump = top.IsTrue();
            break;
        case RpnOp::AndJump:
            jump = !top.IsTrue();
            break;
        default:
            // Skips unless the top is a text; the top stays either way.
            if (!(top.IsString() && !top.TextView().Empty()))
                index += size_t(distance);
            return;
    }
    if (jump)
        index += size_t(distance);
    else
        m_stack.Pop(1);
}

// A label shows a name once: a text equal to one accepted before, ignoring
// case, accents, symbols and spaces, becomes undefined.
void CExpressionEvaluator::TRun::UniqueText() {
    m_stack.Require(1);
    TExpressionValue& top = m_stack.Top();
    if (!top.IsString())
        return;
    for (const String& produced : m_evaluator.m_producedTexts) {
        if (top.TextView().Compare(produced, StringMatchFlags::Loose) == 0) {
            top.SetUndefined();
            return;
        }
    }
    m_evaluator.m_producedTexts.emplace_back(top.TextView());
}

void CExpressionEvaluator::TRun::JoinIfBoth() {
    m_stack.Require(2);
    TExpressionValue& left = m_stack.Top(1);
    const TExpressionValue& right = m_stack.Top();
    if (left.IsString() && right.IsString() && !left.TextView().Empty() && !right.TextView().Empty())
        left = JoinTexts(left.TextView(), right.TextView(), m_evaluator.m_outputString);
    else
        left.SetUndefined();
    m_stack.Pop(1);
}

CExpressionEvaluator::CExpressionEvaluator(MVariableDictionary* dictionary, UnitConversion conversion)
    : m_dictionary(dictionary), m_conversion(std::move(conversion)) {}

void CExpressionEvaluator::Compile(const MString& text, RpnExpression& program) {
    CExpressionParser parser(m_dictionary, text, &program, m_conversion);
    TExpressionValue ignored;
    parser.ParseExpression(ignored);
    if (!parser.AtEnd())
        throw Result(Result::Corrupt);
}

void CExpressionEvaluator::EvaluateRpn(const RpnExpression& program, double* number, MString* text, bool* truth) {
    if (number)
        *number = RpnInstruction::KNumberNotGiven;
    if (text && text->Writable())
        text->Clear();
    if (truth)
        *truth = false;
    TRun run(*this, program);
    const TExpressionValue& result = run.Run();
    if (text) {
        if (result.IsString())
            text->Set(result.TextView());
        else
            text->Set(result.ToText().TextView());
    }
    if (number)
        *number = result.Number();
    if (truth)
        *truth = result.IsTrue();
}

bool CExpressionEvaluator::EvaluateRpnBoolean(const RpnExpression& program) {
    bool truth = false;
    EvaluateRpn(program, nullptr, nullptr, &truth);
    return truth;
}

void CExpressionEvaluator::EvaluateRpnToText(const RpnExpression& program, String& text) {
    text.Clear();
    if (program.Empty())
        return;
    // Joins write into the text while it runs; a failed run leaves it empty.
    struct TOutputScope {
        CExpressionEvaluator& evaluator;
        String& text;
        bool done = false;
        ~TOutputScope() {
            evaluator.m_outputString = nullptr;
            if (!done)
                text.Clear();
        }
    } scope{*this, text};
    m_outputString = &text;
    EvaluateRpn(program, nullptr, &text, nullptr);
    scope.done = true;
}

bool CExpressionEvaluator::EvaluateBoolean(const MString& text) {
    CExpressionParser parser(m_dictionary, text, nullptr, m_conversion);
    TExpressionValue value;
    parser.ParseExpression(value);
    return value.IsTrue();
}

} // namespace ZandrivelCore
