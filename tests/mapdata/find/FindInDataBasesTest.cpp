/*
 * Searches small in-memory maps and checks which objects come back, in what order, and how limits
 * and failures act on the search. A test builds its maps from object specs, fills a FindParam and
 * passes both to FindInDataBaseList with two regions, the second of which is the location that
 * nearness is measured from. Results are compared by label, as a multiset where order does not
 * matter and as a vector where ranking does. Separate tests cover the defaults of FindParam and
 * FindDeadlineAfter, which turns a time-out in seconds into an optional point in time.
 */
#include "mapdata/find/FindInDataBases.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/find/FindParam.h"
#include "support/FindDataBaseSupport.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;
using namespace std::literals;

namespace {

// Made from a default Rect. Searches that get it for both regions still find objects anywhere in
// the map, so it means no restriction and not an empty area.
const ClipRegion KNowhere{Rect()};

// Keeps the order of the result, so it suits tests of ranking.
std::vector<std::string> Labels(const MapObjectList& objects) {
    std::vector<std::string> labels;
    for (const auto& object : objects)
        labels.push_back(object->Label().ToUtf8());
    return labels;
}

// Drops the order but keeps repeats. A plain set would hide an object that came back twice.
std::multiset<std::string> LabelSet(const MapObjectList& objects) {
    const std::vector<std::string> labels = Labels(objects);
    return {labels.begin(), labels.end()};
}

// Sets the text and the flags and leaves the rest at the defaults, including the time-out of half
// a second. A test that must not be cut short has to change timeOut itself.
FindParam TextParam(const char16_t* text, uint16_t flags = StringMatchFlags::Loose) {
    FindParam param;
    param.text = String(text);
    param.flags = StringMatchFlags(flags);
    return param;
}

TEST(FindParam, Defaults) {
    const FindParam param;
    EXPECT_EQ(param.maxObjectCount, UINT64_MAX);
    for (const MapGeometry* geometry : {&param.clip, &param.location}) {
        // A default geometry holds one empty contour, not an empty list. ASSERT protects the
        // access to contours[0] that follows.
        ASSERT_EQ(geometry->contours.size(), 1u);
        EXPECT_TRUE(geometry->contours[0].empty());
        EXPECT_EQ(geometry->coordType, CoordType::MapUnits);
        EXPECT_FALSE(geometry->closed);
    }
    EXPECT_TRUE(param.layers.Empty());
    EXPECT_TRUE(param.attributes.Empty());
    EXPECT_TRUE(param.text.Empty());
    EXPECT_EQ(param.flags.Bits(), 0);
    EXPECT_TRUE(param.condition.Empty());
    EXPECT_FALSE(param.merge);
    EXPECT_EQ(param.timeOut, 0.5);
}

TEST(FindDeadlineAfter, TimeOuts) {
    using Clock = std::chrono::steady_clock;
    // An empty optional means no deadline. NaN belongs here with zero and negative times, but
    // every ordered comparison with it is false, so a check for timeOut <= 0 alone would let it
    // through.
    EXPECT_FALSE(FindDeadlineAfter(0));
    EXPECT_FALSE(FindDeadlineAfter(-1));
    EXPECT_FALSE(FindDeadlineAfter(std::nan("")));
    // 4 ms is below the shortest time-out, 10 ms.
    const Clock::time_point before = Clock::now();
    const std::optional<FindDeadline> shortest = FindDeadlineAfter(0.004);
    const Clock::time_point after = Clock::now();
    ASSERT_TRUE(shortest);
    // FindDeadlineAfter takes the time at some moment between before and after. The deadline must
    // therefore lie between before + 10 ms and after + 10 ms, however slowly the test runs.
    EXPECT_GE(*shortest, before + 10ms);
    EXPECT_LE(*shortest, after + 10ms);
    const std::optional<FindDeadline> half = FindDeadlineAfter(0.5);
    ASSERT_TRUE(half);
    EXPECT_GE(*half, before + 500ms);
}

// Fault: the time-out became nanoseconds without a bound, so a time-out too
// large for the clock, or an infinite one, overflowed 64 bits.
TEST(FindDeadlineAfter, TimeOutsBeyondTheClockSaturate) {
    // 1e12 seconds are 1e21 nanoseconds, while a signed 64-bit count ends near 9.2e18.
    const double timeOuts[] = {1e12, 1e300, std::numeric_limits<double>::infinity()};
    for (const double timeOut : timeOuts) {
        SCOPED_TRACE(timeOut);
        const std::optional<FindDeadline> deadline = FindDeadlineAfter(timeOut);
        ASSERT_TRUE(deadline);
        EXPECT_EQ(*deadline, FindDeadline::max());
    }
}

// An overflowed deadline can lie in the past and end a search before it has found anything, so the
// huge time-outs are tried in a whole search too. The 0 is the case without a deadline.
TEST(FindInDataBaseList, HugeTimeOutsFindEverything) {
    // map owns the data base and the search gets a plain pointer to it, so map has to stay alive
    // through the calls.
    const auto map = MakeMemoryMap(
        {{.attributes = u"Storgatan", .points = {{10, 10}}}, {.attributes = u"Storgatan", .points = {{20, 20}}}});
    const double timeOuts[] = {1e12, std::numeric_limits<double>::infinity(), 0};
    for (const double timeOut : timeOuts) {
        SCOPED_TRACE(timeOut);
        FindParam param = TextParam(u"Storgatan");
        param.timeOut = timeOut;
        EXPECT_EQ(FindInDataBaseList({map.get()}, param, KNowhere, KNowhere).size(), 2u);
    }
}

TEST(FindInDataBaseList, EmptyListFindsNothing) {
    EXPECT_TRUE(FindInDataBaseList({}, TextParam(u"Storgatan"), KNowhere, KNowhere).empty());
    EXPECT_TRUE(FindInMapDataBases({}, TextParam(u"Storgatan"), KNowhere, KNowhere).empty());
}

// Fault: every in-memory map numbers its objects from 2^32, and the double
// test took objects of two maps with one identifier for one.
TEST(FindInDataBaseList, EqualIdentifiersInTwoMapsAreTwoObjects) {
    const auto first = MakeMemoryMap({{.attributes = u"Storgatan", .points = {{10, 10}}}});
    const auto second = MakeMemoryMap({{.attributes = u"Storgatan", .points = {{5000, 5000}}}});
    const MapObjectList found =
        FindInDataBaseList({first.get(), second.get()}, TextParam(u"Storgatan"), KNowhere, KNowhere);
    ASSERT_EQ(found.size(), 2u);
    // Confirms the premise of the test. If the two identifiers differed, finding two objects would
    // say nothing about the double test.
    EXPECT_EQ(found[0]->Identifier(), found[1]->Identifier());
}

TEST(FindInDataBaseList, CollectsAtLeast1024ThenCutsToTheMaximum) {
    // In identifier order: 100 plain points, 924 cities, then 76 cities named
    // exactly as the text, which would rank first but lie beyond the 1024 collected.
    std::vector<TObjectSpec> objects;
    for (int i = 0; i < 1100; ++i) {
        const bool city = i >= 100;
        objects.push_back({.word = city ? KCityWord : FeatureInfo::KDefaultWord,
                           .attributes = i < 1024 ? u"Plats nummer" : u"Plats",
                           .points = {{i, i}}});
    }
    const auto map = MakeMemoryMap(objects);
    FindParam param = TextParam(u"Plats", StringMatchFlags::Loose | StringMatchFlags::Prefix);
    param.maxObjectCount = 64;
    // Without a deadline a slow machine cannot end the collecting early and change which objects
    // are ranked.
    param.timeOut = 0;
    const MapObjectList found = FindInDataBaseList({map.get()}, param, KNowhere, KNowhere);
    ASSERT_EQ(found.size(), 64u);
    // Other ways of collecting would show here. Stopping at 64 objects would return plain points,
    // which come first in the map, and collecting all 1100 would put the 76 exact matches on top.
    // Cities named "Plats nummer" mean that 1024 were collected, then ranked, then cut.
    for (const auto& object : found) {
        EXPECT_EQ(object->AddressLevel(), 37);
        EXPECT_EQ(object->Label().ToUtf8(), "Plats nummer");
    }
}

TEST(FindInDataBaseList, ObjectFoundByBothPassesComesOnce) {
    const auto map = MakeMemoryMap(
        {{.attributes = u"near", .points = {{100, 100}}}, {.attributes = u"far", .points = {{90000, 90000}}}});
    FindParam param;
    param.layers = String(u"test");
    // near at (100, 100) lies inside this region and far at (90000, 90000) outside it. Both passes
    // meet near, while far shows that the search also goes beyond the location.
    const ClipRegion location(Rect(0, 0, 200, 200));
    const MapObjectList found = FindInDataBaseList({map.get()}, param, KNowhere, location);
    EXPECT_EQ(LabelSet(found), (std::multiset<std::string>{"near", "far"}));
}

TEST(FindInDataBaseList, ConditionsAndTexts) {
    const auto first = MakeMemoryMap(
        {{.layer = "a", .attributes = u"Storgatan", .points = {{10, 10}}},
         {.layer = "b", .type = MapObjectType::Line, .attributes = u"Storgatan", .points = {{10, 10}, {20, 20}}}});
    const auto second = MakeMemoryMap(
        {{.layer = "c", .attributes = u"Kungsgatan", .points = {{30, 30}}},
         {.layer = "d", .type = MapObjectType::Line, .attributes = u"Kungsgatan", .points = {{30, 30}, {40, 40}}}});
    // Each map holds two objects under one label, one of them set to Line, so the counts show
    // whether the condition was applied. Without a text it brings four results down to two, and
    // with a text two down to one.
    struct TCase {
        const char* name;
        const char16_t* text;
        const char16_t* condition;
        std::multiset<std::string> labels;
    };
    const TCase cases[] = {
        {"no text and no layers: every layer of every data base",
         u"",
         u"",
         {"Storgatan", "Storgatan", "Kungsgatan", "Kungsgatan"}},
        {"no text: the condition selects in the data bases", u"", u"@==1", {"Storgatan", "Kungsgatan"}},
        {"a text", u"Storgatan", u"", {"Storgatan", "Storgatan"}},
        {"a text with a condition", u"Storgatan", u"@==0", {"Storgatan"}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        FindParam param = TextParam(row.text);
        param.condition = String(row.condition);
        const MapObjectList found = FindInDataBaseList({first.get(), second.get()}, param, KNowhere, KNowhere);
        EXPECT_EQ(LabelSet(found), row.labels);
    }
}

TEST(FindInDataBaseList, NearerObjectsRankFirst) {
    const auto projection = MeridianProjection();
    constexpr int32_t KKm = 32000;
    // far is listed first, so a result in map order would fail. Seen from the location at (KKm,
    // KKm), near is about one KKm away and far about 49.
    const auto map = MakeMemoryMap({{.attributes = u"Storgatan far", .points = {{KKm, 50 * KKm}}},
                                    {.attributes = u"Storgatan near", .points = {{KKm, 2 * KKm}}}},
                                   projection);
    // The Prefix flag lets the text match the longer labels, which differ so that the order can be
    // read from them.
    FindParam param = TextParam(u"Storgatan", StringMatchFlags::Loose | StringMatchFlags::Prefix);
    const ClipRegion location(Rect(KKm, KKm, KKm + 100, KKm + 100));
    EXPECT_EQ(Labels(FindInDataBaseList({map.get()}, param, KNowhere, location)),
              (std::vector<std::string>{"Storgatan near", "Storgatan far"}));
}

TEST(FindInDataBaseList, MergesWhenAsked) {
    // The two lines share the type word, the name and the end point (10, 0), which lets them
    // become one line.
    const uint32_t road = RouteTypeWord(FeatureType::ResidentialRoad);
    const auto map = MakeMemoryMap(
        {{.type = MapObjectType::Line, .word = road, .attributes = u"Storgatan", .points = {{0, 0}, {10, 0}}},
         {.type = MapObjectType::Line, .word = road, .attributes = u"Storgatan", .points = {{10, 0}, {20, 0}}}});
    FindParam param = TextParam(u"Storgatan");
    // The same search without merge gives both lines, so the single result below is due to merge
    // alone.
    EXPECT_EQ(FindInDataBaseList({map.get()}, param, KNowhere, KNowhere).size(), 2u);
    param.merge = true;
    const MapObjectList merged = FindInDataBaseList({map.get()}, param, KNowhere, KNowhere);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0]->StringAttribute(Text(u"_merged")).ToUtf8(), "2");
}

TEST(FindInDataBaseList, FailuresOfADataBaseReachTheCaller) {
    const auto good = MakeMemoryMap({{.attributes = u"Storgatan", .points = {{10, 10}}}});
    TPreparedFindDataBase bad({{.attributes = u"Storgatan"}});
    bad.failure = Result::Corrupt;
    try {
        // The good map comes first and holds a match, yet the failure of the second has to reach
        // the caller instead of a partial result.
        FindInDataBaseList({good.get(), &bad}, TextParam(u"Storgatan"), KNowhere, KNowhere);
        // FAIL records the failure and returns from the test, so a search that wrongly succeeds
        // does not pass unnoticed.
        FAIL() << "no failure";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::Corrupt);
    }
}

TEST(FindInDataBaseList, FailuresOfTheConditionReachTheCaller) {
    const auto map = MakeMemoryMap({{.attributes = u"Storgatan", .points = {{10, 10}}}});
    FindParam param = TextParam(u"Storgatan");
    param.condition = String(u"@no_such_variable == 1");
    // The object matches the text, so the unknown variable is the only reason to fail. The type of
    // the exception is checked, but not its code.
    EXPECT_THROW(FindInDataBaseList({map.get()}, param, KNowhere, KNowhere), Result);
}

} // namespace
