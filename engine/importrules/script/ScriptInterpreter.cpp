/*
 * Walks a parsed script tree and carries it out: Run resets the counters, then Execute handles
 * statements and Evaluate handles expressions, each calling the other's side down the tree.
 * Variables live in a stack of scopes whose first entry holds the globals and outlasts a run. A
 * write goes through a place, which is a variable plus evaluated indices; FindPlace builds it and
 * Resolve turns it into a reference only when the value is needed. Steps and bytes are charged
 * along the way, and passing a limit throws a TScriptError, which gets its line and column from
 * the innermost node that catches it.
 */
#include "importrules/script/ScriptInterpreter.h"

#include "importrules/script/ScriptError.h"
#include "importrules/script/ScriptOperators.h"

#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>

namespace ZandrivelCore::ImportRules {

namespace {

// A call with up to this many arguments keeps its temporaries, places and pointers in arrays on
// the stack; a fifth argument moves all of them to vectors.
constexpr size_t KInlineArguments = 4;

// A ++ or -- as the binary operator it stands for.
const char* StepOperator(const std::string& op) noexcept { return op == "++" ? "+" : "-"; }

} // namespace

// The scope added here is the global one. Other methods call front() without a test, so the stack
// must never become empty.
CScriptInterpreter::CScriptInterpreter(TScriptLimits limits) : m_limits(limits) { m_scopes.emplace_back(); }

// Functions of one name are kept in the order they were added, and Call takes the first that fits.
// One with a negative arity fits every count, so adding it first hides the later ones of that
// name.
void CScriptInterpreter::AddFunction(const std::string& name, int arity, TFunction function) {
    m_functions[name].emplace_back(arity, std::move(function));
}

// A second call with the same name replaces both value and binding. The returned reference lets
// the host write the value directly, and such a write does not pass through the binding rules in
// Store.
TScriptValue& CScriptInterpreter::AddGlobal(const std::string& name, TScriptValue value, ScriptBinding binding) {
    TVariable& variable = m_scopes.front()[name];
    variable.value = std::move(value);
    variable.binding = binding;
    return variable.value;
}

// Searches the global scope alone, so a local of the same name is not found. The result is null
// when there is no such global.
TScriptValue* CScriptInterpreter::FindGlobal(const std::string& name) {
    const auto found = m_scopes.front().find(name);
    return found == m_scopes.front().end() ? nullptr : &found->second.value;
}

// Steps and bytes start afresh for every run, while the globals and their values stay as the last
// run left them.
void CScriptInterpreter::Run(const TScriptNode& program) {
    m_scopes.resize(1);
    m_steps = 0;
    // Globals outlive runs: counting them here keeps what all runs together
    // hold under the total, not only what one run makes.
    m_bytes = 0;
    for (const auto& [name, variable] : m_scopes.front())
        m_bytes += name.size() + variable.value.Footprint();
    // Adds nothing but still makes the comparison, so globals that already exceed the total stop
    // the run before its first statement.
    ChargeBytes(0);
    try {
        Execute(program);
    } catch (...) {
        // Blocks and loops pop their scope only when they end normally. After an exception the
        // scopes still open are dropped here, and the exception goes on unchanged.
        m_scopes.resize(1);
        throw;
    }
    m_scopes.resize(1);
}

// The step is added before the comparison, so the limit itself is still allowed: with a limit of
// 100, the 100th step passes and the 101st throws.
void CScriptInterpreter::ChargeSteps(uint64_t steps) {
    m_steps += steps;
    if (m_steps > m_limits.steps)
        throw TScriptError("Step limit reached: the script runs too long");
}

// Nothing is given back when a value dies, so within a run this counts what was made rather than
// what is still held. Copying a string of 1000 bytes 50 times charges 50000 even if each copy is
// dropped at once.
void CScriptInterpreter::ChargeBytes(size_t bytes) {
    m_bytes += bytes;
    if (m_bytes > m_limits.totalBytes)
        throw TScriptError("Memory limit reached: the script holds too much");
}

void CScriptInterpreter::CheckStringSize(size_t bytes) const {
    if (bytes > m_limits.stringBytes)
        throw TScriptError("String longer than the limit");
}

void CScriptInterpreter::CheckContainerSize(size_t elements) const {
    if (elements > m_limits.containerElements)
        throw TScriptError("Container larger than the limit");
}

// Called before a value is kept. Strings are charged by length and containers by footprint, while
// numbers, booleans and characters cost nothing.
void CScriptInterpreter::CheckStored(const TScriptValue& value) {
    const ScriptType type = value.Type();
    if (type == ScriptType::String) {
        ChargeBytes(value.String().size());
        return;
    }
    if (type != ScriptType::Map && type != ScriptType::Vector && type != ScriptType::Pair)
        return;
    // Depth is tested before the footprint is charged, so a container nested too deep fails with
    // the nesting error even when it would also break the memory limit.
    if (value.Nesting() > m_limits.nesting)
        throw TScriptError("Nesting too deep");
    ChargeBytes(value.Footprint());
}

// The charge comes before the copy, so a value that would pass the memory limit is refused before
// its duplicate is allocated.
TScriptValue CScriptInterpreter::Copy(const TScriptValue& value) {
    const ScriptType type = value.Type();
    if (type == ScriptType::String)
        ChargeBytes(value.String().size());
    else if (type == ScriptType::Map || type == ScriptType::Vector || type == ScriptType::Pair)
        ChargeBytes(value.Footprint());
    return value;
}

std::string CScriptInterpreter::ToText(const TScriptValue& value) {
    std::string out;
    AppendText(out, value);
    return out;
}

// Nested values append to the same string, so each size check sees the whole text so far and a
// huge container stops early instead of after it is fully written. Map keys are quoted but string
// values are not: a map with "a" set to "x" gives ["a": x], and a void value adds nothing.
void CScriptInterpreter::AppendText(std::string& out, const TScriptValue& value) {
    switch (value.Type()) {
        case ScriptType::Void:
            break;
        case ScriptType::Bool:
            out += value.Bool() ? "true" : "false";
            break;
        case ScriptType::Char:
            out += value.Char();
            break;
        case ScriptType::Int32:
        case ScriptType::Int64:
            out += std::to_string(value.AsInt64());
            break;
        // Unsigned kinds are printed from their unsigned bits, because the signed route above
        // would show a large UInt64 as a negative number.
        case ScriptType::UInt32:
        case ScriptType::UInt64:
            out += std::to_string(value.IntegerBits());
            break;
        case ScriptType::Double:
            out += fmt::format("{}", value.AsDouble());
            break;
        case ScriptType::String:
            out += value.String();
            break;
        case ScriptType::Map: {
            out += '[';
            const char* separator = "";
            for (const auto& [key, element] : value.Map()) {
                out += separator;
                out += '"' + key + "\": ";
                AppendText(out, element);
                CheckStringSize(out.size());
                separator = ", ";
            }
            out += ']';
            break;
        }
        case ScriptType::Vector: {
            out += '[';
            const char* separator = "";
            for (const auto& element : value.Vector()) {
                out += separator;
                AppendText(out, element);
                CheckStringSize(out.size());
                separator = ", ";
            }
            out += ']';
            break;
        }
        case ScriptType::Pair:
            out += '(';
            AppendText(out, value.Pair().first);
            out += ", ";
            AppendText(out, value.Pair().second);
            out += ')';
            break;
    }
    CheckStringSize(out.size());
}

// The charge sits inside the try so that a step limit error gets a place too. The innermost node
// fills it in first and outer nodes then leave it alone. Exceptions of other types pass through
// untouched.
CScriptInterpreter::Flow CScriptInterpreter::Execute(const TScriptNode& node) {
    try {
        ChargeSteps(1);
        return ExecuteNode(node);
    } catch (TScriptError& error) {
        if (!error.HasPlace())
            error.SetPlace(node.line, node.column);
        throw;
    }
}

CScriptInterpreter::Flow CScriptInterpreter::ExecuteNode(const TScriptNode& node) {
    switch (node.kind) {
        case ScriptNodeKind::Block:
            return ExecuteBlock(node);
        case ScriptNodeKind::If:
            if (Condition(*node.children[0]))
                return Execute(*node.children[1]);
            if (node.children.size() > 2)
                return Execute(*node.children[2]);
            return Flow::Normal;
        case ScriptNodeKind::While:
            while (true) {
                ChargeSteps(1);
                if (!Condition(*node.children[0]))
                    return Flow::Normal;
                // Normal and Continue both lead to the next test of the condition. Break is
                // consumed here, so it does not end an enclosing loop.
                if (Execute(*node.children[1]) == Flow::Break)
                    return Flow::Normal;
            }
        case ScriptNodeKind::For:
            return ExecuteFor(node);
        case ScriptNodeKind::RangedFor:
            return ExecuteRangedFor(node);
        case ScriptNodeKind::Break:
            return Flow::Break;
        case ScriptNodeKind::Continue:
            return Flow::Continue;
        case ScriptNodeKind::Empty:
            return Flow::Normal;
        // Any other node is an expression used as a statement: it runs for its effects and its
        // value is dropped.
        default:
            Evaluate(node);
            return Flow::Normal;
    }
}

// A Break or Continue ends the block at once and is handed up to the nearest loop, after the
// block's scope has been popped.
CScriptInterpreter::Flow CScriptInterpreter::ExecuteBlock(const TScriptNode& node) {
    m_scopes.emplace_back();
    for (const auto& statement : node.children) {
        const Flow flow = Execute(*statement);
        if (flow != Flow::Normal) {
            m_scopes.pop_back();
            return flow;
        }
    }
    m_scopes.pop_back();
    return Flow::Normal;
}

// The children are the start, the condition, the step and the body, in that order. One scope spans
// all passes, so the loop variable keeps its value between them and disappears afterwards.
CScriptInterpreter::Flow CScriptInterpreter::ExecuteFor(const TScriptNode& node) {
    m_scopes.emplace_back();
    Execute(*node.children[0]);
    while (true) {
        ChargeSteps(1);
        // A missing condition counts as true, so such a loop ends by a break in its body or by an
        // error such as the step limit.
        if (node.children[1]->kind != ScriptNodeKind::Empty && !Condition(*node.children[1]))
            break;
        if (Execute(*node.children[3]) == Flow::Break)
            break;
        // Reached after Continue as well as after a normal pass, so a continue still advances the
        // loop. With i from 0, the test i < 3 and the step ++i, the body runs 3 times and the
        // condition 4 times.
        Execute(*node.children[2]);
    }
    m_scopes.pop_back();
    return Flow::Normal;
}

CScriptInterpreter::Flow CScriptInterpreter::ExecuteRangedFor(const TScriptNode& node) {
    // The loop walks a copy, so a body that changes the container cannot
    // pull elements from under it.
    const TScriptValue container = Copy(Evaluate(*node.children[0]));
    // The three kinds of container become one list of values: a Vector gives its elements, a Map
    // gives pairs of key and value, and a string gives its characters.
    std::vector<TScriptValue> elements;
    if (container.Type() == ScriptType::Vector) {
        elements = container.Vector();
    } else if (container.Type() == ScriptType::Map) {
        for (const auto& [key, value] : container.Map())
            elements.push_back(TScriptValue::FromPair(TScriptValue::FromString(key), value));
    } else if (container.Type() == ScriptType::String) {
        for (const char c : container.String())
            elements.push_back(TScriptValue::FromChar(c));
    } else {
        throw TScriptError("Ranged for needs a Vector, Map or string");
    }
    for (auto& element : elements) {
        ChargeSteps(1);
        // Each pass has its own scope and its own loop variable. Assigning to that variable
        // changes neither the container nor the next pass.
        m_scopes.emplace_back();
        m_scopes.back()[node.text].value = std::move(element);
        const Flow flow = Execute(*node.children[1]);
        // The pop comes before the test for Break, so both ways out leave the scope stack as it
        // was.
        m_scopes.pop_back();
        if (flow == Flow::Break)
            break;
    }
    return Flow::Normal;
}

// Only a real boolean will do: a number such as 1 throws instead of counting as true.
bool CScriptInterpreter::Condition(const TScriptNode& node) {
    TScriptValue temporary;
    const TScriptValue& value = Read(node, temporary, true);
    if (value.Type() != ScriptType::Bool)
        throw TScriptError("Condition not boolean", node.line, node.column);
    return value.Bool();
}

// Gives the caller a value of its own, which for variables and literals means a charged copy.
// Callers that only need to look at a value use Read instead.
TScriptValue CScriptInterpreter::Evaluate(const TScriptNode& node) {
    try {
        ChargeSteps(1);
        return EvaluateNode(node);
    } catch (TScriptError& error) {
        if (!error.HasPlace())
            error.SetPlace(node.line, node.column);
        throw;
    }
}

// Returns a reference to the stored value where it can and otherwise fills temporary, which must
// therefore live as long as the result is used. Pass elementsStable as true only if nothing
// evaluated before that use can change the container, since a growing vector moves its elements
// and would leave the reference dangling.
const TScriptValue& CScriptInterpreter::Read(const TScriptNode& node, TScriptValue& temporary, bool elementsStable) {
    // The tree is only read, so a literal is read where it stands.
    if (node.kind == ScriptNodeKind::Literal) {
        ChargeSteps(1);
        return node.value;
    }
    if (node.kind == ScriptNodeKind::Identifier ||
        (elementsStable && node.kind == ScriptNodeKind::Index && IsPlace(node))) {
        try {
            ChargeSteps(1);
            TPlace place = FindPlace(node);
            const TScriptValue& value = Resolve(place);
            // All character reads share m_character, so the value is copied out before another
            // read overwrites it. With s holding "ab", s[0] == s[1] would otherwise compare 'b'
            // with itself.
            if (&value != &m_character)
                return value;
            temporary = value;
            return temporary;
        } catch (TScriptError& error) {
            if (!error.HasPlace())
                error.SetPlace(node.line, node.column);
            throw;
        }
    }
    temporary = Evaluate(node);
    return temporary;
}

TScriptValue CScriptInterpreter::EvaluateNode(const TScriptNode& node) {
    switch (node.kind) {
        case ScriptNodeKind::Literal:
            return Copy(node.value);
        case ScriptNodeKind::Identifier:
        case ScriptNodeKind::Index: {
            if (IsPlace(node)) {
                TPlace place = FindPlace(node);
                return Copy(Resolve(place));
            }
            // The container is itself the result of an expression, as in f()[0], and dies on
            // return. The element is therefore moved out instead of being returned by reference.
            TScriptValue container = Evaluate(*node.children[0]);
            const TScriptValue index = Evaluate(*node.children[1]);
            return std::move(Element(container, index));
        }
        case ScriptNodeKind::Interpolated:
            return Interpolate(node);
        case ScriptNodeKind::VectorLiteral:
        case ScriptNodeKind::MapLiteral:
            return MakeContainer(node);
        case ScriptNodeKind::Unary: {
            TScriptValue temporary;
            return ApplyScriptUnary(node.text, Read(*node.children[0], temporary, true));
        }
        case ScriptNodeKind::Prefix:
        case ScriptNodeKind::Postfix:
            return Step(node);
        case ScriptNodeKind::Binary: {
            TScriptValue leftTemporary;
            TScriptValue rightTemporary;
            // The left operand stays a reference while the right one is evaluated. If the right
            // side has effects, an indexed element on the left is copied first, because v[0] + f()
            // could change v in between.
            const TScriptValue& left = Read(*node.children[0], leftTemporary, !node.children[1]->effects);
            const TScriptValue& right = Read(*node.children[1], rightTemporary, true);
            ChargeWork(left.Type() == ScriptType::String ? left.String().size() : 0);
            TScriptValue result = ApplyScriptBinary(node.text, left, right, m_limits.stringBytes);
            if (result.Type() == ScriptType::String)
                ChargeBytes(result.String().size());
            return result;
        }
        case ScriptNodeKind::Logical: {
            const bool left = Condition(*node.children[0]);
            // Stops early when the left side decides the result: true for ||, false for &&. For &&
            // with a false left side, both sides of this comparison are false, so false is
            // returned and the right side is never evaluated.
            if (left == (node.text == "||"))
                return TScriptValue::FromBool(left);
            return TScriptValue::FromBool(Condition(*node.children[1]));
        }
        case ScriptNodeKind::Ternary:
            return Evaluate(*node.children[Condition(*node.children[0]) ? 1 : 2]);
        case ScriptNodeKind::Assign:
            return Assign(node);
        case ScriptNodeKind::Call:
            return Call(node);
        case ScriptNodeKind::Declare:
            return Declare(node);
        default:
            throw TScriptError("Statement used as a value");
    }
}

// Parts are read and appended one at a time, with no separator: "w", 3 and "m" give "w3m". The
// finished text is charged once, at the end.
TScriptValue CScriptInterpreter::Interpolate(const TScriptNode& node) {
    std::string text;
    for (const auto& part : node.children) {
        TScriptValue temporary;
        AppendText(text, Read(*part, temporary, true));
        CheckStringSize(text.size());
    }
    ChargeBytes(text.size());
    return TScriptValue::FromString(std::move(text));
}

TScriptValue CScriptInterpreter::MakeContainer(const TScriptNode& node) {
    if (node.kind == ScriptNodeKind::VectorLiteral) {
        // The element count is known from the tree, so an oversized vector is refused before any
        // of its elements is evaluated.
        CheckContainerSize(node.children.size());
        TScriptValue::TVector elements;
        for (const auto& child : node.children)
            elements.push_back(Evaluate(*child));
        TScriptValue vector = TScriptValue::FromVector(std::move(elements));
        CheckStored(vector);
        return vector;
    }
    TScriptValue::TMap entries;
    // Keys and values alternate among the children, so each pass takes two of them.
    for (size_t i = 0; i + 1 < node.children.size(); i += 2) {
        TScriptValue key = Evaluate(*node.children[i]);
        if (key.Type() != ScriptType::String)
            throw TScriptError("Map keys are strings", node.children[i]->line, node.children[i]->column);
        // A repeated key keeps the later value. The size is checked on the map itself, so two
        // entries that both use "a" count as one.
        entries[key.String()] = Evaluate(*node.children[i + 1]);
        CheckContainerSize(entries.size());
    }
    TScriptValue map = TScriptValue::FromMap(std::move(entries));
    CheckStored(map);
    return map;
}

TScriptValue CScriptInterpreter::Call(const TScriptNode& node) {
    const auto found = m_functions.find(node.text);
    if (found == m_functions.end())
        throw TScriptError("Can not find object: " + node.text);
    const int arity = int(node.children.size());
    const TFunction* function = nullptr;
    // The first candidate with the exact count or a negative one wins, so the order in which
    // functions were added decides between them.
    for (const auto& [count, candidate] : found->second)
        if (count == arity || count < 0) {
            function = &candidate;
            break;
        }
    if (!function)
        throw TScriptError("Error with function dispatch for function '" + node.text + "'");
    // Arguments that are variables are passed as themselves; their element
    // pointers are taken only after every argument has been evaluated. Most
    // calls have a few arguments: those stay off the heap.
    const size_t count = node.children.size();
    std::array<TScriptValue, KInlineArguments> inlineTemporaries;
    std::array<TPlace, KInlineArguments> inlinePlaces;
    std::array<TScriptValue*, KInlineArguments> inlinePointers{};
    std::vector<TScriptValue> heapTemporaries;
    std::vector<TPlace> heapPlaces;
    std::vector<TScriptValue*> heapPointers;
    if (count > KInlineArguments) {
        heapTemporaries.resize(count);
        heapPlaces.resize(count);
        heapPointers.resize(count);
    }
    const bool inlined = count <= KInlineArguments;
    TScriptValue* temporaries = inlined ? inlineTemporaries.data() : heapTemporaries.data();
    TPlace* places = inlined ? inlinePlaces.data() : heapPlaces.data();
    TScriptValue** pointers = inlined ? inlinePointers.data() : heapPointers.data();
    for (size_t i = 0; i < count; ++i) {
        const TScriptNode& argument = *node.children[i];
        // For a place, this evaluates the indices but does not touch the element yet. A
        // declaration used as an argument also counts as a place and creates its variable here.
        if (IsPlace(argument))
            places[i] = FindPlace(argument);
        else
            temporaries[i] = Evaluate(argument);
    }
    for (size_t i = 0; i < count; ++i) {
        // A place without a variable marks an argument that was evaluated into its temporary.
        pointers[i] = places[i].variable ? &Resolve(places[i]) : &temporaries[i];
        // Each character gets its own temporary. In f(s[0], s[1]) both pointers would otherwise
        // lead to the same slot and show the second character twice.
        if (pointers[i] == &m_character) {
            temporaries[i] = m_character;
            pointers[i] = &temporaries[i];
        }
    }
    const TArguments arguments(pointers, count);
    return (*function)(*this, arguments);
}

TScriptValue CScriptInterpreter::Assign(const TScriptNode& node) {
    // The right side runs before the target is looked up, so its effects are already visible to
    // the indices on the left.
    TScriptValue value = Evaluate(*node.children[1]);
    TPlace place = FindPlace(*node.children[0]);
    if (node.text != "=") {
        TScriptValue& target = Resolve(place);
        // Drops the final equals sign, so "+=" becomes "+".
        const std::string op = node.text.substr(0, node.text.size() - 1);
        // Text added to a string grows the target in place, with the size checked before anything
        // is appended. The value of the expression is then a charged copy of the whole: adding 2
        // characters to 10 charges 2 bytes and then 12.
        if (op == "+" && target.Type() == ScriptType::String &&
            (value.Type() == ScriptType::String || value.Type() == ScriptType::Char)) {
            const size_t added = value.Type() == ScriptType::Char ? 1 : value.String().size();
            CheckStringSize(target.String().size() + added);
            ChargeBytes(added);
            if (value.Type() == ScriptType::Char)
                target.String() += value.Char();
            else
                target.String() += value.String();
            return Copy(target);
        }
        value = ApplyScriptBinary(op, target, value, m_limits.stringBytes);
    }
    CheckStored(value);
    Store(place, value);
    return value;
}

TScriptValue CScriptInterpreter::Step(const TScriptNode& node) {
    TPlace place = FindPlace(*node.children[0]);
    // A copy, not a reference, since the postfix form must return the value from before the
    // change.
    const TScriptValue old = Resolve(place);
    TScriptValue updated =
        ApplyScriptBinary(StepOperator(node.text), old, TScriptValue::FromInt32(1), m_limits.stringBytes);
    // The operator may return another kind of number than it was given. Converting back keeps the
    // variable's kind, so a UInt32 of 5 becomes a UInt32 of 6.
    if (old.Type() != ScriptType::Double)
        updated = ConvertScriptNumber(updated, old.Type());
    Store(place, updated);
    return node.kind == ScriptNodeKind::Prefix ? updated : old;
}

// The name is in the node's value, and its text says whether the variable is global.
TScriptValue CScriptInterpreter::Declare(const TScriptNode& node) {
    const std::string& name = node.value.String();
    if (node.text == "global") {
        // Declaring a global again keeps it (an initial value then assigns).
        m_scopes.front().try_emplace(name);
        return {};
    }
    // Only the innermost scope is tested for the name, so a block may reuse a name from outside
    // and hide it there, but may not declare it twice itself.
    if (m_scopes.size() > 1 && !m_scopes.back().try_emplace(name).second)
        throw TScriptError("Variable redefined: " + name, node.line, node.column);
    return {};
}

// An index expression is a place only if its innermost base is a variable: v[0]["a"] qualifies,
// f()[0] does not.
bool CScriptInterpreter::IsPlace(const TScriptNode& node) noexcept {
    if (node.kind == ScriptNodeKind::Identifier || node.kind == ScriptNodeKind::Declare)
        return true;
    return node.kind == ScriptNodeKind::Index && IsPlace(*node.children[0]);
}

// Searches from the innermost scope outwards with the globals last, so a local hides a global of
// the same name.
CScriptInterpreter::TVariable* CScriptInterpreter::FindVariable(const std::string& name) {
    for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
        const auto found = scope->find(name);
        if (found != scope->end())
            return &found->second;
    }
    return nullptr;
}

