/*
 * Checks the code point properties (category, bidi class, case mappings and mirror) against the
 * Unicode 5.1.0 data files. The files are parsed into one expected entry per BMP code point, and
 * each entry is compared with what CodePoint answers. Further tests check the layout of the table
 * behind it, have the generator script confirm the table, and pin down cases the data files do not
 * settle, such as values outside the BMP, accent folding and white space. The source folder must
 * be present when the tests run, as must Python 3.
 */
#include "foundation/core/CodePoint.h"

#include "foundation/core/UnicodePropertyTable.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

const std::string DataFolder = std::string(ZC_SOURCE_DIR) + "/data/unicode-5.1.0/";

std::vector<std::string> SplitFields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, separator))
        fields.push_back(field);
    // getline reports no empty field after a final separator, so it is added here: "a;;" must give
    // three fields, not two.
    if (!line.empty() && line.back() == separator)
        fields.emplace_back();
    return fields;
}

// The properties the table must reproduce, read straight from the data files.
struct Expected {
    // These defaults stand for a code point that the data files do not list: unassigned, neutral,
    // and -1 for no mapping.
    std::string category = "Cn";
    std::string bidi = "ON";
    int upper = -1;
    int lower = -1;
    int mirror = -1;
};

std::vector<Expected> ReadUnicodeData() {
    std::vector<Expected> expected(0x10000);
    std::ifstream file(DataFolder + "UnicodeData.txt");
    // A missing file is only recorded as a failure; the defaults stay in place and the comparison
    // goes on to fail as well.
    EXPECT_TRUE(file) << "cannot read UnicodeData.txt";
    std::string line;
    long rangeStart = -1;
    while (std::getline(file, line)) {
        std::vector<std::string> f = SplitFields(line, ';');
        long code = std::stol(f[0], nullptr, 16);
        // Large blocks are given as two lines, First and Last. The first only leaves its code
        // behind; the second fills the whole span with its own properties, as for the Hangul
        // syllables from AC00 to D7A3.
        if (f[1].ends_with(", First>")) {
            rangeStart = code;
            continue;
        }
        long first = f[1].ends_with(", Last>") ? rangeStart : code;
        // An ordinary line runs through this loop once. The upper limit keeps codes beyond the BMP
        // from writing past the vector.
        for (long c = first; c <= code && c <= 0xFFFF; ++c) {
            Expected& e = expected[size_t(c)];
            e.category = f[2];
            e.bidi = f[4];
            // Fields 12 and 13 hold the simple upper and lower case mappings in hexadecimal, empty
            // where there is none.
            e.upper = f[12].empty() ? -1 : int(std::stol(f[12], nullptr, 16));
            e.lower = f[13].empty() ? -1 : int(std::stol(f[13], nullptr, 16));
        }
    }
    std::ifstream mirrors(DataFolder + "BidiMirroring.txt");
    EXPECT_TRUE(mirrors) << "cannot read BidiMirroring.txt";
    while (std::getline(mirrors, line)) {
        // Characters that are mirrored but have no matching glyph appear in this file only inside
        // comments. Cutting the comment empties their lines, so they keep -1.
        line = line.substr(0, line.find('#'));
        if (line.find(';') == std::string::npos)
            continue;
        std::vector<std::string> f = SplitFields(line, ';');
        long code = std::stol(f[0], nullptr, 16);
        if (code <= 0xFFFF)
            expected[size_t(code)].mirror = int(std::stol(f[1], nullptr, 16));
    }
    return expected;
}

// The order is that of the bits: entry i names the value 1 << i. The same holds for the bidi
// names, so a reordered bit needs its name moved too.
const char* const CategoryNames[] = {"Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl",
                                     "No", "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Sm", "Sc",
                                     "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"};
const char* const BidiNames[] = {"L",  "LRE", "LRO", "R",   "AL", "RLE", "RLO", "PDF", "EN", "ES",
                                 "ET", "AN",  "CS",  "NSM", "BN", "B",   "S",   "WS",  "ON"};

// Expects exactly one bit to be set. None or several give "?", which equals no name in the data
// and so fails the comparison.
std::string NameOfBit(uint32_t bit, const char* const* names, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (bit == 1u << i)
            return names[i];
    }
    return "?";
}

bool IsTitleCaseDigraph(int c) { return c == 0x01C5 || c == 0x01C8 || c == 0x01CB || c == 0x01F2; }

