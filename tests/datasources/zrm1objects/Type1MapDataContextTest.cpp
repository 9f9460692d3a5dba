/*
 * Checks that walking a layer's tree of nodes finds the objects a request should get, and no
 * others. The files are built in memory by the writer and opened again, so the tests know where
 * each record lies. The random test compares three routes for a query: a context, the loop of the
 * data base, and the reader applied to every record without any tree, which is the reference.
 * Identifiers are sorted before they are compared, since the routes may meet the records in a
 * different order. The remaining tests use small hand-made trees in which the number of objects
 * found shows which rectangle, level or child entry the walk used.
 */
#include "datasources/zrm1objects/Type1MapDataContext.h"

#include "datasources/zrm1/Type1Layer.h"
#include "datasources/zrm1/Type1MapDataBase.h"
#include "datasources/zrm1objects/Type1MapObject.h"
#include "foundation/core/Result.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/db/StackAllocatorBase.h"
#include "mapdata/objects/MapObject.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1Writer.h"

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::Bytes;
using Testing::EncodeZrm1Object;
using Testing::WriteZrm1;
using Testing::Zrm1Box;
using Testing::Zrm1File;
using Testing::Zrm1Leaf;
using Testing::Zrm1Node;
using Testing::Zrm1ObjectSpec;
using Testing::Zrm1Point;
using Testing::Zrm1Spec;
using Testing::Zrm1TreeObject;
using Testing::Zrm1TreeRules;

// Objects of every kind the record has, with boxes scattered over the extent
// and clustered in a few places, so that trees grow deep there.
class TObjectMaker {
public:
    explicit TObjectMaker(uint32_t seed) : m_random(seed) {}

    Zrm1ObjectSpec Make(const Zrm1Box& extent) {
        Zrm1ObjectSpec spec;
        const int kind = Pick(0, 5);
        spec.type = uint8_t(kind == 5 ? 2 : kind % 3);
        spec.several = Pick(0, 2) == 0;
        spec.delta = Pick(0, 1) == 1;
        if (Pick(0, 1))
            spec.featureInfo = uint32_t(Pick(0, 0x7FFFFFFF));
        // The attributes hold a zero character between the two parts. It is added as a string of
        // length one because a zero inside a literal would end the text there.
        if (Pick(0, 2) == 0)
            spec.attributes =
                "Way " + std::to_string(Pick(0, 999)) + std::string(1, '\0') + "ref=" + std::to_string(Pick(0, 99));
        // A corner, then short steps that delta coding can hold.
        const bool clustered = Pick(0, 3) == 0;
        // Clustered corners fall 1000 to 1200 units from the low corner of the extent. The others
        // stay at least 1000 units from every edge, so an extent must be more than 2000 units wide
        // and high or Pick would get a high end below its low end. The difference is taken in 64
        // bits so that it cannot overflow before the 2000 is subtracted.
        const int32_t spanX = clustered ? 200 : int32_t(int64_t(extent[2]) - extent[0]) - 2000;
        const int32_t spanY = clustered ? 200 : int32_t(int64_t(extent[3]) - extent[1]) - 2000;
        Zrm1Point corner{extent[0] + 1000 + Pick(0, spanX), extent[1] + 1000 + Pick(0, spanY)};
        // Only lines and areas get more than one contour. A point object marked as several keeps
        // one contour and gets 2 to 6 points in it instead. Every contour of an object starts from
        // the same corner.
        const size_t contours = spec.several && spec.type != 0 ? size_t(Pick(1, 3)) : 1;
        for (size_t c = 0; c < contours; ++c) {
            std::vector<Zrm1Point> points;
            const int count = spec.type == 0 && !spec.several ? 1 : Pick(spec.type == 2 ? 3 : 2, 6);
            Zrm1Point point = corner;
            for (int i = 0; i < count; ++i) {
                points.push_back(point);
                // Steps are limited to 900 units in each direction, and clamping keeps the point
                // within the extent, edges included. Successive points may therefore coincide at
                // an edge.
                point = {std::clamp(point.x + Pick(-900, 900), extent[0], extent[2]),
                         std::clamp(point.y + Pick(-900, 900), extent[1], extent[3])};
            }
            spec.contours.push_back(points);
        }
        return spec;
    }

