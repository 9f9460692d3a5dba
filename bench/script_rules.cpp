// One typical script rule (a road's speed limit and one-way flag from its
// tags, its reference copied, the object committed) applied to 100,000 source
// objects, beside the same decisions written as XML rules, and beside Lua 5.4
// running the equivalent script through the same kind of bindings. Every
// variant is checked to give the same objects before it is timed.

#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "importrules/rules/ObjectInput.h"
#include "importrules/rules/RuleSet.h"
#include "importrules/xml/ImportRuleLog.h"
#include "mapdata/expressions/ExpressionValue.h"
#include "mapdata/objects/FeatureInfo.h"
#include "support/ImportRulesTestSupport.h"

#include <cstdint>
#include <lua.hpp>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

using namespace ZandrivelCore;

namespace {

using Testing::TFakeInput;

constexpr size_t KObjectCount = 100000;

std::vector<std::unique_ptr<TFakeInput>> MakeObjects() {
    // The null entry leaves about a fifth of the objects without a highway tag. The rules commit
    // nothing for those, so the cost of a failed first test is timed too.
    static const char* const KHighways[] = {"motorway", "primary", "residential", "service", nullptr};
    std::vector<std::unique_ptr<TFakeInput>> objects;
    uint64_t state = 12345;
    for (size_t i = 0; i < KObjectCount; ++i) {
        // A linear congruential generator whose unsigned arithmetic wraps at 2^64. The fixed start
        // gives the same objects in every run. The choices below use high bits, because the low
        // bits of such a generator repeat after short periods.
        state = state * 6364136223846793005u + 1442695040888963407u;
        auto object = std::make_unique<TFakeInput>();
        if (const char* highway = KHighways[(state >> 33) % 5])
            object->Attributes().emplace_back(String("highway"), String(highway));
        if ((state >> 40) % 3 == 0)
            object->Attributes().emplace_back(String("oneway"), String("yes"));
        if ((state >> 45) % 2 == 0)
            object->Attributes().emplace_back(String("ref"), String("E" + std::to_string((state >> 50) % 100)));
        // None of the rules reads the name. It is there as one more attribute that a lookup has to
        // pass.
        object->Attributes().emplace_back(String("name"), String("Street " + std::to_string(i)));
        objects.push_back(std::move(object));
    }
    return objects;
}

// The three rule texts must be changed together, since CheckedDigest stops the benchmarks once
// their results part. For a motorway with oneway = yes each has to give limit 110 and the one-way
// flag; a service road gets 50.
const char KScriptRules[] = R"(<ZandrivelImportRules><file_type name="*.osm"><script><![CDATA[
    if (exists("highway")) {
        var highway = in("highway")
        if (highway == "motorway") { set_speed_limit(110) }
        else if (highway == "primary") { set_speed_limit(70) }
        else { set_speed_limit(50) }
        if (exists("oneway") && in("oneway") == "yes") { set_one_way() }
        attrib["ref"] = in("ref")
        commit("roads", "", LINE)
    }
]]></script></file_type></ZandrivelImportRules>)";

const char KXmlRules[] = R"(<ZandrivelImportRules><file_type name="*.osm"><if test="highway">
    <set_speed_limit test="highway = 'motorway'" value="110"/>
    <set_speed_limit else="highway = 'primary'" value="70"/>
    <set_speed_limit else="1" value="50"/>
    <set_one_way test="oneway = 'yes'"/>
    <set name="ref" value="ref"/>
    <commit layer="roads" type="line"/>
</if></file_type></ZandrivelImportRules>)";

// Running this text only defines the function rule, which is then called for each object. Without
// a ref tag, input gives nil, and assigning nil leaves attrib without that key, so the commit adds
// no attribute for it.
const char KLuaScript[] = R"(
function rule()
    if exists("highway") then
        local highway = input("highway")
        if highway == "motorway" then set_speed_limit(110)
        elseif highway == "primary" then set_speed_limit(70)
        else set_speed_limit(50) end
        if input("oneway") == "yes" then set_one_way() end
        attrib.ref = input("ref")
        commit("roads", 1)
    end
end)";

// What the objects came to: a digest the variants must agree on.
struct TDigest {
    // The three fields are sums over all committed objects, so comparing variants needs no stored
    // copies of 100,000 results.
    size_t objects = 0;
    uint64_t words = 0;
    size_t attributeUnits = 0;
    // The defaulted comparison takes in every field, including one added later.
    bool operator==(const TDigest&) const = default;
};

