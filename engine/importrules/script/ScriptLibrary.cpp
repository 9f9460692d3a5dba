/*
 * Gives rule scripts their built-in functions by registering lambdas with an interpreter, group by
 * group. A call hands a lambda the interpreter and pointers to the argument values; the
 * Script...Argument helpers check a value's kind and return it by reference, after which the
 * lambda changes it in place or returns a new value. Wrong kinds and bad positions end the call
 * with a TScriptError. The lambdas keep no state of their own between calls: what they use up is
 * charged to the interpreter's step and byte counters, which they share with the rest of the run.
 * Registration has to come before a script that calls these functions is run.
 */
#include "importrules/script/ScriptLibrary.h"

#include "importrules/script/ScriptError.h"
#include "importrules/script/ScriptInterpreter.h"
#include "importrules/script/ScriptOperators.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace ZandrivelCore::ImportRules {

namespace {

using TArguments = CScriptInterpreter::TArguments;

// A string argument, or a dispatch error naming the function.
std::string& ScriptStringArgument(TScriptValue* value, const char* function) {
    // The kind is tested before String() is reached, and the result is a reference to the caller's
    // own string, so an edit through it shows in the script's variable.
    if (value->Type() != ScriptType::String)
        throw TScriptError(std::string("Error with function dispatch for function '") + function + "'");
    return value->String();
}

// Same contract as ScriptStringArgument for a kind the caller picks. The value itself comes back,
// not a copy, which is what lets push_back or erase_at change the script's container.
TScriptValue& ScriptKindArgument(TScriptValue* value, ScriptType type, const char* function) {
    if (value->Type() != type)
        throw TScriptError(std::string("Error with function dispatch for function '") + function + "'");
    return *value;
}

// An integer argument as raw 64-bit bits. The sign is not tested here: -1 arrives as the largest
// uint64_t, so the callers' "position > size" tests also reject negative positions. A caller that
// adds to the result before comparing would lose that protection.
uint64_t ScriptIndexArgument(TScriptValue* value, const char* function) {
    if (!value->IsInteger())
        throw TScriptError(std::string("Error with function dispatch for function '") + function + "'");
    return value->IntegerBits();
}

// Sizes and positions reach scripts as UInt64, and mixed arithmetic keeps that kind. For an empty
// Vector, size() - 1 therefore wraps to 18446744073709551615 instead of giving -1.
TScriptValue ScriptSize(size_t size) { return TScriptValue::FromUInt64(size); }

// The number at the start of a text, after white space, as strtol and strtod
// read it; a text without one is an error, as it is for the C++ library's
// sto* functions.
TScriptValue ParseScriptNumber(const std::string& text, ScriptType type) {
    // std::from_chars skips neither white space nor a plus sign, so both are stepped over by hand.
    // Text after the number is ignored because the end pointer is not looked at: " +42px" gives
    // 42, and "1.5" read as an integer gives 1.
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n'))
        ++start;
    if (start < text.size() && text[start] == '+')
        ++start;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    // Errors cover both a text with no number at its start and a number outside the range of
    // double.
    if (type == ScriptType::Double) {
        double number = 0;
        const auto [end, error] = std::from_chars(first, last, number);
        if (error != std::errc())
            throw TScriptError("Cannot convert \"" + text + "\" to a number");
        return TScriptValue::FromDouble(number);
    }
    // Unsigned kinds are parsed apart from signed ones so that the upper half of UInt64 can be
    // read. from_chars accepts no minus sign for an unsigned type, so "-1" is an error here and
    // does not wrap.
    if (type == ScriptType::UInt32 || type == ScriptType::UInt64) {
        uint64_t number = 0;
        const auto [end, error] = std::from_chars(first, last, number);
        // from_chars detects overflow of 64 bits only; the narrower kind needs its own test.
        // "4294967295" passes for UInt32 and "4294967296" fails, where FromIntegerBits alone would
        // cut it to 0.
        if (error != std::errc() || (type == ScriptType::UInt32 && number > 0xFFFFFFFFull))
            throw TScriptError("Cannot convert \"" + text + "\" to a number");
        return TScriptValue::FromIntegerBits(type, number);
    }
    int64_t number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    // The same extra test for Int32: "2147483648" parses as an int64_t but is refused here.
    if (error != std::errc() || (type == ScriptType::Int32 && (number < INT32_MIN || number > INT32_MAX)))
        throw TScriptError("Cannot convert \"" + text + "\" to a number");
    return TScriptValue::FromIntegerBits(type, uint64_t(number));
}

// Registers the to_ functions, the casts, is_var_undef and the two output functions. The to_
// functions accept a string or a number, while the casts go straight to ConvertScriptNumber, which
// rejects strings: to_int("7") gives 7 and int("7") is an error.
void AddConversions(CScriptInterpreter& interpreter) {
    interpreter.AddFunction("to_string", 1, [](CScriptInterpreter& self, TArguments arguments) {
        std::string text = self.ToText(*arguments[0]);
        self.ChargeBytes(text.size());
        return TScriptValue::FromString(std::move(text));
    });
    // There is no single-precision kind, so to_float yields a Double, as float does among the
    // casts below.
    static constexpr std::pair<const char*, ScriptType> KParsers[] = {
        {"to_int", ScriptType::Int32},           {"to_long", ScriptType::Int64},
        {"to_unsigned_int", ScriptType::UInt32}, {"to_unsigned_long", ScriptType::UInt64},
        {"to_double", ScriptType::Double},       {"to_float", ScriptType::Double},
    };
    // The kind is captured by value, giving each registered lambda its own copy after the loop has
    // moved on.
    for (const auto& entry : KParsers)
        interpreter.AddFunction(entry.first, 1, [type = entry.second](CScriptInterpreter&, TArguments arguments) {
            if (arguments[0]->Type() == ScriptType::String)
                return ParseScriptNumber(arguments[0]->String(), type);
            // Numbers and bools take the cast path, so to_int(3.9) is 3, the same as int(3.9).
            return ConvertScriptNumber(*arguments[0], type);
        });
    static constexpr std::pair<const char*, ScriptType> KCasts[] = {
        {"int", ScriptType::Int32},
        {"int32_t", ScriptType::Int32},
        {"unsigned_int", ScriptType::UInt32},
        {"uint32_t", ScriptType::UInt32},
        {"long", ScriptType::Int64},
        {"int64_t", ScriptType::Int64},
        {"unsigned_long", ScriptType::UInt64},
        {"uint64_t", ScriptType::UInt64},
        {"size_t", ScriptType::UInt64},
        {"double", ScriptType::Double},
        {"float", ScriptType::Double},
        {"char", ScriptType::Char},
    };
    for (const auto& entry : KCasts)
        interpreter.AddFunction(entry.first, 1, [type = entry.second](CScriptInterpreter&, TArguments arguments) {
            return ConvertScriptNumber(*arguments[0], type);
        });
    interpreter.AddFunction("is_var_undef", 1, [](CScriptInterpreter&, TArguments arguments) {
        return TScriptValue::FromBool(arguments[0]->IsVoid());
    });
    interpreter.AddFunction("print", 1, [](CScriptInterpreter& self, TArguments arguments) {
        // print adds a newline and puts does not, unlike the C function of that name.
        const std::string text = self.ToText(*arguments[0]) + "\n";
        // Charged before writing, so a run that is out of steps fails without this text being
        // output. The cost is one step per full 1024 bytes; shorter texts cost none.
        self.ChargeWork(text.size());
        std::fwrite(text.data(), 1, text.size(), stderr);
        return TScriptValue();
    });
    interpreter.AddFunction("puts", 1, [](CScriptInterpreter& self, TArguments arguments) {
        const std::string text = self.ToText(*arguments[0]);
        self.ChargeWork(text.size());
        std::fwrite(text.data(), 1, text.size(), stderr);
        return TScriptValue();
    });
}

// size, empty and clear take a String, Vector or Map. Other kinds, Pair included, are a dispatch
// error.
void AddSizes(CScriptInterpreter& interpreter) {
    interpreter.AddFunction("size", 1, [](CScriptInterpreter&, TArguments arguments) {
        const TScriptValue& value = *arguments[0];
        switch (value.Type()) {
            case ScriptType::String:
                return ScriptSize(value.String().size());
            case ScriptType::Vector:
                return ScriptSize(value.Vector().size());
            case ScriptType::Map:
                return ScriptSize(value.Map().size());
            default:
                throw TScriptError("Error with function dispatch for function 'size'");
        }
    });
    interpreter.AddFunction("empty", 1, [](CScriptInterpreter&, TArguments arguments) {
        const TScriptValue& value = *arguments[0];
        switch (value.Type()) {
            case ScriptType::String:
                return TScriptValue::FromBool(value.String().empty());
            case ScriptType::Vector:
                return TScriptValue::FromBool(value.Vector().empty());
            case ScriptType::Map:
                return TScriptValue::FromBool(value.Map().empty());
            default:
                throw TScriptError("Error with function dispatch for function 'empty'");
        }
    });
    // Empties the caller's own value. The bytes charged while it was filled stay counted, so
    // clearing in a loop does not win back budget.
    interpreter.AddFunction("clear", 1, [](CScriptInterpreter&, TArguments arguments) {
        TScriptValue& value = *arguments[0];
        if (value.Type() == ScriptType::String)
            value.String().clear();
        else if (value.Type() == ScriptType::Vector)
            value.Vector().clear();
        else if (value.Type() == ScriptType::Map)
            value.Map().clear();
        else
            throw TScriptError("Error with function dispatch for function 'clear'");
        return TScriptValue();
    });
}

// The searches of std::string, with their optional start position.
void AddStringSearches(CScriptInterpreter& interpreter) {
    using TSearch = size_t (*)(const std::string&, const std::string&, size_t);
    // Captureless lambdas convert to plain function pointers, which allows one constexpr table and
    // one shared body for all six searches.
    static constexpr std::pair<const char*, TSearch> KSearches[] = {
        {"find", [](const std::string& s, const std::string& t, size_t p) { return s.find(t, p); }},
        {"rfind", [](const std::string& s, const std::string& t, size_t p) { return s.rfind(t, p); }},
        {"find_first_of", [](const std::string& s, const std::string& t, size_t p) { return s.find_first_of(t, p); }},
        {"find_last_of", [](const std::string& s, const std::string& t, size_t p) { return s.find_last_of(t, p); }},
        {"find_first_not_of",
         [](const std::string& s, const std::string& t, size_t p) { return s.find_first_not_of(t, p); }},
        {"find_last_not_of",
         [](const std::string& s, const std::string& t, size_t p) { return s.find_last_not_of(t, p); }},
    };
    for (const auto& entry : KSearches) {
        const char* name = entry.first;
        const TSearch search = entry.second;
        // Searches that run from the end need a different default start. The test matches "last"
        // anywhere in the name, or a leading 'r' for rfind; a new table entry must fit this naming
        // or it will start at the wrong end.
        const bool backwards = std::string_view(name).find("last") != std::string_view::npos || name[0] == 'r';
        // The captured name points to a string literal from the table, so it stays valid as long
        // as the interpreter may keep the lambda.
        const auto run = [name, search, backwards](CScriptInterpreter& self, TArguments arguments) {
            const std::string& text = ScriptStringArgument(arguments[0], name);
            const std::string& pattern = ScriptStringArgument(arguments[1], name);
            // With two arguments a forward search starts at 0 and a backward one at npos, the end
            // of the text. Without a match the result is npos as a UInt64, not -1 of a signed
            // kind.
            const size_t start = arguments.size() > 2 ? size_t(ScriptIndexArgument(arguments[2], name))
                                                      : (backwards ? std::string::npos : 0);
            // A naive search may compare every place with the whole pattern.
            self.ChargeWork(text.size() * (pattern.size() + 1));
            return ScriptSize(search(text, pattern, start));
        };
        // One lambda serves both arities; it tells them apart by arguments.size().
        interpreter.AddFunction(name, 2, run);
        interpreter.AddFunction(name, 3, run);
    }
}

void AddStringEdits(CScriptInterpreter& interpreter) {
    interpreter.AddFunction("substr", 3, [](CScriptInterpreter& self, TArguments arguments) {
        const std::string& text = ScriptStringArgument(arguments[0], "substr");
        const uint64_t start = ScriptIndexArgument(arguments[1], "substr");
        const uint64_t count = ScriptIndexArgument(arguments[2], "substr");
        // A start equal to the size is allowed and gives an empty string. Beyond it,
        // std::string::substr would throw std::out_of_range, so the script error is raised first.
        // The count needs no test because substr cuts it to what is left: from "abcd", start 2 and
        // count 10 give "cd".
        if (start > text.size())
            throw TScriptError("Out of bounds exception");
        std::string part = text.substr(start, count);
        self.ChargeBytes(part.size());
        return TScriptValue::FromString(std::move(part));
    });
    // The number is a pair of bits: 1 trims the start, 2 trims the end, and 3 does both.
    static constexpr std::pair<const char*, int> KTrims[] = {{"trim", 3}, {"trim_start", 1}, {"trim_end", 2}};
    for (const auto& entry : KTrims)
        interpreter.AddFunction(
            entry.first, 1, [name = entry.first, ends = entry.second](CScriptInterpreter& self, TArguments arguments) {
                const std::string& text = ScriptStringArgument(arguments[0], name);
                size_t first = 0;
                size_t last = text.size();
                const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
                // Both loops keep first <= last, so a text of nothing but white space ends as an
                // empty range. For "  ab " with both bits set, first becomes 2 and last 4, and two
                // characters are returned.
                while ((ends & 1) && first < last && space(text[first]))
                    ++first;
                while ((ends & 2) && last > first && space(text[last - 1]))
                    --last;
                self.ChargeBytes(last - first);
                return TScriptValue::FromString(text.substr(first, last - first));
            });
    interpreter.AddFunction("push_back", 2, [](CScriptInterpreter& self, TArguments arguments) {
        TScriptValue& target = *arguments[0];
        // A String takes a Char and nothing else; appending a String to it is done with the +
        // operator instead.
        if (target.Type() == ScriptType::String) {
            const TScriptValue& c = ScriptKindArgument(arguments[1], ScriptType::Char, "push_back");
            self.CheckStringSize(target.String().size() + 1);
            self.ChargeBytes(1);
            target.String() += c.Char();
            return TScriptValue();
        }
        TScriptValue::TVector& vector = ScriptKindArgument(arguments[0], ScriptType::Vector, "push_back").Vector();
        self.CheckContainerSize(vector.size() + 1);
        // The argument may be an element of this very vector, or the vector itself, so it is
        // copied before the vector changes. Checks and charges also run before the append, which
        // leaves the vector as it was when one of them throws.
        TScriptValue element = *arguments[1];
        self.CheckStored(element);
        self.ChargeBytes(sizeof(TScriptValue));
        vector.push_back(std::move(element));
        return TScriptValue();
    });
}

void AddContainers(CScriptInterpreter& interpreter) {
    interpreter.AddFunction("Vector", 0, [](CScriptInterpreter&, TArguments) { return TScriptValue::FromVector({}); });
    interpreter.AddFunction("Map", 0, [](CScriptInterpreter&, TArguments) { return TScriptValue::FromMap({}); });
    interpreter.AddFunction("Pair", 2, [](CScriptInterpreter& self, TArguments arguments) {
        TScriptValue pair = TScriptValue::FromPair(*arguments[0], *arguments[1]);
        // Checked after building because the pair itself adds a level of nesting to its two
        // values.
        self.CheckStored(pair);
        return pair;
    });
    interpreter.AddFunction("first", 1, [](CScriptInterpreter&, TArguments arguments) {
        return ScriptKindArgument(arguments[0], ScriptType::Pair, "first").Pair().first;
    });
    interpreter.AddFunction("second", 1, [](CScriptInterpreter&, TArguments arguments) {
        return ScriptKindArgument(arguments[0], ScriptType::Pair, "second").Pair().second;
    });
    interpreter.AddFunction("pop_back", 1, [](CScriptInterpreter&, TArguments arguments) {
        auto& vector = ScriptKindArgument(arguments[0], ScriptType::Vector, "pop_back").Vector();
        // std::vector::pop_back and front or back on an empty vector are undefined behaviour, so
        // emptiness has to become a script error first.
        if (vector.empty())
            throw TScriptError("Out of bounds exception");
        vector.pop_back();
        return TScriptValue();
    });
    for (const char* name : {"front", "back"})
        interpreter.AddFunction(name, 1, [name](CScriptInterpreter&, TArguments arguments) {
            const auto& vector = ScriptKindArgument(arguments[0], ScriptType::Vector, name).Vector();
            if (vector.empty())
                throw TScriptError("Out of bounds exception");
            // The two names differ in their first letter, which picks the end. The element is
            // returned by value, not as a reference into the vector.
            return name[0] == 'f' ? vector.front() : vector.back();
        });
    interpreter.AddFunction("insert_at", 3, [](CScriptInterpreter& self, TArguments arguments) {
        auto& vector = ScriptKindArgument(arguments[0], ScriptType::Vector, "insert_at").Vector();
        const uint64_t position = ScriptIndexArgument(arguments[1], "insert_at");
        // Position may equal the size, which appends. erase_at below is stricter, since it must
        // name an existing element.
        if (position > vector.size())
            throw TScriptError("Out of bounds exception");
        self.CheckContainerSize(vector.size() + 1);
        // Copied before the insertion for the same reason as in push_back: shifting or
        // reallocating would move an element that the argument points to.
        TScriptValue element = *arguments[2];
        self.CheckStored(element);
        // Charged as if all elements moved, the worst case of inserting at the front. This stops a
        // loop of front insertions from doing quadratic work for few steps.
        self.ChargeWork(vector.size() * sizeof(TScriptValue));
        vector.insert(vector.begin() + std::ptrdiff_t(position), std::move(element));
        return TScriptValue();
    });
    interpreter.AddFunction("erase_at", 2, [](CScriptInterpreter& self, TArguments arguments) {
        auto& vector = ScriptKindArgument(arguments[0], ScriptType::Vector, "erase_at").Vector();
        const uint64_t position = ScriptIndexArgument(arguments[1], "erase_at");
        if (position >= vector.size())
            throw TScriptError("Out of bounds exception");
        // Erasing shifts the later elements down, so it is charged by the vector's size just as
        // insertion is.
        self.ChargeWork(vector.size() * sizeof(TScriptValue));
        vector.erase(vector.begin() + std::ptrdiff_t(position));
        return TScriptValue();
    });
    interpreter.AddFunction("count", 2, [](CScriptInterpreter&, TArguments arguments) {
        const auto& map = ScriptKindArgument(arguments[0], ScriptType::Map, "count").Map();
        return ScriptSize(map.count(ScriptStringArgument(arguments[1], "count")));
    });
    // Returns how many entries were removed; a missing key gives 0 and is not an error.
    interpreter.AddFunction("erase", 2, [](CScriptInterpreter&, TArguments arguments) {
        auto& map = ScriptKindArgument(arguments[0], ScriptType::Map, "erase").Map();
        // The key may be an element of the same map: copied before the erase.
        const std::string key = ScriptStringArgument(arguments[1], "erase");
        return ScriptSize(map.erase(key));
    });
}

} // namespace

// The groups can be registered in any order, as no two of them share a name. A new function should
// go into the group whose checks and charges it resembles.
void AddScriptLibrary(CScriptInterpreter& interpreter) {
    AddConversions(interpreter);
    AddSizes(interpreter);
    AddStringSearches(interpreter);
    AddStringEdits(interpreter);
    AddContainers(interpreter);
}

} // namespace ZandrivelCore::ImportRules
