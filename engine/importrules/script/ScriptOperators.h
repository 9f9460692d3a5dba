#pragma once

#include "importrules/script/ScriptValue.h"

#include <cstddef>
#include <string_view>

namespace ZandrivelCore::ImportRules {

// A binary operator of the script language ("+", "<<", "==", ...) on two
// values, numbers promoted as C++ promotes them (integer division for
// integers, unsigned wrapping, signed results wrapping instead of overflowing).
// Throws TScriptError (without a place) for operands the operator does not
// take, division by zero and shifts beyond the width; a joined string longer
// than maxStringBytes is an error too.
TScriptValue ApplyScriptBinary(std::string_view op, const TScriptValue& left, const TScriptValue& right,
                               size_t maxStringBytes);

// A unary operator ("-", "+", "!", "~") on a value.
TScriptValue ApplyScriptUnary(std::string_view op, const TScriptValue& operand);

// A number converted to the kind (an integer kind, char or double) as C++'s
// static_cast converts it; a double that the integer kind cannot hold is an
// error instead of undefined behaviour.
TScriptValue ConvertScriptNumber(const TScriptValue& number, ScriptType type);

} // namespace ZandrivelCore::ImportRules
