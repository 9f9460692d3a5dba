/*
 * Runs scripts inside rules documents against fake source objects and checks feature words,
 * attributes, outputs, result codes and logged messages. RunApiDocument is the path most tests
 * take: it reads a document, applies the first file-type array once and gathers code, outputs and
 * messages in one TApiOutcome. Scripts and XML rules work on the same current object, so layer,
 * fields, attributes and open groups carry over from one to the next. The last tests apply longer
 * documents themselves, to mix rules with scripts and to count records in dBASE tables.
 */
#include "foundation/core/Result.h"
#include "foundation/io/SimpleFileInputStream.h"
#include "mapdata/objects/FeatureInfo.h"
#include "support/FileTestSupport.h"
#include "support/ImportRulesTestSupport.h"

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

namespace ZandrivelCore::ImportRules {
namespace {

using Field = FeatureInfo::Field;
using Testing::ApplyOnce;
using Testing::ReadableAttributes;
using Testing::ReadRules;
using Testing::RulesDocument;
using Testing::ScriptDocument;
using Testing::TFakeInput;
using Testing::TRecordingLog;

// The default word with fields set in order, as the feature-info word sets them.
uint32_t ApiExpectedWord(std::initializer_list<std::pair<Field, uint32_t>> fields) {
    // Pairs are replayed in the order given, so a list may name a field twice: OneWay 1 then 0
    // stands for set_one_way and set_two_way.
    FeatureInfo info;
    for (const auto& [field, value] : fields)
        info.SetField(field, value);
    return info.Word();
}

// The source object of the API table: a way of a file, with three attributes.
TFakeInput ApiTableInput() {
    TFakeInput input{{"name", "Avenyn"}, {"highway", "primary"}, {"ref", "E6"}};
    // The file name answers "@filename" and the kind "@way"; neither is one of the attributes, so
    // copy("*") leaves them out.
    input.SetFileName(String("roads.osm"));
    input.SetKind(OsmKind::Way);
    return input;
}

// What is left of a run once its rule set and log are gone: the code, 0 on success, the committed
// objects it now owns and copies of the messages.
struct TApiOutcome {
    uint32_t code = 0;
    std::vector<std::unique_ptr<TImportedObject>> outputs;
    std::vector<Testing::TLoggedMessage> messages;
};

TApiOutcome RunApiDocument(const std::string& document, CObjectInput& input, int32_t sourceType = 1,
                           bool withLog = true) {
    // The reader gets the log, but scripts also report to it while they are applied, so it has to
    // live until ApplyOnce has returned.
    TRecordingLog log;
    CRuleSet set;
    TApiOutcome outcome;
    // ASSERT macros need a void function, so a failed read is just noted here, and the check below
    // keeps index 0 from being used on an empty list.
    EXPECT_EQ(ReadRules(set, document, withLog ? &log : nullptr), 0u);
    if (set.FileTypeRules().empty())
        return outcome;
    auto applied = ApplyOnce(*set.FileTypeRules()[0], input, sourceType);
    outcome.code = applied.code;
    outcome.outputs = std::move(applied.outputs);
    outcome.messages = log.messages;
    return outcome;
}

TEST(ScriptApi, FieldSettersLeaveTheirWords) {
    const uint32_t park = uint32_t(FeatureType::FromLetters("par")) << 6;
    // Field number 20, value 256 in field 9 and an unknown feature type change nothing. A higher
    // speed from set_osm_speed_limit does not replace one already set, so 70 after 50 stays 50.
    // Access 0 sets the restriction and access 1 takes it off; public and vehicle access fill
    // three bits at once. In the last row & binds before |, so 0xF00F & 0xFF is 0x0F, 3 << 6 is
    // 0xC0 and together they make 0xCF.
    const struct {
        const char* script;
        uint32_t word;
    } cases[] = {
        {"set_feature_info(4, 1)", ApiExpectedWord({{Field::OneWay, 1}})},
        {"set_feature_info(20, 1)", FeatureInfo::KDefaultWord},
        {"set_sub_type(5)", ApiExpectedWord({{Field::SubType, 5}})},
        {"set_speed_limit(50)", ApiExpectedWord({{Field::SpeedLimit, 50}})},
        {"set_osm_speed_limit(\"30 km/h\")", ApiExpectedWord({{Field::SpeedLimit, 30}})},
        {"set_speed_limit(50); set_osm_speed_limit(\"70\")", ApiExpectedWord({{Field::SpeedLimit, 50}})},
        // Speeds the field cannot hold would wrap (300 to 44 km/h): they change nothing.
        {"set_speed_limit(300)", FeatureInfo::KDefaultWord},
        {"set_speed_limit(-1)", FeatureInfo::KDefaultWord},
        {"set_speed_limit(50); set_speed_limit(256)", ApiExpectedWord({{Field::SpeedLimit, 50}})},
        {"set_feature_info(9, 256)", FeatureInfo::KDefaultWord},
        {"set_feature_type(\"nosuchtype\")", FeatureInfo::KDefaultWord},
        {"set_feature_type(\"park\")", park},
        {"set_one_way_forward()", ApiExpectedWord({{Field::OneWay, 1}})},
        {"set_one_way()", ApiExpectedWord({{Field::OneWay, 1}})},
        {"set_one_way_backward()", ApiExpectedWord({{Field::OneWayBackward, 1}})},
        {"set_one_way(); set_two_way()", ApiExpectedWord({{Field::OneWay, 1}, {Field::OneWay, 0}})},
        {"set_roundabout()", ApiExpectedWord({{Field::Roundabout, 1}})},
        {"set_toll()", ApiExpectedWord({{Field::Toll, 1}})},
        {"set_level(-2)", ApiExpectedWord({{Field::Level, uint32_t(-2)}})},
        {"set_bridge()", ApiExpectedWord({{Field::Route, 1}})},
        {"set_tunnel()", ApiExpectedWord({{Field::Route, 2}})},
        {"set_public_access(0)", ApiExpectedWord({{Field::PublicAccess, 0x38000000}})},
        {"set_public_access(0); set_public_access(1)",
         ApiExpectedWord({{Field::PublicAccess, 0x38000000}, {Field::PublicAccess, 0}})},
        {"set_pedestrian_access(0)", ApiExpectedWord({{Field::PedestrianAccess, 1}})},
        {"set_cycle_access(0)", ApiExpectedWord({{Field::CycleAccess, 1}})},
        {"set_motor_vehicle_access(0)", ApiExpectedWord({{Field::MotorVehicleAccess, 1}})},
        {"set_vehicle_access(0)", ApiExpectedWord({{Field::VehicleAccess, 0x70000000}})},
        {"set_emergency_vehicle_access(0)", ApiExpectedWord({{Field::EmergencyVehicleAccess, 1}})},
        {"set_other_access_restricted()", ApiExpectedWord({{Field::OtherAccess, 1}})},
        {"set_feature_info_raw_value(0x12345678u)", 0x12345678u},
        {"set_feature_info_raw_value(0xF00Fu & 0xFFu | 3u << 6)", 0xCFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        TFakeInput input = ApiTableInput();
        const TApiOutcome outcome = RunApiDocument(ScriptDocument(c.script), input);
        ASSERT_EQ(outcome.code, 0u) << (outcome.messages.empty() ? "" : outcome.messages[0].text);
        ASSERT_EQ(outcome.outputs.size(), 1u);
        EXPECT_EQ(outcome.outputs[0]->featureInfo, c.word);
    }
}

TEST(ScriptApi, ReadersAndCopiesLeaveTheirAttributes) {
    // Expected texts begin with the label, then have |name=value for each attribute in name order:
    // z is set before x but x comes first. A void value, as from in("missing"), leaves no
    // attribute. An index after an attribute's name does not change the answer, whereas "@way"
    // with index 1 is void. The copy with a prefix skips highway because the object already has
    // one under the plain name, and src:name is an ordinary attribute, not the label. The dBASE
    // count is 0 as the input has no tables.
    const struct {
        const char* script;
        const char* attributes;
    } cases[] = {
        {"set(\"f\", filename()); set(\"s\", size())", "|f=roads.osm|s=0"},
        {"set(\"k\", to_string(is_osm_node()) + to_string(is_osm_way()) + to_string(is_osm_relation()))",
         "|k=falsetruefalse"},
        {"set(\"d\", dbf_record_count(\"streets\"))", "|d=0"},
        {"set(\"h\", in(\"highway\")); set(\"m\", in(\"missing\")); set(\"i\", in(\"ref\", 1))", "|h=primary|i=E6"},
        {"set(\"e\", to_string(exists(\"highway\")) + to_string(exists(\"missing\")) + to_string(exists(\"ref\", 2)))",
         "|e=truefalsetrue"},
        {"set(\"a\", in(\"@filename\")); set(\"w\", to_string(in(\"@way\"))); set(\"z\", in(\"@size\")); "
         "set(\"x\", to_string(is_var_undef(in(\"@way\", 1))))",
         "|a=roads.osm|w=true|x=true|z=0"},
        {"copy(\"high*\")", "|highway=primary"},
        {"copy(\"*\")", "Avenyn|highway=primary|ref=E6"},
        {"attrib[\"highway\"] = \"kept\"; copy(\"src:\", \"*\")", "|highway=kept|src:name=Avenyn|src:ref=E6"},
        {"layer = \"roads\"; set(\"l\", layer); set(\"t\", object_type); set(\"p\", POLYGON)", "|l=roads|p=2|t=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        TFakeInput input = ApiTableInput();
        const TApiOutcome outcome = RunApiDocument(ScriptDocument(c.script), input);
        ASSERT_EQ(outcome.code, 0u) << (outcome.messages.empty() ? "" : outcome.messages[0].text);
        ASSERT_EQ(outcome.outputs.size(), 1u);
        EXPECT_EQ(ReadableAttributes(outcome.outputs[0]->attributes), c.attributes);
    }
}

// A Result from the API leaves the run unchanged and unreported.
TEST(ScriptApi, UnsuitableFeatureTypesPassTheirResultThrough) {
    // set_feature_type("park") works on the default word, as in the setters' test; it is the
    // bridge set before it that makes it fail. A type refused in commit gives the same code as one
    // refused in set_feature_type.
    const struct {
        const char* script;
        uint32_t code;
    } cases[] = {
        {"set_feature_type(\"motorway\")", Result::RouteAttributeOnNonRoute},
        {"set_bridge(); set_feature_type(\"park\")", Result::NonRouteAttributeOnRoute},
        {"commit(\"roads\", \"motorway\")", Result::RouteAttributeOnNonRoute},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        TFakeInput input = ApiTableInput();
        const TApiOutcome outcome = RunApiDocument(ScriptDocument(c.script), input);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_TRUE(outcome.outputs.empty());
        EXPECT_TRUE(outcome.messages.empty());
    }
}

struct TEdgeCase {
    const char* name;
    std::string document;
    TFakeInput input;
    int32_t sourceType;
    // Per output: layer, object type, attributes.
    std::vector<std::tuple<const char*, int32_t, const char*>> outputs;
    uint32_t word = FeatureInfo::KDefaultWord;
};

TEST(ScriptApi, EdgeCases) {
    // "@layer" is stored here as a plain attribute, to show that a script still gets void for it,
    // while the kind makes "@node" true.
    TFakeInput tileFeature{{"@layer", "roads"}, {"class", "primary"}};
    tileFeature.SetKind(OsmKind::Node);
    // Void and the empty text both remove an attribute. Numbers are written in the shortest form
    // that reads back the same: 0.1 + 0.2 gives 0.30000000000000004 and 3.0 gives 3; a list and a
    // boolean are dropped. Object types 7 and 5 are ignored, so the point stays a point and the
    // commit keeps polygon 2. end_group brings back the state from before start_group, so g is
    // missing from the second object; without it the group's layer is still there for the commit
    // after the script.
    const TEdgeCase cases[] = {
        {"the label is attrib's name, read and written",
         RulesDocument(
             R"(<copy name="name"/><script>set("was", attrib["name"]); attrib["name"] = "New"</script><commit/>)"),
         {{"name", "Avenyn"}},
         0,
         {{"", 0, "New|was=Avenyn"}}},
        {"set with void and with the empty text remove",
         RulesDocument(R"(<copy name="*"/><script>var nothing; set("a", nothing); set("b", "")</script><commit/>)"),
         {{"a", "1"}, {"b", "2"}, {"c", "3"}},
         0,
         {{"", 0, "|c=3"}}},
        {"doubles shortest, other values dropped",
         ScriptDocument(
             R"(attrib["d"] = 0.1 + 0.2; attrib["t"] = 3.0; attrib["h"] = 0.5; attrib["v"] = [1]; attrib["b"] = true; attrib["n"] = 7)"),
         {},
         0,
         {{"", 0, "|d=0.30000000000000004|h=0.5|n=7|t=3"}}},
        {"object_type 7 is ignored", ScriptDocument("object_type = 7"), {}, 0, {{"", 0, ""}}},
        {"object_type 1 makes a line", ScriptDocument("object_type = 1"), {}, 0, {{"", 1, ""}}},
        {"commit with the empty type name and type 5 keeps the type",
         RulesDocument(R"(<script>commit("lay", "", 5)</script>)"),
         {},
         2,
         {{"lay", 2, ""}}},
        {"@layer is void and @node true for a tile feature",
         ScriptDocument(
             R"(set("l", to_string(is_var_undef(in("@layer")))); set("n", to_string(in("@node"))); set("c", in("class")))"),
         tileFeature,
         0,
         {{"", 0, "|c=primary|l=true|n=true"}}},
        {"the group sequence commits two objects",
         RulesDocument(R"(<script>start_group(); set("g", "1"); commit(); end_group(); commit()</script>)"),
         {},
         0,
         {{"", 0, "|g=1"}, {"", 0, ""}}},
        {"a field set before a layer change is in the committed copy",
         RulesDocument(R"(<script>set_toll(); layer = "tolls"; commit("", "", LINE)</script>)"),
         {},
         -1,
         {{"tolls", 1, ""}},
         ApiExpectedWord({{Field::Toll, 1}})},
        {"a commit of an unknown type emits nothing", RulesDocument(R"(<script>commit("x")</script>)"), {}, -1, {}},
        {"a group left open stays for the rules after the script",
         RulesDocument(R"(<script>start_group(); layer = "inner"</script><commit/>)"),
         {},
         0,
         {{"inner", 0, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeInput input = c.input;
        const TApiOutcome outcome = RunApiDocument(c.document, input, c.sourceType);
        ASSERT_EQ(outcome.code, 0u) << (outcome.messages.empty() ? "" : outcome.messages[0].text);
        ASSERT_EQ(outcome.outputs.size(), c.outputs.size());
        for (size_t i = 0; i < c.outputs.size(); ++i) {
            const auto& [layer, type, attributes] = c.outputs[i];
            EXPECT_EQ(outcome.outputs[i]->layer.ToUtf8(), layer);
            EXPECT_EQ(outcome.outputs[i]->objectType, type);
            EXPECT_EQ(ReadableAttributes(outcome.outputs[i]->attributes), attributes);
            EXPECT_EQ(outcome.outputs[i]->featureInfo, c.word);
        }
    }
}

TEST(ScriptApi, ExistsIsFalseExactlyWhenInIsVoid) {
    for (const char* name : {"highway", "missing", "@node", "@way", "@layer", "@filename", "@size", "@other"}) {
        SCOPED_TRACE(name);
        TFakeInput input = ApiTableInput();
        // An attribute with this name is present, so exists must agree with in about hiding it and
        // not just find it in the list.
        input.Add("@layer", "roads");
        // The script compares with != since exists is right when it is the opposite of
        // is_var_undef; "same" is true if exactly one of the two is.
        const std::string script = "set(\"same\", to_string(exists(\"" + std::string(name) +
                                   "\") != is_var_undef(in(\"" + std::string(name) + "\"))))";
        const TApiOutcome outcome = RunApiDocument(ScriptDocument(script), input);
        ASSERT_EQ(outcome.outputs.size(), 1u);
        EXPECT_EQ(ReadableAttributes(outcome.outputs[0]->attributes), "|same=true");
    }
}

// Script errors and refusals end the application with Result::Corrupt and no
// outputs, with or without a reporter; the rules after the script do not run.
TEST(ScriptApi, ErrorsFailTheApplication) {
    // An error in the script is reported once if there is a reporter, while a refused end_group
    // gives the code and no message. The last text closes the CDATA section and the script element
    // and opens new ones, which makes two scripts of it: a script can end the groups it started
    // itself, not one left open by a script before it.
    const struct {
        const char* name;
        const char* script;
        bool withLog;
        size_t messages;
    } cases[] = {
        {"a syntax error without a reporter", "set(\"a\", ", false, 0},
        {"a syntax error with a reporter that returns", "set(\"a\", ", true, 1},
        {"an evaluation error with a reporter that returns", "set(\"a\", \"1\"); nosuch()", true, 1},
        {"end_group below the run's object", "end_group()", true, 0},
        {"end_group twice", "start_group(); end_group(); end_group()", true, 0},
        {"end_group of a group an earlier script opened", "start_group()]]></script><script><![CDATA[end_group()", true,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeInput input;
        // Source type 0 would let a commit after the script put out a point, so empty outputs show
        // that none ran.
        const TApiOutcome outcome = RunApiDocument(ScriptDocument(c.script), input, 0, c.withLog);
        EXPECT_EQ(outcome.code, uint32_t(Result::Corrupt));
        EXPECT_TRUE(outcome.outputs.empty());
        EXPECT_EQ(outcome.messages.size(), c.messages);
    }
}

// Rules documents that mix XML rules and scripts, read by the reader and
// applied to source objects.
TEST(ScriptApiEndToEnd, XmlRulesAndScriptsTogether) {
    // For a road with maxspeed 50 the first script commits the label inside a group, so its layer
    // and point type are gone again after end_group. The second script then sets 90,
    // set_osm_speed_limit lowers it to 50, and lanes become 2 * 2 = 4. Without maxspeed a primary
    // road gets 70, which the later rule leaves alone. The attribute source=osm, set at the top,
    // shows in both outputs.
    const std::string document = RulesDocument(R"(
        <set name="source" value="'osm'"/>
        <script><![CDATA[
            start_group()
            layer = "labels"
            if (exists("name")) { commit("", "", POINT) }
            end_group()
        ]]></script>
        <if test="highway">
            <set_line/>
            <script><![CDATA[
                if (in("highway") == "primary" && !exists("maxspeed")) { set_speed_limit(70) }
                if (exists("maxspeed")) { set_speed_limit(90) }
                attrib["ref"] = in("ref")
                attrib["lanes"] = to_int(in("lanes")) * 2
            ]]></script>
            <set_osm_speed_limit name="maxspeed"/>
            <commit layer="roads"/>
        </if>)");
    CRuleSet set;
    TRecordingLog log;
    ASSERT_EQ(ReadRules(set, document, &log), 0u);
    CRuleArrayForFile& rules = *set.FileTypeRules().at(0);
    {
        TFakeInput road{{"name", "Avenyn"}, {"highway", "primary"}, {"ref", "E6"}, {"maxspeed", "50"}, {"lanes", "2"}};
        const auto outcome = ApplyOnce(rules, road, -1);
        ASSERT_EQ(outcome.code, 0u) << (log.messages.empty() ? "" : log.messages[0].text);
        ASSERT_EQ(outcome.outputs.size(), 2u);
        EXPECT_EQ(outcome.outputs[0]->layer.ToUtf8(), "labels");
        EXPECT_EQ(outcome.outputs[0]->objectType, 0);
        // The name is absent, since the script just asks whether it exists and nothing copies it
        // to the object.
        EXPECT_EQ(ReadableAttributes(outcome.outputs[0]->attributes), "|source=osm");
        EXPECT_EQ(outcome.outputs[1]->layer.ToUtf8(), "roads");
        EXPECT_EQ(outcome.outputs[1]->objectType, 1);
        EXPECT_EQ(ReadableAttributes(outcome.outputs[1]->attributes), "|lanes=4|ref=E6|source=osm");
        EXPECT_EQ(FeatureInfo::FromWord(outcome.outputs[1]->featureInfo).SpeedLimit(), 50u);
    }
    {
        // There is no name, so no label is committed and the road is the first output.
        TFakeInput road{{"highway", "primary"}, {"lanes", "1"}};
        const auto outcome = ApplyOnce(rules, road, -1);
        ASSERT_EQ(outcome.outputs.size(), 1u);
        EXPECT_EQ(FeatureInfo::FromWord(outcome.outputs[0]->featureInfo).SpeedLimit(), 70u);
    }
    {
        TFakeInput park{{"name", "Slottsskogen"}};
        const auto outcome = ApplyOnce(rules, park, 2);
        ASSERT_EQ(outcome.outputs.size(), 1u);
        EXPECT_EQ(outcome.outputs[0]->layer.ToUtf8(), "labels");
    }
    {
        TFakeInput road{{"highway", "primary"}, {"lanes", "many"}};
        EXPECT_EQ(ApplyOnce(rules, road, -1).code, uint32_t(Result::Corrupt));
        // The log is shared with the blocks above, so a count of 1 also shows that they reported
        // nothing.
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].text.substr(0, 48), "ChaiScript Error: \"Cannot convert \"many\" to a nu");
    }
    EXPECT_TRUE(log.messages.size() == 1);
}

class ScriptApiDbase : public Testing::FileTest {};

// The NAME values of a dbfdump listing's records that are not deleted, with
// the number of records of each.
std::map<std::string, size_t> ScriptApiListedKeys(const std::string& listingPath) {
    std::ifstream listing(listingPath, std::ios::binary);
    std::map<std::string, size_t> keys;
    // An empty optional means that no live record is open, so the NAME line of a deleted record is
    // passed over; an empty string is a live record with a blank name.
    std::optional<std::string> key;
    std::string line;
    while (std::getline(listing, line)) {
        // Both lines end the record in hand, but just a new record counts it; a deletion mark
        // drops it and opens nothing.
        if (line.starts_with("Record: ") || line == "(DELETED)") {
            if (key && line != "(DELETED)")
                ++keys[*key];
            key.reset();
            if (line != "(DELETED)")
                key = std::string();
        } else if (key && line.starts_with("NAME: ")) {
            *key = line.substr(6);
            key->erase(key->find_last_not_of(' ') + 1);
            if (*key == "(NULL)")
                key->clear();
        }
    }
    // No line follows the last record to count it, so it is counted here.
    if (key)
        ++keys[*key];
    return keys;
}

TEST_F(ScriptApiDbase, RecordCountsOfTheCommittedTables) {
    const std::pair<const char*, int32_t> tables[] = {{"shapelib-keys.dbf", 0},
                                                      {"shapelib-deleted.dbf", 0},
                                                      {"goteborg-cp1252.dbf", 1252},
                                                      {"cyrillic-cp1251.dbf", 1251}};
    for (const auto& [table, codePage] : tables) {
        SCOPED_TRACE(table);
        const std::string source = std::string(ZC_SOURCE_DIR) + "/tests/importrules/data/" + table;
        std::ifstream in(source, std::ios::binary);
        Put("table.dbf", Testing::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        const std::string path = PathOf("rules.xml");
        // The file is loaded twice: prefix t looks up the object's street in the given code page,
        // and prefix all counts the whole table through "*", for which no code page is needed. The
        // temporary stream closes the file at the end of the statement, before it is read.
        std::ofstream(path)
            << R"(<ZandrivelImportRules><file name="*.shp">)"
            << R"(<dbf name="table.dbf" prefix="t" key="NAME" external_key="street" codepage=")" << codePage
            << R"("/><dbf name="table.dbf" prefix="all" key="NAME" external_key="*"/>)"
            << R"(<script>set("n", dbf_record_count("t")); set("all", dbf_record_count("all"));)"
            << R"( set("none", dbf_record_count("nosuch"))</script><commit/></file></ZandrivelImportRules>)";
        CRuleSet set;
        SimpleFileInputStream stream(path, 65536);
        ASSERT_EQ(set.Read(stream, nullptr), 0u);
        CRuleArrayForFile& rules = *set.FileRules().at(0);
        const auto listed = ScriptApiListedKeys(source + ".txt");
        size_t total = 0;
        for (const auto& entry : listed)
            total += entry.second;
        for (const auto& [name, count] : listed) {
            SCOPED_TRACE(name);
            // The listing holds the file's bytes; the source object has them as text.
            String street;
            street.ReplaceWithChars(0, 0, name.data(), name.size(), uint32_t(codePage));
            TFakeInput input;
            // A blank name from the listing gives an empty street here, which has to count the
            // blank records and not pass for a missing key.
            input.Attributes().emplace_back(String("street"), street);
            const auto outcome = ApplyOnce(rules, input);
            ASSERT_EQ(outcome.outputs.size(), 1u);
            // The attributes come in name order, and the prefix that no table has gives 0, not an
            // error.
            EXPECT_EQ(ReadableAttributes(outcome.outputs[0]->attributes),
                      "|all=" + std::to_string(total) + "|n=" + std::to_string(count) + "|none=0");
        }
    }
}

} // namespace
} // namespace ZandrivelCore::ImportRules