    // Both ends can be drawn, and low must not exceed high. The standard fixes the numbers of the
    // generator but not how the distribution maps them, so a seed repeats its objects with one
    // standard library but may give others with another.
    int32_t Pick(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(m_random); }

private:
    // Each Pick advances this state, so adding, removing or moving one changes everything drawn
    // after it.
    std::mt19937 m_random;
};

// The identifiers of everything a context answers for the request.
std::vector<uint64_t> ByContext(CType1MapDataBase& db, const TLayerRequest& request) {
    std::vector<uint64_t> identifiers;
    std::unique_ptr<CMapDataContext> context = db.CreateContext();
    // A refused request gives an empty list, just like a request that finds nothing. Tests that
    // must tell the two apart call Start themselves.
    if (!context->Start(request))
        return identifiers;
    while (MapObjectPointer object = context->Next())
        identifiers.push_back(object->Identifier());
    // Sorting keeps duplicates, so an object delivered twice still makes the comparison fail.
    std::sort(identifiers.begin(), identifiers.end());
    return identifiers;
}

// The identifiers of every record of the level that the reader keeps for the request.
std::vector<uint64_t> ByReadingEveryRecord(CType1MapDataBase& db, const TLayerRequest& request,
                                           const std::vector<size_t>& records, int64_t dataEnd) {
    std::vector<uint64_t> identifiers;
    // A request without a region means the whole layer, so the reference query takes the full
    // extent in its place.
    TLayerRequest clipped = request;
    if (clipped.region.Bounds().IsEmpty())
        clipped.region = ClipRegion(db.Extent());
    const TType1ObjectQuery query = db.ObjectReader().StartQuery(clipped, db.Type1Layers()[0]->Name(), nullptr);
    // The positions come from the writer and no node is read, so a mistake in the tree walk cannot
    // spoil the reference. A record for which the reader returns no object is left out.
    for (size_t position : records)
        if (MapObjectPointer object = Testing::ReadZrm1Record(db, query, int64_t(position), dataEnd))
            identifiers.push_back(object->Identifier());
    std::sort(identifiers.begin(), identifiers.end());
    return identifiers;
}

// Scales what was written to the units the map returns: with scale 32, a written y of 90000 is
// expected as 2880000.
std::vector<Point> Expected(const std::vector<Zrm1Point>& points, int32_t scale) {
    std::vector<Point> out;
    for (const Zrm1Point& point : points)
        out.push_back({point.x * scale, point.y * scale});
    return out;
}

// The object holds what the writer was given; files before version 8 hold
// feature info in the older form.
void ExpectSameObject(const MapObject& object, const Zrm1ObjectSpec& spec, int32_t scale, bool legacy) {
    EXPECT_EQ(int32_t(object.ObjectType()), spec.type);
    // A fatal check, because the loop below indexes the object's contours by those of the spec. It
    // leaves this function only; the caller goes on with the next object.
    ASSERT_EQ(object.ContourCount(), spec.contours.size());
    for (size_t c = 0; c < spec.contours.size(); ++c) {
        const ContourView view = object.Contour(c);
        std::vector<Point> points;
        for (size_t i = 0; i < view.PointCount(); ++i)
            points.push_back(view.At(i));
        EXPECT_EQ(points, Expected(spec.contours[c], scale));
    }
    EXPECT_EQ(object.StringAttributes().ToUtf8(), spec.attributes.value_or(""));
    // An object written without feature info must report the default word, not zero.
    uint32_t featureInfo = spec.featureInfo.value_or(FeatureInfo::KDefaultWord);
    // In the older form the word is derived from the layer name and the attributes as well, so
    // attributes alone are enough to change it. An object with neither keeps the default word. The
    // name here must match the layer name the random test writes.
    if (legacy && (spec.featureInfo || spec.attributes))
        featureInfo =
            FeatureInfo::FromLegacyTypeName(String("road"), object.StringAttributes(), spec.featureInfo.value_or(0))
                .Word();
    EXPECT_EQ(object.GetFeatureInfo().Word(), featureInfo);
}

