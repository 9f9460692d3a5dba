/*
 * Checks that strings are served by index from a table of which the first 65536 are loaded at
 * construction and the later ones are read from the stream when asked for. The tests write a table
 * into memory, construct CType1StringTable over its byte range, then call GetString with the same
 * stream and a TOnDemand that the caller owns. Damaged copies show when a fault surfaces: in a
 * loaded string at construction, in a later string at its look-up.
 */
#include "datasources/zrm1/Type1StringTable.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "support/StreamTestSupport.h"
#include "support/zrm1/Zrm1Writer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::Bytes;
using Testing::WriteZrm1;
using Testing::Zrm1File;
using Testing::Zrm1Spec;

// A file whose last table is the string table.
Zrm1File StringsFile(const std::vector<std::string>& strings, uint8_t width) {
    Zrm1Spec spec;
    spec.positionWidth = width;
    spec.strings = strings;
    return WriteZrm1(spec);
}

// The range runs to the end of the file, which is right just as long as no table follows the
// strings. Entry 5 of tableStarts is where the string table begins.
Zrm1TableRange StringsRange(const Zrm1File& file) {
    return Zrm1TableRange{int64_t(file.tableStarts.at(5)), int64_t(file.bytes.size())};
}

// The i-th string of the big tables: some longer than 254 bytes, which take the
// long length form, and some empty.
std::string Nth(uint32_t i) {
    // Index 7 gives 307 times 'h', and index 1007 gives 306 times 't', since 1007 % 13 is 6 and
    // 1007 % 26 is 19.
    if (i % 1000 == 7)
        return std::string(300 + i % 13, char('a' + i % 26));
    if (i % 1000 == 9)
        return {};
    // The ß takes two bytes in UTF-8 but one UTF-16 unit, so a mix-up of byte and unit counts
    // would show.
    return "Straße " + std::to_string(i);
}

// An absent string becomes "(none)", so it cannot pass for an empty one, which is a valid entry.
std::string TextUtf8(const std::optional<Text>& text) { return text ? String(*text).ToUtf8() : "(none)"; }

TEST(Type1StringTable, SeventyThousandStringsKeepTheFirst65536InMemory) {
    // 70000 - 65536 leaves 4464 strings to be read on demand.
    std::vector<std::string> strings;
    for (uint32_t i = 0; i < 70000; ++i)
        strings.push_back(Nth(i));
    for (uint8_t width : {uint8_t(4), uint8_t(5)}) {
        SCOPED_TRACE(int(width));
        Zrm1File file = StringsFile(strings, width);
        MemoryInputStream stream(file.bytes.data(), file.bytes.size());
        // The width must match the one the file was written with, and it is set before the table
        // is constructed because loading already reads from the stream.
        stream.SetPositionWidth(width);
        CType1StringTable table(stream, StringsRange(file));
        EXPECT_EQ(table.Count(), 70000u);
        EXPECT_EQ(table.LoadedCount(), 65536u);

        CType1StringTable::TOnDemand onDemand;
        // An arbitrary place in the file, to which each look-up must return the stream.
        stream.Seek(11);
        // 65535 is the last loaded string and 65536 the first read on demand. Beyond that border,
        // 66007 has the long length form and 67009 is empty. 65536 comes a second time after
        // others have taken its place in onDemand, and 12 shows that a loaded string still answers
        // after reads on demand.
        for (uint32_t i : {0u, 7u, 9u, 1007u, 65535u, 65536u, 66007u, 67009u, 69999u, 65536u, 12u}) {
            SCOPED_TRACE(i);
            EXPECT_EQ(TextUtf8(table.GetString(stream, i, onDemand)), Nth(i));
            // The stream stays where the caller left it.
            EXPECT_EQ(stream.Position(), 11);
        }
        // An index equal to the count is already outside. Such an index gives no value rather than
        // a failure.
        for (uint32_t i : {70000u, 70001u, 0xFFFFFFFFu})
            EXPECT_FALSE(table.GetString(stream, i, onDemand)) << i;

        // The last string is read from the file by its position: with its
        // stored position moved to another string, the other string comes.
        Zrm1File moved = file;
        // The position array follows the 4-byte count. With width 5, the entry of string 69999
        // lies 4 + 69999 * 5 = 349999 bytes into the table.
        size_t positionOfLast = file.tableStarts.at(5) + 4 + 69999 * size_t(width);
        // Positions are stored relative to the start of the table, so the table's own place in the
        // file is subtracted.
        moved.Put(positionOfLast, file.strings[65536] - file.tableStarts.at(5), width);
        MemoryInputStream movedStream(moved.bytes.data(), moved.bytes.size());
        movedStream.SetPositionWidth(width);
        CType1StringTable movedTable(movedStream, StringsRange(moved));
        CType1StringTable::TOnDemand movedOnDemand;
        EXPECT_EQ(TextUtf8(movedTable.GetString(movedStream, 69999, movedOnDemand)), Nth(65536));
        // The loaded ones are read in sequence, not by their positions.
        moved.Put(file.tableStarts.at(5) + 4, 0, width);
        // A new table is constructed because movedTable loaded its strings before this entry
        // changed. Entry 0 now points at the count, and string 0 must come out all the same.
        EXPECT_EQ(
            TextUtf8(CType1StringTable(movedStream, StringsRange(moved)).GetString(movedStream, 0, movedOnDemand)),
            Nth(0));
    }
}