CScriptInterpreter::TPlace CScriptInterpreter::FindPlace(const TScriptNode& node) {
    // "++5", "++f()" and "f()[0] = 1" name no variable to change.
    if (!IsPlace(node))
        throw TScriptError("Cannot assign to this expression", node.line, node.column);
    if (node.kind == ScriptNodeKind::Declare) {
        Declare(node);
        // The lookup below finds the entry Declare has just made, or creates it when only the
        // global scope is open, since Declare adds no local then.
        TPlace place;
        place.variable =
            node.text == "global" ? &m_scopes.front()[node.value.String()] : &m_scopes.back()[node.value.String()];
        return place;
    }
    if (node.kind == ScriptNodeKind::Identifier) {
        TPlace place;
        place.variable = FindVariable(node.text);
        if (!place.variable)
            throw TScriptError("Can not find object: " + node.text, node.line, node.column);
        return place;
    }
    // The base comes first, so v[i][j] evaluates i, then j, and stores them in that order. No
    // element is looked up yet, so an index expression that changes v leaves no stale pointer
    // behind.
    TPlace place = FindPlace(*node.children[0]);
    place.indices.push_back(Evaluate(*node.children[1]));
    return place;
}

// Needs a place with a variable. The walk starts again from the variable on every call, and the
// reference should be used before anything can change the containers on the way.
TScriptValue& CScriptInterpreter::Resolve(TPlace& place) {
    TScriptValue* value = &place.variable->value;
    for (const auto& index : place.indices)
        value = &Element(*value, index);
    return *value;
}