// One file format to run the random queries against. The first member of the rules is true from
// version 5.1 on and false before it, the same boundary at which SplitAxes sees the choice of axis
// change.
struct TTreeCase {
    const char* name;
    uint16_t major;
    uint16_t minor;
    uint8_t width;
    Zrm1TreeRules rules;
    uint8_t pointFormat = 8;
};

// For each format, 700 objects go into a detailed tree and every third of them, 234 in all, into a
// sparse tree for coarser scales. The same 120 queries are then drawn over the extent and answered
// by each route.
TEST(Type1MapDataContext, RandomBoxQueriesFindWhatReadingEveryRecordFinds) {
    const TTreeCase cases[] = {
        {"8.3, two children", 8, 3, 4, {true, 6, 1}},   {"8.3, three children", 8, 3, 5, {true, 4, 2}},
        {"5.1, three children", 5, 1, 5, {true, 5, 2}}, {"5.0, three children", 5, 0, 4, {false, 5, 2}},
        {"4.1, two children", 4, 1, 4, {false, 8, 1}},  {"8.3, whole projected units", 8, 3, 4, {true, 6, 2}, 2},
    };
    for (const TTreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Zrm1Box extent =
            c.pointFormat == 2 ? Zrm1Box{-40000, 10000, 60000, 90000} : Zrm1Box{-400000, 100000, 1200000, 900000};
        // Point format 2 returns coordinates 32 times as large as written, so both the expected
        // points and the request rectangles need this factor.
        const int32_t scale = c.pointFormat == 2 ? 32 : 1;
        TObjectMaker maker(7);
        std::vector<Zrm1ObjectSpec> specs;
        std::vector<Zrm1TreeObject> detailed, sparse;
        for (int i = 0; i < 700; ++i) {
            specs.push_back(maker.Make(extent));
            Zrm1TreeObject object{Testing::Zrm1ReadBox(specs.back()), EncodeZrm1Object(specs.back())};
            // The copy for the sparse tree has to be taken before the object is moved into the
            // detailed list.
            if (i % 3 == 0)
                sparse.push_back(object);
            detailed.push_back(std::move(object));
        }
        Zrm1Spec spec;
        spec.major = c.major;
        spec.minor = c.minor;
        spec.positionWidth = c.width;
        spec.pointFormat = c.pointFormat;
        spec.extent = extent;
        spec.layers = std::vector<Testing::Zrm1LayerSpec>{
            {"road", std::nullopt, {}, Testing::BuildZrm1Tree(detailed, extent, c.rules)}};
        Testing::Zrm1LevelTableSpec levels;
        levels.first = {{0, 2}};
        levels.further = {{40, {{2, std::nullopt, Testing::BuildZrm1Tree(sparse, extent, c.rules)}}}};
        spec.levels = levels;
        const Zrm1File file = WriteZrm1(spec);
        auto db = Testing::OpenZrm1(file.bytes);

        // Maps the file position of each detailed record to the spec it was written from; the
        // positions are later looked up by object identifier. Where two specs encode to the same
        // bytes the later one takes the entry, which is harmless because the contents agree. The
        // pointers stay valid because specs no longer grows.
        std::map<uint64_t, const Zrm1ObjectSpec*> byPosition;
        for (size_t i = 0; i < specs.size(); ++i) {
            const Bytes record = EncodeZrm1Object(specs[i]);
            // Records keep their order within the tree, so find each by its bytes.
            for (size_t position : file.layerRecords[0])
                if (std::equal(record.begin(), record.end(), file.bytes.begin() + std::ptrdiff_t(position)))
                    byPosition[position] = &specs[i];
        }

        // Used only for its Pick. It is made anew with a fixed seed for every case, apart from the
        // one that makes the objects.
        TObjectMaker random(11);
        // Queries that find some objects but not all, so that the trees are really pruned.
        int partial = 0;
        for (int q = 0; q < 120; ++q) {
            TLayerRequest request;
            request.layerName = String("road");
            const bool sparseLevel = q % 4 == 3;
            // A further level starts at its stated number times 6000, as LevelsByScale shows, so
            // 240000 is the first scale the sparse level serves. Every fourth query uses it,
            // beginning with q 3.
            request.scaleDenominator = sparseLevel ? 40 * 6000 : 0;
            // Around an object or anywhere, small or up to a third of the extent.
            const int32_t width = extent[2] - extent[0], height = extent[3] - extent[1];
            Zrm1Point at = {random.Pick(extent[0], extent[2]), random.Pick(extent[1], extent[3])};
            if (q % 2)
                at = specs[size_t(random.Pick(0, int32_t(specs.size()) - 1))].contours[0][0];
            // Every third query may span up to a third of the extent, the others up to a fortieth.
            const int32_t divisor = q % 3 == 0 ? 3 : 40;
            const int32_t sizeX = random.Pick(1, width / divisor), sizeY = random.Pick(1, height / divisor);
            // The extra unit at the far side keeps the rectangle from being empty, which would ask
            // for the whole layer. With sizeX 1, half is 0 and the rectangle runs from at.x to
            // at.x + 1 before scaling.
            request.region = ClipRegion(Rect((at.x - sizeX / 2) * scale, (at.y - sizeY / 2) * scale,
                                             (at.x + sizeX / 2 + 1) * scale, (at.y + sizeY / 2 + 1) * scale));
            // The first query asks for the whole layer. Its region is replaced only after the
            // picks above, so the later queries do not depend on this case.
            if (q == 0)
                request.region = ClipRegion(Rect());
            SCOPED_TRACE(q);
            const std::vector<size_t>& records = sparseLevel ? file.levelRecords[0][0] : file.layerRecords[0];
            const std::vector<uint64_t> expected =
                ByReadingEveryRecord(*db, request, records, Testing::Zrm1LevelEnd(*db, 0, sparseLevel ? 1 : 0));
            EXPECT_EQ(ByContext(*db, request), expected);
            // Counts queries that find something but less than half of the level's records.
            partial += !expected.empty() && expected.size() < records.size() / 2;

            // The same through the loop of the data base, in heap and stack form.
            for (bool stack : {false, true}) {
                // Each stack pass gets a fresh arena; the heap pass hands over a null pointer.
                auto arena = stack ? std::make_shared<StackAllocatorBase>() : nullptr;
                std::vector<uint64_t> loaded;
                db->LoadObjects(
                    [&](MapObjectPointer object) {
                        // Array objects are not of the stack class even when an arena is given.
                        EXPECT_EQ(dynamic_cast<CType1StackMapObject*>(object.get()) != nullptr,
                                  stack && object->ObjectType() != MapObjectType::Array);
                        // Contents are compared for the detailed level only, since byPosition has
                        // no positions of the sparse one.
                        if (!sparseLevel && byPosition.count(object->Identifier()))
                            ExpectSameObject(*object, *byPosition[object->Identifier()], scale, c.major < 8);
                        loaded.push_back(object->Identifier());
                        return true;
                    },
                    {request}, nullptr, arena);
                std::sort(loaded.begin(), loaded.end());
                EXPECT_EQ(loaded, expected);
            }
        }
        // At least 61 of the 120 queries must be partial. Otherwise the routes could agree merely
        // because the queries found nothing or nearly everything.
        EXPECT_GT(partial, 60);
    }
}

