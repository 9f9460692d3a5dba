/*
 * Checks a search that takes layer patterns as one text, turns them into one request per matching
 * layer and passes the objects to a callback until it answers false. The tests fill a small data
 * base with Roads, collect identifiers through TFoundInLayer and then look at the requests the
 * data base recorded. So they check both what was found and what was asked, in which order.
 */
#include "mapdata/find/FindInNamedLayers.h"

#include "foundation/core/Result.h"
#include "geometry/ops/ClipRegion.h"
#include "support/TerrainTestSupport.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using Testing::PointObject;
using Testing::TObjectDataBase;

namespace {

const Rect KExtent(0, 0, 1000, 1000);

// No identifier occurs twice, so a list of found identifiers also shows which layers gave objects
// and in which order.
TObjectDataBase Roads() {
    return TObjectDataBase({{"road/major", {PointObject("road/major", 1), PointObject("road/major", 2)}},
                            {"road/minor", {PointObject("road/minor", 3)}},
                            {"water", {PointObject("water", 4)}},
                            {"place", {PointObject("place", 500)}}},
                           KExtent);
}

struct TFoundInLayer {
    std::vector<uint64_t> identifiers;
    // The object is stored before the answer is worked out, so a stopAfter of 1 keeps one object
    // and then answers false, as 1 < 1 fails. The callback holds a pointer to this collector,
    // which must outlive the search.
    MapObjectCallback Collect(size_t stopAfter = 1000) {
        return [this, stopAfter](MapObjectPointer object) {
            identifiers.push_back(object->Identifier());
            return identifiers.size() < stopAfter;
        };
    }
};

std::vector<std::string> StartedLayers(const TObjectDataBase& db) {
    std::vector<std::string> names;
    for (const TLayerRequest& request : db.requests)
        names.push_back(request.layerName.ToUtf8());
    return names;
}

// A pattern that ends in a slash takes the layers below it, and "*a*" takes all four, since
// road/major, road/minor, water and place each contain an a.
TEST(FindInNamedLayers, PatternsSplitAtRunsOfSpacesAndCommas) {
    const struct {
        const char* name;
        const char* layers;
        std::vector<uint64_t> found;
        std::vector<std::string> started;
    } cases[] = {
        {"one parent pattern", "road/", {1, 2, 3}, {"road/major", "road/minor"}},
        {"patterns in their order", "water road/minor", {4, 3}, {"water", "road/minor"}},
        {"a run of separators is one, leading ones skipped", " ,water,, ,place ", {4, 500}, {"water", "place"}},
        {"a wild card", "*a*", {1, 2, 3, 4, 500}, {"road/major", "road/minor", "water", "place"}},
        {"no pattern searches nothing", " , ", {}, {}},
        {"a pattern that names no layer", "rail", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new data base for each case, because its whole list of requests is compared.
        TObjectDataBase db = Roads();
        TFoundInLayer found;
        FindInNamedLayers({&db}, String(c.layers), ClipRegion(Rect()), found.Collect(), nullptr);
        EXPECT_EQ(found.identifiers, c.found);
        EXPECT_EQ(StartedLayers(db), c.started);
    }
}

TEST(FindInNamedLayers, RequestsAskEveryLayerWholeAndUnscaled) {
    TObjectDataBase db = Roads();
    TFoundInLayer found;
    FindInNamedLayers({&db}, String("road/major"), ClipRegion(Rect(0, 0, 10, 10)), found.Collect(), nullptr);
    ASSERT_EQ(db.requests.size(), 1u);
    const TLayerRequest& request = db.requests[0];
    EXPECT_EQ(request.selector, RequestSelector::FindByLayer);
    EXPECT_EQ(request.clipMode, ClipMode::Whole);
    EXPECT_EQ(request.scaleDenominator, 0);
    EXPECT_EQ(request.region.Bounds(), Rect(0, 0, 10, 10));
    EXPECT_EQ(request.condition, nullptr);
    EXPECT_EQ(found.identifiers, (std::vector<uint64_t>{1, 2}));
}

TEST(FindInNamedLayers, AnEmptyRegionIsTheWholePlane) {
    TObjectDataBase db = Roads();
    TFoundInLayer found;
    // The rectangle runs from 5 to 9 one way but from 5 to 5 the other, and one side of zero
    // length is enough to make it empty.
    FindInNamedLayers({&db}, String("place"), ClipRegion(Rect(5, 5, 5, 9)), found.Collect(), nullptr);
    ASSERT_EQ(db.requests.size(), 1u);
    EXPECT_EQ(db.requests[0].region.Bounds(), Rect::Unbounded());
    EXPECT_EQ(found.identifiers, (std::vector<uint64_t>{500}));
}

TEST(FindInNamedLayers, OneConditionIsSharedByEveryRequest) {
    TObjectDataBase db = Roads();
    TFoundInLayer found;
    const String condition("Type=='plc'");
    FindInNamedLayers({&db}, String("road/,water"), ClipRegion(Rect()), found.Collect(), &condition);
    ASSERT_EQ(db.requests.size(), 3u);
    // Without this check three null pointers would also be equal below and the test would pass.
    ASSERT_NE(db.requests[0].condition, nullptr);
    for (const TLayerRequest& request : db.requests)
        EXPECT_EQ(request.condition, db.requests[0].condition);

    // An empty text is a list without records, not a missing condition.
    TObjectDataBase other = Roads();
    const String empty;
    FindInNamedLayers({&other}, String("water"), ClipRegion(Rect()), found.Collect(), &empty);
    ASSERT_EQ(other.requests.size(), 1u);
    EXPECT_NE(other.requests[0].condition, nullptr);
}

TEST(FindInNamedLayers, AConditionThatDoesNotCompilePassesOut) {
    TObjectDataBase db = Roads();
    TFoundInLayer found;
    const String condition("Type ==");
    EXPECT_THROW(FindInNamedLayers({&db}, String("water"), ClipRegion(Rect()), found.Collect(), &condition), Result);
    // The condition is compiled before a layer is asked, so the failure leaves no request behind.
    EXPECT_TRUE(db.requests.empty());
}

TEST(FindInNamedLayers, DataBasesInOrderUntilTheCallbackAnswersFalse) {
    TObjectDataBase first = Roads();
    TObjectDataBase second = Roads();
    TFoundInLayer all;
    // Each data base answers all the patterns before the next one is asked, giving 3, 4, 3, 4 and
    // not 3, 3, 4, 4. The null entry is skipped.
    FindInNamedLayers({&first, nullptr, &second}, String("road/minor water"), ClipRegion(Rect()), all.Collect(),
                      nullptr);
    EXPECT_EQ(all.identifiers, (std::vector<uint64_t>{3, 4, 3, 4}));

    // The false answer ends the whole search: the second data base is not asked.
    TObjectDataBase stopFirst = Roads();
    TObjectDataBase notAsked = Roads();
    TFoundInLayer one;
    FindInNamedLayers({&stopFirst, &notAsked}, String("road/"), ClipRegion(Rect()), one.Collect(1), nullptr);
    EXPECT_EQ(one.identifiers, (std::vector<uint64_t>{1}));
    // road/major holds a second object, which is not loaded after the false answer.
    EXPECT_EQ(stopFirst.loaded, 1);
    EXPECT_TRUE(notAsked.requests.empty());
}

TEST(FindInNamedLayers, NoDataBasesFindNothing) {
    TFoundInLayer found;
    FindInNamedLayers({}, String("road/"), ClipRegion(Rect()), found.Collect(), nullptr);
    EXPECT_TRUE(found.identifiers.empty());
}

} // namespace