// Serves the script and the XML rules alike, because both are read from the same kind of document
// by the same rule set. Reading happens once in the constructor and stays out of the timed Apply.
class TRulesVariant {
public:
    explicit TRulesVariant(const char* document) {
        MemoryInputStream stream(document, std::char_traits<char>::length(document));
        if (m_set.Read(stream, &m_log) != 0)
            throw std::runtime_error("the benchmark's rules do not read");
    }
    TDigest Apply(const std::vector<std::unique_ptr<TFakeInput>>& objects) {
        TDigest digest;
        // The vector is shared by all objects, which spares an allocation for each. Everything
        // found in it after a call is counted, so the sums hold only if the call replaces what the
        // previous object left.
        ImportRules::CRuleSet::Outputs outputs;
        for (const auto& object : objects) {
            // Both documents contain exactly one file_type element, so its rules are at index 0.
            ImportRules::CRuleSet::Apply(*object, *m_set.FileTypeRules()[0], outputs, -1);
            for (const auto& output : outputs) {
                ++digest.objects;
                digest.words += output->featureInfo;
                digest.attributeUnits += output->attributes.Length();
            }
        }
        return digest;
    }

private:
    // Shows why a rule failed, should one.
    ImportRules::CImportRuleLog m_log;
    // Declared after the log, so it is destroyed first, while the log it was given still exists.
    ImportRules::CRuleSet m_set;
};

// The Lua side's current object: the same fields the script API binds.
struct TLuaObject {
    // Neither pointer owns anything: the input belongs to the object list and the digest to the
    // running TLuaVariant::Apply, which sets both before it calls the script.
    const TFakeInput* input = nullptr;
    FeatureInfo info;
    TDigest* digest = nullptr;
};

// Every bound function is a closure whose first upvalue is the address of the variant's m_object.
// That is how plain C functions reach the current object without a global.
TLuaObject* LuaObject(lua_State* state) { return static_cast<TLuaObject*>(lua_touserdata(state, lua_upvalueindex(1))); }

// Returns the value of the first attribute with this name, or nil if there is none. The search is
// linear, so a missing tag costs a pass over all the attributes.
int LuaInput(lua_State* state) {
    const String name(luaL_checkstring(state, 1));
    for (const auto& [key, value] : LuaObject(state)->input->Attributes())
        if (key.Equals(name)) {
            const std::string text = value.ToUtf8();
            lua_pushlstring(state, text.data(), text.size());
            return 1;
        }
    lua_pushnil(state);
    return 1;
}

int LuaExists(lua_State* state) {
    // Called as an ordinary function on the same stack, it leaves the value or nil on top. The
    // boolean is pushed above it, and returning 1 hands only that to the script. A tag with an
    // empty value still exists, since only nil counts as missing.
    LuaInput(state);
    lua_pushboolean(state, !lua_isnil(state, -1));
    return 1;
}

int LuaSetSpeedLimit(lua_State* state) {
    // Writes into the feature info of the current object, which stays there until LuaCommit takes
    // its word. A limit set after the commit would have no effect on the digest.
    LuaObject(state)->info.SetField(FeatureInfo::Field::SpeedLimit, uint32_t(luaL_checkinteger(state, 1)));
    return 0;
}

int LuaSetOneWay(lua_State* state) {
    LuaObject(state)->info.SetField(FeatureInfo::Field::OneWay, 1);
    return 0;
}

// Commits as the script API does: the attributes of the attrib table into an
// attribute string, with the current feature-info word.
int LuaCommit(lua_State* state) {
    // The layer and type passed by the script are not looked at; they only make the call resemble
    // the one in the other rules.
    TLuaObject* object = LuaObject(state);
    String attributes;
    lua_getglobal(state, "attrib");
    // A nil key starts the traversal. lua_next replaces the key by the next key and its value, and
    // at the end leaves only the table.
    lua_pushnil(state);
    while (lua_next(state, -2) != 0) {
        // lua_tostring changes a number on the stack into a string, which would confuse lua_next
        // if done to a key. The script's only key, ref, is a string already.
        attributes.SetAttribute(String(lua_tostring(state, -2)), String(lua_tostring(state, -1)));
        // Removes the value but keeps the key, from which lua_next goes on.
        lua_pop(state, 1);
    }
    lua_pop(state, 1);
    // The same three sums as in TRulesVariant::Apply, or the digests could not be compared.
    ++object->digest->objects;
    object->digest->words += object->info.Word();
    object->digest->attributeUnits += attributes.Length();
    return 0;
}

