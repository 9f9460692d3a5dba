#pragma once

#include "foundation/core/String.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

namespace ZandrivelCore {

// Converts as much of a text as it understands (a number with a length unit of
// a style sheet, say) into a number; sets unitsUsed to the units it read.
using UnitConversion = std::function<double(const MString& text, size_t& unitsUsed)>;

// What a value of the expression language holds.
enum class ExpressionValueKind : int32_t {
    Undefined = 0,
    Number = 1,
    String = 2,
};

// One value of the expression language. There is no boolean kind: tests give
// the numbers 0 and 1. Every string also carries a number (its numeric reading
// unless a constant gave another one), so arithmetic on strings needs no parse.
//
// A string value views its text; the owner keeps that text alive only when the
// value made it (joined texts, numbers turned into text, unescaped literals).
// Any other string views the source text, a program or a map object and must
// not outlive it.
class TExpressionValue {
public:
    // Undefined, with the number NaN.
    TExpressionValue() noexcept = default;

    // A number value.
    static TExpressionValue FromNumber(double number) noexcept;
    // A string viewing the text, with its numeric reading as its number.
    static TExpressionValue FromText(const MString& text);
    // A string viewing the text, with the given number.
    static TExpressionValue FromText(const MString& text, double number) noexcept;
    // A string that owns its text, with its numeric reading as its number.
    static TExpressionValue FromOwnedText(std::shared_ptr<const String> text);

    ExpressionValueKind Kind() const noexcept { return m_kind; }
    bool IsString() const noexcept { return m_kind == ExpressionValueKind::String; }
    bool IsUndefined() const noexcept { return m_kind == ExpressionValueKind::Undefined; }
    // The number; for a string its numeric reading, NaN for undefined.
    double Number() const noexcept { return m_number; }
    // The text of a string; empty for the other kinds.
    const Text& TextView() const noexcept { return m_text; }

    // Makes this value a number.
    void SetNumber(double number) noexcept;
    // Makes this value a string viewing the text, numbered by its numeric reading.
    void SetText(const MString& text);
    // Makes this value a string viewing the text, with the given number.
    void SetText(const MString& text, double number) noexcept;
    // Makes this value a string owning its text, numbered by its numeric reading.
    void SetOwnedText(std::shared_ptr<const String> text);
    // Makes this value a string owning its text, with the given number.
    void SetOwnedText(std::shared_ptr<const String> text, double number) noexcept;
    // Makes this value undefined.
    void SetUndefined() noexcept;

    // A string of at least one unit, or a number other than 0 (NaN included).
    bool IsTrue() const noexcept;
    // The value as a string: strings unchanged, numbers as "{:.16g}", undefined
    // as the empty text.
    TExpressionValue ToText() const;

private:
    ExpressionValueKind m_kind = ExpressionValueKind::Undefined;
    double m_number = std::numeric_limits<double>::quiet_NaN();
    Text m_text;
    std::shared_ptr<const String> m_owner;
};

// The source of the variables an expression reads: map objects, style-sheet
// variables, the source objects of import rules.
class MVariableDictionary {
public:
    virtual ~MVariableDictionary() = default;

    // Sets value to the variable with the number and returns true, or returns
    // false when there is none. The arguments are the subscripts written after
    // the variable; a dictionary may ignore them.
    virtual bool VariableByIndex(int32_t index, TExpressionValue& value, const TExpressionValue* arguments,
                                 size_t argumentCount) = 0;
    // The same by name; may throw Result::VariableNotAllowed for a name the
    // dictionary reserves but cannot supply.
    virtual bool VariableByName(const MString& name, TExpressionValue& value, const TExpressionValue* arguments,
                                size_t argumentCount) = 0;

protected:
    MVariableDictionary() = default;
    MVariableDictionary(const MVariableDictionary&) = default;
    MVariableDictionary& operator=(const MVariableDictionary&) = default;
};

} // namespace ZandrivelCore
