/*
 * Computes the operators and number conversions of rule scripts on TScriptValue operands.
 * ApplyScriptBinary sorts operands by kind into string, bool, double or integer work, and the
 * helpers compute the result or throw a dispatch error. Integer work brings both operands to a
 * common kind, calculates on uint64_t bits and lets FromIntegerBits cut the result to that kind,
 * so overflow wraps without signed arithmetic overflowing in C++. Nothing is kept between calls
 * and the operands are not changed.
 */
#include "importrules/script/ScriptOperators.h"

#include "importrules/script/ScriptError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace ZandrivelCore::ImportRules {

namespace {

// Marked noreturn so that functions returning a value can end with this call.
[[noreturn]] void FailDispatch(std::string_view op) {
    throw TScriptError("Error with function dispatch for function '" + std::string(op) + "'");
}

// The kind an operand of arithmetic becomes: char becomes int, as in C++.
ScriptType PromotedKind(ScriptType type) noexcept { return type == ScriptType::Char ? ScriptType::Int32 : type; }

// The kind both operands become: double wins, else the wider integer kind,
// unsigned winning at equal width (the enum lists them in that order).
ScriptType CommonKind(ScriptType left, ScriptType right) noexcept {
    // The result depends on the order of ScriptType's enumerators, so reordering them changes
    // script arithmetic. Int32 with UInt32 gives UInt32, which makes -1 < 1u false: -1 becomes
    // 4294967295.
    if (left == ScriptType::Double || right == ScriptType::Double)
        return ScriptType::Double;
    return std::max(PromotedKind(left), PromotedKind(right));
}

// Char is not listed because callers pass kinds that have already been promoted to Int32.
bool IsSignedKind(ScriptType type) noexcept { return type == ScriptType::Int32 || type == ScriptType::Int64; }

unsigned KindWidth(ScriptType type) noexcept {
    return type == ScriptType::Int32 || type == ScriptType::UInt32 ? 32 : 64;
}

// The operand's bits as the kind holds them: cut to the width, then
// sign-extended for signed kinds.
uint64_t BitsAs(const TScriptValue& value, ScriptType type) noexcept {
    return TScriptValue::FromIntegerBits(type, value.IntegerBits()).IntegerBits();
}

// Turns a three-way order (negative, zero, positive) into the answer for one operator. Whatever is
// not matched is treated as ">=", so callers must check IsComparison first.
TScriptValue CompareResult(std::string_view op, int order) {
    if (op == "==")
        return TScriptValue::FromBool(order == 0);
    if (op == "!=")
        return TScriptValue::FromBool(order != 0);
    if (op == "<")
        return TScriptValue::FromBool(order < 0);
    if (op == "<=")
        return TScriptValue::FromBool(order <= 0);
    if (op == ">")
        return TScriptValue::FromBool(order > 0);
    return TScriptValue::FromBool(order >= 0);
}

bool IsComparison(std::string_view op) noexcept {
    return op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=";
}

TScriptValue DoubleOperation(std::string_view op, double a, double b) {
    if (IsComparison(op)) {
        // NaN has no place in a three-way order; without this test it would come out as 0, equal
        // to everything.
        if (std::isnan(a) || std::isnan(b))
            return TScriptValue::FromBool(op == "!=");
        return CompareResult(op, a < b ? -1 : (a > b ? 1 : 0));
    }
    if (op == "+")
        return TScriptValue::FromDouble(a + b);
    if (op == "-")
        return TScriptValue::FromDouble(a - b);
    if (op == "*")
        return TScriptValue::FromDouble(a * b);
    // Division by 0.0 is not an error here and gives an infinity or NaN, while integer division by
    // zero throws.
    if (op == "/")
        return TScriptValue::FromDouble(a / b);
    FailDispatch(op);
}

// The result has the promoted kind of the left operand; the right one does not widen it. An Int32
// shifted by 40 is therefore an error even when the count is an Int64.
TScriptValue Shift(std::string_view op, const TScriptValue& left, const TScriptValue& right) {
    const ScriptType type = PromotedKind(left.Type());
    const unsigned width = KindWidth(type);
    const int64_t count = right.AsInt64();
    const bool unsignedCount = right.Type() == ScriptType::UInt32 || right.Type() == ScriptType::UInt64;
    // C++ leaves shifts by a negative count or by the full width or more undefined. Unsigned
    // counts are compared by their bits, so a huge UInt64 cannot pass as a negative or small
    // number.
    if ((unsignedCount && right.IntegerBits() >= width) || (!unsignedCount && (count < 0 || count >= int64_t(width))))
        throw TScriptError("Shift count out of range");
    const uint64_t bits = BitsAs(left, type);
    if (op == "<<")
        return TScriptValue::FromIntegerBits(type, bits << count);
    // Signed kinds shift in copies of the sign: -8 >> 1 is -4.
    if (IsSignedKind(type))
        return TScriptValue::FromIntegerBits(type, uint64_t(int64_t(bits) >> count));
    // For UInt32 the mask clears anything above bit 31, so zeros move in from the top.
    const uint64_t mask = width == 32 ? 0xFFFFFFFFull : ~0ull;
    return TScriptValue::FromIntegerBits(type, (bits & mask) >> count);
}

// Expects both operands already converted to the given kind by BitsAs; op is "/" or "%".
TScriptValue Divide(std::string_view op, ScriptType type, uint64_t a, uint64_t b) {
    if (b == 0)
        throw TScriptError("Arithmetic error: divide by zero");
    if (!IsSignedKind(type)) {
        const uint64_t mask = KindWidth(type) == 32 ? 0xFFFFFFFFull : ~0ull;
        a &= mask;
        b &= mask;
        return TScriptValue::FromIntegerBits(type, op == "/" ? a / b : a % b);
    }
    // Int32 operands are divided as 64-bit numbers, so -2147483648 / -1 gives 2147483648 without
    // overflow and is then cut back to -2147483648. Division truncates towards zero: -7 / 2 is -3
    // and -7 % 2 is -1.
    const auto sa = int64_t(a);
    const auto sb = int64_t(b);
    // The one signed quotient that overflows wraps, as the other operators do.
    if (sa == std::numeric_limits<int64_t>::min() && sb == -1)
        return TScriptValue::FromIntegerBits(type, op == "/" ? a : 0);
    return TScriptValue::FromIntegerBits(type, uint64_t(op == "/" ? sa / sb : sa % sb));
}

TScriptValue IntegerOperation(std::string_view op, const TScriptValue& left, const TScriptValue& right) {
    // Shifts leave before the common kind is worked out, because their operands are not brought to
    // one.
    if (op == "<<" || op == ">>")
        return Shift(op, left, right);
    const ScriptType type = CommonKind(left.Type(), right.Type());
    const uint64_t a = BitsAs(left, type);
    const uint64_t b = BitsAs(right, type);
    if (IsComparison(op)) {
        // The same bits order differently by signedness, so signed kinds are compared as int64_t.
        if (IsSignedKind(type))
            return CompareResult(op, int64_t(a) < int64_t(b) ? -1 : (a == b ? 0 : 1));
        return CompareResult(op, a < b ? -1 : (a == b ? 0 : 1));
    }
    // Wraps at the width of the kind: for Int32, 2147483647 + 1 is -2147483648.
    if (op == "+")
        return TScriptValue::FromIntegerBits(type, a + b);
    if (op == "-")
        return TScriptValue::FromIntegerBits(type, a - b);
    if (op == "*")
        return TScriptValue::FromIntegerBits(type, a * b);
    if (op == "/" || op == "%")
        return Divide(op, type, a, b);
    if (op == "&")
        return TScriptValue::FromIntegerBits(type, a & b);
    if (op == "|")
        return TScriptValue::FromIntegerBits(type, a | b);
    if (op == "^")
        return TScriptValue::FromIntegerBits(type, a ^ b);
    FailDispatch(op);
}

TScriptValue StringOperation(std::string_view op, const TScriptValue& left, const TScriptValue& right,
                             size_t maxStringBytes) {
    // A Char is viewed as a one-character string. The buffer belongs to the caller because the
    // returned view points into it and must not outlive it.
    const auto text = [](const TScriptValue& value, char& buffer) {
        if (value.Type() != ScriptType::Char)
            return std::string_view(value.String());
        buffer = value.Char();
        return std::string_view(&buffer, 1);
    };
    if (op == "+") {
        char leftChar = 0;
        char rightChar = 0;
        const std::string_view a = text(left, leftChar);
        const std::string_view b = text(right, rightChar);
        // Tested before allocating, so an oversized result never takes up memory.
        if (a.size() + b.size() > maxStringBytes)
            throw TScriptError("String longer than the limit");
        std::string joined;
        joined.reserve(a.size() + b.size());
        joined.append(a).append(b);
        return TScriptValue::FromString(std::move(joined));
    }
    // Joining accepts a Char on either side, but comparing needs two Strings: "a" == 'a' is a
    // dispatch error.
    if (IsComparison(op) && left.Type() == ScriptType::String && right.Type() == ScriptType::String) {
        const int order = left.String().compare(right.String());
        return CompareResult(op, order < 0 ? -1 : (order > 0 ? 1 : 0));
    }
    FailDispatch(op);
}

} // namespace

