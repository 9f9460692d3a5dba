#include "foundation/core/Result.h"
#include "foundation/io/SimpleFileInputStream.h"
#include "importrules/dbase/DbfTable.h"
#include "support/DbfTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/ImportRulesTestSupport.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace ZandrivelCore::ImportRules {
namespace {

using Testing::TDbfBuilder;
using Testing::TRecordingLog;

// A rules document in a folder of its own, with a table beside it and another
// one in the folder above, which no name may reach.
class DbfNames : public Testing::FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        TDbfBuilder builder;
        builder.fields = {{"NAME", 8}};
        builder.records = {{' ', {"a"}}, {' ', {"a"}}, {' ', {"b"}}};
        m_table = builder.Bytes();
        Put("outside.dbf", m_table);
        std::filesystem::create_directories(m_directory / "rules" / "a");
        Put("rules/local.dbf", m_table);
    }

    // Reads a document in the folder (rules/ unless given) whose file rule names the table.
    uint32_t Read(const std::string& dbfName, CRuleSet& set, CImportRuleLog* log, const std::string& folder = "rules",
                  const char* encoding = "UTF-8") {
        const std::string document = std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
                                     "\"?><ZandrivelImportRules><file name=\"*.shp\"><dbf name=\"" + dbfName +
                                     "\" prefix=\"p\" key=\"NAME\"/></file></ZandrivelImportRules>";
        const std::string path = PathOf(folder + "/rules.xml");
        std::ofstream(path, std::ios::binary) << document;
        SimpleFileInputStream stream(path, 65536);
        return set.Read(stream, log);
    }

    std::vector<uint8_t> m_table;
};

TEST_F(DbfNames, ATableBesideTheDocumentLoads) {
    CRuleSet set;
    ASSERT_EQ(Read("local.dbf", set, nullptr), 0u);
    ASSERT_EQ(set.FileRules().size(), 1u);
    auto& tables = set.FileRules()[0]->DbfTables();
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->MatchCount(String("a")), 2u);
    // Any ".." part is refused, even one that stays inside.
    EXPECT_NE(Read("a/../local.dbf", set, nullptr), 0u);
}

TEST_F(DbfNames, AMissingTableFailsTheReading) {
    TRecordingLog log;
    CRuleSet set;
    EXPECT_NE(Read("nothere.dbf", set, &log), 0u);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].text, "could not import the DBF file 'nothere.dbf'");
    EXPECT_EQ(log.messages[0].status, Result::NotFound);
}

// Bytes a name travels as are checked, not a decoded text: a folder whose name
// ends in a stray UTF-8 lead byte is still the folder the table is taken from.
TEST_F(DbfNames, AFolderWithAStrayByteKeepsItsBytes) {
    const std::string folder = "stray\xC3";
    std::filesystem::create_directories(m_directory / folder);
    Put(folder + "/local.dbf", m_table);
    CRuleSet set;
    EXPECT_EQ(Read("local.dbf", set, nullptr, folder), 0u);
    EXPECT_NE(Read("../outside.dbf", set, nullptr, folder), 0u);
}

TEST_F(DbfNames, NamesLeavingTheFolderAreRefused) {
    struct TCase {
        const char* name;
        std::string dbfName;
        const char* encoding;
    };
    const TCase cases[] = {
        {"absolute", PathOf("outside.dbf"), "UTF-8"},
        {"parent", "../outside.dbf", "UTF-8"},
        {"down and up twice", "a/../../outside.dbf", "UTF-8"},
        {"a section", "local.dbf,0,10", "UTF-8"},
        {"a stray byte before the parent", "\xC3/../../outside.dbf", "ISO-8859-1"},
        {"empty", "", "UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingLog log;
        CRuleSet set;
        EXPECT_NE(Read(c.dbfName, set, &log, "rules", c.encoding), 0u);
        ASSERT_EQ(log.messages.size(), 1u);
        const uint32_t status = c.dbfName.empty() ? uint32_t(Result::ErrorMessage) : uint32_t(Result::InvalidArgument);
        EXPECT_EQ(log.messages[0].status, status);
        CRuleSet quiet;
        EXPECT_NE(Read(c.dbfName, quiet, nullptr, "rules", c.encoding), 0u);
        ASSERT_EQ(quiet.FileRules().size(), 1u);
        EXPECT_TRUE(quiet.FileRules()[0]->DbfTables().empty());
    }
}

} // namespace
} // namespace ZandrivelCore::ImportRules
