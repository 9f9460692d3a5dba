/*
 * Reads small import rule documents from strings and checks the rules built from them, the errors
 * and warnings reported, and in some cases the objects that come out when the rules are applied.
 * ReadRules gives 0 on success. For a rule error the tests expect SemanticError with the offset of
 * the failing element, which they find by searching the document for its tag. Commits and
 * ApplyFirst are the two ways to look at a result: the first inspects the rule objects, the second
 * runs them. The table KFailures is read twice, once without a reporter and once with one, so that
 * both ways must end in the same code.
 */
#include "foundation/core/Result.h"
#include "importrules/rules/AttributeRules.h"
#include "importrules/rules/CommitRule.h"
#include "importrules/rules/ScriptRule.h"
#include "support/ImportRulesTestSupport.h"

#include <gtest/gtest.h>

namespace ZandrivelCore::ImportRules {
namespace {

using Testing::ReadRules;
using Testing::RulesDocument;
using Testing::SemanticError;
using Testing::TFakeInput;
using Testing::TRecordingLog;

// The commit rules of a rule list, in order.
std::vector<const CCommitRule*> Commits(const RuleList& rules) {
    // Rules of other kinds are skipped. The pointers are borrowed from the list and hold only as
    // long as the rule set keeps its rules.
    std::vector<const CCommitRule*> commits;
    for (const auto& rule : rules)
        if (const auto* commit = dynamic_cast<const CCommitRule*>(rule.get()))
            commits.push_back(commit);
    return commits;
}

// The objects the first file-type rule commits for an input without attributes.
CRuleSet::Outputs ApplyFirst(CRuleSet& set, int32_t sourceType = 0) {
    TFakeInput input;
    CRuleSet::Outputs outputs;
    // Using at() makes a set without file-type rules throw, which fails the test instead of
    // reading past the end.
    CRuleSet::Apply(input, *set.FileTypeRules().at(0), outputs, sourceType);
    return outputs;
}

TEST(RuleSetRead, OnlyTheRootMakesNoRules) {
    CRuleSet set;
    ASSERT_EQ(ReadRules(set, RulesDocument("")), 0u);
    EXPECT_TRUE(set.FileTypeRules().empty());
    EXPECT_TRUE(set.FileRules().empty());
}

TEST(RuleSetRead, RootLevelRulesShareOneImplicitOsmRuleAcrossAFileType) {
    CRuleSet set;
    ASSERT_EQ(
        ReadRules(set, RulesDocument(R"(<commit layer="a"/><file_type name="*.mvt"><commit layer="m"/></file_type>)"
                                     R"(<commit layer="b"/>)")),
        0u);
    // Two rules, not three: the commit after the file_type joins the implicit rule that the first
    // commit opened. That rule keeps the place of its first command, so it comes before "*.mvt".
    ASSERT_EQ(set.FileTypeRules().size(), 2u);
    EXPECT_EQ(set.FileTypeRules()[0]->Pattern(), "*.osm");
    EXPECT_TRUE(set.FileTypeRules()[0]->Layer().Empty());
    const auto implicit = Commits(set.FileTypeRules()[0]->Rules());
    ASSERT_EQ(implicit.size(), 2u);
    EXPECT_EQ(implicit[0]->Layer(), "a");
    EXPECT_EQ(implicit[1]->Layer(), "b");
    EXPECT_EQ(set.FileTypeRules()[1]->Pattern(), "*.mvt");
    EXPECT_EQ(Commits(set.FileTypeRules()[1]->Rules()).size(), 1u);
}

TEST(RuleSetRead, SetNamedDollarNameOrNothingSetsTheLabel) {
    // Each text starts with the space that parts it from "<set". The last one leaves the attribute
    // out altogether.
    for (const char* name : {R"( name="$")", R"( name="name")", R"( name="")", ""}) {
        SCOPED_TRACE(name);
        CRuleSet set;
        // The value is an expression, so the text needs quotes of its own inside the attribute.
        // They are gone from the result, where the label stands alone without a key.
        ASSERT_EQ(ReadRules(set, RulesDocument(std::string("<set") + name + R"( value="'Avenyn'"/><commit/>)")), 0u);
        const auto outputs = ApplyFirst(set);
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs[0]->attributes, "Avenyn");
    }
}

TEST(RuleSetRead, CommitAttributes) {
    struct TCase {
        const char* name;
        const char* attributes;
        int32_t objectType;
        uint16_t featureType;
        uint32_t subType;
    };
    // In the expected values -1 and KKeepFeatureType mean that the commit leaves the object's own
    // type alone. The attributes road_type, feature_type and osm_type all write one slot, so
    // "motorway" followed by "footway" leaves Footway.
    const TCase cases[] = {
        {"unknown type keeps the object's", R"(type="area")", -1, CCommitRule::KKeepFeatureType, 0},
        {"line", R"(type="line")", 1, CCommitRule::KKeepFeatureType, 0},
        {"no feature type keeps it", R"(type="point" sub_type="5")", 0, CCommitRule::KKeepFeatureType, 5},
        {"road_type then feature_type: the last slot wins", R"(road_type="motorway" feature_type="footway")", -1,
         FeatureType::Footway, 0},
        {"osm_type fills the same slot", R"(osm_type="steps")", -1, FeatureType::Steps, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRuleSet set;
        ASSERT_EQ(ReadRules(set, RulesDocument(std::string("<commit ") + c.attributes + "/>")), 0u);
        // The commit stands directly under the root, so it is found in the implicit rule at index
        // 0.
        const auto commits = Commits(set.FileTypeRules().at(0)->Rules());
        ASSERT_EQ(commits.size(), 1u);
        EXPECT_EQ(commits[0]->ObjectType(), c.objectType);
        EXPECT_EQ(commits[0]->GetFeatureType(), c.featureType);
        EXPECT_EQ(commits[0]->SubType(), c.subType);
    }
}

TEST(RuleSetRead, SetInsideCommitFailsAtTheSet) {
    const std::string document = RulesDocument(R"(<commit><set value="1"/></commit>)");
    CRuleSet set;
    // A set without a name is legal elsewhere, so it is the place inside the commit that fails.
    // The expected offset is that of the inner element, not of the commit around it.
    EXPECT_EQ(ReadRules(set, document), SemanticError(1, uint32_t(document.find("<set"))));
}

TEST(RuleSetRead, UnknownElementAroundACommitIsTransparentWithOneWarning) {
    TRecordingLog log;
    CRuleSet set;
    ASSERT_EQ(ReadRules(set, RulesDocument(R"(<wrapper><commit layer="x"/></wrapper>)"), &log), 0u);
    ASSERT_EQ(set.FileTypeRules().size(), 1u);
    // The commit lands in the implicit rule just as if the wrapper were not there.
    EXPECT_EQ(Commits(set.FileTypeRules()[0]->Rules()).size(), 1u);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, "unknown element <wrapper> in import rules");
}

TEST(RuleSetRead, ScriptTextIsOneBlockJoinedAcrossEntities) {
    CRuleSet set;
    ASSERT_EQ(ReadRules(set, RulesDocument("<script>set(\"a\", 1 &lt; 2);</script>")), 0u);
    const auto& rules = set.FileTypeRules().at(0)->Rules();
    ASSERT_EQ(rules.size(), 1u);
    const auto* script = dynamic_cast<const CScriptRule*>(rules[0].get());
    ASSERT_NE(script, nullptr);
    // The reader puts braces around the script, and the entity has become a plain "<". A single
    // rule shows that the pieces of text before and after the entity were not made into scripts of
    // their own.
    EXPECT_EQ(script->ScriptText(), "{set(\"a\", 1 < 2);}");
}

TEST(RuleSetRead, ScriptsRunOnlyWhenApplied) {
    CRuleSet set;
    ASSERT_EQ(ReadRules(set, RulesDocument("<script>commit();</script>")), 0u);
    // Reading only stores the text of the script. The engine is made when the rule is first
    // applied, and it then stays with the file-type rule.
    EXPECT_EQ(set.FileTypeRules().at(0)->ScriptEngine(), nullptr);
    TFakeInput input;
    CRuleSet::Outputs outputs;
    CRuleSet::Apply(input, *set.FileTypeRules().at(0), outputs, 0);
    EXPECT_EQ(outputs.size(), 1u);
    EXPECT_NE(set.FileTypeRules().at(0)->ScriptEngine(), nullptr);
}

// One row of the reader's failures: the document, the element it fails at, and
// what a reporter receives (no message for the silent failures).
struct TFailure {
    const char* name;
    // Held as a string so that a test can append more elements to it.
    std::string inside;
    // Searched with find, which gives the first match, so the text must not occur earlier in the
    // document. The nested script therefore uses "<script/>", because "<script" would match the
    // outer element.
    const char* at;
    // Null marks a failure that only the returned code shows. The status of such a row is not
    // looked at.
    const char* message;
    uint32_t status;
};

// Rows with a message come first, then the silent ones. Most messages carry ErrorMessage, but a
// table that cannot be imported carries the status of the import itself, here InvalidArgument. In
// the row with control characters "&#10;" puts a line feed into the name, and the message must
// show it as \x0A so that it stays on one line.
const TFailure KFailures[] = {
    {"commit with an unknown feature type", R"(<commit feature_type="nosuchtype"/>)", "<commit",
     "invalid feature type name nosuchtype", Result::ErrorMessage},
    {"file inside if", R"(<if test="1"><file name="*.shp"/></if>)", "<file",
     "the 'file' import rule command cannot occur inside another command like 'if' or 'group'", Result::ErrorMessage},
    {"file_type inside group", R"(<group><file_type name="*.shp"/></group>)", "<file_type",
     "the 'file_type' import rule command cannot occur inside another command like 'if' or 'group'",
     Result::ErrorMessage},
    {"file_type inside file", R"(<file name="a"><file_type name="*.shp"/></file>)", "<file_type",
     "the 'file_type' import rule command cannot occur inside another command like 'if' or 'group'",
     Result::ErrorMessage},
    {"dbf inside file_type", R"(<file_type name="*.shp"><dbf name="a.dbf" prefix="p" key="K"/></file_type>)", "<dbf",
     "the 'dbf' import rule command is legal only inside a 'file' command", Result::ErrorMessage},
    {"dbf without name", R"(<file name="a"><dbf prefix="p" key="K"/></file>)", "<dbf",
     "'dbf' import rule command has no 'name' attribute", Result::ErrorMessage},
    {"dbf without prefix", R"(<file name="a"><dbf name="a.dbf" key="K"/></file>)", "<dbf",
     "'dbf' import rule command has no 'prefix' attribute", Result::ErrorMessage},
    {"dbf without key", R"(<file name="a"><dbf name="a.dbf" prefix="p"/></file>)", "<dbf",
     "'dbf' import rule command has no 'key' attribute", Result::ErrorMessage},
    {"dbf of a document read from memory", R"(<file name="a"><dbf name="a.dbf" prefix="p" key="K"/></file>)", "<dbf",
     "could not import the DBF file 'a.dbf'", Result::InvalidArgument},
    {"a DBF name shown without its control characters",
     R"(<file name="a"><dbf name="a&#10;b.dbf" prefix="p" key="K"/></file>)", "<dbf",
     "could not import the DBF file 'a\\x0Ab.dbf'", Result::InvalidArgument},
    {"nested script", R"(<script><script/></script>)", "<script/>", "'script' import rules cannot be nested",
     Result::ErrorMessage},
    {"second root", "<ZandrivelImportRules/>", "<ZandrivelImportRules/>", nullptr, 0},
    {"element inside a rule without children", R"(<break><exit/></break>)", "<exit", nullptr, 0},
    {"test and else on one rule", R"(<commit test="1" else="1"/>)", "<commit", nullptr, 0},
    {"if without test or else", R"(<if/>)", "<if", nullptr, 0},
    {"set without value", R"(<set name="a"/>)", "<set", nullptr, 0},
    {"set_level without value", R"(<set_level/>)", "<set_level", nullptr, 0},
    {"set_speed_limit without value", R"(<set_speed_limit/>)", "<set_speed_limit", nullptr, 0},
    {"access rule without value", R"(<set_cycle_access/>)", "<set_cycle_access", nullptr, 0},
    {"raw value without value", R"(<set_feature_info_raw_value/>)", "<set_feature_info_raw_value", nullptr, 0},
    {"copy without name", R"(<copy prefix="x"/>)", "<copy", nullptr, 0},
    {"set_feature_type with an unknown name", R"(<set_feature_type name="nosuchtype"/>)", "<set_feature_type", nullptr,
     0},
    {"set_feature_type without a name", R"(<set_feature_type/>)", "<set_feature_type", nullptr, 0},
    {"a test that does not compile", R"(<commit test="1 +"/>)", "<commit", nullptr, 0},
};

TEST(RuleSetRead, FailuresWithoutAReporterGiveTheSemanticError) {
    for (const auto& failure : KFailures) {
        SCOPED_TRACE(failure.name);
        const std::string document = RulesDocument(failure.inside);
        CRuleSet set;
        // The code is the same for each row, whatever status its message would carry, since
        // without a reporter it is all the caller gets.
        EXPECT_EQ(ReadRules(set, document), SemanticError(1, uint32_t(document.find(failure.at))));
    }
}

// A reporter's error operation returns, so the reading must still stop: a
// document that goes on after its error builds nothing more.
TEST(RuleSetRead, FailuresReachTheReporterAndStopTheReading) {
    for (const auto& failure : KFailures) {
        SCOPED_TRACE(failure.name);
        // The extra commit is valid and comes last, so the offset of the failing element does not
        // move, and any trace of the commit proves that the reading went on.
        const std::string document = RulesDocument(failure.inside + R"(<commit layer="after"/>)");
        TRecordingLog log;
        CRuleSet set;
        EXPECT_EQ(ReadRules(set, document, &log), SemanticError(1, uint32_t(document.find(failure.at))));
        if (!failure.message) {
            EXPECT_TRUE(log.messages.empty());
            // For a silent failure the code and the empty log are all there is to compare.
            continue;
        }
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].text, failure.message);
        EXPECT_EQ(log.messages[0].level, int32_t(ImportRuleLevel::Error));
        EXPECT_EQ(log.messages[0].status, failure.status);
        // Rules read before the failure may still be in the set and are not judged here. Only the
        // commit behind the failing element must be missing.
        for (const auto& rule : set.FileTypeRules())
            for (const auto* commit : Commits(rule->Rules()))
                EXPECT_NE(commit->Layer(), "after");
    }
}

