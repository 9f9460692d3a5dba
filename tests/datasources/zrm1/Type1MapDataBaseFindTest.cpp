/*
 * Runs finds over a small map of five named points and checks which labels come back and in what
 * order, both through a text index and without one. StreetMap turns KLayers into a file spec,
 * WriteZrm1 makes the bytes, OpenZrm1 opens them, and Found collects what the find hands to its
 * callback. The expected lists rest on the order of KLayers, on KLayerNames and on the index
 * entries, so a change to that shared data shifts the results of several tests.
 */
#include "datasources/zrm1/Type1MapDataBase.h"
#include "datasources/zrm1objects/Type1TextIndex.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/text/TextConversion.h"
#include "mapdata/find/FindRequest.h"
#include "mapdata/objects/MapObject.h"
#include "support/FindTestSupport.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1Writer.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::EncodeZrm1Object;
using Testing::OpenZrm1;
using Testing::WriteZrm1;
using Testing::Zrm1File;
using Testing::Zrm1Node;
using Testing::Zrm1ObjectSpec;
using Testing::Zrm1Spec;

using namespace std::string_literals;

// One point of the map. An empty nameEn means that neither a name:en attribute nor an index entry
// under key 2 is written for it.
struct TStreet {
    int32_t x;
    std::string label;
    std::string nameEn;
};

// Three layers of named points along y = 100, x as given, and a text index of
// their labels (key 0) and English names (key 2); "Main Street" is also filed
// under its lower-case text twice, as a compiler may file one record under
// several keys.
const std::vector<std::vector<TStreet>> KLayers = {
    {{10, "Main Street", "High Street"}, {20, "Storgatan", ""}},
    {{30, "Oak Lane", ""}, {40, "Main Lane", "Main Lane"}},
    {{50, "Main Canal", ""}},
};
// Runs parallel to KLayers: StreetMap takes name l for layer l, so a new layer needs a name here
// too. Two names share the start "road/" so that one pattern can take in both layers.
const char* const KLayerNames[] = {"road/major", "road/minor", "water"};

std::u16string Lower(const std::string& text) {
    String lower(text);
    lower.SetCase(LetterCase::Lower);
    return std::u16string(lower.View());
}

// The flag decides nothing but whether the index is attached, so both kinds of file describe the
// same layers and records.
Zrm1Spec StreetMap(bool withIndex) {
    Zrm1Spec spec;
    spec.extent = {0, 0, 1000, 1000};
    std::vector<Testing::Zrm1LayerSpec> layers;
    Testing::Zrm1TextIndexSpec index;
    index.keyNames = {"name", "name:en"};
    for (size_t l = 0; l < KLayers.size(); ++l) {
        Zrm1Node node;
        for (size_t i = 0; i < KLayers[l].size(); ++i) {
            const TStreet& street = KLayers[l][i];
            Zrm1ObjectSpec object = Zrm1ObjectSpec::Point(street.x, 100);
            // The s suffix keeps the leading NUL, which separates the label from the next
            // attribute; as a plain C string the literal would end at once and append nothing.
            object.attributes = street.label + (street.nameEn.empty() ? "" : "\0name:en="s + street.nameEn);
            node.records.push_back(EncodeZrm1Object(object));
            // An entry gives the layer, the key, the text and the record's place within its layer:
            // "Main Lane" is layer 1, key 0, record 1. Keys above 0 run one ahead of keyNames, so
            // key 2 is keyNames[1].
            index.entries.push_back({uint16_t(l), 0, Lower(street.label), {}, {i}});
            if (!street.nameEn.empty())
                index.entries.push_back({uint16_t(l), 2, Lower(street.nameEn), {}, {i}});
        }
        layers.push_back({KLayerNames[l], std::nullopt, {}, node});
    }
    index.entries.push_back({0, 1, u"main street", {}, {0}});
    spec.layers = layers;
    if (withIndex)
        spec.textIndex = index;
    return spec;
}

struct TFound {
    std::vector<std::string> labels;
    std::vector<uint64_t> identifiers;
};

TFound Found(CMapDataBase& db, const TFindRequest& request, std::optional<FindDeadline> deadline = std::nullopt,
             size_t stopAfter = 1000) {
    TFound found;
    db.Find(
        [&](MapObjectPointer object) {
            found.labels.push_back(object->Label().ToUtf8());
            found.identifiers.push_back(object->Identifier());
            // The object is stored before the size is compared, so stopAfter = 1 keeps one object
            // and then answers false.
            return found.labels.size() < stopAfter;
        },
        request, deadline);
    return found;
}

