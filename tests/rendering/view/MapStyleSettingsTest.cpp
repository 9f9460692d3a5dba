/*
 * Checks how a map view's settings reach its compiled style, and when a change makes the view drop
 * that style. CompiledStyle() shows what the view holds now and may be null, while Style() and
 * EnsureStyle() compile when nothing is held, so the order of these calls decides what a test
 * proves. Many tests change one setting, look for null, compile again, and then repeat the setting
 * to see the same style stay. Blend style sets for night, monochrome and custom colours are
 * followed the same way, by comparing either their entries or the pointer to the set. The last
 * tests ask a view for the style and the icon of single objects.
 */
#include "foundation/core/Result.h"
#include "foundation/xml/Sax.h"
#include "geometry/shapes/MapGeometry.h"
#include "graphics/icons/Icon.h"
#include "mapdata/objects/BasicMapObject.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/view/Map.h"
#include "rendering/view/internal/CreateMapStyle.h"
#include "support/MapViewTestSupport.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using ZandrivelCore::Testing::MakeTestMap;
using ZandrivelCore::Testing::UnitScaleProjection;

namespace {

// 32 map units make a metre, so the map reaches 50 km each way from its centre.
constexpr int32_t KStyleHalfSide = 50000 * 32;

std::string StyleSheetOf(const std::string& body) { return "<ZandrivelStyleSheet>" + body + "</ZandrivelStyleSheet>"; }

// Keeps the order of the texts, one sheet for each.
CMap::StyleSheetList Sheets(std::initializer_list<std::string> texts) {
    CMap::StyleSheetList list;
    for (const std::string& text : texts)
        list.push_back(std::make_shared<StyleSheetData>(text.data(), text.size()));
    return list;
}

// A view at 1:10000 over the unit-scale map whose sheets define the compile's
// scale and zoom as texts.
std::unique_ptr<CMap> StyledMap(const std::string& body = "") {
    // The scale is set before the sheets because SetStyleSheets compiles at once. The tests thus
    // start with a style compiled at 10000 already in place.
    auto map = MakeTestMap(UnitScaleProjection(), KStyleHalfSide, 400, 300);
    map->SetScale(10000);
    const CMap::StyleSheetList sheets =
        Sheets({StyleSheetOf("<def id='scale' string='&scale;'/><def id='zoom' string='&zoom;'/>" + body)});
    map->SetStyleSheets(&sheets, nullptr, nullptr, nullptr);
    return map;
}

// Goes through Style(), which compiles if the view holds no style. A check that a style was
// dropped has to come before this call, or it finds the new one. A missing definition gives
// "(none)", which keeps it apart from an empty text.
std::string Definition(CMap& map, const char* id) {
    const String* text = map.Style()->DefinitionText(String(id));
    return text ? text->ToUtf8() : std::string("(none)");
}

uint32_t StyleCodeOf(const std::function<void()>& operation) { return ResultOf(operation); }

// Refers into the set that is current now, so read it before an operation puts another set in its
// place.
const std::vector<BlendStyle>& Entries(const CMap& map) { return *map.CurrentBlendStyles(); }

// An icon that only keeps the text it is given.
class TTextKeepingIcon final : public CIcon {
public:
    void Draw(GraphicsContext&, const Point&, Color) override {}
    int32_t TestOverlap(CLabelGraphicsContext&, const Point&, bool) override { return 0; }
    Rect Bounds() override { return Rect(); }
    // Records the text in a copy, the way a text icon leaves itself unchanged.
    std::shared_ptr<CIcon> CopyWithText(const MString& text) const override {
        // An empty text gives no copy at all, so a caller has to be ready for null.
        if (text.Empty())
            return nullptr;
        auto copy = std::make_shared<TTextKeepingIcon>();
        copy->keptText = String(text);
        return copy;
    }
    uint32_t DrawPlaced(const TIconDrawParam&, const AffineTransform&, const Point2<double>&, const Point2<double>&,
                        uint32_t) override {
        return 0;
    }
    double StartOffset() override { return 0; }

