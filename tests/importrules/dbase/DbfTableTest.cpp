/*
 * Builds dBASE files in memory and checks how they load: field descriptors, sorting and trimming
 * of keys, look-ups, code pages and the refusal of malformed sizes. Load turns the builder's bytes
 * into a table and LoadCode into a result code, 0 when the load succeeds. Tests take the shared
 * sample from Streets as it is, or change the builder first to break one thing. Look-ups go
 * straight to MatchCount, or through DbfRecordCount of a source object that holds a list of
 * tables.
 */
#include "importrules/dbase/DbfTable.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "importrules/dbase/LoadDbfTable.h"
#include "support/DbfTestSupport.h"
#include "support/ImportRulesTestSupport.h"

#include <gtest/gtest.h>

namespace ZandrivelCore::ImportRules {
namespace {

using Testing::TDbfBuilder;
using Testing::TFakeInput;

// The stream ends with this call and callers pass temporary bytes, so the returned table must work
// without either.
std::unique_ptr<CDbfTable> Load(const std::vector<uint8_t>& bytes, const char* key = "NAME", int32_t codePage = 0,
                                const char* externalKey = "") {
    MemoryInputStream stream(bytes.data(), bytes.size());
    return LoadDbfTable(stream, TDbfTableNames{String("streets"), String(key), String(externalKey)}, codePage);
}

uint32_t LoadCode(const std::vector<uint8_t>& bytes) {
    return ResultOf([&] { Load(bytes); });
}

size_t Count(CDbfTable& table, const char16_t* key) { return table.MatchCount(String(key)); }

// Seven records, of which the one flagged '*' is deleted and six stay. Flag 0 counts as live just
// as a space does, which makes two live Avenyn; the name of three spaces becomes the empty key.
TDbfBuilder Streets() {
    TDbfBuilder builder;
    builder.fields = {{"NAME", 12}, {"kind", 4}};
    builder.records = {{' ', {"Avenyn", "a"}},    {' ', {"Kungsgatan", "b"}}, {'*', {"Avenyn", "gone"}},
                       {0, {"Avenyn", "c"}},      {' ', {"   ", "d"}},        {' ', {"  Vasagatan  ", "e"}},
                       {' ', {"Kungsgatan", "f"}}};
    return builder;
}

TEST(DbfTable, TableWithoutRecords) {
    TDbfBuilder builder;
    builder.fields = {{"NAME", 10}};
    auto table = Load(builder.Bytes());
    EXPECT_TRUE(table->Records().empty());
    ASSERT_EQ(table->Fields().size(), 1u);
    EXPECT_EQ(table->Fields()[0].length, 10);
    EXPECT_EQ(Count(*table, u"x"), 0u);
    EXPECT_EQ(Count(*table, u"*"), 0u);
}

TEST(DbfTable, FieldsAndKeys) {
    auto table = Load(Streets().Bytes());
    EXPECT_EQ(table->KeyFieldIndex(), 0);
    ASSERT_EQ(table->Fields().size(), 2u);
    // The builder's "kind" comes out in upper case, and offsets start after the deletion flag, so
    // the second field begins at 12, the length of NAME.
    EXPECT_EQ(table->Fields()[1].name, "KIND");
    EXPECT_EQ(table->Fields()[1].offset, 12);
    // The deleted record is gone; the blank key sorts first.
    ASSERT_EQ(table->Records().size(), 6u);
    EXPECT_TRUE(table->Records()[0].key.Empty());
    ASSERT_EQ(table->Records()[0].fields.size(), 1u);
    EXPECT_EQ(table->Records()[0].fields[0].first, "KIND");
    // Padding on both sides goes.
    EXPECT_EQ(table->Records().back().key, "Vasagatan");
    struct TCase {
        const char16_t* key;
        size_t count;
    };
    // Keys match whole and with their case; "*" gives 2 + 2 + 1 + 1 = 6.
    const TCase cases[] = {{u"Avenyn", 2}, {u"Kungsgatan", 2}, {u"Vasagatan", 1}, {u"", 1},
                           {u"avenyn", 0}, {u"Aven", 0},       {u"*", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(String(c.key).ToUtf8());
        EXPECT_EQ(Count(*table, c.key), c.count);
    }
}

TEST(DbfTable, TheFirstLookUpOfTheEmptyKeyFindsBlankKeys) {
    auto table = Load(Streets().Bytes());
    // Look-ups remember their last key, so a new table must not take the empty key as one already
    // searched for.
    EXPECT_EQ(Count(*table, u""), 1u);
}

TEST(DbfTable, OneKeyThenAnotherThenTheFirst) {
    auto table = Load(Streets().Bytes());
    EXPECT_EQ(Count(*table, u"Avenyn"), 2u);
    EXPECT_EQ(Count(*table, u"Kungsgatan"), 2u);
    EXPECT_EQ(Count(*table, u"Avenyn"), 2u);
    EXPECT_EQ(Count(*table, u"*"), 6u);
    EXPECT_EQ(Count(*table, u"Vasagatan"), 1u);
}

TEST(DbfTable, EqualKeysKeepFileOrder) {
    TDbfBuilder builder;
    builder.fields = {{"K", 1}, {"ORDER", 4}};
    // Keys run c, b, a, c and so on, against the sorted order, so sorting has to move records: key
    // a must give 2, 5, 8 and onwards.
    for (int i = 0; i < 100; ++i)
        builder.records.push_back({' ', {std::string(1, char('c' - i % 3)), std::to_string(i)}});
    auto table = Load(builder.Bytes(), "K");
    int previous = -1;
    String previousKey;
    for (const auto& record : table->Records()) {
        const int order = record.fields[1].second.ToInt32();
        if (record.key == previousKey) {
            EXPECT_GT(order, previous);
        }
        previous = order;
        previousKey = record.key;
    }
    EXPECT_EQ(table->Records().front().key, "a");
}

TEST(DbfTable, ALowerCaseKeyFindsNoField) {
    auto table = Load(Streets().Bytes(), "name");
    // The key name is compared as given with the upper-case field names. Without a key field a
    // named key matches nothing, but "*" still counts the records.
    EXPECT_EQ(table->KeyFieldIndex(), -1);
    EXPECT_EQ(Count(*table, u"Avenyn"), 0u);
    EXPECT_EQ(Count(*table, u"*"), 6u);
}

TEST(DbfTable, CodePages) {
    TDbfBuilder builder;
    builder.fields = {{"NAME", 4}};
    builder.records = {{' ', {"\xE9"}}};
    struct TCase {
        int32_t codePage;
        std::u16string value;
    };
    // Byte 0xE9 is another letter in page 1251 than in 1252 and 1256. Page 437 gives empty text,
    // yet the pair stays, unlike the pair of a blank field.
    const TCase cases[] = {{1252, u"\u00E9"}, {1251, u"\u0439"}, {1256, u"\u00E9"}, {437, u""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        auto table = Load(builder.Bytes(), "NAME", c.codePage);
        ASSERT_EQ(table->Records().size(), 1u);
        ASSERT_EQ(table->Records()[0].fields.size(), 1u);
        EXPECT_EQ(std::u16string(table->Records()[0].fields[0].second.View()), c.value);
        EXPECT_EQ(std::u16string(table->Records()[0].key.View()), c.value);
    }
}

TEST(DbfTable, RecordCountForASourceObject) {
    CObjectInput::TDbfTables tables;
    // Both tables answer to "streets". The first needs the object's street: Kungsgatan gives 2
    // from it, while an object without street is passed on to the second, which counts 6.
    tables.push_back(Load(Streets().Bytes(), "NAME", 0, "street"));
    tables.push_back(Load(Streets().Bytes(), "NAME", 0, "*"));
    TFakeInput input{{"street", "Kungsgatan"}};
    EXPECT_EQ(input.DbfRecordCount(String("streets")), 0u) << "no tables outside an application";
    input.SetDbfTables(&tables);
    EXPECT_EQ(input.DbfRecordCount(String("streets")), 2u);
    EXPECT_EQ(input.DbfRecordCount(String("other")), 0u);
    TFakeInput without;
    without.SetDbfTables(&tables);
    EXPECT_EQ(without.DbfRecordCount(String("streets")), 6u) << "the table with the key \"*\" answers";
}

TEST(DbfTable, CutHeadersAndDescriptorsGiveAResult) {
    const std::vector<uint8_t> whole = Streets().Bytes();
    // The longest cut lacks two bytes; a file that lacks just its last byte is not tried here.
    for (size_t length = 0; length < whole.size() - 1; ++length) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        const uint32_t code = LoadCode(cut);
        EXPECT_TRUE(code == Result::EndOfData || code == Result::Corrupt) << code;
    }
    EXPECT_EQ(LoadCode(whole), 0u);
}

// Counts and lengths are checked against the file before any record is read:
// a header of 4 billion empty records once meant 4 billion reads.
TEST(DbfTable, LyingSizesAreCorrupt) {
    struct TCase {
        const char* name;
        int64_t recordCount;
        int32_t recordLength;
    };
    // A true record is 1 + 12 + 4 = 17 bytes long and there are seven, so 16 leaves out the flag,
    // 10 is less than the fields and 8 records overrun the file. -1 keeps the builder's own value.
    const TCase cases[] = {
        {"4 billion records of length 0", 0xFFFFFFFF, 0}, {"4 billion records", 0xFFFFFFFF, -1},
        {"one record more than the file holds", 8, -1},   {"records shorter than their fields", -1, 10},
        {"no room for the deletion flag", -1, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDbfBuilder builder = Streets();
        builder.recordCountOverride = c.recordCount;
        builder.recordLengthOverride = c.recordLength;
        EXPECT_EQ(LoadCode(builder.Bytes()), Result::Corrupt);
    }
}

TEST(DbfTable, AnUnknownDeletionFlagIsCorrupt) {
    TDbfBuilder builder = Streets();
    builder.records[1].flag = 10;
    EXPECT_EQ(LoadCode(builder.Bytes()), Result::Corrupt);
}

} // namespace
} // namespace ZandrivelCore::ImportRules