class TLuaVariant {
public:
    TLuaVariant() : m_state(luaL_newstate()) {
        luaL_openlibs(m_state);
        const std::pair<const char*, lua_CFunction> functions[] = {{"input", LuaInput},
                                                                   {"exists", LuaExists},
                                                                   {"set_speed_limit", LuaSetSpeedLimit},
                                                                   {"set_one_way", LuaSetOneWay},
                                                                   {"commit", LuaCommit}};
        for (const auto& [name, function] : functions) {
            // The closure keeps the bare address of m_object, so the variant must stay where it
            // was built for as long as the state lives.
            lua_pushlightuserdata(m_state, &m_object);
            lua_pushcclosure(m_state, function, 1);
            lua_setglobal(m_state, name);
        }
        if (luaL_dostring(m_state, KLuaScript) != LUA_OK)
            throw std::runtime_error(lua_tostring(m_state, -1));
    }
    ~TLuaVariant() { lua_close(m_state); }
    // A copy would close the same Lua state a second time, and its functions would still write to
    // the first variant's m_object. Deleting the copies also rules out moving.
    TLuaVariant(const TLuaVariant&) = delete;
    TLuaVariant& operator=(const TLuaVariant&) = delete;

    TDigest Apply(const std::vector<std::unique_ptr<TFakeInput>>& objects) {
        TDigest digest;
        // Points to a local variable, so it is good only until this call returns; each call sets
        // it anew.
        m_object.digest = &digest;
        for (const auto& object : objects) {
            m_object.input = object.get();
            // Without this reset a one-way flag set for one object would carry over to the next
            // one, which may have no oneway tag.
            m_object.info = FeatureInfo();
            // A fresh attrib per object, as the engine loads the variables per run.
            lua_newtable(m_state);
            lua_setglobal(m_state, "attrib");
            lua_getglobal(m_state, "rule");
            // No arguments and no results, so a successful call leaves the stack as it was,
            // however many objects follow. A failing one leaves its message on top.
            if (lua_pcall(m_state, 0, 0, 0) != LUA_OK)
                throw std::runtime_error(lua_tostring(m_state, -1));
        }
        return digest;
    }

private:
    lua_State* m_state;
    TLuaObject m_object;
};

const std::vector<std::unique_ptr<TFakeInput>>& Objects() {
    static const auto objects = MakeObjects();
    return objects;
}

// All three give the same objects, or the timings compare nothing.
const TDigest& CheckedDigest() {
    // Computed on the first call and kept, so the check runs once for all three benchmarks. If it
    // throws, the static stays unset and the next call tries again.
    static const TDigest digest = [] {
        TRulesVariant script(KScriptRules);
        TRulesVariant xml(KXmlRules);
        TLuaVariant lua;
        const TDigest expected = xml.Apply(Objects());
        // The XML result is the yardstick. The test for zero objects is needed because three
        // variants that all commit nothing would agree as well.
        if (!(script.Apply(Objects()) == expected) || !(lua.Apply(Objects()) == expected) || expected.objects == 0)
            throw std::runtime_error("the variants decide differently");
        return expected;
    }();
    return digest;
}

template <typename Variant>
void ApplyVariant(benchmark::State& state, Variant& variant) {
    // Called for its check alone. Being ahead of the loop, it also has the source objects made
    // before the clock starts.
    CheckedDigest();
    for (auto _ : state)
        benchmark::DoNotOptimize(variant.Apply(Objects()));
    // Counts source objects, not committed ones: at 50 ms for an iteration, 100,000 objects come
    // to 500 ns each.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(KObjectCount));
}

void BM_ScriptRule(benchmark::State& state) {
    // Built outside the timed loop, so parsing the rules isn't part of the figure; the same holds
    // for the XML and Lua benchmarks.
    TRulesVariant variant(KScriptRules);
    ApplyVariant(state, variant);
}

void BM_XmlRules(benchmark::State& state) {
    TRulesVariant variant(KXmlRules);
    ApplyVariant(state, variant);
}

void BM_LuaScript(benchmark::State& state) {
    TLuaVariant variant;
    ApplyVariant(state, variant);
}

} // namespace

BENCHMARK(BM_ScriptRule)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlRules)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaScript)->Unit(benchmark::kMillisecond);