    // The starting value marks an icon that was never given a text, which lets a test see that the
    // style's own icon stayed untouched.
    String keptText{"(none)"};
};

std::unique_ptr<CBasicMapObject> PointObject(std::initializer_list<std::pair<const char*, const char*>> attributes) {
    auto object = std::make_unique<CBasicMapObject>(Point(0, 0), std::make_shared<const String>("poi"), nullptr, 0, 1);
    for (const auto& [name, value] : attributes)
        object->SetStringAttribute(String(name), String(value));
    return object;
}

} // namespace

// -- Style sheets and the compiled style --

TEST(MapStyleSettings, StyleSheetsCompileAtTheRoundedScale) {
    auto map = StyledMap();
    ASSERT_NE(map->CompiledStyle(), nullptr);
    EXPECT_EQ(map->Style()->scale, 10000);
    EXPECT_EQ(Definition(*map, "scale"), "10000");
    // 12345 is compiled as 12000. The null check comes first because Definition() compiles again.
    map->SetScale(12345);
    EXPECT_EQ(map->CompiledStyle(), nullptr);
    EXPECT_EQ(Definition(*map, "scale"), "12000");
}

TEST(MapStyleSettings, SettingNothingKeepsTheCompiledStyle) {
    auto map = StyledMap();
    const auto style = map->CompiledStyle();
    map->SetStyleSheets(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(map->CompiledStyle(), style);
}

TEST(MapStyleSettings, SetStyleSheetsReplacesWhatIsGivenAndCompilesAnew) {
    auto map = StyledMap();
    const auto style = map->CompiledStyle();
    VariableDictionary variables;
    variables.Set(String("colour"), String("red"));
    const std::vector<BlendStyle> blend = {BlendStyle{String("*"), 0xFF102030, 0, 0, 0, 0}};
    // Null leaves a setting as it is: the one sheet stays, while the variables and blend styles
    // are replaced. The compile still runs anew, so the style is another object.
    map->SetStyleSheets(nullptr, &variables, &blend, nullptr);
    ASSERT_NE(map->CompiledStyle(), nullptr);
    EXPECT_NE(map->CompiledStyle(), style);
    EXPECT_EQ(map->StyleSheets().size(), 1u);
    EXPECT_TRUE(map->Variables().Value(String("colour"))->Equals("red"));
    EXPECT_FALSE(BlendStyleListsDiffer(Entries(*map), blend));
    // The map's own dictionary holds only what callers set, not the compile's scale, zoom and night.
    EXPECT_EQ(map->Variables().Entries().size(), 1u);
}

TEST(MapStyleSettings, FailingCompileLeavesTheNewSheetsAndNoStyle) {
    auto map = StyledMap();
    const CMap::StyleSheetList broken =
        Sheets({StyleSheetOf(""), StyleSheetOf("\n<layer name='a'>\n  <bogus/></layer>")});
    XmlErrorLocation location;
    const uint32_t code = StyleCodeOf([&] { map->SetStyleSheets(&broken, nullptr, nullptr, &location); });
    // Only the top byte is compared: it tells that the error belongs to the XML group, whichever
    // error of the group it is.
    EXPECT_EQ(code & 0xFF000000u, uint32_t(Result::XmlErrorBase));
    EXPECT_EQ(location.lineNumber, 3);
    EXPECT_EQ(map->CompiledStyle(), nullptr);
    // The new sheets stay in place although they failed. Asking for the style then ends in the
    // same code again and does not bring back the earlier style.
    EXPECT_EQ(map->StyleSheets(), broken);
    EXPECT_EQ(StyleCodeOf([&] { map->Style(); }), code);
}

TEST(MapStyleSettings, OnlySetStyleSheetsValidatesSkippedSections) {
    auto map = StyledMap();
    // The unknown element sits in a section for 1:1 to 1:2, far from the view's 1:10000, so only a
    // compile that also validates skipped sections comes across it.
    const CMap::StyleSheetList sheets = Sheets({StyleSheetOf("<scale min='1' max='2'><bogus/></scale>")});
    EXPECT_NE(StyleCodeOf([&] { map->SetStyleSheets(&sheets, nullptr, nullptr, nullptr); }), uint32_t(Result::Success));
    EXPECT_EQ(map->CompiledStyle(), nullptr);
    // The ordinary compile skips the section at 1:10000.
    EXPECT_NE(map->Style(), nullptr);
}

TEST(MapStyleSettings, NewMapCompilesItsEmptyEntryToAStyleWithoutLayers) {
    auto map = MakeTestMap(UnitScaleProjection(), KStyleHalfSide, 400, 300);
    EXPECT_TRUE(map->Style()->layers.empty());
}

TEST(MapStyleSettings, StyleScaleDecidesScaleSections) {
    // The section starts at 20000, and a style scale of exactly 20000 gets in, so the lower bound
    // counts as inside.
    auto map = StyledMap("<scale min='20000' max='50000'><def id='in' string='yes'/></scale>");
    EXPECT_EQ(Definition(*map, "in"), "(none)");
    map->SetStyleScale(20000);
    EXPECT_EQ(map->CompiledStyle(), nullptr);
    EXPECT_EQ(Definition(*map, "in"), "yes");
    // Lengths still convert at the view's scale.
    EXPECT_EQ(Definition(*map, "scale"), "10000");
}

TEST(MapStyleSettings, OutlineAndMapBorderColoursComeFromTheirLayers) {
    auto plain = StyledMap("<layer name='land'/>");
    // Without an outline or map-border layer the view falls back to fixed colours, opaque white
    // and an opaque light grey.
    EXPECT_EQ(plain->OutlineColor().Word(), 0xFFFFFFFFu);
    EXPECT_EQ(plain->MapBorderColor().Word(), 0xFFD3D3D3u);
    // A layer's first drawing style gives the colour: the default fill is transparent.
    auto styled = StyledMap("<layer name='outline'/><layer name='outlines'/><layer name='map-border'/>");
    EXPECT_EQ(styled->OutlineColor().Word(), 0u);
    EXPECT_EQ(styled->MapBorderColor().Word(), 0u);
}

// A stand-in for a tilted view that stretches the display by a factor in x
// about the left edge; a factor of 0 cannot project anything.
class TStretchingContext final : public GraphicsContext {
public:
    TStretchingContext(double factor, bool perspective)
        : GraphicsContext(nullptr, Rect(0, 0, 400, 300), nullptr), m_factor(factor), m_perspective(perspective) {}
    uint32_t DrawBitmap(const Bitmap&, const Point&) override { return 0; }
    uint32_t FillPath(const MPath&) override { return 0; }
    uint32_t DrawTexture(const Texture&, const Point2<double>&, const AffineTransform&) override { return 0; }
    void Clear() override {}
    // CreateMapStyle takes the centre line into account only when this is true: below, the same
    // factor of 2 gives 20000 with it and 10000 without.
    bool NoClipToBounds() const override { return m_perspective; }
    uint32_t TransformPoint(Point2<double>& point, int) override {
        if (m_factor == 0)
            return Result::NotFound;
        point.x *= m_factor;
        return 0;
    }

private:
    double m_factor;
    bool m_perspective;
};

// A tilted view is styled at the scale of its centre line.
TEST(MapStyleSettings, PerspectiveStylesAtTheScaleOfTheCentreLine) {
    auto map = StyledMap();
    const auto scaleOf = [&](GraphicsContext* context) {
        // The 0 in the place of the scale means that none is given, so the view's own scale is
        // used.
        const auto style = CreateMapStyle(*map, context, 0, 0, nullptr, StyleValidation::None);
        return style->DefinitionText(String("scale"))->ToUtf8();
    };
    // Twice the length on the display gives twice the scale number, 2 * 10000 = 20000.
    TStretchingContext stretching(2, true);
    EXPECT_EQ(scaleOf(&stretching), "20000");
    TStretchingContext flat(2, false);
    EXPECT_EQ(scaleOf(&flat), "10000");
    // A factor of -1 mirrors the line in x, and the scale stays at 10000 instead of turning
    // negative.
    TStretchingContext shrinking(-1, true);
    EXPECT_EQ(scaleOf(&shrinking), "10000");
    TStretchingContext failing(0, true);
    // The context itself answers NotFound, but the caller gets TransformFailed.
    EXPECT_EQ(StyleCodeOf([&] { scaleOf(&failing); }), uint32_t(Result::TransformFailed));
    // A given scale replaces the view's.
    EXPECT_EQ(CreateMapStyle(*map, nullptr, 4321, 0, nullptr, StyleValidation::None)->scale, 4321);
}

// -- Variables --

TEST(MapStyleSettings, SettingAVariableTwiceChangesItOnce) {
    auto map = StyledMap();
    EXPECT_TRUE(map->SetStyleSheetVariable(String("x"), String("1")));
    EXPECT_EQ(map->CompiledStyle(), nullptr);
    // Compiles again so that the next check means something: after the first call the style was
    // null, and a null style could not show whether the second call dropped it.
    map->EnsureStyle(nullptr, StyleValidation::None);
    EXPECT_FALSE(map->SetStyleSheetVariable(String("x"), String("1")));
    EXPECT_NE(map->CompiledStyle(), nullptr);
    EXPECT_TRUE(map->SetStyleSheetVariable(String("x"), String("2")));
    EXPECT_TRUE(map->Variables().Value(String("x"))->Equals("2"));
}

TEST(MapStyleSettings, RemovingAnUnsetVariableStillCountsAsAChange) {
    auto map = StyledMap();
    // Nothing is stored, yet the call reports a change and the style goes. A caller cannot take
    // true to mean that the entries differ.
    EXPECT_TRUE(map->SetStyleSheetVariable(String("y"), String()));
    EXPECT_EQ(map->CompiledStyle(), nullptr);
    EXPECT_TRUE(map->Variables().Entries().empty());
}

TEST(MapStyleSettings, VariablesReachTheCompile) {
    auto map = StyledMap("<def id='v' string='&v;'/>");
    // The definition keeps the text as written, while Find() reads the same text as a number: 0x10
    // is 16.
    map->SetStyleSheetVariable(String("v"), String("0x10"));
    EXPECT_EQ(Definition(*map, "v"), "0x10");
    TExpressionValue value;
    ASSERT_TRUE(map->Variables().Find(String("v"), value));
    EXPECT_EQ(value.Number(), 16);
}

// -- Blend style sets --

TEST(MapStyleSettings, NightSetOfANewMapIsMadeFromItsNightColour) {
    auto map = StyledMap();
    // False does not mean that nothing happened, as the mode is on afterwards. In these tests the
    // switches return true only when switching off takes away the set that was current.
    EXPECT_FALSE(map->SetNightMode(true));
    EXPECT_TRUE(map->NightMode());
    EXPECT_FALSE(BlendStyleListsDiffer(Entries(*map), NightBlendStyles(Color(String("ncsblue+0.75black")))));
}

TEST(MapStyleSettings, NightIsAVariableOfTheCompile) {
    // By day the condition fails and the definition is left out altogether, hence "(none)" and not
    // an empty or zero text.
    auto map = StyledMap("<if exp='night'><def id='night' string='&night;'/></if>");
    EXPECT_EQ(Definition(*map, "night"), "(none)");
    map->SetNightMode(true);
    EXPECT_EQ(Definition(*map, "night"), "1");
}

TEST(MapStyleSettings, NightMonochromeAndCustomSetsExcludeEachOther) {
    auto map = StyledMap();
    EXPECT_FALSE(map->SetNightMode(true));
    EXPECT_FALSE(map->SetMonochrome(true));
    EXPECT_FALSE(BlendStyleListsDiffer(Entries(*map), MonochromeBlendStyles()));
    // Night is no longer current: switching it off changes nothing.
    const auto monochrome = map->CurrentBlendStyles();
    // Brings a style back after SetMonochrome dropped it, so the non-null check below shows that
    // switching night off left it alone.
    map->EnsureStyle(nullptr, StyleValidation::None);
    EXPECT_FALSE(map->SetNightMode(false));
    EXPECT_EQ(map->CurrentBlendStyles(), monochrome);
    EXPECT_NE(map->CompiledStyle(), nullptr);
    EXPECT_TRUE(map->SetMonochrome(false));
    // With no set switched on the current set is an empty list, not null, so it can be read
    // without a check.
    EXPECT_TRUE(map->CurrentBlendStyles()->empty());
    // The monochrome set is made once and then reused.
    map->SetMonochrome(true);
    EXPECT_EQ(map->CurrentBlendStyles(), monochrome);
    const std::vector<BlendStyle> custom = {BlendStyle{String("road/"), 0xFF0000FF, 0, 0, 0, 0}};
    EXPECT_TRUE(map->SetBlendStyle(&custom));
    // Monochrome is no longer current once a custom set is in place, so switching it off must not
    // clear the custom entries.
    EXPECT_FALSE(map->SetMonochrome(false));
    EXPECT_FALSE(BlendStyleListsDiffer(Entries(*map), custom));
    EXPECT_FALSE(map->SetNightMode(true));
    EXPECT_TRUE(map->SetNightMode(false));
    EXPECT_TRUE(map->CurrentBlendStyles()->empty());
}

TEST(MapStyleSettings, EqualBlendStylesChangeNothing) {
    auto map = StyledMap();
    const auto style = map->CompiledStyle();
    // Null and an empty list both mean no blend styles, which is what a new view has, so neither
    // counts as a change.
    EXPECT_FALSE(map->SetBlendStyle(nullptr));
    const std::vector<BlendStyle> none;
    EXPECT_FALSE(map->SetBlendStyle(&none));
    const std::vector<BlendStyle> custom = {BlendStyle{String("*"), 0xFF0000FF, 0, 0, 0, 0}};
    EXPECT_TRUE(map->SetBlendStyle(&custom));
    map->EnsureStyle(nullptr, StyleValidation::None);
    const auto customStyle = map->CompiledStyle();
    // A second vector with equal entries: the comparison goes by content, not by address.
    const std::vector<BlendStyle> same = custom;
    EXPECT_FALSE(map->SetBlendStyle(&same));
    EXPECT_EQ(map->CompiledStyle(), customStyle);
    EXPECT_TRUE(map->SetBlendStyle(nullptr));
    EXPECT_EQ(map->CompiledStyle(), nullptr);
    EXPECT_NE(style, nullptr);
}

TEST(MapStyleSettings, NightColourRemakesTheNightSet) {
    auto map = StyledMap();
    const Color blue(String("ncsblue+0.75black"));
    map->SetNightMode(true);
    const auto night = map->CurrentBlendStyles();
    map->EnsureStyle(nullptr, StyleValidation::None);
    // The same colour keeps the set.
    map->SetNightModeColor(blue);
    EXPECT_EQ(map->CurrentBlendStyles(), night);
    EXPECT_NE(map->CompiledStyle(), nullptr);
    // A new colour while night is current replaces the current set and drops the style.
    map->SetNightModeColor(Color(0xFF204060));
    EXPECT_NE(map->CurrentBlendStyles(), night);
    // An opaque night colour is kept translucent: alpha 0xFF becomes 0xBF, about three quarters of
    // 255, and the other bytes stay. The colour with alpha 0x80 further down is taken as it is.
    EXPECT_EQ(Entries(*map).back().main.Word(), 0xBF204060u);
    EXPECT_EQ(map->CompiledStyle(), nullptr);
    // Away from night the style stays, and night mode later uses the new set.
    map->SetNightMode(false);
    map->EnsureStyle(nullptr, StyleValidation::None);
    map->SetNightModeColor(Color(0x80102030));
    EXPECT_NE(map->CompiledStyle(), nullptr);
    map->SetNightMode(true);
    EXPECT_EQ(Entries(*map).back().main.Word(), 0x80102030u);
}

// The set is compared through the entry that carries the night colour itself
// (the last); the road entry's lighter half-transparent colour never equals
// it, so comparing that one would remake the set and drop the style every time.
TEST(MapStyleSettings, SameNightColourKeepsTheSetAndTheStyle) {
    struct Case {
        const char* name;
        Color color;
    } cases[] = {{"opaque, kept translucent", Color(0xFF204060)}, {"translucent", Color(0x80102030)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = StyledMap();
        map->SetNightModeColor(c.color);
        map->SetNightMode(true);
        map->EnsureStyle(nullptr, StyleValidation::None);
        const auto night = map->CurrentBlendStyles();
        const auto style = map->CompiledStyle();
        // For the opaque case the set holds 0xBF204060 while the caller passes 0xFF204060 again.
        // The new colour has to go through the same conversion before it is compared, or every
        // repeat would look like a change.
        map->SetNightModeColor(c.color);
        EXPECT_EQ(map->CurrentBlendStyles(), night);
        EXPECT_EQ(map->CompiledStyle(), style);
    }
}

// -- The drop table --

// Every operation below drops the compiled style exactly when one of its
// inputs (scale, rounded scale, style scale, variables, current blend set,
// style sheets) changes.
TEST(MapStyleSettings, CompiledStyleIsDroppedExactlyWhenAnInputChanges) {
    // The cases named "same" rely on the values the view starts with: scale 10000, resolution 0.5,
    // 400 by 300 pixels and style scale 0. Changing those defaults turns these cases into real
    // changes. A scale of 10001 does drop the style although it rounds to 10000, because the exact
    // scale is an input too.
    struct Case {
        const char* name;
        std::function<void(CMap&)> operation;
        bool drops;
    } cases[] = {
        {"rotation", [](CMap& m) { m.SetRotation(45); }, false},
        {"scale limits", [](CMap& m) { m.SetScaleLimits(200, 20000); }, false},
        {"pan keeping both scales",
         [](CMap& m) { m.Pan(0, 0, CoordType::MapUnits, 3, 4, CoordType::MapUnits, nullptr); }, false},
        // 2000 km east of the meridian the scale factor is about 1.05.
        {"pan changing the rounded scale",
         [](CMap& m) { m.Pan(64000000, 0, CoordType::MapUnits, 0, 0, CoordType::MapUnits, nullptr); }, true},
        {"zoom", [](CMap& m) { m.ZoomAndRotate(0, 1.01, 10, 10); }, true},
        {"rotation by zoom and rotate", [](CMap& m) { m.ZoomAndRotate(0.5, 1, 10, 10); }, false},
        {"same scale", [](CMap& m) { m.SetScale(10000); }, false},
        {"scale within the same rounded scale", [](CMap& m) { m.SetScale(10001); }, true},
        {"same resolution", [](CMap& m) { m.SetResolution(0.5); }, false},
        {"resolution", [](CMap& m) { m.SetResolution(0.6); }, true},
        {"same size", [](CMap& m) { m.Resize(400, 300, nullptr, nullptr); }, false},
        {"size", [](CMap& m) { m.Resize(500, 300, nullptr, nullptr); }, false},
        {"view centre",
         [](CMap& m) {
             m.SetViewCentre({64, 64}, CoordType::MapUnits, {0, 0}, ExtentClamp::None, nullptr);
         },
         false},
        {"same style scale", [](CMap& m) { m.SetStyleScale(0); }, false},
        {"style scale", [](CMap& m) { m.SetStyleScale(5000); }, true},
        {"variable", [](CMap& m) { m.SetStyleSheetVariable(String("a"), String("b")); }, true},
        {"night on", [](CMap& m) { m.SetNightMode(true); }, true},
        {"night off while day", [](CMap& m) { m.SetNightMode(false); }, false},
        {"monochrome on", [](CMap& m) { m.SetMonochrome(true); }, true},
        {"monochrome off while day", [](CMap& m) { m.SetMonochrome(false); }, false},
        {"night colour while day", [](CMap& m) { m.SetNightModeColor(Color(0xFF000080)); }, false},
        {"locale", [](CMap& m) { m.SetLocale(String("de")); }, false},
    };
    // Each operation runs on a view of its own. On a shared one, the first drop would leave no
    // style for later cases to lose or keep. The assert makes sure that a null found afterwards is
    // the work of the operation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = StyledMap();
        ASSERT_NE(map->CompiledStyle(), nullptr);
        c.operation(*map);
        EXPECT_EQ(map->CompiledStyle() == nullptr, c.drops);
    }
}

TEST(MapStyleSettings, SetViewEndingAtItsStartingScaleKeepsTheStyle) {
    auto map = StyledMap();
    MapGeometry square;
    square.coordType = CoordType::MapUnits;
    square.closed = true;
    square.contours.push_back({{-32000, -32000, 0}, {32000, -32000, 0}, {32000, 32000, 0}, {-32000, 32000, 0}});
    map->SetView(square, 20, 0, ExtentClamp::ToMapExtent, nullptr);
    // The first SetView only brings the view to its final scale. Compiling here gives a style made
    // at that scale, which the second SetView can be seen to keep.
    map->EnsureStyle(nullptr, StyleValidation::None);
    const auto style = map->CompiledStyle();
    const double scale = map->Scale();
    // Zooming to 1:100000 to measure dropped it on the way.
    map->SetView(square, 20, 0, ExtentClamp::ToMapExtent, nullptr);
    EXPECT_EQ(map->Scale(), scale);
    EXPECT_EQ(map->CompiledStyle(), style);
    // Showing another geometry ends at another scale.
    square.contours[0][2] = {64000, 64000, 0};
    // The moved corner widens the geometry from 64000 to 96000 units each way, so fitting it needs
    // another scale.
    map->SetView(square, 20, 0, ExtentClamp::ToMapExtent, nullptr);
    EXPECT_EQ(map->CompiledStyle(), nullptr);
}

// -- Style queries --

TEST(MapStyleSettings, FindDrawingStyleNeedsObjectsToBeDrawn) {
    auto map = StyledMap("<layer name='land'/>");
    CMapDrawParam param;
    const TDrawingStyle* style = nullptr;
    EXPECT_TRUE(map->FindDrawingStyle(param, String(), MapObjectType::Polygon, String("land"), FeatureInfo(), String(),
                                      &style));
    EXPECT_NE(style, nullptr);
    EXPECT_FALSE(map->FindDrawingStyle(param, String(), MapObjectType::Polygon, String("water"), FeatureInfo(),
                                       String(), &style));
    // The earlier call left a pointer here, so null shows that a failed search clears the result
    // and does not leave the last style in it.
    EXPECT_EQ(style, nullptr);
    param.drawObjects = false;
    // Any non-null address will do as a marker. It is never read through, and it only shows that
    // the call below writes null itself.
    style = reinterpret_cast<const TDrawingStyle*>(&param);
    EXPECT_FALSE(map->FindDrawingStyle(param, String(), MapObjectType::Polygon, String("land"), FeatureInfo(), String(),
                                       &style));
    EXPECT_EQ(style, nullptr);
}

TEST(MapStyleSettings, IconForObject) {
    auto map = StyledMap();
    const auto icon = std::make_shared<TTextKeepingIcon>();
    TDrawingStyle style;
    style.iconColor = Color(0xFF00FF00);
    Color color(0xFF123456);
    // Without an icon there is nothing to show, and the caller's colour keeps its value.
    EXPECT_EQ(map->IconForObject(color, style, *PointObject({})), nullptr);
    EXPECT_EQ(color.Word(), 0xFF123456u);
    style.icon = icon;
    struct Case {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> attributes;
        const char* colorAttribute;
        const char* textAttribute;
        // The words have blue above red, so "red" is expected as 0xFF0000FF and "#0000FF" as
        // 0xFFFF0000. When a colour attribute is named and has a value, it wins over _color.
        uint32_t expectedColor;
        const char* expectedText;
    } cases[] = {
        {"the style's icon colour", {}, "", "", 0xFF00FF00, ""},
        {"the _color attribute", {{"_color", "red"}}, "", "", 0xFF0000FF, ""},
        {"an empty colour attribute keeps the icon colour", {{"c", ""}}, "c", "", 0xFF00FF00, ""},
        {"a named colour attribute", {{"c", "#0000FF"}, {"_color", "red"}}, "c", "", 0xFFFF0000, ""},
        {"the text attribute", {{"t", "A1"}}, "", "t", 0xFF00FF00, "A1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        style.iconColorAttribute = String(c.colorAttribute);
        style.textAttribute = String(c.textAttribute);
        // An icon reference without a matching icon falls back to the style's own icon.
        style.iconReferenceAttribute = String("ref");
        // The colour is set back to a value that no case expects, so a call that forgot to write
        // it would fail instead of passing on the previous case's result.
        color = Color(0xFF123456);
        const std::shared_ptr<CIcon> shown = map->IconForObject(color, style, *PointObject(c.attributes));
        EXPECT_EQ(color.Word(), c.expectedColor);
        // The style's icon never changes: a text comes in a copy.
        EXPECT_TRUE(icon->keptText.Equals("(none)"));
        // An empty expected text means that no copy is made: the very icon of the style comes
        // back, not an equal one.
        if (*c.expectedText == 0) {
            EXPECT_EQ(shown, icon);
        } else {
            ASSERT_NE(shown, icon);
            // The cast holds because a copy made by the test's icon is of the same class.
            EXPECT_TRUE(static_cast<const TTextKeepingIcon&>(*shown).keptText.Equals(c.expectedText));
        }
    }
}
