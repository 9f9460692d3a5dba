#pragma once

namespace ZandrivelCore::ImportRules {

class CScriptInterpreter;

// Registers the language's own functions: conversions (to_string, to_int,
// to_double, int(), double(), ...), the string, Vector, Map and Pair
// operations, is_var_undef, and print and puts, which write to the standard
// error stream.
void AddScriptLibrary(CScriptInterpreter& interpreter);

} // namespace ZandrivelCore::ImportRules
