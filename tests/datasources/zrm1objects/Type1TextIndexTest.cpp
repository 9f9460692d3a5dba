/*
 * Checks the search of a map file's text index, a trie whose upper levels are the layer and the
 * key and whose nodes carry the values found. A spec of entries is written to file bytes in
 * memory, opened as a data base, and an index is built on that data base's stream and table range.
 * The searches report values, which the tests collect, sort and compare with the numbers given to
 * the entries. The last tests patch single fields of a sound file, or nest keys too deeply, and
 * expect a Corrupt result. Those patches rely on the byte layout of a node and on the order in
 * which the nodes are written.
 */
#include "datasources/zrm1objects/Type1TextIndex.h"

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1Writer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::WriteZrm1;
using Testing::Zrm1File;
using Testing::Zrm1IndexEntry;
using Testing::Zrm1Spec;
using Testing::Zrm1TextIndexSpec;

// The table id of the text index.
constexpr uint16_t KIndexTable = 8;

// An index of texts over two layers and the keys "name", "name:en",
// "name:sv" and "ref"; each text's value is 100 times its entry's number.
Zrm1TextIndexSpec StreetIndex() {
    Zrm1TextIndexSpec index;
    // The key numbers in the texts below count these names from 1, and key 0 is the label, which
    // has no name. So {0, 3, "storgatan"} is a "name:sv" of layer 0, and {1, 0, "store"} a label
    // of layer 1.
    index.keyNames = {"name", "name:en", "name:sv", "ref"};
    const std::vector<std::tuple<uint16_t, uint16_t, std::u16string>> texts = {
        {0, 1, u"storgatan"},
        {0, 1, u"storgatan"},
        {0, 1, u"stora torget"},
        {0, 1, u"st eriksgatan"},
        {0, 2, u"main street"},
        {0, 3, u"storgatan"},
        {0, 4, u"e6"},
        {1, 1, u"storgatan"},
        {1, 0, u"store"},
        {0, 1, u"göteborg"},
        {0, 1, u"a\u00DF"},
        {0, 1, u"kungsgatan"},
        {0, 1, u"kungsportsavenyn"},
        {0, 1, u"st.-eriks"},
        {0, 1, u"st"},
    };
    // The numbers follow the order of the list, so a text put in the middle shifts every expected
    // value after it. New texts belong at the end, and even there they may add to what the prefix
    // cases find.
    uint64_t value = 100;
    for (const auto& [layer, key, text] : texts) {
        index.entries.push_back({layer, key, text, {value}, {}});
        value += 100;
    }
    return index;
}

// Members are destroyed in reverse order: the index goes before the data base whose stream it was
// given, and that before the file's bytes. Keep the order when adding members.
struct TIndexMap {
    Zrm1File file;
    std::unique_ptr<CType1MapDataBase> db;
    std::unique_ptr<CType1TextIndex> index;
};

// Builds its own index over the table, so that a test can choose the preload depth and the
// lower-casing. Neither reaches the writer: the same spec gives the same file whatever they are.
TIndexMap OpenIndex(const Zrm1TextIndexSpec& spec, uint32_t preloadDepth = 0, bool lowerCase = true) {
    Zrm1Spec map;
    map.textIndex = spec;
    TIndexMap out{WriteZrm1(map), nullptr, nullptr};
    out.db = Testing::OpenZrm1(out.file.bytes);
    out.index = std::make_unique<CType1TextIndex>(out.db->FileStream(), out.db->TableRange(Zrm1TableId::TextIndex),
                                                  preloadDepth, lowerCase);
    return out;
}

// Empty layers stand for all layers and are passed as a null pointer. For names, null and an empty
// list are different arguments, so withNames says which of the two the search gets.
struct TSearch {
    std::u16string text;
    uint16_t flags = 0;
    std::vector<uint16_t> layers = {};
    std::vector<String> names = {};
    bool withNames = false;
};

// Sorted, so that the order of the walk does not matter to the tests. Duplicates stay in, so a
// value reported twice fails the comparison.
std::vector<int64_t> Find(CType1TextIndex& index, const TSearch& search) {
    std::vector<int64_t> found;
    const std::vector<String>* names = search.withNames ? &search.names : nullptr;
    SearchTextIndexToVector(index, found, String(search.text), StringMatchFlags(search.flags),
                            search.layers.empty() ? nullptr : search.layers.data(), search.layers.size(), names);
    std::sort(found.begin(), found.end());
    return found;
}