TScriptValue& CScriptInterpreter::Element(TScriptValue& container, const TScriptValue& index) {
    if (container.Type() == ScriptType::Map) {
        if (index.Type() != ScriptType::String)
            throw TScriptError("Map keys are strings");
        auto& map = container.Map();
        auto found = map.find(index.String());
        if (found != map.end())
            return found->second;
        // Reading a missing key makes it, as the map of the C++ library does.
        CheckContainerSize(map.size() + 1);
        // Charged before the entry exists: a new key of 5 characters costs 37 bytes plus the size
        // of a value. Later reads of that key cost nothing here.
        ChargeBytes(index.String().size() + 32 + sizeof(TScriptValue));
        return map[index.String()];
    }
    if (container.Type() == ScriptType::Vector) {
        if (!index.IsInteger())
            throw TScriptError("Vector indices are integers");
        // The position is unsigned, so one comparison with the size is enough. In a vector of 3
        // elements, 2 is the last index accepted and 3 throws.
        const uint64_t position = index.IntegerBits();
        if (position >= container.Vector().size())
            throw TScriptError("Out of bounds exception");
        return container.Vector()[position];
    }
    if (container.Type() == ScriptType::String) {
        if (!index.IsInteger())
            throw TScriptError("String indices are integers");
        const uint64_t position = index.IntegerBits();
        if (position >= container.String().size())
            throw TScriptError("Out of bounds exception");
        // A character of a string is read as a copy: the string is its only owner.
        m_character = TScriptValue::FromChar(container.String()[position]);
        // The address of this slot is how Read, Call and Store recognise a character, so
        // characters must keep coming back through m_character.
        return m_character;
    }
    throw TScriptError(std::string("Cannot index a value of kind ") + ScriptTypeName(container.Type()));
}

