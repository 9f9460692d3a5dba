/*
 * Tests the loops and members that the map data base class gives to all its kinds, using a data
 * base that hands out prepared objects and records each request its contexts start. The
 * LoadObjects and LoadRoads tests run a load with a collecting callback, then compare what was
 * delivered with what was started, including early stops, thrown results and the clearing of lent
 * query data. The remaining tests cover the widened extent, unit conversion, projections, keys,
 * copying and the answers of operations the base does not implement.
 */
#include "mapdata/db/MapDataBase.h"

#include "foundation/core/Result.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/StackAllocatorBase.h"
#include "mapdata/objects/BasicMapObject.h"
#include "support/OutlineTestSupport.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using ZandrivelCore::Testing::MakeContour;

namespace {

// What a test data base holds of one object: enough to tell objects apart
// and to give LoadRoads each kind of shape.
struct TObjectSpec {
    // The identifier has no default and must be given; the other fields default to a route line
    // with one contour of two points, which LoadRoads lets pass.
    uint64_t identifier;
    MapObjectType type = MapObjectType::Line;
    uint32_t featureInfo = FeatureInfo(3).Word();
    // Contours of points, each on a horizontal line at the contour's index.
    std::vector<int32_t> pointsPerContour = {2};
};

// A data base whose contexts hand out prepared objects per layer and record
// what they were asked, so that the base class's loops can be watched.
class TTestDataBase final : public CMapDataBase {
public:
    // One layer as the data base presents it, together with the objects its context will deliver.
    struct TLayer {
        std::string name;
        // All bits are set by default, so a tile request takes the layer unless a test narrows the
        // flags.
        uint32_t flags = 0xFFFFFFFF;
        bool mayHaveRoads = true;
        std::vector<TObjectSpec> objects;
        // The context throws this code instead of its third object.
        uint32_t failure = Result::Success;
    };

    // The layers are registered in the order given, so an index from LayerIndex is also the index
    // into m_layers. LayerFlags, LayerMayHaveRoads and the context rely on this.
    explicit TTestDataBase(std::vector<TLayer> layers, const Rect& extent = Rect(0, 0, 1000, 1000))
        : m_layers(std::move(layers)) {
        for (const TLayer& layer : m_layers)
            AddLayer(String(layer.name));
        // The extent has to be set, because an empty one makes LoadObjects return before it starts
        // a context.
        SetExtent(extent);
    }

    // Each context is new, but all of them write into the same records of the data base, which is
    // how a test sees the order of the queries.
    std::unique_ptr<CMapDataContext> CreateContext() override { return std::make_unique<TContext>(*this); }
    uint32_t LayerFlags(size_t index) const override { return m_layers[index].flags; }
    bool LayerMayHaveRoads(size_t index) const override { return m_layers[index].mayHaveRoads; }
    // Counts calls instead of reacting to them: lending query data and clearing it again gives 2.
    void QueryDataChanged() override { ++queryDataChanges; }

    // Every request a context was started with.
    std::vector<TLayerRequest> started;
    // Whether query data was lent while each context ran its query.
    std::vector<bool> queryDataSeen;
    int queryDataChanges = 0;

private:
    // Serves one layer's objects in order. It keeps a reference to the data base, which must
    // outlive it.
    class TContext final : public CMapDataContext {
    public:
        explicit TContext(TTestDataBase& dataBase) : CMapDataContext(dataBase), m_owner(dataBase) {}

        // Records the request before anything else, so a layer without objects still counts as
        // started. The result is false for an unknown or empty layer, which tells the caller that
        // there is nothing to fetch.
        bool Query() override {
            m_owner.started.push_back(Request());
            // Noted while the query runs, since the data has been cleared again by the time a test
            // can look.
            m_owner.queryDataSeen.push_back(m_owner.QueryData() != nullptr);
            // A negative index means the name is not a layer of this data base. It is tested
            // before the cast, as -1 would otherwise become a huge index.
            const int64_t index = m_owner.LayerIndex(Request().layerName);
            m_layer = index < 0 ? nullptr : &m_owner.m_layers[size_t(index)];
            // Starts from the first object again, so that running a second query on the same
            // context does not continue the first.
            m_next = 0;
            return m_layer && !m_layer->objects.empty();
        }