// A map of one layer over the extent (0, 0, 100, 100) unless given.
Zrm1File TreeMap(const Zrm1Node& root, uint16_t major, uint16_t minor, const char* layer = "road",
                 Zrm1Box extent = {0, 0, 100, 100}) {
    Zrm1Spec spec;
    spec.major = major;
    spec.minor = minor;
    spec.extent = extent;
    spec.layers = std::vector<Testing::Zrm1LayerSpec>{{layer, std::nullopt, {}, root}};
    return WriteZrm1(spec);
}

// Fills a child's place without a node, so that its siblings keep their index and bounds.
Zrm1Node Absent() {
    Zrm1Node node;
    node.absent = true;
    return node;
}

// Each bound is where a child ends along the split axis: {50, 100} gives the first child 0 to 50
// and the second 50 to 100. The axis is not stated here, as the walk derives it from the version
// and from the node's shape or depth. The node's own objects are stored beside its children.
Zrm1Node Split(std::vector<int32_t> bounds, std::vector<Zrm1Node> children, std::vector<Zrm1ObjectSpec> own = {}) {
    Zrm1Node node = Zrm1Leaf(std::move(own));
    node.bounds = std::move(bounds);
    node.children = std::move(children);
    return node;
}

// Counts the answers to one request at scale 0. A result of 0 can also mean that Start refused the
// request.
size_t Found(const Zrm1File& file, const Rect& rect, const char* layer = "road") {
    auto db = Testing::OpenZrm1(file.bytes);
    TLayerRequest request;
    request.layerName = String(layer);
    request.region = ClipRegion(rect);
    return ByContext(*db, request).size();
}