TScriptValue ApplyScriptBinary(std::string_view op, const TScriptValue& left, const TScriptValue& right,
                               size_t maxStringBytes) {
    const ScriptType a = left.Type();
    const ScriptType b = right.Type();
    // Strings are sorted out first, and a Char counts as text only beside a String. Two Chars pass
    // on to integer arithmetic, so 'a' + 'b' is the Int32 195.
    if (a == ScriptType::String || b == ScriptType::String) {
        if ((a == ScriptType::String || a == ScriptType::Char) && (b == ScriptType::String || b == ScriptType::Char))
            return StringOperation(op, left, right, maxStringBytes);
        FailDispatch(op);
    }
    // Equality is compared with whether "==" was asked for. For true != false both sides are
    // false, which gives true.
    if (a == ScriptType::Bool && b == ScriptType::Bool && (op == "==" || op == "!="))
        return TScriptValue::FromBool((left.Bool() == right.Bool()) == (op == "=="));
    if (!left.IsNumber() || !right.IsNumber())
        FailDispatch(op);
    if (a == ScriptType::Double || b == ScriptType::Double) {
        // Bit operations, shifts and remainder have no meaning for a Double, even if just one
        // operand is one.
        if (op == "<<" || op == ">>" || op == "&" || op == "|" || op == "^" || op == "%")
            FailDispatch(op);
        return DoubleOperation(op, left.AsDouble(), right.AsDouble());
    }
    return IntegerOperation(op, left, right);
}

