/*
 * Checks how a CMapStore fetches, files, orders and prepares map objects. A typical case builds a
 * style from a short sheet, fills a scripted data base with objects that already carry layer and
 * condition indices, and constructs the store, whose constructor performs the fetch. The results
 * are read through Levels(), the groups of a level and their Objects(condition, type) lists; some
 * cases first call Prepare or CombineIcons, which change those lists. Object attributes have to be
 * set before the store is constructed, because loading moves the objects out of the scripted data
 * base. Such a data base is therefore used up by one store, and the loops build a new one on each
 * turn.
 */
#include "rendering/draw/MapStore.h"

#include "foundation/core/Result.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "geometry/transform/ViewTransform.h"
#include "graphics/icons/Icon.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FeatureTypes.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetContext.h"
#include "rendering/style/StyleSheetData.h"
#include "support/OutlineTestSupport.h"

#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using ZandrivelCore::Testing::MakeContour;

namespace {

// Layers are addressed by their position in body, so the first layer element is request index 0 in
// Add and layers[0] in the style. The style comes back mutable, which lets tests set fields such
// as icon or extrude directly instead of spelling them in the sheet.
std::shared_ptr<CMapStyle> SharedStyleOf(const std::string& body) {
    const std::string sheet = "<ZandrivelStyleSheet>" + body + "</ZandrivelStyleSheet>";
    TStyleSheetContext context;
    context.styleSheets.push_back(std::make_shared<StyleSheetData>(sheet.data(), sheet.size()));
    // The scale belongs to the context, so it has to be set before the style is built from it.
    context.SetScale(10000);
    return std::make_shared<CMapStyle>(context, nullptr);
}

// A data base that hands out given objects as they are, with the indices
// they carry, and can fail after handing them out.
class CScriptedDataBase final : public CMapDataBase {
public:
    // The extent is ten times that of the clip in FetchParam, so a scripted data base overlaps the
    // fetched area unless a test moves it away.
    CScriptedDataBase() {
        SetExtent(Rect(-1000000, -1000000, 1000000, 1000000));
        SetProjection(MakeMercatorProjection(0));
    }

    // The layer requests and names are ignored: whatever was added is handed out, which lets a
    // test pass indices that no request would have produced.
    void LoadObjects(MapObjectCallback callback, const std::vector<TLayerRequest>&, const LayerNameSet*,
                     std::shared_ptr<StackAllocatorBase>) override {
        // Counted before anything can throw, so a failing load is counted too.
        ++calls;
        for (auto& object : objects)
            callback(std::move(object));
        // The entries have been moved from, so they are dropped; a second load would hand out
        // nothing.
        objects.clear();
        // Thrown after the objects were delivered, so the receiver has already taken some when the
        // error reaches it.
        if (failure != Result::Success)
            throw Result(failure);
    }
    std::unique_ptr<CMapDataContext> CreateContext() override { return nullptr; }

    // An object of the layer request and condition at a point or along points.
    void Add(MapObjectType type, int32_t request, int32_t condition, std::initializer_list<OutlinePoint> points,
             uint32_t featureWord = FeatureInfo::KDefaultWord, uint64_t identifier = 0, const char* label = "") {
        // PackIndices takes the condition first and the request second, the reverse of this
        // method's parameters. Swapping them would compile, as both are int32_t, and file objects
        // under the wrong layer.
        auto object = NewBasicMapObject(std::make_shared<const String>(u"layer"), type, GetProjection(), identifier,
                                        MapObject::PackIndices(condition, request));
        object->SetFeatureInfo(FeatureInfo::FromWord(featureWord));
        object->AppendContour(MakeContour(points, type == MapObjectType::Polygon));
        object->SetStringAttributes(String(label));
        objects.push_back(std::move(object));
    }