        MapObjectPointer Next() override {
            // Null ends the walk. This test comes before the failure test, so a layer with two
            // objects or fewer never throws.
            if (!m_layer || m_next >= m_layer->objects.size())
                return nullptr;
            // m_next is 2 once two objects have been handed out, so a failing layer delivers
            // exactly two before it throws.
            if (m_next == 2 && m_layer->failure != Result::Success)
                throw Result(m_layer->failure);
            const TObjectSpec& spec = m_layer->objects[m_next++];
            auto object = NewBasicMapObject(m_owner.Layers()[size_t(m_owner.LayerIndex(Request().layerName))],
                                            spec.type, nullptr, spec.identifier, 0);
            object->SetFeatureInfo(FeatureInfo::FromWord(spec.featureInfo));
            // Objects that a condition selected carry its result index.
            object->SetConditionIndex(7);
            // Builds the shape from the counts: {2, 2} gives two contours, with points (0, 0),
            // (10, 0) and (0, 10), (10, 10).
            for (size_t c = 0; c < spec.pointsPerContour.size(); ++c) {
                Contour& contour = object->AppendContour();
                for (int32_t p = 0; p < spec.pointsPerContour[c]; ++p)
                    contour.AppendPoint(OutlinePoint(p * 10, int32_t(c) * 10));
            }
            return object;
        }

    private:
        TTestDataBase& m_owner;
        // Points into the data base's m_layers, which is not changed after construction, so the
        // pointer stays valid for the context's life.
        const TLayer* m_layer = nullptr;
        size_t m_next = 0;
    };