TScriptValue ApplyScriptUnary(std::string_view op, const TScriptValue& operand) {
    if (op == "!") {
        if (operand.Type() != ScriptType::Bool)
            FailDispatch(op);
        return TScriptValue::FromBool(!operand.Bool());
    }
    if (!operand.IsNumber())
        FailDispatch(op);
    if (operand.Type() == ScriptType::Double) {
        if (op == "~")
            FailDispatch(op);
        return TScriptValue::FromDouble(op == "-" ? -operand.AsDouble() : operand.AsDouble());
    }
    const ScriptType type = PromotedKind(operand.Type());
    const uint64_t bits = BitsAs(operand, type);
    // Subtracting from zero in unsigned bits wraps: the smallest Int32 negates to itself, and a
    // UInt32 1 becomes 4294967295.
    if (op == "-")
        return TScriptValue::FromIntegerBits(type, 0 - bits);
    if (op == "~")
        return TScriptValue::FromIntegerBits(type, ~bits);
    // Unary plus still promotes, so +'a' is the Int32 97.
    return TScriptValue::FromIntegerBits(type, bits);
}

// Integers are cut to the target's width without an error, while a Double outside the target's
// range throws. Converting the integer 300 to Char gives 44; converting 300.0 fails.
TScriptValue ConvertScriptNumber(const TScriptValue& number, ScriptType type) {
    if (!number.IsNumber() && number.Type() != ScriptType::Bool)
        throw TScriptError(std::string("Cannot convert ") + ScriptTypeName(number.Type()) + " to " +
                           ScriptTypeName(type));
    if (type == ScriptType::Double)
        return TScriptValue::FromDouble(number.AsDouble());
    if (number.Type() != ScriptType::Double)
        return TScriptValue::FromIntegerBits(type, number.IntegerBits());
    // Truncating before the range test lets 127.9 become the Char 127 and -0.5 become an unsigned
    // 0.
    const double truncated = std::trunc(number.AsDouble());
    double low = 0;
    double high = 0;
    switch (type) {
        case ScriptType::Char:
            low = -128.0;
            high = 127.0;
            break;
        case ScriptType::Int32:
            low = -2147483648.0;
            high = 2147483647.0;
            break;
        case ScriptType::UInt32:
            high = 4294967295.0;
            break;
        case ScriptType::Int64:
            low = -9223372036854775808.0;
            // The largest double below 2^63. Written as 2^63 - 1, the literal would round up to
            // 2^63 and let a value through that int64_t cannot hold. The UInt64 bound below is the
            // largest double under 2^64 for the same reason.
            high = 9223372036854774784.0;
            break;
        default:
            high = 18446744073709549568.0;
            break;
    }
    // Phrased as a negated "within range" so that NaN, which fails both comparisons, is rejected
    // too.
    if (!(truncated >= low && truncated <= high))
        throw TScriptError("Conversion out of range");
    // Values from 2^63 up do not fit the int64_t step used below. That step is needed for the
    // other kinds because converting a negative double straight to uint64_t is undefined.
    if (type == ScriptType::UInt64)
        return TScriptValue::FromUInt64(uint64_t(truncated));
    return TScriptValue::FromIntegerBits(type, uint64_t(int64_t(truncated)));
}

} // namespace ZandrivelCore::ImportRules
