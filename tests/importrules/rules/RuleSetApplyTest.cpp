/*
 * Applies small rule documents to fake source objects and compares the committed objects with a
 * table of expectations. Each case reads its rules into a new set, applies the first file-type
 * array and checks layer, object type, attribute text and, where given, the feature word. Two more
 * tests cover a failing evaluation and the choice of an array by file name. Order matters in the
 * rules: a commit copies the state at that moment, and later rules change just what later commits
 * see.
 */
#include "foundation/core/Result.h"
#include "mapdata/objects/FeatureInfo.h"
#include "support/ImportRulesTestSupport.h"

#include <optional>

#include <gtest/gtest.h>

namespace ZandrivelCore::ImportRules {
namespace {

using Testing::ReadRules;
using Testing::RulesDocument;
using Testing::TFakeInput;

// Attributes are in their stored form: the label, then a zero character before each name=value
// pair. A feature word left out is not compared.
struct TExpected {
    const char* layer;
    int32_t objectType;
    std::u16string attributes;
    std::optional<uint32_t> featureInfo = std::nullopt;
};

struct TApplyCase {
    const char* name;
    const char* rules;
    TFakeInput input;
    // -1 is an unknown type, which a bare commit does not emit; 0 is a point, 1 a line and 2 a
    // polygon.
    int32_t sourceType;
    std::vector<TExpected> outputs;
};

// Route word with a speed limit, as SetField makes it from the default word.
uint32_t RouteWithSpeed(uint32_t kmh) {
    FeatureInfo info = FeatureInfo::FromWord(FeatureInfo::KDefaultWord);
    info.SetField(FeatureInfo::Field::SpeedLimit, kmh);
    return info.Word();
}

// Changes one field of a given word, so that an expected word can be built from another, as when
// access 1 has to undo access 0.
uint32_t WithField(uint32_t word, FeatureInfo::Field field, uint32_t value) {
    FeatureInfo info = FeatureInfo::FromWord(word);
    info.SetField(field, value);
    return info.Word();
}

// An else link is tried when no link before it held. With a, b and c all 1, A comes out alone;
// with a = 0, b is tried and B comes out; all 0 gives nothing.
const char KChain[] = R"(<commit test="a=1" layer="A"/><commit else="b=1" layer="B"/><commit else="c=1" layer="C"/>)";
// The second rule can lower a limit but not raise it: after 50, a maxspeed of 30 gives 30, 70
// leaves 50 and 300 is ignored.
const char KSpeed[] = R"(<set_speed_limit value="50"/><set_osm_speed_limit name="maxspeed"/><commit/>)";

std::vector<TApplyCase> Cases() {
    // Access value 0 turns the restriction on, so the field is filled with ones where the rule has
    // a 0.
    const uint32_t noPedestrians = WithField(FeatureInfo::KDefaultWord, FeatureInfo::Field::PedestrianAccess, ~0u);
    // Expected texts with a zero character carry their length, since a plain literal would end at
    // the first zero: the one with ref=old and src_lanes=2 is 1 + 7 + 1 + 11 = 20. There ref is
    // not copied, because the object already has an unprefixed ref, while lanes is missing and
    // comes in as src_lanes. A group restores the state it began with, an if does not. The speed
    // 255.9 is cut to 255, while 300 and -1 leave the field alone. A sub-type of 3 goes in at bit
    // 21, beside the feature type.
    return {
        {"unknown type is not committed", "<commit/>", {}, -1, {}},
        {"set_point makes it a point", "<set_point/><commit/>", {}, -1, {{"", 0, u""}}},
        {"commit with a type", R"(<commit type="polygon"/>)", {}, -1, {{"", 2, u""}}},
        {"two commits, the set between changes the second",
         R"(<commit layer="a"/><set name="k" value="'v'"/><commit layer="b"/>)",
         {},
         1,
         {{"a", 1, u""}, {"b", 1, std::u16string(u"\0k=v", 4)}}},
        {"a group's changes go at its end",
         R"(<set_layer name="outer"/><group><set_layer name="inner"/><commit/></group><commit/>)",
         {},
         0,
         {{"inner", 0, u""}, {"outer", 0, u""}}},
        {"an if's changes stay", R"(<if test="1"><set_layer name="inner"/></if><commit/>)", {}, 0, {{"inner", 0, u""}}},
        {"break leaves the group only",
         R"(<group><break/><commit layer="g"/></group><commit layer="after"/>)",
         {},
         0,
         {{"after", 0, u""}}},
        {"exit ends everything, earlier commits stay",
         R"(<commit layer="before"/><group><exit/><commit layer="g"/></group><commit layer="after"/>)",
         {},
         0,
         {{"before", 0, u""}}},
        {"break at the top level", R"(<commit layer="a"/><break/><commit layer="b"/>)", {}, 0, {{"a", 0, u""}}},
        {"chain: first link", KChain, {{"a", "1"}, {"b", "1"}, {"c", "1"}}, 0, {{"A", 0, u""}}},
        {"chain: second link", KChain, {{"a", "0"}, {"b", "1"}, {"c", "1"}}, 0, {{"B", 0, u""}}},
        {"chain: third link", KChain, {{"a", "0"}, {"b", "0"}, {"c", "1"}}, 0, {{"C", 0, u""}}},
        {"chain: no link", KChain, {{"a", "0"}, {"b", "0"}, {"c", "0"}}, 0, {}},
        {"a rule without condition ends the chain",
         R"(<commit test="a=1" layer="A"/><set_layer name="x"/><commit else="b=1" layer="B"/>)",
         {{"a", "1"}, {"b", "1"}},
         0,
         {{"A", 0, u""}, {"B", 0, u""}}},
        {"else first acts as a test", R"(<commit else="b=1" layer="B"/>)", {{"b", "1"}}, 0, {{"B", 0, u""}}},
        {"else first, false", R"(<commit else="b=1" layer="B"/>)", {{"b", "0"}}, 0, {}},
        {"an empty set changes nothing",
         R"(<set name="k" value="'v'"/><set name="k" value="''"/><commit/>)",
         {},
         0,
         {{"", 0, std::u16string(u"\0k=v", 4)}}},
        {"set from a source variable",
         R"(<set name="ref" value="ref"/><commit/>)",
         {{"ref", "E6"}},
         0,
         {{"", 0, std::u16string(u"\0ref=E6", 7)}}},
        {"copy everything, name becomes the label",
         R"(<copy name="*"/><commit/>)",
         {{"name", "Avenyn"}, {"ref", "E6"}},
         0,
         {{"", 0, std::u16string(u"Avenyn\0ref=E6", 13)}}},
        {"copy with prefix only where the object has nothing",
         R"(<set name="ref" value="'old'"/><copy name="ref" prefix="src_"/><copy name="lanes" prefix="src_"/><commit/>)",
         {{"ref", "E6"}, {"lanes", "2"}},
         0,
         {{"", 0, std::u16string(u"\0ref=old\0src_lanes=2", 20)}}},
        {"speed 70 over 50 keeps 50", KSpeed, {{"maxspeed", "70"}}, 0, {{"", 0, u"", RouteWithSpeed(50)}}},
        {"speed 30 under 50 lowers it", KSpeed, {{"maxspeed", "30"}}, 0, {{"", 0, u"", RouteWithSpeed(30)}}},
        {"speed 300 is out of range", KSpeed, {{"maxspeed", "300"}}, 0, {{"", 0, u"", RouteWithSpeed(50)}}},
        {"speed on a non-route is taken",
         R"(<set_osm_speed_limit name="maxspeed"/><commit/>)",
         {{"maxspeed", "70"}},
         0,
         {{"", 0, u"", RouteWithSpeed(70)}}},
        {"value speed 300 leaves the field",
         R"(<set_speed_limit value="300"/><commit/>)",
         {},
         0,
         {{"", 0, u"", FeatureInfo::KDefaultWord}}},
        {"value speed -1 leaves the field",
         R"(<set_speed_limit value="-1"/><commit/>)",
         {},
         0,
         {{"", 0, u"", FeatureInfo::KDefaultWord}}},
        {"value speed 255 is kept",
         R"(<set_speed_limit value="255.9"/><commit/>)",
         {},
         0,
         {{"", 0, u"", RouteWithSpeed(255)}}},
        {"access 0 restricts", R"(<set_pedestrian_access value="0"/><commit/>)", {}, 0, {{"", 0, u"", noPedestrians}}},
        {"access 1 clears the restriction",
         R"(<set_pedestrian_access value="0"/><set_pedestrian_access value="1"/><commit/>)",
         {},
         0,
         {{"", 0, u"", WithField(noPedestrians, FeatureInfo::Field::PedestrianAccess, 0)}}},
        {"a value without a number changes nothing",
         R"(<set_level value="nosuch"/><commit/>)",
         {},
         0,
         {{"", 0, u"", FeatureInfo::KDefaultWord}}},
        {"raw value keeps all 32 bits",
         R"(<set_feature_info_raw_value value="4294967295"/><commit/>)",
         {},
         0,
         {{"", 0, u"", 0xFFFFFFFFu}}},
        {"commit with feature type and sub-type",
         R"(<commit feature_type="footway"/><commit sub_type="3" feature_type="zqx"/>)",
         {},
         0,
         {{"", 0, u"", FeatureInfo(FeatureType::Footway).Word()},
          {"", 0, u"", (3u << 21) | FeatureInfo(FeatureType::FromLetters("zqx")).Word()}}},
    };
}

TEST(RuleSetApply, Cases) {
    // The vector from Cases lives until the loop ends, so references into it hold.
    for (auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        CRuleSet set;
        ASSERT_EQ(ReadRules(set, RulesDocument(c.rules)), 0u);
        CRuleSet::Outputs outputs;
        CRuleSet::Apply(c.input, *set.FileTypeRules().at(0), outputs, c.sourceType);
        // Stops here on a wrong count, because the loop below indexes both lists.
        ASSERT_EQ(outputs.size(), c.outputs.size());
        for (size_t i = 0; i < outputs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(outputs[i]->layer, c.outputs[i].layer);
            EXPECT_EQ(outputs[i]->objectType, c.outputs[i].objectType);
            EXPECT_EQ(std::u16string(outputs[i]->attributes.View()), c.outputs[i].attributes);
            if (c.outputs[i].featureInfo) {
                EXPECT_EQ(outputs[i]->featureInfo, *c.outputs[i].featureInfo);
            }
        }
    }
}

TEST(RuleSetApply, AFailingEvaluationLeavesNoOutputs) {
    CRuleSet set;
    ASSERT_EQ(ReadRules(set, RulesDocument(R"(<commit/><set_level value="1 / zero"/><commit/>)")), 0u);
    TFakeInput input{{"zero", "0"}};
    CRuleSet::Outputs outputs;
    // An object from an earlier use, to show that a failing application clears what was there
    // before as well as what its own first commit made.
    outputs.push_back(std::make_unique<TImportedObject>());
    EXPECT_EQ(ResultOf([&] { CRuleSet::Apply(input, *set.FileTypeRules().at(0), outputs, 0); }), Result::DivideByZero);
    EXPECT_TRUE(outputs.empty());
}

TEST(RuleSetApply, FindFileTypeRule) {
    CRuleSet set;
    ASSERT_EQ(
        ReadRules(set, RulesDocument(R"(<file_type name="*.osm"/><file_type name="*.mvt"/><file_type name="shp"/>)"
                                     R"(<file_type name="tiles/*.pbf"/>)")),
        0u);
    // The arrays keep document order, so index 0 is the osm pattern and 3 the tiles one; results
    // are compared by address.
    const auto& rules = set.FileTypeRules();
    struct TApplyCase {
        const char* name;
        const char16_t* fileName;
        const CRuleArrayForFile* expected;
    };
    // A name without a wildcard is compared with the extension ignoring case, so ROADS.SHP finds
    // shp. A pattern can match the whole path, as for tiles/a.pbf, or its last part, as for x.osm
    // in /data.
    const TApplyCase cases[] = {
        {"whole name by pattern", u"x.mvt", rules[1].get()},
        {"extension ignoring case", u"DATA/ROADS.SHP", rules[2].get()},
        {"bare extension", u"roads.shp", rules[2].get()},
        {"path pattern", u"tiles/a.pbf", rules[3].get()},
        {"last part by pattern", u"/data/x.osm", rules[0].get()},
        {"none", u"x.gpx", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(set.FindFileTypeRule(String(c.fileName)), c.expected);
    }
}

} // namespace
} // namespace ZandrivelCore::ImportRules