TEST(Type1TextIndex, Searches) {
    using F = StringMatchFlags;
    // Some results worked out: "stor" as a prefix takes the four "storgatan", "stora torget" and
    // "store", but not "st". "kungsgxtxn" differs from "kungsgatan" in two units and is found;
    // "kxngsgxtxn" differs in three and is not. Loosely, "St. Eriksgatan" and "st eriksgatan" both
    // come down to "steriksgatan".
    const struct {
        const char* name;
        TSearch search;
        std::vector<int64_t> found;
    } cases[] = {
        {"exact, every layer and key", {u"storgatan"}, {100, 200, 600, 800}},
        {"lower-case keys take any case", {u"StorGatan"}, {100, 200, 600, 800}},
        {"one layer", {u"storgatan", 0, {1}}, {800}},
        {"two layers", {u"storgatan", 0, {1, 0}}, {100, 200, 600, 800}},
        {"one name", {u"storgatan", 0, {}, {String("name")}, true}, {100, 200, 800}},
        {"the empty name is the label", {u"store", 0, {}, {String()}, true}, {900}},
        {"a name ending in * takes every name it begins", {u"main street", 0, {}, {String("name:*")}, true}, {500}},
        {"name* takes name too", {u"storgatan", 0, {}, {String("name*")}, true}, {100, 200, 600, 800}},
        {"names the index lacks", {u"storgatan", 0, {}, {String("alt_name")}, true}, {}},
        {"an empty list of names is none", {u"storgatan", 0, {}, {}, true}, {100, 200, 600, 800}},
        {"ending inside a node finds nothing", {u"storg"}, {}},
        {"prefix", {u"stor", F::Prefix}, {100, 200, 300, 600, 800, 900}},
        {"prefix of a whole path finds all below", {u"st", F::Prefix}, {100, 200, 300, 400, 600, 800, 900, 1400, 1500}},
        {"prefix of one node's text", {u"kungs", F::Prefix}, {1200, 1300}},
        {"sharp s matches ss", {u"ass"}, {1100}},
        {"accents must match without folding", {u"goteborg"}, {}},
        {"folded accents", {u"Göteborg", F::FoldAccents}, {1000}},
        {"folded accents both ways", {u"goteborg", F::FoldAccents}, {1000}},
        {"only skipped units", {u".- ", F::IgnoreSymbols | F::IgnoreWhitespace}, {}},
        {"symbols skipped in query and keys", {u"st-eriks", F::IgnoreSymbols}, {1400}},
        {"white space is no symbol", {u"st eriks", F::IgnoreSymbols}, {}},
        {"white space skipped in query and keys", {u"steriksgatan", F::IgnoreWhitespace}, {400}},
        {"loosely", {u"St. Eriksgatan", F::Loose}, {400}},
        {"fuzzy with two edits", {u"kungsgxtxn", F::AllowEdits}, {1200}},
        {"fuzzy, three edits too many", {u"kxngsgxtxn", F::AllowEdits}, {}},
        {"fuzzy with one edit", {u"stxre", F::AllowEdits}, {900}},
        {"fuzzy, a longer query", {u"kungsgaatan", F::AllowEdits}, {1200}},
        {"short texts with edits are exact", {u"e7", F::AllowEdits}, {}},
        {"short texts with edits, exactly", {u"e6", F::AllowEdits}, {700}},
    };
    for (uint32_t depth : {1u, 0u, 8u}) {
        // One index serves all cases of a depth, so a search that left state behind would show in
        // the cases after it. The depth itself must not change any result.
        TIndexMap map = OpenIndex(StreetIndex(), depth);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " with preload depth " + std::to_string(depth));
            EXPECT_EQ(Find(*map.index, c.search), c.found);
        }
    }
}

TEST(Type1TextIndex, KeysStoredAsTheyAre) {
    // Second indexes of files from 8.2 on keep their case.
    TIndexMap map = OpenIndex(StreetIndex(), 0, false);
    // The query is now taken as it is, so its capitals meet no key, while the same query finds
    // four values when the index lower-cases it.
    EXPECT_TRUE(Find(*map.index, {u"StorGatan"}).empty());
    EXPECT_EQ(Find(*map.index, {u"storgatan"}).size(), 4u);
}

