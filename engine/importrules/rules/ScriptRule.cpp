/*
 * Parses a script rule's text once and runs the tree with the rule array's shared engine.
 */
#include "importrules/rules/ScriptRule.h"

#include "importrules/rules/RuleContext.h"
#include "importrules/script/RuleScriptEngine.h"
#include "importrules/script/ScriptLimits.h"
#include "importrules/script/ScriptParser.h"

namespace ZandrivelCore::ImportRules {

CScriptRule::CScriptRule(CImportRuleLog* log) : m_text("{"), m_log(log) {}

CScriptRule::~CScriptRule() = default;

const TParsedScript& CScriptRule::Parsed() const {
    // Rules may be applied on several threads, so call_once lets one thread parse while others
    // wait. Text appended after the first run would have no effect.
    std::call_once(m_parseOnce, [this] {
        m_parsed = std::make_unique<TParsedScript>(ParseScriptText(m_text, TScriptLimits().nesting));
    });
    return *m_parsed;
}

RuleResult CScriptRule::Apply(TRuleContext& context) const {
    std::unique_ptr<CRuleScriptEngine>& engine = context.ScriptEngine();
    if (!engine)
        engine = std::make_unique<CRuleScriptEngine>(m_log);
    engine->Run(Parsed(), context);
    return RuleResult::Continue;
}

} // namespace ZandrivelCore::ImportRules
