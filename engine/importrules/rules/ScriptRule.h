#pragma once

#include "importrules/rules/Rule.h"

#include <memory>
#include <mutex>
#include <string>

namespace ZandrivelCore::ImportRules {

class CImportRuleLog;
struct TParsedScript;

// A script run on the current object; the reader gathers its text as one block.
class CScriptRule final : public CRule {
public:
    // The reporter (may be null) receives the script's errors.
    explicit CScriptRule(CImportRuleLog* log);
    ~CScriptRule() override;

    // Runs the script on the current object with the rule array's engine (made
    // on the first run, with this rule's reporter); never breaks or exits.
    // Throws Result::Corrupt for a script error, after reporting it.
    RuleResult Apply(TRuleContext& context) const override;

    // The UTF-8 text, "{" and "}" included once the element has ended.
    const std::string& ScriptText() const noexcept { return m_text; }
    // Appends UTF-8 text.
    void AppendText(const std::string& utf8) { m_text += utf8; }
    CImportRuleLog* Log() const noexcept { return m_log; }

private:
    // The text is parsed on the first run (the reader appends it piece by
    // piece) and the tree kept for every later run.
    const TParsedScript& Parsed() const;

    std::string m_text;
    CImportRuleLog* m_log;
    mutable std::once_flag m_parseOnce;
    mutable std::unique_ptr<TParsedScript> m_parsed;
};

} // namespace ZandrivelCore::ImportRules