TEST(Type1TextIndex, FuzzyPrefixesOfSmallSubtrees) {
    Zrm1TextIndexSpec spec;
    // Twenty texts, "vasagatana" to "vasagatant", share the node "vasagatan", which puts its count
    // above the limit of 16. The two "linnegatan" texts below stay well under it.
    for (int i = 0; i < 20; ++i)
        spec.entries.push_back({0, 0, u"vasagatan" + std::u16string(1, char16_t(u'a' + i)), {uint64_t(i + 1)}, {}});
    spec.entries.push_back({0, 0, u"linnegatan", {100}, {}});
    spec.entries.push_back({0, 0, u"linnegatan norra", {101}, {}});
    spec.withCounts = true;
    TIndexMap map = OpenIndex(spec);
    // A query ending inside a node is taken as a prefix of its subtree when
    // the node counts at most 16.
    EXPECT_EQ(Find(*map.index, {u"linneg", StringMatchFlags::AllowEdits}), (std::vector<int64_t>{100, 101}));
    EXPECT_TRUE(Find(*map.index, {u"vasaga", StringMatchFlags::AllowEdits}).empty()) << "20 below";
    // A query of the node's whole length is no prefix: the node's own values.
    EXPECT_EQ(Find(*map.index, {u"linnegat", StringMatchFlags::AllowEdits}), (std::vector<int64_t>{100}));
    // The same query now finds nothing: without counts a node cannot show that its subtree is
    // small, and "linneg" is four units short of "linnegatan", too far for edits alone.
    spec.withCounts = false;
    TIndexMap withoutCounts = OpenIndex(spec);
    EXPECT_TRUE(Find(*withoutCounts.index, {u"linneg", StringMatchFlags::AllowEdits}).empty());
}

TEST(Type1TextIndex, CategoriesOfPackedKeys) {
    // Keys packed from record positions hold units no text does: 0xFFFF,
    // which matches any unit in the layer and key places only, and the edit
    // place U+FDD0, which a text search drops from its text.
    Zrm1TextIndexSpec spec;
    spec.keyNames = {"sc", "sp"};
    spec.entries = {
        {3, 1, u"\x0001\xFFFF", {10}},
        {3, 1, u"\x0001\x0002", {20}},
        {3, 2, u"\x0001\x0002", {30}},
        {4, 1, u"\x0001\xFDD0", {40}},
        {4, 1, std::u16string(1, u'\x0001'), {50}},
        {4, 1, u"\x0001\x0002\x0003", {60}},
    };
    spec.withCounts = true;
    TIndexMap map = OpenIndex(spec, 0, false);
    // Keeps 30 and drops 20, the two values found under the same key in the two categories. The
    // cases hold its address, so it has to outlive them.
    const TextIndexFilter above25 = [](int64_t position) { return position > 25; };
    const struct {
        const char* name;
        std::u16string key;
        std::vector<String> categories;
        const TextIndexFilter* filter;
        std::vector<int64_t> found;
    } cases[] = {
        {"one category", u"\x0001\x0002", {String("sc")}, nullptr, {20}},
        {"the other", u"\x0001\x0002", {String("sp")}, nullptr, {30}},
        {"both", u"\x0001\x0002", {String("sc"), String("sp")}, nullptr, {20, 30}},
        {"filtered", u"\x0001\x0002", {String("sc"), String("sp")}, &above25, {30}},
        {"0xFFFF is a unit of the key", u"\x0001\xFFFF", {String("sc")}, nullptr, {10}},
        {"U+FDD0 is a unit of the key", u"\x0001\xFDD0", {String("sc")}, nullptr, {40}},
        {"one unit", std::u16string(1, u'\x0001'), {String("sc")}, nullptr, {50}},
        {"a category the index lacks", u"\x0001\x0002", {String("pc")}, nullptr, {}},
        {"no category", u"\x0001\x0002", {}, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int64_t> found;
        // The key must match whole: units 1 and 2 find 20 but neither 50, which ends sooner, nor
        // 60, which goes on. An empty list of categories finds nothing, whereas an empty list of
        // names in a text search sets no limit.
        SearchTextIndexByCategory(*map.index, found, String(c.key.data(), c.key.size()), c.categories, c.filter);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found);
    }
}

// Stop is called from inside the callback, while the search is still running. Four entries match,
// two of them with the same layer, key and text, so the stop has to hold between the values of one
// node as well as between nodes.
TEST(Type1TextIndex, StoppingEndsTheSearch) {
    TIndexMap map = OpenIndex(StreetIndex());
    std::vector<int64_t> reported;
    const std::vector<uint16_t> layers = {0, 1};
    SearchTextIndex(
        *map.index,
        [&](int64_t position) {
            reported.push_back(position);
            map.index->Stop();
        },
        String("storgatan"), StringMatchFlags(), layers.data(), layers.size(), nullptr);
    EXPECT_EQ(reported.size(), 1u);
    // The next search starts afresh.
    EXPECT_EQ(Find(*map.index, {u"storgatan"}).size(), 4u);
}