    // Public so that a test can still change the object it added last, through objects.back(),
    // before a store takes it.
    MapObjectList objects;
    // Result::Success means the load ends normally; another code is thrown as a Result.
    uint32_t failure = Result::Success;
    int calls = 0;
};

// A square icon of the given side in pixels.
class CSquareIcon final : public CIcon {
public:
    explicit CSquareIcon(int32_t side) : m_side(side) {}
    void Draw(GraphicsContext&, const Point&, Color) override {}
    int32_t TestOverlap(CLabelGraphicsContext&, const Point&, bool) override { return 0; }
    // Centred on the origin, with the odd pixel going to the maximum side: a side of 8 gives -4 to
    // 4, a side of 5 gives -2 to 3. A side of 0 gives a box without area, which the icon combining
    // test relies on.
    Rect Bounds() override { return {-m_side / 2, -m_side / 2, m_side - m_side / 2, m_side - m_side / 2}; }
    uint32_t DrawPlaced(const TIconDrawParam&, const AffineTransform&, const Point2<double>&, const Point2<double>&,
                        uint32_t) override {
        return 0;
    }
    double StartOffset() override { return 0; }

private:
    int32_t m_side;
};

// The order of the vector matters, since the store loads the data bases in that order. The clip
// reaches 100000 units from the origin on each side.
CMapStore::TFetchParam FetchParam(std::vector<std::shared_ptr<CMapDataBase>> dataBases) {
    CMapStore::TFetchParam param;
    param.mapDataBases = std::make_shared<const CMapDataBaseArray>(std::move(dataBases));
    param.clip = ClipRegion(Rect(-100000, -100000, 100000, 100000));
    return param;
}

// Each object of a vector described by its identifier.
std::vector<uint64_t> Identifiers(const MapObjectList& objects) {
    std::vector<uint64_t> identifiers;
    for (const auto& object : objects)
        identifiers.push_back(object->Identifier());
    return identifiers;
}

// Writes through the object's own attribute set, so the object must still be held by the data
// base's list when this is called.
void SetAttribute(MapObject& object, const char* name, const char* value) {
    object.StringAttributesRef()->SetAttribute(String(name), String(value));
}

// Puts the level into bits 2 to 5 as a four-bit two's complement number, which limits it to -8 to
// 7. Level 3 adds 3 << 2 = 12; level -8 is masked to 8 and adds 32. The bits are only ORed in, so
// the default word must have them clear, as it does when level 0 is expected from it.
uint32_t StoreLevelWord(int32_t level) { return FeatureInfo::KDefaultWord | uint32_t(level & 15) << 2; }

} // namespace

// Objects are added against the expected order in level, layer and identifier, so the order of
// arrival cannot pass for a sorted result.
TEST(MapStore, FilesByLevelLayerConditionAndTypeInDrawingOrder) {
    auto style = SharedStyleOf("<layer name='a'/><layer name='b'><condition exp='x'/></layer>");
    auto dataBase = std::make_shared<CScriptedDataBase>();
    dataBase->Add(MapObjectType::Line, 1, 0, {{0, 0}, {10, 0}}, StoreLevelWord(3), 7);
    dataBase->Add(MapObjectType::Line, 1, 0, {{0, 0}, {10, 0}}, StoreLevelWord(3), 5);
    dataBase->Add(MapObjectType::Point, 0, 0, {{0, 0}}, StoreLevelWord(-8), 9);
    dataBase->Add(MapObjectType::Polygon, 0, 0, {{0, 0}, {10, 0}, {10, 10}}, StoreLevelWord(0), 4);
    dataBase->Add(MapObjectType::Polygon, 1, 0, {{0, 0}, {10, 0}, {10, 10}}, StoreLevelWord(0), 3);
    dataBase->Add(MapObjectType::Polygon, 1, 0, {{0, 0}, {10, 0}, {10, 10}}, StoreLevelWord(0), 2);
    // Indices outside the style are never filed.
    dataBase->Add(MapObjectType::Point, 2, 0, {{0, 0}}, StoreLevelWord(0), 100);
    dataBase->Add(MapObjectType::Point, 1, 5, {{0, 0}}, StoreLevelWord(0), 101);
    // A negative condition tests the lower bound, as request 2 and condition 5 test the upper
    // ones.
    dataBase->Add(MapObjectType::Point, 0, -1, {{0, 0}}, StoreLevelWord(0), 102);
    // The handle turns up again in the data set key checked at the end.
    dataBase->SetMapHandle(7);

    CMapStore store(FetchParam({dataBase}), style);
    const auto& levels = store.Levels();
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0].level, -8);
    EXPECT_EQ(levels[1].level, 0);
    EXPECT_EQ(levels[2].level, 3);

    ASSERT_EQ(levels[1].groups.size(), 2u);
    EXPECT_EQ(levels[1].groups[0]->styleLayerIndex, 0u);
    EXPECT_EQ(levels[1].groups[1]->styleLayerIndex, 1u);
    EXPECT_EQ(levels[1].groups[1]->conditionCount, style->layers[1]->styles.size());
    EXPECT_EQ(Identifiers(levels[1].groups[0]->Objects(0, MapObjectType::Polygon)), std::vector<uint64_t>{4});
    // Object 102 is a point of this layer and level, so an empty list also shows that its
    // condition of -1 was not taken for condition 0.
    EXPECT_TRUE(levels[1].groups[0]->Objects(0, MapObjectType::Point).empty());
    EXPECT_EQ(Identifiers(levels[1].groups[1]->Objects(0, MapObjectType::Polygon)), (std::vector<uint64_t>{2, 3}));
    // A position in groups is not a layer index: level 3 has objects of layer 1 alone, so that
    // layer's group is at position 0 here, while at level 0 it is at position 1.
    EXPECT_EQ(Identifiers(levels[2].groups[0]->Objects(0, MapObjectType::Line)), (std::vector<uint64_t>{5, 7}));
    EXPECT_EQ(Identifiers(levels[0].groups[0]->Objects(0, MapObjectType::Point)), std::vector<uint64_t>{9});
    // The map handle fills the upper 32 bits of the key and the lower half is zero here: 7 << 32
    // is 30064771072.
    EXPECT_EQ(store.DataSetKeys(), std::vector<uint64_t>{uint64_t(7) << 32});
}