TEST(Type1MapDataContext, SplitAxes) {
    // Before 5.1 the root splits along y whatever its shape.
    const Zrm1Box wideExtent = {0, 0, 200, 100};
    const Zrm1Node firstChild = Split({50, 100}, {Zrm1Leaf({Zrm1ObjectSpec::Point(150, 25)}), Absent()});
    // The same tree is read under both rules. Split along y, the first child covers y 0 to 50 and
    // meets this rectangle; split along x, it covers x 0 to 50 and misses it, so the point at x
    // 150 is never reached.
    const Rect aroundIt(140, 10, 160, 40);
    EXPECT_EQ(Found(TreeMap(firstChild, 5, 0, "road", wideExtent), aroundIt), 1u);
    EXPECT_EQ(Found(TreeMap(firstChild, 4, 1, "road", wideExtent), aroundIt), 1u);
    EXPECT_EQ(Found(TreeMap(firstChild, 5, 1, "road", wideExtent), aroundIt), 0u) << "5.1 splits it along x";

    // From 5.1 a wide node splits along x, a square or tall one along y.
    const Zrm1Node secondChild = Split({100, 200}, {Absent(), Zrm1Leaf({Zrm1ObjectSpec::Point(150, 25)})});
    EXPECT_EQ(Found(TreeMap(secondChild, 5, 1, "road", wideExtent), aroundIt), 1u);
    EXPECT_EQ(Found(TreeMap(secondChild, 8, 3, "road", wideExtent), aroundIt), 1u);
    // Split along y, the second child would begin at y 100, beyond the rectangle's end at 40.
    EXPECT_EQ(Found(TreeMap(secondChild, 5, 0, "road", wideExtent), aroundIt), 0u);
    const Zrm1Node square = Split({50, 100}, {Absent(), Zrm1Leaf({Zrm1ObjectSpec::Point(25, 75)})});
    // Along x the child would cover x 50 to 100 and miss the rectangle, which ends at x 40, so
    // finding the point proves the split along y.
    EXPECT_EQ(Found(TreeMap(square, 8, 3), Rect(10, 60, 40, 90)), 1u);
    const Zrm1Node tall = Split({100, 200}, {Absent(), Zrm1Leaf({Zrm1ObjectSpec::Point(25, 175)})});
    EXPECT_EQ(Found(TreeMap(tall, 8, 3, "road", {0, 0, 100, 200}), Rect(10, 160, 40, 190)), 1u);

    // Before 5.1 each child takes the other axis than its parent: x below the root.
    const Zrm1Node alternating =
        Split({50, 100}, {Split({50, 100}, {Absent(), Zrm1Leaf({Zrm1ObjectSpec::Point(75, 25)})}), Absent()});
    // The outer split leaves y 0 to 50 and the inner one x 50 to 100, which holds the point. A
    // second split along y would put the inner child beyond the rectangle.
    EXPECT_EQ(Found(TreeMap(alternating, 5, 0), Rect(60, 10, 90, 40)), 1u);
}