// The position of the first child entry of the node starting at the position.
size_t FirstChildField(const Zrm1File& file, size_t node) {
    // A node is a length byte, that many bytes of text, a big-endian 4-byte value count, the
    // values at 4 bytes each, a 4-byte child count and then the child entries. With 5 bytes of
    // text and 2 values the first entry lies at 1 + 5 + 4 + 8 + 4 = 22 bytes from the node.
    size_t at = node;
    at += 1 + size_t(file.bytes[at]);
    const size_t values = size_t(file.bytes[at]) << 24 | size_t(file.bytes[at + 1]) << 16 |
                          size_t(file.bytes[at + 2]) << 8 | file.bytes[at + 3];
    return at + 4 + values * 4 + 4;
}

// Opening the file, building the index and searching all run inside ResultOf, so damage gives its
// code whether the preload meets it or the walk does.
uint32_t SearchResult(const Zrm1File& file, const std::u16string& text, uint16_t flags, uint32_t preloadDepth = 1) {
    return ResultOf([&] {
        auto db = Testing::OpenZrm1(file.bytes);
        CType1TextIndex index(db->FileStream(), db->TableRange(Zrm1TableId::TextIndex), preloadDepth, true);
        SearchTextIndex(
            index, [](int64_t) {}, String(text), StringMatchFlags(flags), nullptr, 0, nullptr);
    });
}

TEST(Type1TextIndex, TriesThatDoNotHoldWhatTheyState) {
    Zrm1Spec spec;
    spec.textIndex = StreetIndex();
    const Zrm1File sound = WriteZrm1(spec);
    // Without this, a file that failed for another reason could make the damaged cases below pass.
    ASSERT_EQ(SearchResult(sound, u"storgatan", 0), Result::Success);
    const std::vector<size_t>& nodes = sound.indexNodes.at(KIndexTable);
    // The nodes are written each before its children, children in order of
    // their first unit: the root, layer 0, its key 1, then "aß",
    // "göteborg" and "kungs", whose children lie deeper than the preload.
    const size_t root = nodes[0];
    const size_t layer0 = nodes[1];
    // "kungs" is the common start of "kungsgatan" and "kungsportsavenyn". A new text in layer 0
    // under key 1 that sorts before it would shift this number.
    const size_t kungs = nodes[5];

    // Child entries hold positions counted from the start of the file. The offset of the child
    // count holds only because the root has no values. 0x40000000 values of 4 bytes make 2^32
    // bytes, which is 0 in 32 bits, so a size that wrapped around would look harmless.
    const struct {
        const char* name;
        size_t at;
        uint64_t value;
        std::u16string text;
    } cases[] = {
        {"a child before the table", FirstChildField(sound, root), 3, u"st"},
        {"a child beyond the table", FirstChildField(sound, root), sound.bytes.size() + 10, u"st"},
        {"a huge value count", root + 1 + sound.bytes[root], 0x40000000, u"st"},
        {"a huge child count", root + 1 + sound.bytes[root] + 4, 0x40000000, u"st"},
        {"a huge key count", sound.tableStarts.at(KIndexTable), 0x7FFFFFFF, u"st"},
        // A node met twice: preloaded twice, or read twice in one walk.
        {"a child at its parent's place", FirstChildField(sound, layer0), layer0, u"st"},
        {"a deep child at the root's place", FirstChildField(sound, kungs), root, u"kungs"},
    };
    for (const auto& c : cases) {
        // At depth 1 the children of "kungs" are read only by the walk, which is why that case
        // searches for "kungs" and not "st"; at depth 8 the preload already reaches them.
        for (uint32_t depth : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + " with preload depth " + std::to_string(depth));
            // A fresh copy for each run, so that one case's damage does not carry over into the
            // next.
            Zrm1File file = sound;
            file.Put(c.at, c.value, 4);
            EXPECT_EQ(SearchResult(file, c.text, StringMatchFlags::Prefix, depth), Result::Corrupt);
        }
    }
}

TEST(Type1TextIndex, TriesTooDeep) {
    // Every key a prefix of the next: one node a unit, as deep as the longest key.
    Zrm1TextIndexSpec index;
    std::u16string text;
    for (uint64_t i = 0; i < CType1TextIndex::KMaxDepth + 10; ++i) {
        text += u'a';
        index.entries.push_back({0, 0, text, {i + 1}, {}});
    }
    Zrm1Spec spec;
    spec.textIndex = index;
    const Zrm1File file = WriteZrm1(spec);
    // The depth counts along the path a search takes, not for the file as a whole: "aaaa" stays
    // near the top and succeeds. The longest text, and the prefix "a" with everything below it,
    // lead past KMaxDepth.
    EXPECT_EQ(SearchResult(file, u"aaaa", 0), Result::Success);
    EXPECT_EQ(SearchResult(file, text, 0), Result::Corrupt);
    EXPECT_EQ(SearchResult(file, u"a", StringMatchFlags::Prefix), Result::Corrupt);
}

} // namespace
} // namespace ZandrivelCore
