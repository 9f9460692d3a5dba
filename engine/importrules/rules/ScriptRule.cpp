#include "importrules/rules/ScriptRule.h"

#include "foundation/core/Result.h"

namespace ZandrivelCore::ImportRules {

RuleResult CScriptRule::Apply(TRuleContext&) const { throw Result(Result::Unimplemented); }

} // namespace ZandrivelCore::ImportRules