TEST(Type1StringTable, TheStringReadOnDemandLastIsKeptByItsReader) {
    // Three strings lie beyond the loaded 65536; the first two get distinct texts so that a mix-up
    // shows.
    std::vector<std::string> strings(65539);
    strings[65536] = "first";
    strings[65537] = "second";
    Zrm1File file = StringsFile(strings, 4);
    MemoryInputStream stream(file.bytes.data(), file.bytes.size());
    CType1StringTable table(stream, StringsRange(file));

    // Two readers share one table, each with its own kept string, so neither displaces the
    // other's.
    CType1StringTable::TOnDemand mine, yours;
    std::optional<Text> first = table.GetString(stream, 65536, mine);
    ASSERT_TRUE(first);
    // The address of the characters tells a kept text from one read anew, which equal contents
    // could not.
    const char16_t* units = first->Data();
    // Asked again, the kept text answers without reading.
    EXPECT_EQ(table.GetString(stream, 65536, mine)->Data(), units);
    // Reading through yours must leave the string kept in mine alone, which the next look-up
    // checks.
    EXPECT_EQ(TextUtf8(table.GetString(stream, 65537, yours)), "second");
    EXPECT_EQ(TextUtf8(table.GetString(stream, 65536, mine)), "first");
    EXPECT_EQ(TextUtf8(table.GetString(stream, 65537, mine)), "second");
    // The index names the string now kept, so it has to change together with the text.
    EXPECT_EQ(mine.index, 65537u);
}

TEST(Type1StringTable, DamagedTables) {
    // Strings 65536 to 65539 are read on demand, so this one file serves both kinds of damage.
    std::vector<std::string> strings(65540, "x");
    Zrm1File file = StringsFile(strings, 4);
    // Another table follows, whose bytes are no strings.
    const Zrm1TableRange range{int64_t(file.tableStarts.at(5)), int64_t(file.bytes.size())};
    const size_t start = size_t(range.start);
    // The range was taken before these bytes were added and does not cover them. A string that
    // runs over the table's end therefore still finds bytes in the file, and just the check
    // against the range can give Corrupt; without them the stream would simply end.
    file.bytes.insert(file.bytes.end(), 1000, 0xEE);
    auto load = [&](const Bytes& bytes) {
        MemoryInputStream stream(bytes.data(), bytes.size());
        return ResultOf([&] { CType1StringTable(stream, range); });
    };
    // Each case damages its own copy of the intact file, so the changes do not add up.
    auto patched = [&](size_t at, uint64_t value, size_t width) {
        Zrm1File damaged = file;
        damaged.Put(at, value, width);
        return damaged.bytes;
    };
    const struct {
        const char* name;
        Bytes bytes;
        uint32_t code;
    } loading[] = {
        {"the largest count", patched(start, 0xFFFFFFFF, 4), Result::Corrupt},
        // Each string takes at least its position and its length byte.
        {"one string more than the table can hold", patched(start, uint64_t(range.Length() - 4) / 5 + 1, 4),
         Result::Corrupt},
        {"a loaded string reaching past the table", patched(file.strings[65535], 200, 1), Result::Corrupt},
        {"a loaded string with a long length reaching past the table", patched(file.strings[3], 0xFF000000FF, 5),
         Result::Corrupt},
        {"the table cut inside its count", file.Prefix(start + 2), Result::EndOfData},
        {"fewer strings than the count", patched(start, 65540 - 1, 4), Result::Success},
    };
    // The limit on the count comes from 4 position bytes and 1 length byte for each string: a
    // table of 54 bytes could hold (54 - 4) / 5 = 10 strings, so a count of 11 is refused. The cut
    // file ends inside the count while the range still promises more, hence EndOfData instead of
    // Corrupt.
    for (const auto& c : loading) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(c.bytes), c.code);
    }

    // The entry at positions + 4 * 65536 belongs to the first string read on demand. Strings can
    // begin no earlier than 4 + 4 * 65540 = 262164 bytes into the table, so positions 4 and 0
    // point into the array and at the count.
    const size_t positions = start + 4;
    const struct {
        const char* name;
        Bytes bytes;
    } lookups[] = {
        {"a position past the table", patched(positions + 4 * 65536, 0x7FFFFFFF, 4)},
        {"a position just past the table", patched(positions + 4 * 65536, uint64_t(range.Length() + 1), 4)},
        {"a position inside the position array", patched(positions + 4 * 65536, 4, 4)},
        {"a position before the count", patched(positions + 4 * 65536, 0, 4)},
        {"a string reaching past the table", patched(file.strings[65539], 2, 1)},
    };
    for (const auto& c : lookups) {
        SCOPED_TRACE(c.name);
        MemoryInputStream stream(c.bytes.data(), c.bytes.size());
        CType1StringTable table(stream, range);
        CType1StringTable::TOnDemand onDemand;
        // A good look-up comes first, so that the failing one has a kept string it could spoil.
        EXPECT_EQ(TextUtf8(table.GetString(stream, 65537, onDemand)), "x");
        stream.Seek(5);
        // One case damages the length of the last string, the others the position of string 65536,
        // so the index has to follow the case.
        uint32_t index = c.name == std::string("a string reaching past the table") ? 65539 : 65536;
        EXPECT_EQ(ResultOf([&] { table.GetString(stream, index, onDemand); }), Result::Corrupt);
        // A failed look-up leaves the stream and the kept string as they were.
        EXPECT_EQ(stream.Position(), 5);
        // If the index moved on although the read failed, a later look-up of 65536 would be
        // answered with the text of 65537.
        EXPECT_EQ(onDemand.index, 65537u);
        EXPECT_EQ(TextUtf8(table.GetString(stream, 65537, onDemand)), "x");
    }
}

} // namespace
} // namespace ZandrivelCore
