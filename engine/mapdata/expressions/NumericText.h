#pragma once

#include "mapdata/expressions/ExpressionValue.h"

namespace ZandrivelCore {

class MString;

// What ParseNumericText does with a text that is not a number.
enum class NumericFailure {
    // The text reads as 0 (or as FeatureType::Missing when names are read).
    GivesZero,
    // Result::Corrupt is thrown.
    Throws,
};

// Whether ParseNumericText reads a word as a feature-type name.
enum class FeatureTypeNames {
    Ignored,
    Read,
};

// The number a text stands for: decimal integers and numbers, numbers with
// spaces and thousands commas, "0x" and "#" hexadecimal, "true" and "false",
// units through the conversion (may be null or empty) and, when asked,
// feature-type names. The empty text is 0.
double ParseNumericText(const MString& text, NumericFailure failure, FeatureTypeNames names,
                        const UnitConversion* conversion);

// The text of a number as the language writes it ("{:.16g}": 3, 0.1, 1e+20).
String NumberToText(double number);

// A number as an integer operand of the language: truncated toward zero,
// saturated at the 32-bit limits, NaN giving the lowest.
int32_t IntegerOperand(double number) noexcept;

} // namespace ZandrivelCore
