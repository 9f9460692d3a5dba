/*
 * Checks the search within one data base, from the choice of layers down to the match of a text in
 * one value. TFindDataBase gives out contexts over prepared objects; a search starts one context
 * per layer with Query, then draws objects with Next until it gets null, and matches go to a
 * callback. The data base counts contexts, queries and fetched objects, which shows how early a
 * search stopped. These counts run on from search to search, so a test clears them before it
 * counts again. The last two tests call the matching functions directly.
 */
#include "foundation/core/Result.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/find/FindRequest.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FindTextMatch.h"
#include "support/FindTestSupport.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace std::string_literals;

namespace {

// What a test data base holds of one object.
struct TObject {
    uint64_t identifier;
    // The label, then a zero unit and name=value for each attribute. A literal with a zero unit
    // needs the s suffix, or the text would end at the zero.
    std::u16string attributes;
};

// A data base whose contexts hand out prepared objects per layer, each at the
// point (identifier, identifier), and record which layers they were started for.
class TFindDataBase final : public CMapDataBase {
public:
    struct TLayer {
        std::string name;
        std::vector<TObject> objects;
    };

    explicit TFindDataBase(std::vector<TLayer> layers) : m_layers(std::move(layers)) {
        // Reads m_layers and not the parameter, which has been moved from.
        for (const TLayer& layer : m_layers)
            AddLayer(String(layer.name));
        SetExtent(Rect(0, 0, 1000, 1000));
    }

    // Counting here shows whether a search was turned away before it asked a layer. The context
    // keeps a reference to this data base, which must outlive it.
    std::unique_ptr<CMapDataContext> CreateContext() override {
        ++contexts;
        return std::make_unique<TContext>(*this);
    }

    int contexts = 0;
    int withConditions = 0;
    std::vector<std::string> started;
    // The null that ends a layer is not counted.
    int fetched = 0;

private:
    class TContext final : public CMapDataContext {
    public:
        explicit TContext(TFindDataBase& dataBase) : CMapDataContext(dataBase), m_dataBase(dataBase) {}
        // Finds the layer by its exact name and answers false if there is none. Next must then not
        // be called, because it reads m_layer without testing it.
        bool Query() override {
            const std::string name = Request().layerName.ToUtf8();
            m_dataBase.started.push_back(name);
            EXPECT_EQ(Request().selector, RequestSelector::FindByLayer);
            m_dataBase.withConditions += Request().condition != nullptr;
            for (const TLayer& layer : m_dataBase.m_layers)
                if (layer.name == name)
                    m_layer = &layer;
            return m_layer != nullptr;
        }
        MapObjectPointer Next() override {
            if (m_next >= m_layer->objects.size())
                return nullptr;
            ++m_dataBase.fetched;
            const TObject& spec = m_layer->objects[m_next++];
            auto layerName = std::make_shared<const String>(m_layer->name);
            const Point at(int32_t(spec.identifier), int32_t(spec.identifier));
            auto object = std::make_unique<CBasicMapObject>(at, layerName, nullptr, 0, spec.identifier);
            object->SetStringAttributes(String(spec.attributes));
            return object;
        }

    private:
        TFindDataBase& m_dataBase;
        const TLayer* m_layer = nullptr;
        size_t m_next = 0;
    };