TEST(RuleSetRead, WarningsGoOnReading) {
    struct TCase {
        const char* name;
        const char* inside;
        const char* message;
    };
    const TCase cases[] = {
        {"unknown attribute", R"(<commit colour="red"/>)", "unknown attribute 'colour' in import rules"},
        {"unknown element", R"(<paint/>)", "unknown element <paint> in import rules"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingLog log;
        CRuleSet set;
        EXPECT_EQ(ReadRules(set, RulesDocument(c.inside), &log), 0u);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].text, c.message);
        EXPECT_EQ(log.messages[0].level, int32_t(ImportRuleLevel::Warning));
        EXPECT_EQ(log.messages[0].status, Result::WarningMessage);
        // The second reading has no reporter: a warning must neither need one nor turn into an
        // error when there is none.
        CRuleSet quiet;
        EXPECT_EQ(ReadRules(quiet, RulesDocument(c.inside)), 0u);
    }
}

// Applying and freeing rules recurse over their nesting, so a document nested
// thousands deep once overflowed the stack; the reading now stops at a depth
// no real document reaches.
TEST(RuleSetRead, NestingIsBounded) {
    // Puts one commit inside the given number of groups, each of them closed again, so that depth
    // is the only thing that can be wrong with the document.
    const auto nested = [](size_t depth) {
        std::string inside;
        for (size_t i = 0; i < depth; ++i)
            inside += "<group>";
        inside += "<commit/>";
        for (size_t i = 0; i < depth; ++i)
            inside += "</group>";
        return RulesDocument(inside);
    };
    CRuleSet set;
    // A depth of 200 must still be read and also applied, since applying recurses over the same
    // nesting. A lower limit would fail here.
    ASSERT_EQ(ReadRules(set, nested(200)), 0u);
    EXPECT_EQ(ApplyFirst(set).size(), 1u);
    const std::string deep = nested(20000);
    const uint32_t code = ReadRules(set, deep);
    // Where the reading stops depends on the depth limit, which this test leaves open. So only the
    // top byte of the code is compared, and the position below it is masked out.
    EXPECT_EQ(code & 0xFF000000u, SemanticError(1, 0) & 0xFF000000u) << code;
    EXPECT_NE(code, 0u);
}

TEST(RuleSetRead, MalformedXmlGivesTheReadersOwnError) {
    CRuleSet set;
    const uint32_t code = ReadRules(set, "<ZandrivelImportRules><commit></ZandrivelImportRules>");
    EXPECT_NE(code, 0u);
    // The root tag takes 22 characters and "<commit>" another 8, so the wrong end tag starts at
    // offset 30. The code must not pass for a rule error at that place.
    EXPECT_NE(code, SemanticError(1, 30));
}

TEST(RuleSetRead, ReadingAgainReplacesTheRules) {
    CRuleSet set;
    ASSERT_EQ(ReadRules(set, RulesDocument(R"(<commit/><file name="a"/>)")), 0u);
    // The same set is read again on purpose. Rules of the first document that were still there
    // would show that the second reading only adds to them.
    ASSERT_EQ(ReadRules(set, RulesDocument("")), 0u);
    EXPECT_TRUE(set.FileTypeRules().empty());
    EXPECT_TRUE(set.FileRules().empty());
}

} // namespace
} // namespace ZandrivelCore::ImportRules