TEST(CodePoint, EveryBmpCodePointMatchesTheUnicodeData) {
    const std::vector<Expected> expected = ReadUnicodeData();
    int mirrored = 0;
    int failures = 0;
    // Ten mismatches are enough to show a broken table without flooding the log. The count of
    // mirrored characters at the end is then short as well.
    for (int c = 0; c <= 0xFFFF && failures < 10; ++c) {
        const Expected& e = expected[size_t(c)];
        CodePoint cp(c);
        std::string where = "U+" + std::to_string(c);
        // The data files hold single-code mappings, so only the first code point of each result is
        // compared.
        int lower = cp.LowerCase().codePoints[0];
        int upper = cp.UpperCase().codePoints[0];
        // A missing mapping means that the code point maps to itself. Sharp s (0xDF) is left out
        // for upper case because the data gives it none, while UpperCase answers with two letters.
        bool ok = NameOfBit(cp.Category(), CategoryNames, 30) == e.category &&
                  NameOfBit(cp.BidiType(), BidiNames, 19) == e.bidi && lower == (e.lower < 0 ? c : e.lower) &&
                  cp.Mirror() == (e.mirror < 0 ? c : e.mirror) && (c == 0xDF || upper == (e.upper < 0 ? c : e.upper));
        if (!ok) {
            ++failures;
            ADD_FAILURE() << std::hex << "U+" << c << ": category " << NameOfBit(cp.Category(), CategoryNames, 30)
                          << " bidi " << NameOfBit(cp.BidiType(), BidiNames, 19) << " lower " << lower << " upper "
                          << upper << " mirror " << cp.Mirror() << " expected " << e.category << " " << e.bidi << " "
                          << e.lower << " " << e.upper << " " << e.mirror;
        }
        if (e.mirror >= 0)
            ++mirrored;
        // Both mappings at once only for the title-case digraphs, which the table
        // does not carry, so they must come from the rule.
        if (e.lower >= 0 && e.upper >= 0) {
            EXPECT_TRUE(IsTitleCaseDigraph(c)) << where;
        }
    }
    EXPECT_EQ(mirrored, 362);
}

TEST(CodePoint, TableShape) {
    EXPECT_EQ(UnicodeTable::RecordCount, 249u);
    // The first 30 records are the plain ones, one for each category in bit order, with class L
    // and no case or mirror offset.
    for (size_t i = 0; i < 30; ++i) {
        const UnicodeTable::Record& r = UnicodeTable::Records[i];
        EXPECT_EQ(r.category, 1u << i);
        EXPECT_EQ(r.bidiClass, uint32_t(CodePoint::L));
        EXPECT_EQ(r.caseDelta, 0);
        EXPECT_EQ(r.mirrorDelta, 0);
    }
    const UnicodeTable::Record& unassigned = UnicodeTable::Records[UnicodeTable::UnassignedRecord];
    EXPECT_EQ(unassigned.category, uint32_t(CodePoint::Cn));
    EXPECT_EQ(unassigned.bidiClass, uint32_t(CodePoint::ON));
    // A page is 256 entries long, so an offset must leave room for a full page before the end of
    // the indexes.
    for (uint16_t offset : UnicodeTable::PageIndex)
        EXPECT_LE(offset + 256u, UnicodeTable::RecordIndexBytes);
    // ASSERT stops at the first bad index, as one damaged page could otherwise report hundreds.
    for (size_t i = 0; i < UnicodeTable::RecordIndexBytes; ++i)
        ASSERT_LT(UnicodeTable::RecordIndexes[i], UnicodeTable::RecordCount);
}