TEST(Type1MapDataBaseFind, ThroughTheTextIndex) {
    const Zrm1File file = WriteZrm1(StreetMap(true));
    auto db = OpenZrm1(file.bytes);
    // The finds also work on a file without an index, so this makes sure that the cases below run
    // against one that has it.
    ASSERT_TRUE(db->TextIndex());
    using F = StringMatchFlags;
    // A prefix find for "main" meets five entries, Main Street under keys 0 and 1, Main Lane under
    // 0 and 2 and Main Canal under 0, yet three labels are expected. In the pattern case "water"
    // comes first, then "road/" takes both road layers, and "road/major" adds nothing because its
    // layer has already been searched.
    const struct {
        const char* name;
        TFindRequest request;
        std::vector<std::string> labels;
    } cases[] = {
        {"every layer once, in layer order",
         FindRequestFor("main", F::Prefix | F::FoldCase),
         {"Main Street", "Main Lane", "Main Canal"}},
        {"a record filed under several keys comes once", FindRequestFor("main street", F::FoldCase), {"Main Street"}},
        {"a layer under the first pattern that matches it",
         FindRequestFor("main", F::Prefix | F::FoldCase, {String("water"), String("road/"), String("road/major")}),
         {"Main Canal", "Main Street", "Main Lane"}},
        {"names with *", FindRequestFor("high", F::Prefix | F::FoldCase, {}, {String("name:*")}), {"Main Street"}},
        {"the label", FindRequestFor("high", F::Prefix | F::FoldCase, {}, {String()}), {}},
        {"a layer the patterns miss", FindRequestFor("storgatan", 0, {String("road/minor")}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Found(*db, c.request).labels, c.labels);
    }
}

TEST(Type1MapDataBaseFind, RegionsDeadlinesAndStopping) {
    const Zrm1File file = WriteZrm1(StreetMap(true));
    auto db = OpenZrm1(file.bytes);
    TFindRequest request = FindRequestFor("main", StringMatchFlags::Prefix | StringMatchFlags::FoldCase);
    // Of the points matching "main", at x = 10, 40 and 50, just the one at 40 lies between 25 and
    // 45.
    request.region = ClipRegion(Rect(25, 0, 45, 200));
    EXPECT_EQ(Found(*db, request).labels, (std::vector<std::string>{"Main Lane"}));

    // Beyond the widened extent nothing is read.
    request.region = ClipRegion(Rect(5000, 0, 5100, 100));
    // An arbitrary position as a marker: a read during the find would move the stream away from 7.
    db->FileStream().Seek(7);
    EXPECT_TRUE(Found(*db, request).labels.empty());
    EXPECT_EQ(db->FileStream().Position(), 7);

    // Lifts the limit of the region set above; the finds below reach all three matches again.
    request.region = ClipRegion(Rect());
    EXPECT_EQ(Found(*db, request, std::nullopt, 1).labels, (std::vector<std::string>{"Main Street"}))
        << "a callback answering false ends the whole find";
    const FindDeadline past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    EXPECT_TRUE(Found(*db, request, past).labels.empty());
    const FindDeadline future = std::chrono::steady_clock::now() + std::chrono::hours(1);
    EXPECT_EQ(Found(*db, request, future).labels.size(), 3u);
}

TEST(Type1MapDataBaseFind, TheIndexAndEveryDataBaseFindTheSame) {
    const Zrm1File indexed = WriteZrm1(StreetMap(true));
    const Zrm1File plain = WriteZrm1(StreetMap(false));
    auto withIndex = OpenZrm1(indexed.bytes);
    auto without = OpenZrm1(plain.bytes);
    ASSERT_FALSE(without->TextIndex()) << "a file without table 8 finds as every data base does";
    const std::unique_ptr<CMapDataBase> clone = withIndex->Clone(CloneMode::Share);
    const std::unique_ptr<CMapDataBase> reread = withIndex->Clone(CloneMode::RereadIndexes);
    // The file without an index sets the expected answer, so the order of the labels has to agree
    // as well as their number.
    for (const char* text : {"main", "main lane", "storgatan", "oak", "m"}) {
        SCOPED_TRACE(text);
        const TFindRequest request =
            FindRequestFor(text, StringMatchFlags::Prefix | StringMatchFlags::FoldCase, {}, {String()});
        const TFound expected = Found(*without, request);
        EXPECT_EQ(Found(*withIndex, request).labels, expected.labels);
        EXPECT_EQ(Found(*clone, request).labels, expected.labels) << "a plain clone finds without an index";
        EXPECT_EQ(Found(*reread, request).labels, expected.labels) << "a clone with its own index";
    }
}

TEST(Type1MapDataBaseFind, RecordsTheIndexFilesUnderAnotherLayer) {
    Zrm1Spec spec = StreetMap(true);
    // Layer 2's record filed under layer 0.
    spec.textIndex->entries.push_back({0, 0, u"canal", {}, {}});
    // Written once just to learn where layer 2's record lies. The second write then files that
    // position under layer 0, which relies on the record landing at the same place again.
    const Zrm1File first = WriteZrm1(spec);
    spec.textIndex->entries.back().positions = {first.layerRecords[2][0]};
    const Zrm1File file = WriteZrm1(spec);
    auto db = OpenZrm1(file.bytes);
    // Without flags "canal" does not match "main canal", so the find reaches the misfiled entry,
    // whose record is not in the layer it names.
    EXPECT_EQ(ResultOf([&] { Found(*db, FindRequestFor("canal", 0)); }), Result::Corrupt);
    EXPECT_EQ(Found(*db, FindRequestFor("main lane", StringMatchFlags::FoldCase)).labels.size(), 1u)
        << "the data base stays usable";
}

} // namespace
} // namespace ZandrivelCore
