// Rule scripts: any text parses or fails with a Result, and runs against a
// fixed source object within the limits, never crashing, hanging or growing
// past them; a failed application leaves no outputs.

#include "foundation/core/Result.h"
#include "fuzz/FuzzSupport.h"
#include "importrules/rules/RuleArrayForFile.h"
#include "importrules/rules/RuleSet.h"
#include "importrules/rules/ScriptRule.h"
#include "importrules/script/RuleScriptEngine.h"
#include "importrules/script/ScriptLimits.h"
#include "support/ImportRulesTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 16 * 1024;

// Smaller than a run's own limits so that each input runs fast; the limits
// are checked in the same places whatever their size.
ImportRules::TScriptLimits ScriptFuzzLimits() {
    ImportRules::TScriptLimits limits;
    limits.steps = 20000;
    limits.stringBytes = 64 * 1024;
    limits.containerElements = 1000;
    limits.totalBytes = 4 << 20;
    return limits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    Testing::TRecordingLog log;
    ImportRules::CFileTypeRule rules(String("*.osm"), String());
    auto script = std::make_unique<ImportRules::CScriptRule>(size % 2 ? &log : nullptr);
    script->AppendText(std::string(reinterpret_cast<const char*>(data), size));
    script->AppendText("}");
    rules.Rules().push_back(std::move(script));
    rules.RequireExclusiveApplication();
    rules.ScriptEngine() = std::make_unique<ImportRules::CRuleScriptEngine>(&log, ScriptFuzzLimits());
    Testing::TFakeInput input{{"name", "Avenyn"}, {"highway", "primary"}, {"maxspeed", "50 km/h"}, {"ref", "E6"}};
    input.SetFileName(String("x.osm"));
    // Two runs, so that globals of the first meet the second.
    for (const int32_t type : {-1, 1}) {
        ImportRules::CRuleSet::Outputs outputs;
        const uint32_t code = ResultOf([&] { ImportRules::CRuleSet::Apply(input, rules, outputs, type); });
        Fuzz::Require(code == Result::Success || outputs.empty(), "a failed application leaves no outputs");
        Fuzz::Require(code == Result::Success || code == Result::Corrupt || code == Result::RouteAttributeOnNonRoute ||
                          code == Result::NonRouteAttributeOnRoute,
                      "a script fails only with its own codes");
    }
    return 0;
}