TEST(Type1MapDataContext, TheThirdOfThreeChildrenBeforeVersion5Point1) {
    // Before 5.1 the third child runs from half-way between the node's start
    // and the second child's start: from y 20 here, not from 60.
    const Zrm1Node tree = Split({40, 60, 100}, {Absent(), Absent(), Zrm1Leaf({Zrm1ObjectSpec::Point(50, 30)})});
    // The rectangle's y range of 25 to 35 lies between the two possible starts, 20 and 60, so only
    // the older rule reaches the child.
    const Rect aroundIt(40, 25, 60, 35);
    EXPECT_EQ(Found(TreeMap(tree, 5, 0), aroundIt), 1u);
    EXPECT_EQ(Found(TreeMap(tree, 4, 2), aroundIt), 1u);
    EXPECT_EQ(Found(TreeMap(tree, 5, 1), aroundIt), 0u) << "from 5.1 the third child runs from y 60";
}

TEST(Type1MapDataContext, RequestsAndNodes) {
    // A line reaching out of the extent, in a node without children.
    const Zrm1ObjectSpec line = Zrm1ObjectSpec::Shape(1, {{50, 50}, {150, 50}});
    // This point lies within the extent and would be found if its node were visited, so a count of
    // one object proves that the entry was skipped.
    Zrm1Node hidden = Zrm1Leaf({Zrm1ObjectSpec::Point(10, 10)});
    Zrm1Node root = Split({50, 100}, {hidden, Absent()}, {line});
    // A child entry of position 0 is never visited, though its rectangle
    // meets every request.
    root.childPositions = {0};
    const Zrm1File file = TreeMap(root, 8, 3);
    auto db = Testing::OpenZrm1(file.bytes);

    TLayerRequest request;
    request.layerName = String("road");
    request.clipMode = ClipMode::Clip;
    std::unique_ptr<CMapDataContext> context = db->CreateContext();
    ASSERT_TRUE(context->Start(request)) << "an empty rectangle reads the whole layer";
    MapObjectPointer object = context->Next();
    ASSERT_TRUE(object);
    // The line keeps its end at x 150 although clipping is asked for and the extent ends at 100.
    EXPECT_EQ(object->Contour(0).PointCount(), 2u);
    EXPECT_EQ(Point(object->Contour(0).At(1)), Point(150, 50)) << "and clips nothing";
    EXPECT_FALSE(context->Next());

    request.region = ClipRegion(Rect(0, 0, 100, 100));
    EXPECT_EQ(ByContext(*db, request).size(), 1u);
    request.region = ClipRegion(Rect(200, 0, 300, 100));
    EXPECT_FALSE(db->CreateContext()->Start(request)) << "outside the extent";
    request.layerName = String("water");
    request.region = ClipRegion(Rect(0, 0, 100, 100));
    EXPECT_FALSE(db->CreateContext()->Start(request)) << "no such layer";
    request.layerName = String();
    EXPECT_FALSE(db->CreateContext()->Start(request)) << "no name";
}

TEST(Type1MapDataContext, MapBorderReachesTheWidenedExtent) {
    // The extent (0, 0, 100, 100) widens by 100 on every side.
    const Zrm1Node root = Zrm1Leaf({Zrm1ObjectSpec::Point(-50, 150)});
    const Rect outside(-60, 140, -40, 160);
    EXPECT_EQ(Found(TreeMap(root, 8, 3, "map-border"), outside, "map-border"), 1u);
    // The tree and the request are the same as above; only the layer name differs.
    EXPECT_EQ(Found(TreeMap(root, 8, 3, "road"), outside), 0u);
}

