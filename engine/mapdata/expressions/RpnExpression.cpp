/*
 * Builds the instructions of compiled expressions, reorders runs of them and writes whole programs
 * in binary form. An instruction keeps its text in one shared block with the length in front, so
 * copies of an instruction share the units. The writer decides per instruction whether a number
 * and a text follow, puts that decision into the header flags and then writes the number before
 * the text.
 */
#include "mapdata/expressions/RpnExpression.h"

#include "foundation/io/OutputStream.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZandrivelCore {

namespace {

// Header flags of the binary form.
constexpr uint64_t KIntegerFollows = 1;
constexpr uint64_t KDoubleFollows = 2;
constexpr uint64_t KTextFollows = 4;

// 2^63, the first double beyond the 64-bit integers.
constexpr double KTwoToThe63 = 9223372036854775808.0;

bool WritesNumber(const RpnInstruction& instruction) noexcept {
    // A variable's number is written even when it is 0. The constants and jumps leave out a zero,
    // and the other operations write no number at all.
    switch (instruction.Op()) {
        case RpnOp::Variable:
            return true;
        case RpnOp::NumberConstant:
        case RpnOp::StringConstant:
        case RpnOp::OrJump:
        case RpnOp::AndJump:
        case RpnOp::SkipUnlessText:
            return instruction.Number() != 0;
        default:
            return false;
    }
}

// True when the number survives a round trip through a 64-bit integer; the
// range test comes first because converting a double outside it is undefined.
bool IsInt64(double number) noexcept {
    // NaN fails the comparisons and so travels as a double, as 0.5 does; 2^63 itself is excluded
    // because the largest 64-bit integer is one less.
    return number >= -KTwoToThe63 && number < KTwoToThe63 && std::trunc(number) == number;
}

// Variable numbers are indices or -1; anything else is clamped rather than
// converted out of range.
int64_t ClampedInt64(double number) noexcept {
    if (std::isnan(number))
        return 0;
    if (number < -KTwoToThe63)
        return INT64_MIN;
    if (number >= KTwoToThe63)
        return INT64_MAX;
    return int64_t(number);
}

} // namespace

RpnInstruction::RpnInstruction(RpnOp op, double number, const MString& text) : m_op(op), m_number(number) {
    // The cap lets the length fit the block's first 16-bit unit.
    const size_t length = std::min(text.Length(), KMaxTextLength);
    auto block = std::make_shared<char16_t[]>(length + 1);
    block[0] = char16_t(length);
    std::copy_n(text.Data(), length, block.get() + 1);
    m_text = std::move(block);
}

Text RpnInstruction::TextView() const noexcept {
    if (!m_text)
        return Text();
    return Text(m_text.get() + 1, m_text[0]);
}

void RpnExpression::ReverseRuns(const std::vector<size_t>& starts) {
    if (starts.size() < 2)
        return;
    const auto first = m_instructions.begin() + ptrdiff_t(starts.front());
    // With instructions a b c d e and starts 0, 2, 3, the runs are gathered as d e, c, a b. A
    // separate vector is needed because writing in place would overwrite runs not yet copied.
    std::vector<RpnInstruction> reversed;
    reversed.reserve(size_t(m_instructions.end() - first));
    size_t end = m_instructions.size();
    for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
        reversed.insert(reversed.end(), m_instructions.begin() + ptrdiff_t(*start),
                        m_instructions.begin() + ptrdiff_t(end));
        end = *start;
    }
    std::copy(reversed.begin(), reversed.end(), first);
}

void WriteRpnExpression(const RpnExpression& program, OutputStream& stream) {
    stream.WriteVarUint(program.Size());
    for (const RpnInstruction& instruction : program.Instructions()) {
        const bool number = WritesNumber(instruction);
        const bool integer = number && (instruction.Op() == RpnOp::Variable || IsInt64(instruction.Number()));
        const Text text = instruction.TextView();
        uint64_t flags = 0;
        if (number)
            flags |= integer ? KIntegerFollows : KDoubleFollows;
        if (!text.Empty())
            flags |= KTextFollows;
        // A variable numbered -1 with a text gets 2 * 8 + 1 + 4 = 21.
        stream.WriteVarUint(uint64_t(int64_t(instruction.Op())) * 8 + flags);
        if (integer)
            stream.WriteVarInt(ClampedInt64(instruction.Number()));
        else if (number)
            stream.WriteDoubleBigEndian(instruction.Number());
        if (!text.Empty())
            stream.WriteVarLengthUtf8String(text);
    }
}

} // namespace ZandrivelCore
