#pragma once

#include "importrules/script/ScriptInterpreter.h"
#include "importrules/script/ScriptLimits.h"

#include <cstddef>
#include <string>

namespace ZandrivelCore::ImportRules {

class CImportRuleLog;
class TRuleContext;
class TScriptError;
class TScriptValue;
struct TParsedScript;
struct TImportedObject;

// Runs the script rules of one rule array: an interpreter with the script API
// (layer, object_type and attrib bound to the current object, the functions
// that read the source object, set feature-info fields, commit and open and
// close groups). Globals that scripts declare last as long as the engine, so
// from one source object to the next. One run at a time.
class CRuleScriptEngine {
public:
    // The reporter (may be null) receives the errors of every run.
    explicit CRuleScriptEngine(CImportRuleLog* log, TScriptLimits limits = {});
    CRuleScriptEngine(const CRuleScriptEngine&) = delete;
    CRuleScriptEngine& operator=(const CRuleScriptEngine&) = delete;

    // Runs a parsed script on the context's current object and stores the
    // variables back. A syntax or evaluation error goes to the reporter and
    // then fails the run with Result::Corrupt; a Result thrown by the API
    // (RouteAttributeOnNonRoute, NonRouteAttributeOnRoute, or Result::Corrupt
    // for an end_group below the run's own object) passes through unchanged.
    void Run(const TParsedScript& script, TRuleContext& context);

    // Copies the current object into layer, object_type and attrib.
    void LoadScriptVariables();
    // Copies layer, object_type and attrib back into the current object.
    void StoreScriptVariables();

private:
    [[noreturn]] void Fail(const TScriptError& error);
    void RegisterApi();
    void RegisterFieldSetters();
    void RegisterObjectFunctions();
    void RegisterInputFunctions();
    TRuleContext& Context();
    TScriptValue Input(const std::string& name, uint64_t index);
    void Commit(const std::string& layer, const std::string& typeName, const TScriptValue& objectType);
    void Copy(const std::string& prefix, const std::string& pattern);

    CScriptInterpreter m_interpreter;
    CImportRuleLog* m_log;
    TRuleContext* m_context = nullptr;
    // The globals bound to the current object.
    TScriptValue* m_layer = nullptr;
    TScriptValue* m_objectType = nullptr;
    TScriptValue* m_attributes = nullptr;
    // The depth of the object stack when the run started: end_group may not
    // go below it.
    size_t m_runDepth = 0;
};

} // namespace ZandrivelCore::ImportRules