TEST(MapStore, SortsByFeatureInfoBeforeIdentifier) {
    auto style = SharedStyleOf("<layer name='a'/>");
    auto dataBase = std::make_shared<CScriptedDataBase>();
    // Equal but for the sub-type, the lower of which goes first.
    const FeatureInfo low = FeatureInfo::FromWord(FeatureInfo::KDefaultWord);
    // The sub-type is raised by one through bit 21, leaving the other bits as they are.
    const FeatureInfo high = FeatureInfo::FromWord(FeatureInfo::KDefaultWord | 1u << 21);
    // Guards the premise: if the words did not compare this way, the order expected below would
    // mean nothing.
    ASSERT_LT(CompareFeatureInfo(low, high), 0);
    dataBase->Add(MapObjectType::Point, 0, 0, {{0, 0}}, low.Word(), 1);
    dataBase->Add(MapObjectType::Point, 0, 0, {{0, 0}}, high.Word(), 2);
    // Shares the low word with object 1 but arrives last, so the identifier has to bring it in
    // front.
    dataBase->Add(MapObjectType::Point, 0, 0, {{0, 0}}, low.Word(), 0);

    CMapStore store(FetchParam({dataBase}), style);
    const auto& points = store.Levels()[0].groups[0]->Objects(0, MapObjectType::Point);
    EXPECT_EQ(Identifiers(points), (std::vector<uint64_t>{0, 1, 2}));
}

// Three data bases are passed in order: one that loads, one that delivers an object and then
// throws, and one that must not be reached.
TEST(MapStore, AFailingDataBaseStopsTheFetchAndItsCodeComesOut) {
    auto style = SharedStyleOf("<layer name='a'/>");
    auto first = std::make_shared<CScriptedDataBase>();
    first->Add(MapObjectType::Point, 0, 0, {{0, 0}});
    auto failing = std::make_shared<CScriptedDataBase>();
    failing->Add(MapObjectType::Point, 0, 0, {{0, 0}});
    failing->failure = Result::Corrupt;
    auto never = std::make_shared<CScriptedDataBase>();

    // The fetch runs in the constructor, so the store has to be constructed inside the lambda for
    // ResultOf to receive the thrown code. The exception leaves the constructor, so no partly
    // filled store remains.
    EXPECT_EQ(ResultOf([&] {
                  CMapStore store(FetchParam({first, failing, never}), style);
              }),
              uint32_t(Result::Corrupt));
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(never->calls, 0);
}

