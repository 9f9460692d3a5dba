/*
 * Runs parsed scripts against the object that import rules are building. Construction fills one
 * interpreter with the script library and the API functions, and later runs reuse it. A run binds
 * the rule context, loads the current object's layer, type and attributes into script variables,
 * executes the tree and writes the variables back. The feature-info setters bypass those variables
 * and change the object's word at once, while functions that commit objects or switch groups store
 * or reload the variables themselves. The context is unbound when the run ends, by return or by
 * exception.
 */
#include "importrules/script/RuleScriptEngine.h"

#include "foundation/core/Result.h"
#include "foundation/core/ScopeGuard.h"
#include "foundation/core/String.h"
#include "importrules/rules/ObjectInput.h"
#include "importrules/rules/RuleContext.h"
#include "importrules/script/ScriptError.h"
#include "importrules/script/ScriptLibrary.h"
#include "importrules/script/ScriptOperators.h"
#include "importrules/script/ScriptParser.h"
#include "importrules/xml/ImportRuleLog.h"
#include "mapdata/expressions/ExpressionValue.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"

#include <cmath>
#include <memory>
#include <utility>

#include <fmt/format.h>

namespace ZandrivelCore::ImportRules {

namespace {

using TArguments = CScriptInterpreter::TArguments;

constexpr int64_t KMaxSpeedLimit = 255;

[[noreturn]] void FailApiDispatch(const char* function) {
    throw TScriptError(std::string("Error with function dispatch for function '") + function + "'");
}

const std::string& ApiText(const TScriptValue* value, const char* function) {
    if (value->Type() != ScriptType::String)
        FailApiDispatch(function);
    return value->String();
}

// A number argument as a signed 64-bit value; doubles are truncated.
int64_t ApiInteger(const TScriptValue* value, const char* function) {
    if (!value->IsNumber())
        FailApiDispatch(function);
    return ConvertScriptNumber(*value, ScriptType::Int64).AsInt64();
}

// A number argument passed as unsigned 32-bit, cut as C++ converts it.
uint32_t ApiWord(const TScriptValue* value, const char* function) {
    // For example, -1 becomes 0xFFFFFFFF, and 4294967301 (2^32 + 5) becomes 5.
    return uint32_t(uint64_t(ApiInteger(value, function)));
}

// The object holds the packed word only, so the field is changed in a temporary FeatureInfo and
// the whole word written back.
void SetFeatureField(TImportedObject& object, FeatureInfo::Field field, uint32_t value) {
    FeatureInfo info = FeatureInfo::FromWord(object.featureInfo);
    info.SetField(field, value);
    object.featureInfo = info.Word();
}

// The feature type of the name on the word; an empty or unknown name changes
// nothing, a type that does not suit the route status throws its Result.
void SetFeatureTypeName(uint32_t& word, const std::string& name) {
    if (name.empty())
        return;
    const uint16_t type = FeatureTypeFromName(String(name));
    if (type == FeatureType::Missing)
        return;
    FeatureInfo info = FeatureInfo::FromWord(word);
    // The change is made on a copy of the word, so a refused type leaves the caller's word as it
    // was.
    if (const uint32_t code = info.SetFeatureType(type))
        throw Result(code);
    word = info.Word();
}

// The speed field keeps eight bits: a wider value would wrap (300 would store
// 44 km/h), so it leaves the field as it was, as the value rules do.
bool FitsSpeedField(int64_t value) noexcept { return value >= 0 && value <= KMaxSpeedLimit; }

} // namespace

// The library and the API are registered once per engine. RegisterApi must have run before any
// script does, because loading and storing go through the global pointers it sets.
CRuleScriptEngine::CRuleScriptEngine(CImportRuleLog* log, TScriptLimits limits) : m_interpreter(limits), m_log(log) {
    AddScriptLibrary(m_interpreter);
    RegisterApi();
}

// The API functions live as long as the engine, but a context is bound only during Run. They reach
// the context through this check, so a call outside a run gives a script error instead of a null
// dereference.
TRuleContext& CRuleScriptEngine::Context() {
    if (!m_context)
        throw TScriptError("The script API is used outside a run");
    return *m_context;
}

void CRuleScriptEngine::Run(const TParsedScript& script, TRuleContext& context) {
    // The context must be bound before the variables are loaded, since loading reads the current
    // object through Context(). The depth noted here is the floor below which end_group may not
    // pop.
    m_context = &context;
    m_runDepth = context.Depth();
    TScopeGuard clearContext([this]() noexcept { m_context = nullptr; });
    LoadScriptVariables();
    try {
        // A parse error is kept with the parsed script, so it is thrown and reported on each run,
        // in the same way as an error during execution.
        if (script.error)
            throw *script.error;
        m_interpreter.Run(*script.tree);
    } catch (const TScriptError& error) {
        Fail(error);
    }
    // Not reached after a script error, because Fail throws. Assignments to layer, object_type and
    // attrib since the last store are then lost, but feature-info setters have already changed the
    // object.
    StoreScriptVariables();
}

void CRuleScriptEngine::Fail(const TScriptError& error) {
    // A reporter that returns must not let the run go on as if the script had
    // done its work: the run fails after reporting, as it does without one.
    if (m_log)
        m_log->Error("ChaiScript " + error.Description());
    throw Result(Result::Corrupt);
}

// Fills the script variables from the current object, replacing whatever an earlier script or
// group left in them. The label, which has an empty key in the object, appears in attrib as
// "name". If a key occurs twice, the later value wins.
void CRuleScriptEngine::LoadScriptVariables() {
    const TImportedObject& object = Context().Current();
    *m_layer = TScriptValue::FromString(object.layer.ToUtf8());
    *m_objectType = TScriptValue::FromInt32(object.objectType);
    TScriptValue::TMap attributes;
    size_t position = 0;
    Text key;
    Text value;
    while (object.attributes.NextAttribute(position, key, value))
        attributes[key.Empty() ? std::string("name") : key.ToUtf8()] = TScriptValue::FromString(value.ToUtf8());
    *m_attributes = TScriptValue::FromMap(std::move(attributes));
}

// Writes the script variables back to the current object, the reverse of LoadScriptVariables. The
// attributes are rebuilt from attrib alone, so a key the script erased disappears from the object
// too.
void CRuleScriptEngine::StoreScriptVariables() {
    TImportedObject& object = Context().Current();
    object.layer = String(m_layer->String());
    const int32_t type = m_objectType->IsInteger() ? int32_t(m_objectType->AsInt64()) : -1;
    // A value outside 0 to 2 keeps the object's type: after object_type = 7 a line is still a
    // line.
    if (type >= 0 && type <= 2)
        object.objectType = type;
    String attributes;
    for (const auto& [key, value] : m_attributes->Map()) {
        std::string text;
        // Strings are stored as they are and numbers as text. An entry of another kind has no text
        // form here and is left out of the object.
        if (value.Type() == ScriptType::String)
            text = value.String();
        else if (value.IsNumber())
            // The shortest text that reads back as the same double.
            text = fmt::format("{}", value.AsDouble());
        else
            continue;
        attributes.SetAttribute(key == "name" ? String() : String(key), String(text));
    }
    object.attributes = std::move(attributes);
}

void CRuleScriptEngine::RegisterApi() {
    // The interpreter owns the globals and the engine keeps pointers to three of them, so these
    // must stay at the same address for the life of the engine. Loading and storing go through the
    // pointers without looking the names up again.
    m_layer = &m_interpreter.AddGlobal("layer", TScriptValue::FromString({}), ScriptBinding::String);
    m_objectType = &m_interpreter.AddGlobal("object_type", TScriptValue::FromInt32(-1), ScriptBinding::Int32);
    // These constants equal the type codes of TImportedObject, so a script can assign them to
    // object_type or pass them to commit.
    m_interpreter.AddGlobal("POINT", TScriptValue::FromInt32(0), ScriptBinding::Constant);
    m_interpreter.AddGlobal("LINE", TScriptValue::FromInt32(1), ScriptBinding::Constant);
    m_interpreter.AddGlobal("POLYGON", TScriptValue::FromInt32(2), ScriptBinding::Constant);
    m_attributes = &m_interpreter.AddGlobal("attrib", TScriptValue::FromMap({}), ScriptBinding::Map);
    RegisterInputFunctions();
    RegisterObjectFunctions();
    RegisterFieldSetters();
}

// Looks up one input value for "in" and "exists"; a void result means that there is none. Names
// starting with "@" are answered here and never reach the variable dictionary. They have a single
// value, so an index other than 0 gives void.
TScriptValue CRuleScriptEngine::Input(const std::string& name, uint64_t index) {
    CObjectInput& input = Context().Input();
    if (!name.empty() && name[0] == '@') {
        if (index != 0)
            return {};
        if (name == "@node" || name == "@way" || name == "@relation") {
            const OsmKind kind = name == "@node" ? OsmKind::Node : (name == "@way" ? OsmKind::Way : OsmKind::Relation);
            return TScriptValue::FromBool(input.Kind() == kind);
        }
        if (name == "@filename")
            return TScriptValue::FromString(input.FileName().ToUtf8());
        if (name == "@size")
            return TScriptValue::FromDouble(input.Size());
        return {};
    }
    TExpressionValue value;
    // The dictionary receives the index as a single numeric argument.
    const TExpressionValue argument = TExpressionValue::FromNumber(double(index));
    if (!input.VariableByName(String(name), value, &argument, 1))
        return {};
    // A variable that is found but holds no string gives an empty string, not void, so "exists" is
    // still true for it.
    return TScriptValue::FromString(value.IsString() ? value.TextView().ToUtf8() : std::string());
}

void CRuleScriptEngine::RegisterInputFunctions() {
    const auto in = [this](CScriptInterpreter& self, TArguments arguments) {
        const uint64_t index = arguments.size() > 1 ? uint64_t(ApiInteger(arguments[1], "in")) : 0;
        TScriptValue value = Input(ApiText(arguments[0], "in"), index);
        self.CheckStored(value);
        return value;
    };
    // One function serves both arities: in("ref") is the same as in("ref", 0).
    m_interpreter.AddFunction("in", 2, in);
    m_interpreter.AddFunction("in", 1, in);
    const auto exists = [this](CScriptInterpreter&, TArguments arguments) {
        const uint64_t index = arguments.size() > 1 ? uint64_t(ApiInteger(arguments[1], "exists")) : 0;
        // Only the presence of the value matters, so an empty string counts as existing.
        return TScriptValue::FromBool(!Input(ApiText(arguments[0], "exists"), index).IsVoid());
    };
    m_interpreter.AddFunction("exists", 2, exists);
    m_interpreter.AddFunction("exists", 1, exists);
    m_interpreter.AddFunction("dbf_record_count", 1, [this](CScriptInterpreter&, TArguments arguments) {
        const String prefix(ApiText(arguments[0], "dbf_record_count"));
        return TScriptValue::FromUInt64(Context().Input().DbfRecordCount(prefix));
    });
    static constexpr std::pair<const char*, OsmKind> KKinds[] = {
        {"is_osm_node", OsmKind::Node}, {"is_osm_way", OsmKind::Way}, {"is_osm_relation", OsmKind::Relation}};
    // Each function captures its own kind by value, so it does not depend on the loop variable.
    for (const auto& entry : KKinds)
        m_interpreter.AddFunction(entry.first, 0, [this, kind = entry.second](CScriptInterpreter&, TArguments) {
            return TScriptValue::FromBool(Context().Input().Kind() == kind);
        });
    m_interpreter.AddFunction("filename", 0, [this](CScriptInterpreter&, TArguments) {
        return TScriptValue::FromString(Context().Input().FileName().ToUtf8());
    });
    m_interpreter.AddFunction("size", 0, [this](CScriptInterpreter&, TArguments) {
        return TScriptValue::FromDouble(Context().Input().Size());
    });
}

// Appends a copy of the current object to the outputs. The arguments change only that copy, so the
// current object keeps its own layer and feature type and can be committed again. An empty layer
// or type name keeps the current one.
void CRuleScriptEngine::Commit(const std::string& layer, const std::string& typeName, const TScriptValue& objectType) {
    // Stored first so that the copy includes what the script has assigned to its variables so far.
    StoreScriptVariables();
    const TImportedObject& current = Context().Current();
    // Compared as unsigned: -1 and every other value keep the current type.
    const auto given = uint32_t(ApiWord(&objectType, "commit"));
    // With commit("roads") on a polygon, the default -1 arrives as 4294967295, which is above 2,
    // so type 2 is kept. If the current type is unknown as well, nothing is committed.
    const int32_t type = given <= 2 ? int32_t(given) : current.objectType;
    if (type == -1)
        return;
    auto copy = std::make_unique<TImportedObject>(current);
    copy->objectType = type;
    if (!layer.empty())
        copy->layer = String(layer);
    // A type that does not suit the route status throws here, before the copy reaches the outputs.
    SetFeatureTypeName(copy->featureInfo, typeName);
    Context().Commit(std::move(copy));
}

// Copies the source attributes whose names match the wildcard into attrib. Without a prefix an
// existing value is overwritten. With a prefix an attribute is skipped if attrib already has its
// plain name: for prefix "src_", "ref" becomes "src_ref" only while attrib has no "ref".
void CRuleScriptEngine::Copy(const std::string& prefix, const std::string& pattern) {
    const String wildcard(pattern);
    auto& attributes = m_attributes->Map();
    for (const auto& [name, value] : Context().Input().Attributes()) {
        if (!name.WildMatch(wildcard))
            continue;
        const std::string key = name.ToUtf8();
        // attrib holds the label under "name", so the source name is the key
        // that tells whether the object has the value already.
        if (!prefix.empty()) {
            const auto found = attributes.find(key);
            if (found != attributes.end() && !found->second.IsVoid())
                continue;
        }
        TScriptValue text = TScriptValue::FromString(value.ToUtf8());
        m_interpreter.CheckStored(text);
        // Overwriting a key does not grow the map, so the size is checked for new keys only. A
        // failed check stops the copying, and attributes copied before it remain in attrib.
        if (attributes.count(prefix + key) == 0)
            m_interpreter.CheckContainerSize(attributes.size() + 1);
        attributes[prefix + key] = std::move(text);
    }
}

void CRuleScriptEngine::RegisterObjectFunctions() {
    const auto commit = [this](CScriptInterpreter&, TArguments arguments) {
        static const std::string KEmpty;
        const TScriptValue keep = TScriptValue::FromInt32(-1);
        // Left-out arguments become an empty layer, an empty type name and -1, which Commit takes
        // as "keep the current one".
        Commit(arguments.size() > 0 ? ApiText(arguments[0], "commit") : KEmpty,
               arguments.size() > 1 ? ApiText(arguments[1], "commit") : KEmpty,
               arguments.size() > 2 ? *arguments[2] : keep);
        return TScriptValue();
    };
    for (const int arity : {3, 2, 1, 0})
        m_interpreter.AddFunction("commit", arity, commit);
    m_interpreter.AddFunction("set", 2, [this](CScriptInterpreter& self, TArguments arguments) {
        const std::string key = ApiText(arguments[0], "set");
        auto& attributes = m_attributes->Map();
        // Setting a void value removes the key; removing a key that is absent does nothing.
        if (arguments[1]->IsVoid()) {
            attributes.erase(key);
            return TScriptValue();
        }
        TScriptValue value = *arguments[1];
        self.CheckStored(value);
        // Both checks come before the assignment, so a value that fails one leaves attrib
        // unchanged.
        if (attributes.count(key) == 0)
            self.CheckContainerSize(attributes.size() + 1);
        attributes[key] = std::move(value);
        return TScriptValue();
    });
    m_interpreter.AddFunction("copy", 1, [this](CScriptInterpreter&, TArguments arguments) {
        Copy({}, ApiText(arguments[0], "copy"));
        return TScriptValue();
    });
    m_interpreter.AddFunction("copy", 2, [this](CScriptInterpreter&, TArguments arguments) {
        Copy(ApiText(arguments[0], "copy"), ApiText(arguments[1], "copy"));
        return TScriptValue();
    });
    m_interpreter.AddFunction("start_group", 0, [this](CScriptInterpreter& self, TArguments) {
        // Counts only the groups opened in this run. The subtraction cannot wrap, because
        // end_group never pops below the run's starting depth. With a limit of 2 and a run started
        // at depth 1, a call at depth 3 fails.
        if (Context().Depth() - m_runDepth >= self.Limits().groups)
            throw TScriptError("Group limit reached: too many groups open");
        // Stored before the copy is made, so the object kept below and the group's copy both hold
        // the assignments made so far.
        StoreScriptVariables();
        Context().PushCopy();
        return TScriptValue();
    });
    m_interpreter.AddFunction("end_group", 0, [this](CScriptInterpreter&, TArguments) {
        // Popping the object the run started on would leave the rules after
        // the script on a lost object, or on none at all.
        if (Context().Depth() <= m_runDepth)
            throw Result(Result::Corrupt);
        // The group's object is dropped with its changes; only what was committed inside the group
        // survives. The variables are reloaded so that they show the object below again, and
        // storing them later does not carry the group's values into it.
        Context().Pop();
        LoadScriptVariables();
        return TScriptValue();
    });
}

// Registers the functions that write feature-info fields. They act on the current object's word
// directly, so their effect needs no storing, and a group starts with the word as it stands.
void CRuleScriptEngine::RegisterFieldSetters() {
    using Field = FeatureInfo::Field;
    m_interpreter.AddFunction("set_feature_info", 2, [this](CScriptInterpreter&, TArguments arguments) {
        const int64_t field = ApiInteger(arguments[0], "set_feature_info");
        const int64_t value = ApiInteger(arguments[1], "set_feature_info");
        // An unknown field number or an unsuitable speed is ignored, not reported. Both arguments
        // are converted before this test, so one that is not a number fails even then.
        if (field < 1 || field > 19 || (Field(field) == Field::SpeedLimit && !FitsSpeedField(value)))
            return TScriptValue();
        SetFeatureField(Context().Current(), Field(field), uint32_t(uint64_t(value)));
        return TScriptValue();
    });
    m_interpreter.AddFunction("set_speed_limit", 1, [this](CScriptInterpreter&, TArguments arguments) {
        const int64_t value = ApiInteger(arguments[0], "set_speed_limit");
        if (FitsSpeedField(value))
            SetFeatureField(Context().Current(), Field::SpeedLimit, uint32_t(value));
        return TScriptValue();
    });
    m_interpreter.AddFunction("set_osm_speed_limit", 1, [this](CScriptInterpreter&, TArguments arguments) {
        TImportedObject& object = Context().Current();
        const FeatureInfo info = FeatureInfo::FromWord(object.featureInfo);
        // An object that is not a route counts as having no limit, so the comparison below accepts
        // a new one.
        const uint32_t current = info.IsRoute() ? info.SpeedLimit() : 0;
        const double speed = ParseSpeedText(String(ApiText(arguments[0], "set_osm_speed_limit")));
        // Rounds halves away from zero: 49.5 becomes 50, and 255.4 stays at 255 while 255.5
        // becomes 256 and is rejected.
        const double rounded = std::trunc(speed < 0 ? speed - 0.5 : speed + 0.5);
        // Written as a negated range test so that a NaN, for which both comparisons are false, is
        // rejected too and never converted to an integer.
        if (!(rounded >= 0 && rounded <= double(KMaxSpeedLimit)))
            return TScriptValue();
        const auto limit = uint32_t(rounded);
        // With a limit of 50, a text of 30 lowers it to 30 and a text of 70 changes nothing.
        if (current == 0 || limit < current)
            SetFeatureField(object, Field::SpeedLimit, limit);
        return TScriptValue();
    });
    m_interpreter.AddFunction("set_feature_type", 1, [this](CScriptInterpreter&, TArguments arguments) {
        SetFeatureTypeName(Context().Current().featureInfo, ApiText(arguments[0], "set_feature_type"));
        return TScriptValue();
    });
    // Setters that put a constant into a field.
    static constexpr struct {
        const char* name;
        Field field;
        uint32_t value;
    } KConstants[] = {
        {"set_one_way_forward", Field::OneWay, 1},
        {"set_one_way", Field::OneWay, 1},
        {"set_one_way_backward", Field::OneWayBackward, 1},
        {"set_two_way", Field::OneWay, 0},
        {"set_roundabout", Field::Roundabout, 1},
        {"set_toll", Field::Toll, 1},
        {"set_bridge", Field::Route, 1},
        {"set_tunnel", Field::Route, 2},
        {"set_other_access_restricted", Field::OtherAccess, 1},
    };
    // Each function keeps its own copy of its table row. Rows that share a field overwrite each
    // other, so set_tunnel after set_bridge leaves 2 in the Route field.
    for (const auto& setter : KConstants)
        m_interpreter.AddFunction(setter.name, 0, [this, setter](CScriptInterpreter&, TArguments) {
            SetFeatureField(Context().Current(), setter.field, setter.value);
            return TScriptValue();
        });
    // Setters that take a number into a field as it is.
    static constexpr std::pair<const char*, Field> KValues[] = {
        {"set_sub_type", Field::SubType}, {"set_level", Field::Level}, {"set_feature_info_raw_value", Field::RawValue}};
    for (const auto& entry : KValues)
        m_interpreter.AddFunction(
            entry.first, 1,
            [this, name = entry.first, field = entry.second](CScriptInterpreter&, TArguments arguments) {
                // The captured name is used only to report an argument that is not a number.
                SetFeatureField(Context().Current(), field, ApiWord(arguments[0], name));
                return TScriptValue();
            });
    // Access setters: a value of 0 (no access) puts the restriction bits into the field.
    static constexpr struct {
        const char* name;
        Field field;
        uint32_t restricted;
    } KAccess[] = {
        {"set_public_access", Field::PublicAccess, 0x38000000},
        {"set_pedestrian_access", Field::PedestrianAccess, 1},
        {"set_cycle_access", Field::CycleAccess, 1},
        {"set_motor_vehicle_access", Field::MotorVehicleAccess, 1},
        {"set_vehicle_access", Field::VehicleAccess, 0x70000000},
        {"set_emergency_vehicle_access", Field::EmergencyVehicleAccess, 1},
    };
    for (const auto& setter : KAccess)
        m_interpreter.AddFunction(setter.name, 1, [this, setter](CScriptInterpreter&, TArguments arguments) {
            // The argument says whether access is allowed, while the field holds the restriction,
            // so the sense is reversed: set_cycle_access(0) stores 1 and set_cycle_access(1)
            // stores 0. A fraction is truncated first, so 0.5 restricts as 0 does.
            const uint32_t value = ApiWord(arguments[0], setter.name) == 0 ? setter.restricted : 0;
            SetFeatureField(Context().Current(), setter.field, value);
            return TScriptValue();
        });
}

} // namespace ZandrivelCore::ImportRules
