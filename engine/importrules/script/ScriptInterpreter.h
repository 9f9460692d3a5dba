#pragma once

#include "importrules/script/ScriptLimits.h"
#include "importrules/script/ScriptNode.h"
#include "importrules/script/ScriptValue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace ZandrivelCore::ImportRules {

// What values a variable takes: any, none (a constant), or only those of one
// kind, for the variables bound to fields of the engine.
enum class ScriptBinding : uint8_t {
    Free,
    Constant,
    String,
    Int32,
    Map,
};

// Runs parsed rule scripts by walking their trees. The globals and functions
// live as long as the interpreter; every run starts a fresh budget (steps,
// memory) and ends its own scopes. There are no classes, modules, files,
// processes or threads in the language: a script reaches the program only
// through the functions registered here.
class CScriptInterpreter {
public:
    // Arguments are the callers' variables where the argument was one, so
    // functions such as push_back change them in place.
    using TArguments = std::span<TScriptValue* const>;
    using TFunction = std::function<TScriptValue(CScriptInterpreter&, TArguments)>;

    explicit CScriptInterpreter(TScriptLimits limits = {});

    // Registers a function for calls with that many arguments (-1: any number).
    void AddFunction(const std::string& name, int arity, TFunction function);
    // Declares a global (or replaces its value and binding).
    TScriptValue& AddGlobal(const std::string& name, TScriptValue value, ScriptBinding binding);
    // The global of the name, or null.
    TScriptValue* FindGlobal(const std::string& name);

    // Runs a block made by ParseScript. Throws TScriptError for an evaluation
    // error or a passed limit, and passes on whatever a function throws.
    void Run(const TScriptNode& program);

    // -- For the functions --

    const TScriptLimits& Limits() const noexcept { return m_limits; }
    // Counts work; an error once the run's steps are used up.
    void ChargeSteps(uint64_t steps);
    // Counts bytes of strings and containers made; an error past the total.
    void ChargeBytes(size_t bytes);
    // Counts the walk over that many bytes as steps.
    void ChargeWork(size_t bytes) { ChargeSteps(bytes / KScriptBytesPerStep); }
    // An error for a string longer than the limit.
    void CheckStringSize(size_t bytes) const;
    // An error for a container with more elements than the limit.
    void CheckContainerSize(size_t elements) const;
    // An error for a value nested deeper than the limit; charges its copy.
    void CheckStored(const TScriptValue& value);
    // The value as to_string writes it.
    std::string ToText(const TScriptValue& value);

private:
    struct TVariable {
        TScriptValue value;
        ScriptBinding binding = ScriptBinding::Free;
    };
    // Where an assignment goes: a variable and the indices into it, evaluated
    // before any element is reached, so that no element pointer is held while
    // other parts of the expression run.
    struct TPlace {
        TVariable* variable = nullptr;
        std::vector<TScriptValue> indices;
    };
    enum class Flow : uint8_t {
        Normal,
        Break,
        Continue,
    };
    using TScope = std::unordered_map<std::string, TVariable>;

    Flow Execute(const TScriptNode& node);
    Flow ExecuteNode(const TScriptNode& node);
    Flow ExecuteBlock(const TScriptNode& node);
    Flow ExecuteFor(const TScriptNode& node);
    Flow ExecuteRangedFor(const TScriptNode& node);
    TScriptValue Evaluate(const TScriptNode& node);
    TScriptValue EvaluateNode(const TScriptNode& node);
    // The value without a copy where it is a variable (or, with elementsStable,
    // an element); else the value evaluated into the temporary.
    const TScriptValue& Read(const TScriptNode& node, TScriptValue& temporary, bool elementsStable);
    bool Condition(const TScriptNode& node);
    TScriptValue Interpolate(const TScriptNode& node);
    TScriptValue Call(const TScriptNode& node);
    TScriptValue Assign(const TScriptNode& node);
    TScriptValue Step(const TScriptNode& node);
    TScriptValue Declare(const TScriptNode& node);
    TScriptValue MakeContainer(const TScriptNode& node);

    static bool IsPlace(const TScriptNode& node) noexcept;
    TPlace FindPlace(const TScriptNode& node);
    TScriptValue& Resolve(TPlace& place);
    TScriptValue& Element(TScriptValue& container, const TScriptValue& index);
    void Store(TPlace& place, TScriptValue value);
    TVariable* FindVariable(const std::string& name);
    TScriptValue Copy(const TScriptValue& value);
    void AppendText(std::string& out, const TScriptValue& value);

    TScriptLimits m_limits;
    std::unordered_map<std::string, std::vector<std::pair<int, TFunction>>> m_functions;
    // Index 0 holds the globals.
    std::vector<TScope> m_scopes;
    // The character of a string that indexing last read (a string has no
    // values to point at).
    TScriptValue m_character;
    uint64_t m_steps = 0;
    size_t m_bytes = 0;
};

} // namespace ZandrivelCore::ImportRules