TEST(MapStore, SkipsDisabledDataBasesThoseOutsideAndThoseOfAnExcludedKind) {
    auto style = SharedStyleOf("<layer name='a'/>");
    MapDataBaseSpec spec;
    spec.projection = MakeMercatorProjection(0);
    auto writable = std::make_shared<CMemoryMapDataBase>(spec);
    // This data base takes a layer name instead of indices, so the point reaches the style's layer
    // through the name "a".
    writable->AddObject(MapObjectType::Point, String("a"), MakeContour({{5, 5}}), String(), FeatureInfo());
    auto disabled = std::make_shared<CScriptedDataBase>();
    disabled->SetEnabled(false);
    auto outside = std::make_shared<CScriptedDataBase>();
    // Starts at 200000 while the clip ends at 100000, so the two do not meet.
    outside->SetExtent(Rect(200000, 200000, 300000, 300000));

    CMapStore::TFetchParam param = FetchParam({writable, disabled, outside});
    {
        CMapStore store(param, style);
        ASSERT_EQ(store.Levels().size(), 1u);
        EXPECT_EQ(store.Levels()[0].groups[0]->Objects(0, MapObjectType::Point).size(), 1u);
    }
    EXPECT_EQ(disabled->calls, 0);
    EXPECT_EQ(outside->calls, 0);
    // Of the three data bases only the writable one was given an object, so an empty store below
    // means that this flag kept it out.
    param.includeWritable = false;
    CMapStore store(param, style);
    EXPECT_TRUE(store.Levels().empty());
}

// Objects 1 to 3 lie in a layer without an icon and differ in their text: none, a label, and a
// "ref" attribute. Object 4 has no text either but lies in the layer with an icon. Object 1 is
// thus the one expected to be dropped.
TEST(MapStore, LabelsOnlyKeepsObjectsWithTextOrAnIcon) {
    auto style = SharedStyleOf("<layer name='a'/><layer name='b'/>");
    // Set before the store is constructed, because the choice of objects is made during the fetch.
    style->layers[1]->styles[0].style.icon = std::make_shared<CSquareIcon>(8);
    auto dataBase = std::make_shared<CScriptedDataBase>();
    dataBase->Add(MapObjectType::Point, 0, 0, {{0, 0}}, FeatureInfo::KDefaultWord, 1);
    dataBase->Add(MapObjectType::Point, 0, 0, {{0, 0}}, FeatureInfo::KDefaultWord, 2, "Main Street");
    dataBase->Add(MapObjectType::Point, 0, 0, {{0, 0}}, FeatureInfo::KDefaultWord, 3);
    SetAttribute(*dataBase->objects.back(), "ref", "E6");
    dataBase->Add(MapObjectType::Point, 1, 0, {{0, 0}}, FeatureInfo::KDefaultWord, 4);

    CMapStore::TFetchParam param = FetchParam({dataBase});
    param.fetchMode = RequestSelector::LabelsOnly;
    CMapStore store(param, style);
    const auto& groups = store.Levels()[0].groups;
    EXPECT_EQ(Identifiers(groups[0]->Objects(0, MapObjectType::Point)), (std::vector<uint64_t>{2, 3}));
    EXPECT_EQ(Identifiers(groups[1]->Objects(0, MapObjectType::Point)), std::vector<uint64_t>{4});
}

TEST(MapStore, ExtrudedShapesWithoutTopComeFirst) {
    auto style = SharedStyleOf("<layer name='a'/>");
    style->layers[0]->styles[0].style.extrude = true;
    auto dataBase = std::make_shared<CScriptedDataBase>();
    // Shapes with and without a top alternate, so neither the order of arrival nor that of the
    // identifiers would give the expected result.
    const std::pair<uint64_t, const char*> shapes[] = {{1, "10"}, {2, ""}, {3, "5"}, {4, ""}};
    for (const auto& [identifier, top] : shapes) {
        dataBase->Add(MapObjectType::Polygon, 0, 0, {{0, 0}, {10, 0}, {10, 10}}, FeatureInfo::KDefaultWord, identifier);
        SetAttribute(*dataBase->objects.back(), "_t", top);
    }
    CMapStore store(FetchParam({dataBase}), style);
    const auto& polygons = store.Levels()[0].groups[0]->Objects(0, MapObjectType::Polygon);
    ASSERT_EQ(polygons.size(), 4u);
    // Only the two halves are checked. The order within each half is left open, so the identifiers
    // are not compared.
    EXPECT_EQ(polygons[0]->StringAttribute(String("_t")).Length(), 0u);
    EXPECT_EQ(polygons[1]->StringAttribute(String("_t")).Length(), 0u);
    EXPECT_NE(polygons[2]->StringAttribute(String("_t")).Length(), 0u);
    EXPECT_NE(polygons[3]->StringAttribute(String("_t")).Length(), 0u);
}