TEST(CodePoint, GeneratorReproducesTheCommittedTable) {
    // The script must exit with 0 to pass. Its error output is discarded, so after a failure run
    // the same command by hand to see the reason.
    std::string command = "/usr/bin/python3 " + std::string(ZC_SOURCE_DIR) +
                          "/tools/unicode/generate_property_table.py --check 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(CodePoint, Properties) {
    struct Case {
        const char* name;
        int codePoint;
        uint32_t category;
        uint32_t bidi;
        int mirror;
    };
    // Values outside the BMP, negative ones included, answer as unassigned and neutral. Mirror
    // returns its input when there is no counterpart, so 0x2211 maps to itself although it is a
    // mirrored character.
    const Case cases[] = {
        {"unassigned in 5.1.0", 0x0524, CodePoint::Cn, CodePoint::ON, 0x0524},
        {"isolates did not exist yet", 0x2066, CodePoint::Cn, CodePoint::ON, 0x2066},
        {"unassigned Hebrew is ON, not R", 0x05FF, CodePoint::Cn, CodePoint::ON, 0x05FF},
        {"beyond the BMP", 0x10000, CodePoint::Cn, CodePoint::ON, 0x10000},
        {"negative", -5, CodePoint::Cn, CodePoint::ON, -5},
        {"parenthesis", 0x0028, CodePoint::Ps, CodePoint::ON, 0x0029},
        {"guillemet", 0x00AB, CodePoint::Pi, CodePoint::ON, 0x00BB},
        {"element of", 0x2208, CodePoint::Sm, CodePoint::ON, 0x220B},
        {"mirrored without a glyph", 0x2211, CodePoint::Sm, CodePoint::ON, 0x2211},
        {"Hebrew alef", 0x05D0, CodePoint::Lo, CodePoint::R, 0x05D0},
        {"Arabic alef", 0x0627, CodePoint::Lo, CodePoint::AL, 0x0627},
        {"noncharacter", 0xFFFF, CodePoint::Cn, CodePoint::ON, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodePoint cp(c.codePoint);
        EXPECT_EQ(cp.Category(), c.category);
        EXPECT_EQ(cp.BidiType(), c.bidi);
        EXPECT_EQ(cp.Mirror(), c.mirror);
    }
}

TEST(CodePoint, CaseMappings) {
    struct Case {
        const char* name;
        int codePoint;
        std::vector<int> lower, upper, title;
    };
    // A mapping can hold more than one code point, as sharp s shows. All three forms of a digraph
    // must agree: 0x01C4, 0x01C5 and 0x01C6 each give lower 0x01C6, upper 0x01C4 and title 0x01C5.
    // 0x01CE lies close by but is an ordinary letter, whose title form equals its upper case.
    const Case cases[] = {
        {"sharp s", 0x00DF, {0x00DF}, {'S', 'S'}, {'S', 'S'}},
        {"DZ caron", 0x01C4, {0x01C6}, {0x01C4}, {0x01C5}},
        {"Dz caron", 0x01C5, {0x01C6}, {0x01C4}, {0x01C5}},
        {"dz caron", 0x01C6, {0x01C6}, {0x01C4}, {0x01C5}},
        {"Lj", 0x01C8, {0x01C9}, {0x01C7}, {0x01C8}},
        {"Dz", 0x01F2, {0x01F3}, {0x01F1}, {0x01F2}},
        {"a with caron in the digraph range", 0x01CE, {0x01CE}, {0x01CD}, {0x01CD}},
        {"capital A", 'A', {'a'}, {'A'}, {'A'}},
        {"Greek alpha with prosgegrammeni", 0x1F88, {0x1F80}, {0x1F88}, {0x1F88}},
        {"dotless i", 0x0131, {0x0131}, {'I'}, {'I'}},
        {"beyond the BMP", 0x10400, {0x10400}, {0x10400}, {0x10400}},
    };
    // Only the first count entries belong to the mapping, so only those are compared.
    auto list = [](CaseMapping m) { return std::vector<int>(m.codePoints, m.codePoints + m.count); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodePoint cp(c.codePoint);
        EXPECT_EQ(list(cp.LowerCase()), c.lower);
        EXPECT_EQ(list(cp.UpperCase()), c.upper);
        EXPECT_EQ(list(cp.TitleCase()), c.title);
    }
}

TEST(CodePoint, FoldAccent) {
    // Folding keeps the case and yields a single code point; whatever has no folding comes back
    // unchanged. Neighbours can differ: 0x00C6 gives 'A' but 0x0152 stays, and 0x00C5 folds while
    // 0x01FA, the same letter with a second accent, does not.
    const std::pair<int, int> cases[] = {
        {0x0141, 'L'}, {0x00C6, 'A'},    {0x00DF, 0x00DF}, {0x0152, 0x0152}, {0x0180, 0x0180},
        {0x00E9, 'e'}, {0x01FA, 0x01FA}, {0x00D7, 0x00D7}, {0x017F, 's'},    {0x00C5, 'A'},
    };
    for (auto [c, folded] : cases) {
        SCOPED_TRACE(c);
        EXPECT_EQ(CodePoint(c).FoldAccent(), folded);
    }
}

TEST(CodePoint, Whitespace) {
    // The controls 0x09, 0x0B, 0x0D and 0x85 count as white space, but 0x1C and 0x1F do not, nor
    // does the zero width space 0x200B. The no-break space 0xA0 does count.
    const std::pair<int, bool> cases[] = {
        {0x09, true},  {0x0D, true},    {0x20, true},   {0x85, true},     {0xA0, true},   {0x1C, false},
        {0x1F, false}, {0x200B, false}, {0x1680, true}, {0x2028, true},   {0x2029, true}, {0x3000, true},
        {0x0B, true},  {'a', false},    {-1, false},    {0x10000, false},
    };
    for (auto [c, white] : cases) {
        SCOPED_TRACE(c);
        EXPECT_EQ(CodePoint(c).IsWhitespace(), white);
    }
    // Digits of other scripts count, here an Arabic-Indic three. The ideograph 0x20000 does not,
    // because it lies beyond the BMP.
    EXPECT_TRUE(CodePoint(0x0663).IsAlphanumeric());
    EXPECT_FALSE(CodePoint('-').IsAlphanumeric());
    EXPECT_FALSE(CodePoint(0x20000).IsAlphanumeric());
}

} // namespace
} // namespace ZandrivelCore
