/*
 * Loads dBASE fixtures from disk and checks record counts, decoded keys and field pairs.
 * ListedKeys turns a text listing into raw key bytes with counts; the first test decodes those
 * bytes in the table's code page, puts them in a source object and expects the same counts from
 * the loaded table. The other two tests ask the table directly, with literal keys and record
 * positions.
 */
#include "importrules/dbase/DbfTable.h"
#include "importrules/dbase/LoadDbfTable.h"
#include "support/ImportRulesTestSupport.h"

#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

namespace ZandrivelCore::ImportRules {
namespace {

// Tables made by ogr2ogr and shapelib (tools/make_dbase_fixtures.sh) with
// shapelib's dbfdump listing of each.
std::string DataPath(const std::string& name) { return std::string(ZC_SOURCE_DIR) + "/tests/importrules/data/" + name; }

// The NAME values of the records the listing does not mark deleted, as bytes,
// with the number of records of each.
std::map<std::string, size_t> ListedKeys(const std::string& table) {
    std::ifstream listing(DataPath(table + ".txt"), std::ios::binary);
    std::map<std::string, size_t> keys;
    std::string line;
    std::string key;
    bool inRecord = false;
    // A record is counted when the next one starts or the listing ends, because its deletion mark
    // and its name come after the "Record: " line. Counting at that line would include deleted
    // records.
    const auto finish = [&] {
        if (inRecord)
            ++keys[key];
        inRecord = false;
    };
    while (std::getline(listing, line)) {
        if (line.starts_with("Record: ")) {
            finish();
            inRecord = true;
            key.clear();
        } else if (line == "(DELETED)") {
            inRecord = false;
        } else if (line.starts_with("NAME: ")) {
            key = line.substr(6);
            // For an all-blank value find_last_not_of gives npos, npos + 1 wraps to 0 and erase
            // empties the key.
            key.erase(key.find_last_not_of(' ') + 1);
            // NULL names are counted under the empty key, together with blank ones.
            if (key == "(NULL)")
                key.clear();
        }
    }
    finish();
    return keys;
}

TEST(DbfFixtures, CountsAgreeWithTheListing) {
    struct TCase {
        const char* table;
        int32_t codePage;
        size_t records;
    };
    const TCase cases[] = {
        {"goteborg-cp1252.dbf", 1252, 36},
        {"cyrillic-cp1251.dbf", 1251, 5},
        {"shapelib-keys.dbf", 0, 6},
        {"shapelib-deleted.dbf", 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        CObjectInput::TDbfTables tables;
        tables.push_back(
            LoadDbfTable(DataPath(c.table), TDbfTableNames{String("t"), String("NAME"), String("street")}, c.codePage));
        const auto listed = ListedKeys(c.table);
        size_t total = 0;
        for (const auto& [bytes, count] : listed) {
            SCOPED_TRACE(bytes);
            String key;
            // The listing's bytes are decoded with the code page the table was loaded with;
            // another page could give different letters beyond ASCII, and no match.
            key.ReplaceWithChars(0, 0, bytes.data(), bytes.size(), uint32_t(c.codePage));
            Testing::TFakeInput input;
            input.Attributes().emplace_back(String("street"), key);
            input.SetDbfTables(&tables);
            EXPECT_EQ(input.DbfRecordCount(String("t")), count);
            total += count;
        }
        // The sum shows that the listing accounts for the whole table. "*" counts records whatever
        // their keys are, so a record under an unlisted key shows as a difference.
        EXPECT_EQ(total, c.records);
        EXPECT_EQ(tables[0]->MatchCount(String("*")), c.records);
    }
}

TEST(DbfFixtures, CodePagesGiveTheOtherProgramsLetters) {
    struct TCase {
        const char* table;
        int32_t codePage;
        std::u16string key;
        size_t count;
    };
    const TCase cases[] = {
        {"goteborg-cp1252.dbf", 1252, u"Alstr\u00F6mergatan", 3},
        {"cyrillic-cp1251.dbf", 1251,
         u"\u041D\u0435\u0432\u0441\u043A\u0438\u0439 \u043F\u0440\u043E\u0441\u043F\u0435\u043A\u0442", 2},
        {"cyrillic-cp1251.dbf", 1251, u"\u0410\u0440\u0431\u0430\u0442", 1},
        {"shapelib-keys.dbf", 0, u"Avenyn", 3},
        {"shapelib-deleted.dbf", 0, u"Kungsgatan", 0},
        {"shapelib-keys.dbf", 0, u"", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // The external key is empty because MatchCount takes the key itself, with no source object
        // to look it up in.
        auto table = LoadDbfTable(DataPath(c.table), TDbfTableNames{String("t"), String("NAME"), String()}, c.codePage);
        EXPECT_EQ(table->MatchCount(String(c.key)), c.count);
    }
}

TEST(DbfFixtures, BlankFieldsGiveNoPair) {
    auto table = LoadDbfTable(DataPath("shapelib-keys.dbf"), TDbfTableNames{String("t"), String("NAME"), String()}, 0);
    ASSERT_EQ(table->Records().size(), 6u);
    // The blank name sorts first; its record has only REF and LANES.
    EXPECT_TRUE(table->Records()[0].key.Empty());
    ASSERT_EQ(table->Records()[0].fields.size(), 2u);
    EXPECT_EQ(table->Records()[0].fields[0].first, "REF");
    EXPECT_EQ(table->Records()[0].fields[0].second, "E20");
    // Equal keys keep file order: the first Avenyn has no REF, the second has 41.
    EXPECT_EQ(table->Records()[1].fields.size(), 2u);
    EXPECT_EQ(table->Records()[2].fields[1].second, "41");
}

} // namespace
} // namespace ZandrivelCore::ImportRules