    std::vector<TLayer> m_layers;
};

// What a walk handed to its callback.
struct TCollected {
    // The four lists grow together, so the same index in each belongs to the same object. They
    // hold copies of the values, as the callback lets go of the object when it returns.
    std::vector<uint64_t> identifiers;
    std::vector<int32_t> requestIndices;
    std::vector<int32_t> conditionIndices;
    std::vector<uint32_t> featureInfos;
};

// The callback keeps a reference to collected, which must therefore live as long as the load runs.
MapObjectCallback Collector(TCollected& collected, size_t stopAfter = SIZE_MAX) {
    return [&collected, stopAfter](MapObjectPointer object) {
        collected.identifiers.push_back(object->Identifier());
        collected.requestIndices.push_back(object->RequestIndex());
        collected.conditionIndices.push_back(object->ConditionIndex());
        collected.featureInfos.push_back(object->GetFeatureInfo().Word());
        // The count is that of the whole collection: with stopAfter 1 the first object is recorded
        // and false is returned. With the default the answer stays true.
        return collected.identifiers.size() < stopAfter;
    };
}

TLayerRequest RequestFor(const char* layer, const Rect& rect = Rect()) {
    TLayerRequest request;
    request.layerName = String(layer);
    // An empty rectangle leaves the request's region as it was made, which LoadObjects takes as
    // the whole plane.
    if (!rect.IsEmpty())
        request.region = ClipRegion(rect);
    return request;
}

// Gives the names of the layers that were actually queried, in order, rather than the patterns the
// requests were made with.
std::vector<std::string> StartedLayers(const TTestDataBase& dataBase) {
    std::vector<std::string> names;
    for (const TLayerRequest& request : dataBase.started)
        names.push_back(request.layerName.ToUtf8());
    return names;
}

// Makes a layer of plain route lines from their identifiers; a test then changes the flags, the
// failure or the objects as it needs.
TTestDataBase::TLayer Layer(std::string name, std::vector<uint64_t> identifiers = {}) {
    TTestDataBase::TLayer layer;
    layer.name = std::move(name);
    for (uint64_t identifier : identifiers)
        layer.objects.push_back(TObjectSpec{identifier});
    return layer;
}

// -- LoadObjects --

TEST(LoadObjects, AnEmptyExtentYieldsNothingEvenForTheWholePlane) {
    // The layer holds an object and the request covers the whole plane, so the empty extent is the
    // sole reason for finding nothing. Query data is passed in as well, to show that the early
    // return comes before it is lent.
    TTestDataBase dataBase({Layer("road", {1})}, Rect());
    TCollected collected;
    dataBase.LoadObjects(Collector(collected), {RequestFor("road")}, nullptr, std::make_shared<StackAllocatorBase>());
    EXPECT_TRUE(collected.identifiers.empty());
    EXPECT_TRUE(dataBase.started.empty());
    // Query data was never lent.
    EXPECT_EQ(dataBase.queryDataChanges, 0);
}

TEST(LoadObjects, RegionsAreTestedAgainstTheWidenedExtent) {
    // Extent (0, 0, 1000, 1000) widens to (-1000, -1000, 2000, 2000).
    struct Case {
        const char* name;
        Rect rect;
        bool run;
        Rect passedOn;
    };
    // The larger side is 1000, hence the widening by 1000 on each side. The rectangle from 1900 to
    // 2500 overlaps the widened extent and is passed on uncut, while the one that starts at x =
    // 2000 shares just an edge with it and is not run.
    const Case cases[] = {
        {"empty region: the whole plane", Rect(), true, Rect::Unbounded()},
        {"inside the extent", Rect(10, 10, 20, 20), true, Rect(10, 10, 20, 20)},
        {"outside the extent, inside the widened one", Rect(1900, 1900, 2500, 2500), true,
         Rect(1900, 1900, 2500, 2500)},
        {"only touching the widened extent", Rect(2000, 0, 2500, 10), false, Rect()},
        {"wholly outside", Rect(5000, 5000, 6000, 6000), false, Rect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestDataBase dataBase({Layer("road", {1})});
        TCollected collected;
        TLayerRequest request = RequestFor("road");
        // Set directly and not through RequestFor, so the empty rectangle really is assigned as a
        // region in the first row.
        request.region = ClipRegion(c.rect);
        dataBase.LoadObjects(Collector(collected), {request}, nullptr, nullptr);
        ASSERT_EQ(dataBase.started.size(), c.run ? 1u : 0u);
        EXPECT_EQ(collected.identifiers.size(), c.run ? 1u : 0u);
        // The recorded region exists only when a context was started, so it is not read for the
        // other rows.
        if (c.run) {
            EXPECT_EQ(dataBase.started[0].region.Bounds(), c.passedOn);
        }
    }
}

TEST(LoadObjects, PatternsSkipSetsAndTileSelectorsChooseTheLayers) {
    TTestDataBase::TLayer unflagged = Layer("road/minor", {4});
    // Only bit 0: nothing a tile draws.
    unflagged.flags = 1;
    // Bit 1 is set here, the lowest of those that a tile request looks for, so this layer passes
    // where the one with bit 0 alone does not.
    TTestDataBase::TLayer roadFlag = Layer("road", {1});
    roadFlag.flags = 2;
    // The order matters: road/minor stands after roads, and the expected lists follow this order
    // of the data base, not that of the names.
    const std::vector<TTestDataBase::TLayer> layers = {roadFlag, Layer("road/major", {2}), Layer("roads", {3}),
                                                       unflagged, Layer("rail", {5})};
    struct Case {
        const char* name;
        const char* pattern;
        RequestSelector selector;
        std::vector<std::string> skip;
        std::vector<std::string> visited;
    };
    // "road/" takes road, road/major and road/minor but not roads, because the slash ends the
    // name. "r*" takes all five layers, so the star also runs across a slash.
    const Case cases[] = {
        {"a pattern ending in / takes the layer and those below it",
         "road/",
         RequestSelector::Normal,
         {},
         {"road", "road/major", "road/minor"}},
        {"the skip set leaves a layer out", "road/", RequestSelector::Normal, {"road/major"}, {"road", "road/minor"}},
        {"a tile request leaves out layers without bits 1 to 3",
         "road/",
         RequestSelector::Tile,
         {},
         {"road", "road/major"}},
        {"find-by-layer requests are not restricted",
         "road/",
         RequestSelector::FindByLayer,
         {},
         {"road", "road/major", "road/minor"}},
        {"wild cards", "r*", RequestSelector::Normal, {}, {"road", "road/major", "roads", "road/minor", "rail"}},
        {"a plain name is exact", "road", RequestSelector::Normal, {}, {"road"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestDataBase dataBase(layers);
        TCollected collected;
        TLayerRequest request = RequestFor(c.pattern);
        request.selector = c.selector;
        LayerNameSet skip;
        for (const std::string& name : c.skip)
            skip.insert(String(name));
        // An empty skip list is passed as null, so both ways of calling are covered by the table.
        dataBase.LoadObjects(Collector(collected), {request}, c.skip.empty() ? nullptr : &skip, nullptr);
        EXPECT_EQ(StartedLayers(dataBase), c.visited);
        // The context must be given the selector of the original request, although its layer name
        // was replaced by the matching layer's.
        for (const TLayerRequest& started : dataBase.started)
            EXPECT_EQ(started.selector, c.selector);
    }
}

TEST(LoadObjects, ObjectsCarryTheirRequestIndexBesideTheirConditionIndex) {
    TTestDataBase dataBase({Layer("a", {1}), Layer("b", {2, 3}), Layer("c", {4})});
    TCollected collected;
    // The requests run in the order given, not in layer order, so c comes first. The one for x
    // matches no layer but still uses up index 1, which is why the objects of b carry 2.
    dataBase.LoadObjects(Collector(collected), {RequestFor("c"), RequestFor("x"), RequestFor("b")}, nullptr, nullptr);
    EXPECT_EQ(collected.identifiers, (std::vector<uint64_t>{4, 2, 3}));
    EXPECT_EQ(collected.requestIndices, (std::vector<int32_t>{0, 2, 2}));
    // The index a condition left on an object must survive when the request index is written to
    // it.
    EXPECT_EQ(collected.conditionIndices, (std::vector<int32_t>{7, 7, 7}));
}

TEST(LoadObjects, QueryDataIsLentForTheCallAndClearedOnEveryWayOut) {
    // Three objects are needed, as the context throws in place of the third.
    TTestDataBase::TLayer failing = Layer("failing", {1, 2, 3});
    failing.failure = Result::Corrupt;
    struct Case {
        const char* name;
        size_t stopAfter;
        const char* layer;
        uint32_t thrown;
        size_t delivered;
    };
    // To the end, road is walked twice, 2 x 3 = 6 objects. A stop at the first object also ends
    // the second request, leaving 1. The failing layer delivers 2 and the request after it is not
    // run.
    const Case cases[] = {
        {"to the end", SIZE_MAX, "road", Result::Success, 6},
        {"the callback stops at the first object", 1, "road", Result::Success, 1},
        {"a context fails", SIZE_MAX, "failing", Result::Corrupt, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestDataBase dataBase({Layer("road", {1, 2, 3}), failing});
        TCollected collected;
        // ResultOf gives Success when nothing is thrown, so one check serves both the normal and
        // the failing rows.
        const uint32_t code = ResultOf([&] {
            dataBase.LoadObjects(Collector(collected, c.stopAfter), {RequestFor(c.layer), RequestFor("road")}, nullptr,
                                 std::make_shared<StackAllocatorBase>());
        });
        EXPECT_EQ(code, c.thrown);
        EXPECT_EQ(collected.identifiers.size(), c.delivered);
        EXPECT_EQ(dataBase.QueryData(), nullptr);
        // One change for lending and one for clearing, on each of the three ways out.
        EXPECT_EQ(dataBase.queryDataChanges, 2);
        // Asserted first because front() needs an element.
        ASSERT_FALSE(dataBase.queryDataSeen.empty());
        EXPECT_TRUE(dataBase.queryDataSeen.front());
    }
}

// -- LoadRoads --

TEST(LoadRoads, PassesOnlyRouteLinesOfOneContourOfTwoOrMorePoints) {
    TTestDataBase::TLayer layer = Layer("road");
    const uint32_t route = FeatureInfo(3).Word();
    const uint32_t nonRoute = FeatureInfo().Word();
    // Objects 2 and 3 are not lines, 4 is not a route, 5 has two contours and 6 has a single
    // point. That leaves 1 and 7, so a line with more than two points passes too.
    layer.objects = {
        {1, MapObjectType::Line, route, {2}},    {2, MapObjectType::Point, route, {1}},
        {3, MapObjectType::Polygon, route, {4}}, {4, MapObjectType::Line, nonRoute, {2}},
        {5, MapObjectType::Line, route, {2, 2}}, {6, MapObjectType::Line, route, {1}},
        {7, MapObjectType::Line, route, {5}},
    };
    TTestDataBase::TLayer noRoads = Layer("water", {8});
    // A layer that cannot hold roads must be left out before a context is started for it, and not
    // merely filtered afterwards.
    noRoads.mayHaveRoads = false;
    TTestDataBase dataBase({layer, noRoads});
    TCollected collected;
    dataBase.LoadRoads(Collector(collected), Rect(0, 0, 100, 100), nullptr, KAllRouteTypes);
    EXPECT_EQ(collected.identifiers, (std::vector<uint64_t>{1, 7}));
    EXPECT_EQ(StartedLayers(dataBase), (std::vector<std::string>{"road"}));
    ASSERT_EQ(dataBase.started.size(), 1u);
    // The caller gives neither a scale nor a clip mode, so LoadRoads fills them in. Whole clipping
    // keeps each road in one piece even where it leaves the rectangle.
    EXPECT_EQ(dataBase.started[0].scaleDenominator, 25000);
    EXPECT_EQ(dataBase.started[0].region.Bounds(), Rect(0, 0, 100, 100));
    EXPECT_EQ(dataBase.started[0].clipMode, ClipMode::Whole);
}

TEST(LoadRoads, OnlyTheRouteTypesAskedForPassAndTheRequestNamesThem) {
    TTestDataBase::TLayer layer = Layer("road");
    // The test context ignores the route types of its request and hands out all three, so dropping
    // object 2 is left to LoadRoads.
    layer.objects = {
        {1, MapObjectType::Line, FeatureInfo(3).Word(), {2}},
        {2, MapObjectType::Line, FeatureInfo(5).Word(), {2}},
        {3, MapObjectType::Line, FeatureInfo(31).Word(), {2}},
    };
    TTestDataBase dataBase({layer});
    TCollected collected;
    // Each route type has its own bit: types 3 and 31 give bits 3 and 31. The literals are
    // unsigned because bit 31 is the top bit of the word.
    dataBase.LoadRoads(Collector(collected), Rect(0, 0, 100, 100), nullptr, 1u << 3 | 1u << 31);
    EXPECT_EQ(collected.identifiers, (std::vector<uint64_t>{1, 3})) << "a source may deliver what it cannot tell apart";
    ASSERT_EQ(dataBase.started.size(), 1u);
    // The mask also goes into the request, so a source that can filter by type is able to deliver
    // less.
    EXPECT_EQ(dataBase.started[0].routeLineTypes, 1u << 3 | 1u << 31);
}

TEST(LoadRoads, OlderMapFilesLoseTheNoPedestrianBitUnlessAllThreeAccessBitsAreSet) {
    const uint32_t route = FeatureInfo(3).Word();
    const uint32_t bit27 = FeatureInfo::KNoPedestrians;
    const uint32_t allThree = FeatureInfo::KNoPedestrians | FeatureInfo::KNoCycles | FeatureInfo::KNoMotorVehicles;
    struct Case {
        const char* name;
        MapFileType kind;
        DataFormatVersion version;
        uint32_t word;
        uint32_t expected;
    };
    // Version 7.0 and those before it lose the bit when it stands alone, and 7.1 is the first
    // shown to keep it. With all three access bits set the word stays whole, and a source of
    // another kind keeps the bit even at version 1.0.
    const Case cases[] = {
        {"ZRM1 7.0, bit 27 alone", MapFileType::Zrm1, {7, 0}, route | bit27, route},
        {"ZRM1 6.9, bit 27 alone", MapFileType::Zrm1, {6, 9}, route | bit27, route},
        {"ZRM1 7.0, all three bits", MapFileType::Zrm1, {7, 0}, route | allThree, route | allThree},
        {"ZRM1 7.1 keeps the bit", MapFileType::Zrm1, {7, 1}, route | bit27, route | bit27},
        {"another source keeps the bit", MapFileType::Sqlite, {1, 0}, route | bit27, route | bit27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestDataBase::TLayer layer = Layer("road");
        layer.objects = {{1, MapObjectType::Line, c.word, {2}}};
        TTestDataBase dataBase({layer});
        // The kind and the version belong to the data base, not to the object, so they must be set
        // before the load.
        dataBase.SetFormatKind(c.kind);
        dataBase.SetFormatVersion(c.version);
        TCollected collected;
        dataBase.LoadRoads(Collector(collected), Rect(0, 0, 10, 10), nullptr, KAllRouteTypes);
        ASSERT_EQ(collected.featureInfos.size(), 1u);
        // The whole word is compared, so a change to any other bit would be noticed as well.
        EXPECT_EQ(collected.featureInfos[0], c.expected);
    }
}

TEST(LoadRoads, ACallbackThatStopsEndsTheWholeCallAndTheQueryDataIsCleared) {
    TTestDataBase dataBase({Layer("road", {1, 2}), Layer("track", {3})});
    TCollected collected;
    // With a limit of 1 the callback answers false on the first object. Object 2 and the layer
    // track must both be left untouched, so a single context is started.
    dataBase.LoadRoads(Collector(collected, 1), Rect(0, 0, 10, 10), std::make_shared<StackAllocatorBase>(),
                       KAllRouteTypes);
    EXPECT_EQ(collected.identifiers, (std::vector<uint64_t>{1}));
    EXPECT_EQ(dataBase.started.size(), 1u);
    EXPECT_EQ(dataBase.QueryData(), nullptr);

    TTestDataBase::TLayer failing = Layer("road", {1, 2, 3});
    // The third object throws here, after two were delivered. The collector has no limit this
    // time, so the end comes from the exception and not from the callback.
    failing.failure = Result::IoError;
    TTestDataBase failingBase({failing});
    EXPECT_EQ(ResultOf([&] {
                  failingBase.LoadRoads(Collector(collected), Rect(0, 0, 10, 10),
                                        std::make_shared<StackAllocatorBase>(), KAllRouteTypes);
              }),
              Result::IoError);
    EXPECT_EQ(failingBase.QueryData(), nullptr);
    // The clearing is counted even though the call ended by throwing.
    EXPECT_EQ(failingBase.queryDataChanges, 2);
}

// -- Members and conversions --

TEST(MapDataBase, WidenedExtentGrowsByTheLargerSideAndStopsAtThe32BitLimits) {
    struct Case {
        const char* name;
        Rect extent;
        Rect widened;
    };
    // In the first row the larger side is 100, so y grows by 100 as well: 0 to 50 becomes -100 to
    // 150. In the second the side is 600, and 2147483600 + 600 would pass the 32-bit limit, so
    // that edge stops at 2147483647. The third row does the same at the lower limit with a side of
    // 1000.
    const Case cases[] = {
        {"wider than high", Rect(0, 0, 100, 50), Rect(-100, -100, 200, 150)},
        {"held at the top", Rect(2147483000, 0, 2147483600, 10), Rect(2147482400, -600, 2147483647, 610)},
        {"held at the bottom", Rect(-2147483000, -10, -2147482000, 0), Rect(-2147483648, -1010, -2147481000, 1000)},
        {"the zero extent stays empty", Rect(), Rect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestDataBase dataBase({}, c.extent);
        EXPECT_EQ(dataBase.WidenedExtent(), c.widened);
    }
}

TEST(MapDataBase, LayerIndexIsExact) {
    TTestDataBase dataBase({Layer("road"), Layer("road/major")});
    EXPECT_EQ(dataBase.LayerIndex(String("road")), 0);
    EXPECT_EQ(dataBase.LayerIndex(String("road/major")), 1);
    // Unlike the patterns of a request, a name here must agree in case and a trailing slash has no
    // special meaning. A name that is not found gives -1.
    EXPECT_EQ(dataBase.LayerIndex(String("Road")), -1);
    EXPECT_EQ(dataBase.LayerIndex(String("road/")), -1);
    EXPECT_EQ(dataBase.LayerCount(), 2u);
}

TEST(MapDataBase, UnitConversionsNeedMapUnitsAndAProjection) {
    TTestDataBase dataBase({});
    // A projected unit is 32 map units, so 1.5 becomes 48 and -2 becomes -64. This works without a
    // projection, while the conversions from and to degrees need one and throw.
    EXPECT_EQ(dataBase.ProjectedToMapUnits({1.5, -2}), (Point2<double>{48, -64}));
    EXPECT_EQ(dataBase.MapUnitsToProjected({48, -64}), (Point2<double>{1.5, -2}));
    EXPECT_EQ(ResultOf([&] { dataBase.DegreesToMapUnits({0, 0}); }), Result::NoProjection);
    EXPECT_EQ(ResultOf([&] { dataBase.ExtentInDegrees(); }), Result::NoProjection);

    // The factor belongs to the default point format. With another format both directions refuse
    // instead of returning wrongly scaled values.
    dataBase.SetPointFormat(PointFormat(2));
    EXPECT_EQ(ResultOf([&] { dataBase.ProjectedToMapUnits({1, 1}); }), Result::Unimplemented);
    EXPECT_EQ(ResultOf([&] { dataBase.MapUnitsToProjected({1, 1}); }), Result::Unimplemented);
}

TEST(MapDataBase, ExtentInDegreesPrefersTheStoredOne) {
    // With 32 map units to the metre, these sides are about one degree each at the equator, which
    // is why the converted extent ends near 1 in both directions.
    TTestDataBase dataBase({}, Rect(0, 0, 32 * 111319, 32 * 111325));
    dataBase.SetProjection(MakeMercatorProjection(0));
    const RectFP converted = dataBase.ExtentInDegrees();
    EXPECT_NEAR(converted.minX, 0, 1e-9);
    EXPECT_NEAR(converted.maxX, 1, 1e-4);
    EXPECT_NEAR(converted.maxY, 1, 1e-3);
    // The stored values are far from the converted ones, so the result shows clearly which of the
    // two was used.
    dataBase.SetExtentInDegrees(RectFP(5, 6, 7, 8));
    EXPECT_EQ(dataBase.ExtentInDegrees(), RectFP(5, 6, 7, 8));
    // A stored extent without area is not taken.
    dataBase.SetExtentInDegrees(RectFP(5, 6, 5, 8));
    // Here minX equals maxX, so the stored extent has no width and the calculation takes over
    // again, giving exactly the earlier result.
    EXPECT_EQ(dataBase.ExtentInDegrees(), converted);
}

TEST(MapDataBase, DistanceInMetresIsMeasuredOnTheEllipsoid) {
    TTestDataBase dataBase({});
    dataBase.SetProjection(MakeMercatorProjection(0));
    // One degree of longitude on the equator of WGS84 (GeographicLib: 111319.491 m).
    const Point2<double> oneDegree = dataBase.DegreesToMapUnits({1, 0});
    // Both points are passed in map units, and (0, 0) is also zero degrees in this projection. A
    // plain length on the projected plane would not be a valid test of other latitudes, but the
    // equator has a known reference value.
    EXPECT_NEAR(dataBase.DistanceInMetres({0, 0}, oneDegree), 111319.491, 1e-3);
}

TEST(MapDataBase, SameProjectionMeansTheSamePointFormatAndDefinition) {
    TTestDataBase a({}), b({});
    // Two data bases without a projection count as having the same one; as soon as one of them
    // gets one, they differ.
    EXPECT_TRUE(a.HasSameProjection(b));
    a.SetProjection(MakeMercatorProjection(0));
    EXPECT_FALSE(a.HasSameProjection(b));
    // A second projection object with the same definition must still compare equal, so identity of
    // the objects is not what counts. A changed parameter in the next step makes them differ.
    b.SetProjection(MakeMercatorProjection(0));
    EXPECT_TRUE(a.HasSameProjection(b));
    b.SetProjection(MakeMercatorProjection(10));
    EXPECT_FALSE(a.HasSameProjection(b));
    // Now both share the very same projection object, which leaves the point format as the one
    // difference.
    b.SetProjection(a.GetProjection());
    b.SetPointFormat(PointFormat(2));
    EXPECT_FALSE(a.HasSameProjection(b));
}

TEST(MapDataBase, DataSetKeyPutsTheHandleAboveTheSecondIdentifier) {
    TTestDataBase dataBase({});
    dataBase.SetMapHandle(65537);
    dataBase.SetSecondIdentifier(-1);
    // 65537 is 0x00010001 and fills the upper half. The identifier -1 must go in as the 32 bits
    // FFFFFFFF; if its sign were extended, it would overwrite the handle.
    EXPECT_EQ(dataBase.DataSetKey(), 0x00010001FFFFFFFFu);
}

TEST(MapDataBase, CopyFromSharesEverythingButTheStreamAndQueryData) {
    TTestDataBase source({Layer("road")});
    source.SetProjection(MakeMercatorProjection(0));
    source.SetName("map.zrm");
    source.SetMapHandle(65538);
    source.SetDataSetName(String("set"));
    source.SetFormatKind(MapFileType::Zrm1);
    // Lent to the source before copying, so the null check on the copy means something.
    source.SetQueryData(std::make_shared<StackAllocatorBase>());
    // The copy starts without layers, so the one found afterwards must come from the source.
    TTestDataBase copy({});
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetProjection(), source.GetProjection());
    ASSERT_EQ(copy.Layers().size(), 1u);
    // The layer entry itself has to compare equal to the source's, not just carry the same name.
    EXPECT_EQ(copy.Layers()[0], source.Layers()[0]);
    EXPECT_EQ(copy.Name(), "map.zrm");
    EXPECT_EQ(copy.MapHandle(), 65538u);
    EXPECT_EQ(copy.DataSetName().ToUtf8(), "set");
    EXPECT_EQ(copy.FormatKind(), MapFileType::Zrm1);
    // Query data belongs to a running load of one data base, so the copy must start without any.
    EXPECT_EQ(copy.QueryData(), nullptr);
}

TEST(MapDataBase, OperationsOfLaterKindsAreUnimplementedInTheBase) {
    TTestDataBase dataBase({});
    // Operations that need a concrete kind of map throw, whereas the plain questions below them
    // have neutral answers: no stream, a range starting at 0, no router, no writable side. Callers
    // can therefore ask those without catching anything.
    EXPECT_EQ(ResultOf([&] { dataBase.Clone(CloneMode::Share); }), Result::Unimplemented);
    EXPECT_EQ(ResultOf([&] { dataBase.LoadObjectById(1); }), Result::Unimplemented);
    EXPECT_EQ(ResultOf([&] { dataBase.SaveToFile(String("x.zrm1"), MapFileType::Zrm1); }), Result::Unimplemented);
    EXPECT_EQ(dataBase.TableStream(RouteTableKind(10)), nullptr);
    EXPECT_EQ(dataBase.TableRange(RouteTableKind(10)).start, 0);
    EXPECT_EQ(dataBase.OnlineRouterType(), OnlineRouterKind::None);
    EXPECT_EQ(dataBase.Writable(), nullptr);
    EXPECT_TRUE(dataBase.Enabled());
    EXPECT_EQ(dataBase.FormatKind(), MapFileType::Unknown);
}

} // namespace