    // Contexts point into this vector, so it must not change while one is in use.
    std::vector<TLayer> m_layers;
};

// Identifiers rise from layer to layer, so a found list in rising order means the layers were
// searched in the order given here. Object 6 has no label and no attribute, so no text finds it.
TFindDataBase Streets() {
    return TFindDataBase({
        {"road/major", {{1, u"Main Street\0ref=E6"s}, {2, u"Storgatan"}}},
        {"road/minor", {{3, u"Oak Lane\0int_name=Main Lane"s}, {4, u"\0name:en=Main Square"s}}},
        {"water", {{5, u"Main Canal"}}},
        {"place", {{6, u""}, {7, u"\0name:sv=Storgatan\0name:de=Hauptstra\u00DFe"s}}},
    });
}

std::vector<uint64_t> Found(CMapDataBase& db, const TFindRequest& request,
                            std::optional<FindDeadline> deadline = std::nullopt, size_t stopAfter = 1000) {
    std::vector<uint64_t> found;
    db.Find(
        [&](MapObjectPointer object) {
            // Stored first and counted afterwards: with stopAfter at 1 the first object is kept
            // and the answer is already false.
            found.push_back(object->Identifier());
            return found.size() < stopAfter;
        },
        request, deadline);
    return found;
}

TEST(FindInOneDataBase, TextsAndAttributes) {
    using F = StringMatchFlags;
    // An empty attribute name stands for the label. With the label and int_name asked for, "Main"
    // finds 1 and 5 by label and 3 by int_name, but not 4, which has it in name:en only. Folded
    // "main s" fits Main Street and Main Square, so 1 and 4, but not Main Lane or Main Canal.
    const struct {
        const char* name;
        TFindRequest request;
        std::vector<uint64_t> found;
    } cases[] = {
        {"anywhere in any value, every layer in order", FindRequestFor(u"Main"), {1, 3, 4, 5}},
        {"inside a value", FindRequestFor(u"ain"), {1, 3, 4, 5}},
        {"the prefix flag wants the value's start", FindRequestFor(u"ain", F::Prefix), {}},
        {"prefix", FindRequestFor(u"Main", F::Prefix), {1, 3, 4, 5}},
        {"folded case", FindRequestFor(u"main s", F::FoldCase), {1, 4}},
        {"the label, then int_name", FindRequestFor(u"Main", 0, {}, {String(), String("int_name")}), {1, 3, 5}},
        {"a name with * as the text indexes read it", FindRequestFor(u"Main", 0, {}, {String("name:*")}), {4}},
        {"name:* takes every language", FindRequestFor(u"Storgatan", 0, {}, {String("name:*")}), {7}},
        {"a name without * is looked up exactly", FindRequestFor(u"Main", 0, {}, {String("name")}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFindDataBase db = Streets();
        EXPECT_EQ(Found(db, c.request), c.found);
    }
}

TEST(FindInOneDataBase, LayersAndRegions) {
    TFindDataBase db = Streets();
    EXPECT_EQ(Found(db, FindRequestFor(u"a")), (std::vector<uint64_t>{1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(db.started, (std::vector<std::string>{"road/major", "road/minor", "water", "place"}));

    // A layer matched by a parent pattern and by its own name is searched once, under the first.
    db.started.clear();
    // Object 5 comes first because the water pattern does, although its layer stands after the
    // roads in the data base.
    EXPECT_EQ(Found(db, FindRequestFor(u"Main", 0, {String("water"), String("road/"), String("road/minor")})),
              (std::vector<uint64_t>{5, 1, 3, 4}));
    EXPECT_EQ(db.started, (std::vector<std::string>{"water", "road/major", "road/minor"}));

    // An empty rectangle skips the extent test; a region more than the
    // extent's larger side away creates no context at all.
    TFindRequest request = FindRequestFor(u"Main");
    // With a larger side of 1000 the extent of 0 to 1000 widens to -1000 to 2000, so a region
    // starting at 2500 is turned away and one starting at 1500 is let through.
    request.region = ClipRegion(Rect(2500, 0, 2600, 100));
    db.contexts = 0;
    EXPECT_TRUE(Found(db, request).empty());
    EXPECT_EQ(db.contexts, 0);
    request.region = ClipRegion(Rect(1500, 0, 1600, 100));
    // The objects lie at (1, 1) to (7, 7), far from the region, and are found all the same because
    // the contexts of this test ignore the region.
    EXPECT_EQ(Found(db, request).size(), 4u) << "within the widened extent: the contexts decide";
    EXPECT_EQ(db.contexts, 4);
}

TEST(FindInOneDataBase, DeadlinesAndStopping) {
    TFindDataBase db = Streets();
    const FindDeadline past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    EXPECT_TRUE(Found(db, FindRequestFor(u"Main"), past).empty());
    EXPECT_EQ(db.fetched, 0) << "the clock is read before the first fetch";
    const FindDeadline future = std::chrono::steady_clock::now() + std::chrono::hours(1);
    EXPECT_EQ(Found(db, FindRequestFor(u"Main"), future).size(), 4u);

    // The searches above have already filled both, and the checks below need the counts of one
    // search.
    db.started.clear();
    db.fetched = 0;
    EXPECT_EQ(Found(db, FindRequestFor(u"Main"), std::nullopt, 1), (std::vector<uint64_t>{1}));
    EXPECT_EQ(db.started.size(), 1u) << "no further layer";
    EXPECT_EQ(db.fetched, 1) << "no further object";
}

TEST(FindInOneDataBase, FindInLayer) {
    TFindDataBase db = Streets();
    std::vector<MapObjectPointer> objects;
    db.FindInLayerWithFunction(String("road/minor"), ClipRegion(Rect()), objects, nullptr);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[1]->Identifier(), 4u);
    objects.clear();
    // The name is used as it is, not as a pattern.
    db.FindInLayerWithFunction(String("road/"), ClipRegion(Rect()), objects, nullptr);
    EXPECT_TRUE(objects.empty());
    EXPECT_EQ(db.withConditions, 0);
    const String condition(u"name:en = 'Main Square'");
    // The test contexts do not apply the condition; only its presence in the request is counted.
    db.FindInLayerWithFunction(String("road/minor"), ClipRegion(Rect()), objects, &condition);
    EXPECT_EQ(db.withConditions, 1) << "the request carries the compiled condition";
    // A text that does not compile ends the call with a failure, not with an empty list.
    EXPECT_EQ(ResultOf([&] {
                  const String broken(u"((");
                  db.FindInLayerWithFunction(String("road/minor"), ClipRegion(Rect()), objects, &broken);
              }),
              Result::Corrupt);
}

// A position lies between two units, so 0 and the length are the ends of the text and count as
// boundaries. A hyphen separates words on both its sides under Count. A full stop between two
// letters does not, so "St.Eriks" at 3 is no boundary, while a stop with a letter on one side
// only, as in "a." at 1, makes one.
TEST(FindInOneDataBase, WordBoundaries) {
    const struct {
        const char16_t* text;
        size_t position;
        WordSymbols symbols;
        bool boundary;
    } cases[] = {
        {u"x-y", 0, WordSymbols::Count, true},   {u"x-y", 3, WordSymbols::Count, true},
        {u"x-y", 1, WordSymbols::Count, true},   {u"x-y", 2, WordSymbols::Count, true},
        {u"a.b", 1, WordSymbols::Ignore, false}, {u"a.b", 1, WordSymbols::Count, false},
        {u"ab", 1, WordSymbols::Count, false},   {u"a b", 2, WordSymbols::Count, true},
        {u"a.", 1, WordSymbols::Ignore, true},   {u".a", 1, WordSymbols::Ignore, true},
        {u"a..", 1, WordSymbols::Ignore, true},  {u"St.Eriks", 3, WordSymbols::Ignore, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(String(c.text).ToUtf8() + " at " + std::to_string(c.position));
        EXPECT_EQ(IsWordBoundary(String(c.text), c.position, c.symbols), c.boundary);
    }
}

TEST(FindInOneDataBase, MatchFindText) {
    auto object = std::make_unique<CBasicMapObject>(Point(0, 0), std::make_shared<const String>("road"), nullptr, 0, 1);
    object->SetStringAttributes(String(u"ab\0name=Main Street\0int_name= Main \0ref=E6 b"s));
    const String main(u"Main");
    // Start and end count from the beginning of the value, with the end one past the match: in "E6
    // b" the b is 3 to 4. Without words the value must equal the text or, with the prefix flag,
    // begin with it, so "Main" alone fits neither "Main Street" nor " Main " with its spaces.
    // Names are split at spaces and commas like layer patterns.
    const struct {
        const char* name;
        const char16_t* text;
        uint16_t flags;
        const char16_t* names;
        bool words;
        bool found;
        const char* key;
        uint64_t start, end;
    } cases[] = {
        {"b inside ab is no word", u"b", 0, nullptr, true, true, "ref", 3, 4},
        {"a word in a later value", u"street", StringMatchFlags::FoldCase, nullptr, true, true, "name", 5, 11},
        {"a whole value only without words", u"Main", 0, nullptr, false, false, "", 0, 0},
        {"a whole value", u"Main Street", 0, nullptr, false, true, "name", 0, 11},
        {"a prefix of a value", u"Main", StringMatchFlags::Prefix, nullptr, false, true, "name", 0, 4},
        {"the label by $", u"ab", 0, u"$", false, true, "", 0, 2},
        {"wild names", u"E6", 0, u"re? foo", true, true, "ref", 0, 2},
        {"names that match no key", u"Main", 0, u"alt_name", true, false, "", 0, 0},
        {"spaces around the match are dropped", u" Main ", 0, u"int_name", true, true, "int_name", 1, 5},
        {"the first in stored order wins", u"Main", 0, u"int_name,name", true, true, "name", 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FindTextMatch result;
        // Set beforehand, so that a miss passes only if the call clears it.
        result.found = true;
        // Kept in a variable because the call takes a pointer; a null pointer, not an empty text,
        // means that no names were given.
        const String names(c.names ? c.names : u"");
        object->MatchFindText(result, String(c.text), StringMatchFlags(c.flags), c.names ? &names : nullptr, c.words);
        EXPECT_EQ(result.found, c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(result.attributeName.ToUtf8(), c.key);
        EXPECT_EQ(result.start, c.start);
        EXPECT_EQ(result.end, c.end);
        EXPECT_EQ(result.attributeValue, object->StringAttribute(result.attributeName));
    }
}

} // namespace
