#pragma once

#include "foundation/core/String.h"
#include "mapdata/expressions/ExpressionValue.h"

#include <vector>

namespace ZandrivelCore {

class RpnExpression;

// Compiles expression texts and runs compiled programs against one variable
// dictionary. Cheap to make: conditions make one per object they test, label
// drawing one per label, so the texts that unique-text instructions have
// accepted cover one label. Used by one thread at a time.
class CExpressionEvaluator {
public:
    // Over the dictionary (null: every variable is undefined), with an
    // optional unit conversion for numbers in compiled or evaluated texts.
    explicit CExpressionEvaluator(MVariableDictionary* dictionary, UnitConversion conversion = {});
    CExpressionEvaluator(const CExpressionEvaluator&) = delete;
    CExpressionEvaluator& operator=(const CExpressionEvaluator&) = delete;

    // Appends the compiled text to the program (pass an empty one). Throws
    // Result::Corrupt for a text that is not one whole expression and passes
    // on what the dictionary throws; the program is then to be discarded.
    void Compile(const MString& text, RpnExpression& program);

    // Runs the program. Before running it sets *number to
    // RpnInstruction::KNumberNotGiven, empties *text when writable and sets
    // *truth to false; they keep those values when the run fails. Throws
    // Result::Corrupt for a malformed program (an empty one included),
    // Result::DivideByZero, and what the dictionary throws.
    void EvaluateRpn(const RpnExpression& program, double* number, MString* text, bool* truth);
    // The truth of the program's result.
    bool EvaluateRpnBoolean(const RpnExpression& program);
    // The program's result as text; joins are made inside text while it has
    // room. An empty program gives the empty text.
    void EvaluateRpnToText(const RpnExpression& program, String& text);
    // Reads the text directly and gives the truth of its first expression;
    // whatever follows that expression is ignored.
    bool EvaluateBoolean(const MString& text);

    // The texts that unique-text instructions have accepted so far.
    const std::vector<String>& ProducedTexts() const noexcept { return m_producedTexts; }

private:
    class TRun;

    MVariableDictionary* m_dictionary;
    UnitConversion m_conversion;
    std::vector<String> m_producedTexts;
    // The label text being produced by EvaluateRpnToText, else null.
    String* m_outputString = nullptr;
};

} // namespace ZandrivelCore
