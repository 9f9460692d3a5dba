#pragma once

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "importrules/rules/ObjectInput.h"
#include "importrules/rules/RuleSet.h"
#include "importrules/xml/ImportRuleLog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZandrivelCore::Testing {

// A source object whose variables are its attributes, looked up by name.
class TFakeInput final : public ImportRules::CObjectInput {
public:
    TFakeInput() = default;
    TFakeInput(std::initializer_list<std::pair<const char*, const char*>> attributes) {
        for (const auto& [name, value] : attributes)
            Add(name, value);
    }

    void Add(const char* name, const char* value) { Attributes().emplace_back(String(name), String(value)); }

    bool VariableByIndex(int32_t, TExpressionValue&, const TExpressionValue*, size_t) override { return false; }
    bool VariableByName(const MString& name, TExpressionValue& value, const TExpressionValue*, size_t) override {
        for (const auto& [key, text] : Attributes())
            if (key.Equals(name)) {
                value.SetText(text);
                return true;
            }
        return false;
    }
    double Size() const override { return 0; }
};

// One message the reader reported.
struct TLoggedMessage {
    int32_t level = 0;
    uint32_t status = 0;
    std::string text;
};

// A reporter that keeps every message instead of writing it.
class TRecordingLog final : public ImportRules::CImportRuleLog {
public:
    void Write(int32_t level, uint32_t status, std::string_view message) override {
        messages.push_back({level, status, std::string(message)});
    }
    std::vector<TLoggedMessage> messages;
};

// Reads a document from memory.
inline uint32_t ReadRules(ImportRules::CRuleSet& set, const std::string& document,
                          ImportRules::CImportRuleLog* log = nullptr) {
    MemoryInputStream stream(document.data(), document.size());
    return set.Read(stream, log);
}

// The document with the rules inside the root element.
inline std::string RulesDocument(const std::string& inside) {
    return "<ZandrivelImportRules>" + inside + "</ZandrivelImportRules>";
}

// The document with a script rule holding the text (in a CDATA section, so
// that "<" and "&" stay as they are) and a commit after it, which emits the
// current object as the script left it.
inline std::string ScriptDocument(const std::string& script) {
    return RulesDocument("<script><![CDATA[" + script + "]]></script><commit/>");
}

// The outputs of one application, or the code it failed with (outputs then empty).
struct TApplyOutcome {
    uint32_t code = 0;
    ImportRules::CRuleSet::Outputs outputs;
};

inline TApplyOutcome ApplyOnce(ImportRules::CRuleArrayForFile& rules, ImportRules::CObjectInput& input,
                               int32_t sourceObjectType = 0) {
    TApplyOutcome outcome;
    try {
        ImportRules::CRuleSet::Apply(input, rules, outcome.outputs, sourceObjectType);
    } catch (const Result& result) {
        outcome.code = result.Code();
        outcome.outputs.clear();
    }
    return outcome;
}

// An attribute string in UTF-8 with "|" for each zero unit: "label|key=value|...".
inline std::string ReadableAttributes(const MString& attributes) {
    std::string text = attributes.ToUtf8();
    for (char& c : text)
        if (c == '\0')
            c = '|';
    return text;
}

// The XML reader's semantic-error code at a line and column.
constexpr uint32_t SemanticError(uint32_t line, uint32_t column) { return Result::Xml(0, line, column).Code(); }

} // namespace ZandrivelCore::Testing
