#pragma once

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "mapdata/expressions/ExpressionEvaluator.h"
#include "mapdata/expressions/ExpressionParser.h"
#include "mapdata/expressions/ExpressionValue.h"
#include "mapdata/expressions/RpnExpression.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ZandrivelCore::Testing {

// A dictionary of fixed variables that records every look-up with its
// arguments, so tests see what the parser and the evaluator pass.
class TRecordingDictionary final : public MVariableDictionary {
public:
    struct TCall {
        // The name for a look-up by name, empty for one by index.
        std::u16string name;
        // The index for a look-up by index, -1 for one by name.
        int32_t index = -1;
        // The arguments as text.
        std::vector<std::string> arguments;
    };

    void SetNumber(const std::u16string& name, double number) { m_numbers[name] = number; }
    void SetText(const std::u16string& name, const std::u16string& text) { m_texts[name] = text; }
    void SetIndexed(int32_t index, double number) { m_indexed[index] = number; }

    bool VariableByIndex(int32_t index, TExpressionValue& value, const TExpressionValue* arguments,
                         size_t argumentCount) override {
        Record(u"", index, arguments, argumentCount);
        const auto found = m_indexed.find(index);
        if (found == m_indexed.end())
            return false;
        value.SetNumber(found->second);
        return true;
    }

    bool VariableByName(const MString& name, TExpressionValue& value, const TExpressionValue* arguments,
                        size_t argumentCount) override {
        const std::u16string key(name.View());
        Record(key, -1, arguments, argumentCount);
        if (const auto number = m_numbers.find(key); number != m_numbers.end()) {
            value.SetNumber(number->second);
            return true;
        }
        if (const auto text = m_texts.find(key); text != m_texts.end()) {
            value.SetText(Text(text->second));
            return true;
        }
        return false;
    }

    std::vector<TCall> calls;

private:
    void Record(const std::u16string& name, int32_t index, const TExpressionValue* arguments, size_t count) {
        TCall call{name, index, {}};
        for (size_t i = 0; i < count; ++i)
            call.arguments.push_back(arguments[i].ToText().TextView().ToUtf8());
        calls.push_back(std::move(call));
    }

    std::map<std::u16string, double> m_numbers;
    // Kept here so that the values' views stay valid.
    std::map<std::u16string, std::u16string> m_texts;
    std::map<int32_t, double> m_indexed;
};

// What an expression gave: its text (numbers as the language writes them)
// and truth, or the code it failed with.
struct TOutcome {
    std::string text;
    bool truth = false;
    uint32_t error = Result::Success;
};

// The outcome of reading the text directly.
inline TOutcome DirectOutcome(const std::u16string& text, MVariableDictionary* dictionary) {
    TOutcome outcome;
    outcome.error = ResultOf([&] {
        const String source(text);
        CExpressionParser parser(dictionary, source, nullptr, {});
        TExpressionValue value;
        parser.ParseExpression(value);
        outcome.text = value.ToText().TextView().ToUtf8();
        outcome.truth = value.IsTrue();
    });
    return outcome;
}

// The outcome of compiling the text and running the program.
inline TOutcome CompiledOutcome(const std::u16string& text, MVariableDictionary* dictionary) {
    TOutcome outcome;
    outcome.error = ResultOf([&] {
        RpnExpression program;
        CExpressionEvaluator evaluator(dictionary);
        evaluator.Compile(String(text), program);
        String result;
        evaluator.EvaluateRpn(program, nullptr, &result, &outcome.truth);
        outcome.text = result.ToUtf8();
    });
    return outcome;
}

// "#" and the code for a failure, else the text.
inline std::string Describe(const TOutcome& outcome) {
    if (outcome.error != Result::Success)
        return "#" + std::to_string(outcome.error);
    return outcome.text;
}

} // namespace ZandrivelCore::Testing
