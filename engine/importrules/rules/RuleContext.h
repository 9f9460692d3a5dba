#pragma once

#include "importrules/rules/ImportedObject.h"
#include "importrules/rules/Rule.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore::ImportRules {

class CObjectInput;
class CRuleScriptEngine;

// The state of one application of a rule array: the source object, the stack
// of objects being built (the top one is the current object) and the outputs.
class TRuleContext {
public:
    // The engine slot is the rule array's: its script rules share one engine.
    TRuleContext(CObjectInput& input, int32_t sourceObjectType,
                 std::unique_ptr<CRuleScriptEngine>& scriptEngine) noexcept
        : m_input(input), m_sourceObjectType(sourceObjectType), m_scriptEngine(scriptEngine) {}

    // Runs a rule list with its conditions and else-chains; returns the result
    // of the rule that stopped it, or Continue.
    RuleResult ApplyRules(const RuleList& rules);

    CObjectInput& Input() noexcept { return m_input; }
    // The rule array's script engine, none until a script first runs.
    std::unique_ptr<CRuleScriptEngine>& ScriptEngine() noexcept { return m_scriptEngine; }
    // The number of objects on the stack.
    size_t Depth() const noexcept { return m_objects.size(); }
    // The object rules change; there is one while rules run.
    TImportedObject& Current() noexcept { return m_objects.back(); }
    // Puts a copy of the current object on top, for a group.
    void PushCopy() { m_objects.push_back(m_objects.back()); }
    // Drops the top object, ending a group.
    void Pop() noexcept { m_objects.pop_back(); }
    // Appends a committed object.
    void Commit(std::unique_ptr<TImportedObject> object) { m_outputs.push_back(std::move(object)); }
    std::vector<std::unique_ptr<TImportedObject>>& Outputs() noexcept { return m_outputs; }

private:
    bool ConditionHolds(const CRule& rule);

    CObjectInput& m_input;
    int32_t m_sourceObjectType;
    std::unique_ptr<CRuleScriptEngine>& m_scriptEngine;
    std::vector<TImportedObject> m_objects;
    std::vector<std::unique_ptr<TImportedObject>> m_outputs;
};

} // namespace ZandrivelCore::ImportRules