// The three levels hold one, two and no objects, so the count alone tells which level answered.
TEST(Type1MapDataContext, LevelsByScale) {
    Zrm1Spec spec;
    spec.extent = {0, 0, 100, 100};
    spec.layers =
        std::vector<Testing::Zrm1LayerSpec>{{"road", std::nullopt, {}, Zrm1Leaf({Zrm1ObjectSpec::Point(1, 1)})}};
    Testing::Zrm1LevelTableSpec levels;
    levels.first = {{0, 0}};
    levels.further = {{10, {{0, std::nullopt, Zrm1Leaf({Zrm1ObjectSpec::Point(2, 2), Zrm1ObjectSpec::Point(3, 3)})}}},
                      {20, {{0, std::nullopt, Zrm1Leaf({})}}}};
    spec.levels = levels;
    Zrm1File file = WriteZrm1(spec);
    auto db = Testing::OpenZrm1(file.bytes);
    TLayerRequest request;
    request.layerName = String("road");
    // The limits are 10 * 6000 = 60000 and 20 * 6000 = 120000. A level serves its own limit, while
    // 59999 still belongs to the level before. The last level has no upper limit.
    const struct {
        int32_t scale;
        size_t count;
    } cases[] = {{0, 1}, {59999, 1}, {60000, 2}, {119999, 2}, {120000, 0}, {2000000000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        request.scaleDenominator = c.scale;
        EXPECT_EQ(ByContext(*db, request).size(), c.count);
    }
    // The first level serves every scale when its flags say so.
    levels.first = {{0, 1}};
    // The spec holds a copy of the levels, so the change must be assigned again before writing. At
    // 120000 the empty level answered before; now the single object of the first one does.
    spec.levels = levels;
    file = WriteZrm1(spec);
    db = Testing::OpenZrm1(file.bytes);
    request.scaleDenominator = 120000;
    EXPECT_EQ(ByContext(*db, request).size(), 1u);
}

// Positions and counts in nodes are checked before use.
TEST(Type1MapDataContext, TreesThatDoNotHoldWhatTheyState) {
    const Zrm1ObjectSpec point = Zrm1ObjectSpec::Point(10, 10);
    // Starts each case from a sound root with two children and applies one change, so that a
    // failure can be traced to that change.
    auto withRoot = [&](auto change) {
        Zrm1Node root = Split({50, 100}, {Zrm1Leaf({point}), Zrm1Leaf({point})}, {point});
        change(root);
        return root;
    };
    // A chain deeper than the context allows.
    Zrm1Node deep = Zrm1Leaf({point});
    // The loop runs KMaxDepth + 1 times and so puts that many nodes above the leaf. Bounds of
    // {100, 100} leave the first child the full rectangle, so the walk is never cut short by a
    // region that shrinks away.
    for (uint32_t i = 0; i <= CType1MapDataContext::KMaxDepth; ++i)
        deep = Split({100, 100}, {deep, Absent()});
    const struct {
        const char* name;
        Zrm1Node root;
    } cases[] = {
        {"a child before the level's data", withRoot([](Zrm1Node& r) { r.childPositions = {1}; })},
        {"a child beyond the level's data", withRoot([](Zrm1Node& r) {
             // An entry without a value keeps the position the writer works out, so only the
             // second child is moved.
             r.childPositions = {std::nullopt, 100000};
         })},
        // A node met twice would make the walk go round for ever.
        {"a child at its parent's position", withRoot([](Zrm1Node& r) {
             // The second entry is overwritten in the loop below, because the root's position is
             // known only once a file has been written.
             r.childPositions = {std::nullopt, 0xFFFF};
         })},
        {"more children than the data holds", withRoot([](Zrm1Node& r) { r.splitCount = 60000; })},
        {"more records than the data holds", withRoot([](Zrm1Node& r) { r.objectCount = 1000; })},
        {"a tree too deep", deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Zrm1Node root = c.root;
        Zrm1File file = TreeMap(root, 8, 3);
        // The case is recognised by its name, so this text and the one in the table must change
        // together.
        if (std::string(c.name) == "a child at its parent's position") {
            // The writer places the root at the start of the layer's data.
            root.childPositions[1] = file.layerData[0] - file.tableStarts[1];
            // The position comes from the first file, so this relies on the root landing in the
            // same place when only the value of the entry differs.
            file = TreeMap(root, 8, 3);
        }
        auto db = Testing::OpenZrm1(file.bytes);
        TLayerRequest request;
        request.layerName = String("road");
        // The request has no region, so no child is passed over for lying outside it and the walk
        // has to meet the altered entry. Sound objects elsewhere in the tree do not keep the
        // request from ending as corrupt.
        const uint32_t code = ResultOf([&] { ByContext(*db, request); });
        EXPECT_EQ(code, Result::Corrupt);
    }
}

} // namespace
} // namespace ZandrivelCore