// The binding matters when a whole variable is assigned. With indices, the value replaces the
// element, whatever kind that element held before.
void CScriptInterpreter::Store(TPlace& place, TScriptValue value) {
    if (place.indices.empty()) {
        switch (place.variable->binding) {
            case ScriptBinding::Free:
                break;
            case ScriptBinding::Constant:
                throw TScriptError("Error, cannot assign to constant value.");
            case ScriptBinding::String:
                if (value.Type() != ScriptType::String)
                    throw TScriptError("Mismatched types in equation: this variable holds a string");
                break;
            case ScriptBinding::Int32:
                if (!value.IsNumber())
                    throw TScriptError("Mismatched types in equation: this variable holds an int");
                // Any number is accepted but is stored as an Int32, so the host finds that kind in
                // the variable after a script has assigned a Double.
                value = ConvertScriptNumber(value, ScriptType::Int32);
                break;
            case ScriptBinding::Map:
                if (value.Type() != ScriptType::Map)
                    throw TScriptError("Mismatched types in equation: this variable holds a Map");
                break;
        }
        place.variable->value = std::move(value);
        return;
    }
    // Resolving creates a missing map key, which is how an assignment such as m["new"] = 1 adds an
    // entry.
    TScriptValue& target = Resolve(place);
    // The slot holds only a copy of the character, so a write to it would never reach the string.
    if (&target == &m_character)
        throw TScriptError("Cannot assign to a character of a string");
    target = std::move(value);
}

} // namespace ZandrivelCore::ImportRules
