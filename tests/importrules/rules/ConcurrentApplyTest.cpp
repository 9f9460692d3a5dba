/*
 * Applies one rule array from four threads at once and checks that the threads do not disturb each
 * other's results. Input and outputs belong to a thread, so the array is what they share.
 * ApplicationLock is set for the arrays with a dBASE table or a script here, and null for the one
 * with neither.
 */
#include "foundation/io/SimpleFileInputStream.h"
#include "support/DbfTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/ImportRulesTestSupport.h"

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace ZandrivelCore::ImportRules {
namespace {

// A source object whose variable "count" asks the tables of the array being
// applied, the way a script's look-up does.
class TCountingInput final : public CObjectInput {
public:
    explicit TCountingInput(const char* street) { Attributes().emplace_back(String("street"), String(street)); }

    bool VariableByIndex(int32_t, TExpressionValue&, const TExpressionValue*, size_t) override { return false; }
    // Answers to "count" alone. The rules pass it to set_level, so the look-up's result can be
    // read back from the committed feature word.
    bool VariableByName(const MString& name, TExpressionValue& value, const TExpressionValue*, size_t) override {
        if (!name.Equals("count"))
            return false;
        value.SetNumber(double(DbfRecordCount(String("streets"))));
        return true;
    }
    double Size() const override { return 0; }
};

constexpr int KThreads = 4;
constexpr int KRuns = 200;

class ConcurrentApply : public Testing::FileTest {};

// Look-ups keep their last key and range in the table, so two applications of
// one array with a table once raced on them; the array's lock makes them take turns.
TEST_F(ConcurrentApply, AnArrayWithATableTakesTurns) {
    Testing::TDbfBuilder builder;
    builder.fields = {{"NAME", 12}};
    builder.records = {{' ', {"Avenyn"}}, {' ', {"Avenyn"}}, {' ', {"Kungsgatan"}}};
    Put("streets.dbf", builder.Bytes());
    const std::string path = PathOf("rules.xml");
    // The temporary stream is destroyed at the end of the statement, which writes the file out
    // before it is read below.
    std::ofstream(path) << R"(<ZandrivelImportRules><file name="*.shp">)"
                           R"(<dbf name="streets.dbf" prefix="streets" key="NAME" external_key="street"/>)"
                           R"(<set_level value="count"/><commit/></file></ZandrivelImportRules>)";
    CRuleSet set;
    SimpleFileInputStream stream(path, 65536);
    ASSERT_EQ(set.Read(stream, nullptr), 0u);
    CRuleArrayForFile& rules = *set.FileRules().at(0);
    ASSERT_NE(rules.ApplicationLock(), nullptr);
    // Each thread writes its own element, so the counters need no lock; they are read after the
    // joins.
    std::vector<int> failures(KThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < KThreads; ++t)
        threads.emplace_back([&, t] {
            // Even threads expect 2 records and odd ones 1, so a range left by another thread's
            // key shows as a wrong level.
            const bool avenyn = t % 2 == 0;
            TCountingInput input(avenyn ? "Avenyn" : "Kungsgatan");
            for (int run = 0; run < KRuns; ++run) {
                CRuleSet::Outputs outputs;
                CRuleSet::Apply(input, rules, outputs, 0);
                const int32_t level = FeatureInfo::FromWord(outputs.at(0)->featureInfo).Level();
                failures[size_t(t)] += level != (avenyn ? 2 : 1);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(KThreads, 0));
}

TEST(ConcurrentApplyWithoutState, ArraysWithoutTablesApplyUnlocked) {
    CRuleSet set;
    // The source type is passed as -1 below, so the type in the commit is what lets an object come
    // out.
    ASSERT_EQ(Testing::ReadRules(set, Testing::RulesDocument(R"(<set name="ref" value="ref"/><commit type="line"/>)")),
              0u);
    CRuleArrayForFile& rules = *set.FileTypeRules().at(0);
    EXPECT_EQ(rules.ApplicationLock(), nullptr);
    std::vector<int> failures(KThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < KThreads; ++t)
        threads.emplace_back([&, t] {
            Testing::TFakeInput input{{"ref", "E6"}};
            for (int run = 0; run < KRuns; ++run) {
                CRuleSet::Outputs outputs;
                CRuleSet::Apply(input, rules, outputs, -1);
                // The size is tested first, so outputs[0] is not touched when nothing came out.
                failures[size_t(t)] += outputs.size() != 1 || outputs[0]->attributes.Attribute(String("ref")) != "E6";
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(KThreads, 0));
}

TEST(ConcurrentApplyWithoutState, ScriptsMakeTheirArrayTakeTurns) {
    CRuleSet set;
    ASSERT_EQ(Testing::ReadRules(
                  set, Testing::RulesDocument(R"(<file_type name="*.shp"><if test="1"><script/></if></file_type>)")),
              0u);
    // The script sits inside an if, so nested rules count for the lock too.
    EXPECT_NE(set.FileTypeRules().at(0)->ApplicationLock(), nullptr);
}

} // namespace
} // namespace ZandrivelCore::ImportRules
