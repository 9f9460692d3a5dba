#pragma once

#include "importrules/rules/Rule.h"

#include <string>

namespace ZandrivelCore::ImportRules {

class CImportRuleLog;

// A script run on the current object; the reader gathers its text as one block.
class CScriptRule final : public CRule {
public:
    // The reporter (may be null) receives the script's errors.
    explicit CScriptRule(CImportRuleLog* log) : m_text("{"), m_log(log) {}

    // Scripts cannot run yet: Result::Unimplemented.
    RuleResult Apply(TRuleContext& context) const override;

    // The UTF-8 text, "{" and "}" included once the element has ended.
    const std::string& ScriptText() const noexcept { return m_text; }
    // Appends UTF-8 text.
    void AppendText(const std::string& utf8) { m_text += utf8; }
    CImportRuleLog* Log() const noexcept { return m_log; }

private:
    std::string m_text;
    CImportRuleLog* m_log;
};

} // namespace ZandrivelCore::ImportRules