// Text that breaks the format yields no rectangle at all, not one with the numbers read so far.
// The limit is that of int32_t: 2147483647 is accepted, while 2147483648 is refused instead of
// wrapping to a negative value. The 26-digit number would overflow 64 bits as well, so the check
// cannot wait until the digits have been summed up.
TEST(MapStore, ClipAttributeIsReadWithCheckedNumbers) {
    struct Case {
        const char* name;
        const char16_t* text;
        std::optional<Rect> rect;
    } cases[] = {
        {"four numbers", u"1,-2,30,40", Rect(1, -2, 30, 40)},
        {"spaces before numbers", u" 1, 2, 3, 4", Rect(1, 2, 3, 4)},
        {"three numbers", u"1,2,3", std::nullopt},
        {"space before a comma", u"1 ,2,3,4", std::nullopt},
        {"the largest values", u"-2147483648,0,2147483647,1", Rect(Rect::Lowest, 0, Rect::Highest, 1)},
        {"a number beyond 32 bits", u"0,0,2147483648,1", std::nullopt},
        {"a very long number", u"0,0,99999999999999999999999999,1", std::nullopt},
        {"no digits", u"0,0,-,1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseClipAttribute(String(c.text)), c.rect);
    }
}

// Width, offset and opacity together choose the form of the border. With width 2 a line is
// expected even for a translucent colour at offset 5. With width 6 the border stays a line when it
// is opaque and its offset is as small as 0.5; a translucent colour (alpha 0x80) or an offset of 3
// turns it into a polygon with two rings.
TEST(MapStore, TilePreparationMakesBordersAsLinesOrBands) {
    struct Case {
        const char* name;
        double width;
        double offset;
        uint32_t color;
        MapObjectType borderType;
    } cases[] = {
        {"a thin border", 2, 5, 0x80FF0000, MapObjectType::Line},
        {"a wide opaque border without offset", 6, 0.5, 0xFFFF0000, MapObjectType::Line},
        {"a wide translucent border", 6, 0, 0x80FF0000, MapObjectType::Polygon},
        {"a wide opaque border with offset", 6, 3, 0xFFFF0000, MapObjectType::Polygon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto style = SharedStyleOf("<layer name='a'/>");
        TDrawingStyle& drawing = style->layers[0]->styles[0].style;
        drawing.borderWidth = c.width;
        drawing.borderOffset = c.offset;
        drawing.border.color = Color(c.color);
        auto dataBase = std::make_shared<CScriptedDataBase>();
        dataBase->Add(MapObjectType::Polygon, 0, 0, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
        CMapStore store(FetchParam({dataBase}), style);
        // The rectangle extends well past the 1000-unit square, so clipping to the tile does not
        // cut the border.
        store.Prepare(Rect(-5000, -5000, 5000, 5000), 1);

        const CMapStore::TLayerGroup& group = *store.Levels()[0].groups[0];
        // The border is kept in the polygon list behind its source, even when its own type is
        // Line. Code that walks this list has to ask the object for its type.
        const auto& polygons = group.Objects(0, MapObjectType::Polygon);
        ASSERT_EQ(polygons.size(), 2u);
        // After preparation Indices() holds a mark in place of the packed layer and condition: the
        // source is marked as having its border split off, the new object as made from a border.
        EXPECT_EQ(polygons[0]->Indices(), int64_t(StoreMark::BorderSplitOff));
        EXPECT_EQ(polygons[1]->Indices(), int64_t(StoreMark::FromBorder));
        EXPECT_EQ(polygons[1]->ObjectType(), c.borderType);
        if (c.borderType == MapObjectType::Line) {
            const ContourView border = polygons[1]->Contour(0);
            // A line has no implied closing segment, so the first point must be repeated at the
            // end or the border would have a gap.
            EXPECT_EQ(border.Point(0), border.Point(border.PointCount() - 1)) << "closed as a line";
        } else {
            EXPECT_EQ(polygons[1]->ContourCount(), 2u) << "outer and inner ring";
        }
    }
}

// A tile owns its minimum edge but not its maximum edge. The shape's centre is x = (900 + 1100) /
// 2 = 1000, which the tile from 0 to 1000 leaves to the one starting at 1000. The shape overlaps
// both tiles, so without this rule it would appear twice.
TEST(MapStore, TilePreparationKeepsAnExtrudedShapeInTheTileOfItsCentre) {
    auto style = SharedStyleOf("<layer name='a'/>");
    style->layers[0]->styles[0].style.extrude = true;
    // Centre (1000, 500): on the first tile's maximum x, so the second tile has it.
    const Rect tiles[] = {Rect(0, 0, 1000, 1000), Rect(1000, 0, 2000, 1000)};
    for (size_t tile = 0; tile < 2; ++tile) {
        SCOPED_TRACE(tile);
        auto dataBase = std::make_shared<CScriptedDataBase>();
        dataBase->Add(MapObjectType::Polygon, 0, 0, {{900, 400}, {1100, 400}, {1100, 600}, {900, 600}});
        CMapStore store(FetchParam({dataBase}), style);
        store.Prepare(tiles[tile], 1);
        const auto& polygons = store.Levels()[0].groups[0]->Objects(0, MapObjectType::Polygon);
        EXPECT_EQ(polygons.size(), tile == 0 ? 0u : 1u);
    }
}

// The square's centre is (1000, 1000), on the maximum edges of the prepared tile, so placing it by
// its centre would leave the list empty. Having the attribute, even an unusable one, is what sends
// the shape down the clipping path.
TEST(MapStore, ClipAttributeWithTooFewNumbersIsStillRemoved) {
    auto style = SharedStyleOf("<layer name='a'/>");
    style->layers[0]->styles[0].style.extrude = true;
    for (const char* clip : {"0,0,500", "0,0,500,500"}) {
        // Tells the two texts apart by length: three numbers take 7 characters, four take 11.
        const bool complete = std::string(clip).size() > 7;
        SCOPED_TRACE(clip);
        auto dataBase = std::make_shared<CScriptedDataBase>();
        dataBase->Add(MapObjectType::Polygon, 0, 0, {{0, 0}, {2000, 0}, {2000, 2000}, {0, 2000}});
        SetAttribute(*dataBase->objects.back(), "_clip", clip);
        CMapStore store(FetchParam({dataBase}), style);
        store.Prepare(Rect(0, 0, 1000, 1000), 1);
        const auto& polygons = store.Levels()[0].groups[0]->Objects(0, MapObjectType::Polygon);
        ASSERT_EQ(polygons.size(), 1u) << "a shape with \"_clip\" is clipped, not placed by its centre";
        // The attribute is expected to be gone whether or not it could be parsed.
        EXPECT_EQ(polygons[0]->StringAttribute(String("_clip")).Length(), 0u);
        Rect box = Rect::EmptyBox();
        for (size_t i = 0; i < polygons[0]->Contour(0).PointCount(); ++i)
            box.Combine(Point(polygons[0]->Contour(0).Point(i)));
        // A complete attribute cuts the shape at 500. With three numbers just the tile's own edge
        // at 1000 applies.
        EXPECT_EQ(box.maxX, complete ? 500 : 1000);
    }
}

TEST(MapStore, TilePreparationAddsHighlightSideLines) {
    auto style = SharedStyleOf("<layer name='a'/>");
    TLineStyle& line = style->layers[0]->styles[0].style.line;
    line.highlights = std::make_shared<THighlightStyle>();
    line.highlights->distance = 10;
    // Highlights form a chain through next, and each link yields one side line. The opposite sign
    // puts the second line on the other side.
    line.highlights->next = std::make_shared<THighlightStyle>();
    line.highlights->next->distance = -10;
    auto dataBase = std::make_shared<CScriptedDataBase>();
    dataBase->Add(MapObjectType::Line, 0, 0, {{0, 0}, {1000, 0}}, FeatureInfo::KDefaultWord, 5);
    CMapStore store(FetchParam({dataBase}), style);
    store.Prepare(Rect(-5000, -5000, 5000, 5000), 2);

    const auto& lines = store.Levels()[0].groups[0]->Objects(0, MapObjectType::Line);
    ASSERT_EQ(lines.size(), 3u);
    // The source line stays first and keeps its identifier; the side lines follow it in the same
    // list.
    EXPECT_EQ(lines[0]->Identifier(), 5u);
    EXPECT_EQ(lines[1]->Indices(), int64_t(StoreMark::Highlight));
    // The position in the chain is added to the mark, so the first highlight has offset 0 and the
    // second offset 1.
    EXPECT_EQ(lines[2]->Indices(), int64_t(StoreMark::Highlight) + 1);
    // Twenty map units to either side (distance times tolerance).
    EXPECT_EQ(std::abs(lines[1]->Contour(0).Point(0).y), 20);
    // The side each sign stands for is left open; what is required is that the two lines mirror
    // each other.
    EXPECT_EQ(lines[1]->Contour(0).Point(0).y, -lines[2]->Contour(0).Point(0).y);
}

// Two points at the same place differ in nothing but identifier and colour. With a 16-pixel icon
// they merge into one object; with a side of 0 both must survive.
TEST(MapStore, CombinesIconsAtOnePlaceAndDropsDifferingColours) {
    auto style = SharedStyleOf("<layer name='a'/>");
    TDrawingStyle& drawing = style->layers[0]->styles[0].style;
    drawing.iconCanCombine = true;
    for (int32_t side : {16, 0}) {
        SCOPED_TRACE(side);
        drawing.icon = std::make_shared<CSquareIcon>(side);
        auto dataBase = std::make_shared<CScriptedDataBase>();
        dataBase->Add(MapObjectType::Point, 0, 0, {{6400, 6400}}, FeatureInfo::KDefaultWord, 1);
        SetAttribute(*dataBase->objects.back(), "_color", "red");
        dataBase->Add(MapObjectType::Point, 0, 0, {{6400, 6400}}, FeatureInfo::KDefaultWord, 2);
        SetAttribute(*dataBase->objects.back(), "_color", "blue");
        CMapStore store(FetchParam({dataBase}), style);
        // Objects are in display units here: one pixel is 64, one map unit a pixel.
        ViewTransform view;
        // Dividing by 64 puts the points at 6400 / 64 = 100 on both axes.
        view.SetForward(AffineTransform(64, 0, 0, 64, 0, 0));
        store.CombineIcons(RectFP(0, 0, 1000, 1000), view);

        const auto& points = store.Levels()[0].groups[0]->Objects(0, MapObjectType::Point);
        if (side == 0) {
            EXPECT_EQ(points.size(), 2u) << "a zero-sized icon changes nothing";
            continue;
        }
        ASSERT_EQ(points.size(), 1u);
        // The remaining object carries the number of merged icons as text.
        EXPECT_EQ(points[0]->StringAttribute(String("_combined")).ToUtf8(), "2");
        // Red and blue disagree, so neither may stand for the pair and the attribute is removed.
        EXPECT_EQ(points[0]->StringAttribute(String("_color")).Length(), 0u);
        EXPECT_EQ(points[0]->Contour(0).Point(0), OutlinePoint(6400, 6400));
    }
}

// A lower priority value comes first, and equal values are ordered by key.
TEST(MapStore, LabelListOrdersConditionsByPriorityThenKey) {
    auto style = SharedStyleOf("<layer name='a'><condition exp='x'/><condition exp='y'/></layer><layer name='b'/>"
                               "<layer name='c'/>");
    // Both conditions are indexed just below, so the test stops here if the sheet did not give
    // two.
    ASSERT_EQ(style->layers[0]->styles.size(), 2u);
    style->layers[0]->styles[0].style.priority = 5;
    style->layers[0]->styles[1].style.priority = 1;
    style->layers[1]->styles[0].style.priority = 1;
    auto dataBase = std::make_shared<CScriptedDataBase>();
    dataBase->Add(MapObjectType::Point, 0, 0, {{0, 0}});
    // Layer 0 with condition 1: the request is passed before the condition.
    dataBase->Add(MapObjectType::Point, 0, 1, {{0, 0}});
    dataBase->Add(MapObjectType::Point, 1, 0, {{0, 0}});
    dataBase->Add(MapObjectType::Point, 2, 0, {{0, 0}});
    CMapStore store(FetchParam({dataBase}), style);

    std::vector<CMapStore::TLabelItem> list;
    store.LabelList(list, 0, 1);
    std::vector<uint64_t> keys;
    for (const auto& item : list)
        keys.push_back(item.key);
    // A key is the layer index times 65536 plus the condition index. Layer 0 condition 1 (key 1)
    // and layer 1 condition 0 (key 65536) both have priority 1, so the smaller key leads. Layer 0
    // condition 0 has the smallest key, 0, but priority 5 puts it last. Layer 2 would have key
    // 131072, which this call is not expected to list.
    EXPECT_EQ(keys, (std::vector<uint64_t>{1, 65536, 0}));
}
