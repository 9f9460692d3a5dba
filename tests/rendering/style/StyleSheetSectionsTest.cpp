/*
 * Tests how the structure of a sheet decides what is compiled and which style an object gets.
 * Sections for scale, zoom and if either let their content through or skip it up to their end tag,
 * unless validation reads everything. Layers and their conditions become entries in document
 * order, and FindStyle later picks one by layer name, object type and the draw parameters. The
 * helpers translate that answer into an entry index, or tell whether a definition exists. Scales
 * default to 10000 where a case gives none.
 */
#include "foundation/core/Result.h"
#include "foundation/xml/Sax.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetContext.h"
#include "rendering/style/StyleSheetData.h"
#include "support/StyleSheetTestSupport.h"

#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Test;

namespace {

// Many cases define an empty string, so the test is for a null pointer; an empty definition still
// counts as present.
bool Defined(const CMapStyle& style, const char* id) { return style.DefinitionText(String(id)) != nullptr; }

// The scale at which a 256-pixel Web Mercator tile of zoom z shows the equator
// (WGS 84 semi-major axis 6378137 m), for pixels of 0.5 points.
double ZoomScale(double zoom) {
    // The equator, about 40075017 m, is divided by 2^zoom tiles and 256 pixels. At zoom 15 that is
    // 4.777 m a pixel, and over a pixel of 0.5 points it gives 1:27084 after rounding.
    const double metresPerPixel = 2 * std::numbers::pi * 6378137 / std::pow(2.0, zoom) / 256;
    return std::round(metresPerPixel / (0.5 / 2834.6456692913384));
}

const TDrawingStyle* StyleFor(const CMapStyle& style, const char* layer, MapObjectType type,
                              const CMapDrawParam* param = nullptr) {
    return style.FindStyle(param, String(), type, String(layer), FeatureInfo(), String());
}

// The index of the entry FindStyle answers with in the layer, -1 for none.
int EntryFor(const CMapStyle& style, const char* layer, MapObjectType type) {
    // A match is recognised by address, so the style must outlive the call and the styles must not
    // be copied. The index counts within the matching layer and does not say which layer that was;
    // a null answer equals no address and gives -1.
    const TDrawingStyle* found = StyleFor(style, layer, type);
    for (const auto& entry : style.layers) {
        for (size_t i = 0; i < entry->styles.size(); ++i) {
            if (&entry->styles[i].style == found)
                return int(i);
        }
    }
    return -1;
}

} // namespace

TEST(StyleSheetSections, ZoomSectionsAtTheirBoundaries) {
    // zoom min=12 max=15 holds from the scale of zoom 15 up to, not including, that of zoom 12.
    const std::string sheet = StyleSheet("<zoom min='12' max='15'><def id='in' string='1'/></zoom>");
    const double zoom15 = ZoomScale(15);
    const double zoom12 = ZoomScale(12);
    // The scales below are computed by this file's own helper, so one of them is tied to a known
    // figure before the boundaries are trusted.
    ASSERT_NEAR(zoom15, 27084, 1) << "outside reference: about 1:27084 at zoom 15";
    // Scale and zoom run in opposite directions: min='12' sets the upper scale, about 1:216672,
    // and max='15' the lower one, 1:27084. The lower end is included and the upper is not. A
    // non-zero style scale decides alone, even where the context's scale would say otherwise.
    struct Case {
        const char* name;
        double scale;
        double styleScale;
        bool compiled;
    } cases[] = {
        {"scale of zoom 15", zoom15, 0, true},
        {"just below the scale of zoom 15", zoom15 - 1, 0, false},
        {"just below the scale of zoom 12", zoom12 - 1, 0, true},
        {"scale of zoom 12", zoom12, 0, false},
        {"style scale inside decides", zoom12 + 1000, zoom15, true},
        {"style scale outside decides", zoom15, zoom12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStyleSheetContext context = SheetsContext({sheet}, c.scale);
        context.styleScale = c.styleScale;
        EXPECT_EQ(Defined(CMapStyle(context, nullptr), "in"), c.compiled);
    }
}

TEST(StyleSheetSections, SkippingEndsAtTheSectionsOwnEndTag) {
    // In the first case the end tags of the inner scale, zoom and if must not end the skipping, or
    // "a" would be defined. At 1:10000 the zoom is about 16.4, so min='12' alone holds while
    // max='15' alone fails. Elements after a skipped section have to be compiled again, which
    // "after" shows.
    struct Case {
        const char* name;
        std::string body;
        const char* defined;
        const char* skipped;
    } cases[] = {
        {"nested sections inside a skipped one",
         "<scale min='1' max='2'><if exp='1'><zoom min='0'><scale/></zoom></if><def id='a' string=''/></scale>"
         "<def id='after' string=''/>",
         "after", "a"},
        {"false if", "<if exp='0'><def id='no' string=''/></if><def id='after' string=''/>", "after", "no"},
        {"true if", "<if exp='1'><def id='yes' string=''/></if>", "yes", "after"},
        {"if on a variable", "<if exp='scale &gt; 5000'><def id='big' string=''/></if>", "big", "after"},
        {"if without exp skips nothing", "<if><def id='plain' string=''/></if>", "plain", "after"},
        {"scale without limits", "<scale><def id='all' string=''/></scale>", "all", "after"},
        {"zoom with only min", "<zoom min='12'><def id='z' string=''/></zoom>", "z", "after"},
        {"zoom with only max", "<zoom max='15'><def id='z' string=''/></zoom><def id='after' string=''/>", "after",
         "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMapStyle style(SheetsContext({StyleSheet(c.body)}, 10000), nullptr);
        EXPECT_TRUE(Defined(style, c.defined));
        EXPECT_FALSE(Defined(style, c.skipped));
    }
}

TEST(StyleSheetSections, ValidatingCompileReadsEverySkippedSection) {
    const char* bodies[] = {
        "<scale min='1' max='2'><bogus/></scale>",
        "<zoom min='1' max='2'><bogus/></zoom>",
        "<if exp='0'><bogus/></if>",
        "<if exp='0'><scale max='1'><bogus/></scale></if>",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        TStyleSheetContext context = SheetsContext({StyleSheet(body)});
        // Without validation the unknown element goes unnoticed because its section does not
        // apply. The same context then fails once validateAll is set.
        EXPECT_EQ(StyleCompileCode(context), uint32_t(Result::Success));
        context.validateAll = true;
        XmlErrorLocation location;
        EXPECT_EQ(StyleCompileCode(context, &location) & 0xFF000000u, uint32_t(Result::XmlErrorBase));
        // The byte index counts from the start of the sheet, so it must equal the position of the
        // tag in the text, even two skipped sections deep.
        EXPECT_EQ(location.byteIndex, int64_t(StyleSheet(body).find("<bogus")));
    }
}

TEST(StyleSheetSections, ConditionsWithAndWithoutTheDefault) {
    // The string also closes the layer, so each use supplies just the opening tag.
    const std::string conditions = "<condition exp='@type = 1'/><condition exp='@type = 2'/></layer>";
    {
        SCOPED_TRACE("default disabled");
        CMapStyle style(SheetsContext({StyleSheet("<layer name='a'>" + conditions)}), nullptr);
        const CLayerStyle& layer = *style.layers[0];
        ASSERT_EQ(layer.styles.size(), 2u);
        EXPECT_EQ(layer.styles[0].condition.ResultIndex(), 0);
        EXPECT_EQ(layer.styles[1].condition.ResultIndex(), 1);
        // In conditions type 1 is a line and type 2 a polygon; a point is neither, so it tells
        // whether a default entry exists.
        EXPECT_EQ(EntryFor(style, "a", MapObjectType::Line), 0);
        EXPECT_EQ(EntryFor(style, "a", MapObjectType::Polygon), 1);
        EXPECT_EQ(StyleFor(style, "a", MapObjectType::Point), nullptr) << "matches no condition";
    }
    for (const char* on : {"yes", "true"}) {
        SCOPED_TRACE(on);
        CMapStyle style(
            SheetsContext({StyleSheet(std::string("<layer name='a' enableDefault='") + on + "'>" + conditions)}),
            nullptr);
        const CLayerStyle& layer = *style.layers[0];
        // The default adds a third entry in front, which moves the two conditions to indexes 1 and
        // 2.
        ASSERT_EQ(layer.styles.size(), 3u);
        EXPECT_EQ(layer.styles[0].condition.Kind(), ConditionKind::Always);
        EXPECT_NE(layer.conditionList, nullptr);
        // The default stays first, so under the first-match rule it wins.
        for (MapObjectType type : {MapObjectType::Point, MapObjectType::Line, MapObjectType::Polygon})
            EXPECT_EQ(EntryFor(style, "a", type), 0);
    }
    {
        SCOPED_TRACE("empty exp is the only entry left");
        CMapStyle style(SheetsContext({StyleSheet("<layer name='a'><condition exp=''/></layer>")}), nullptr);
        ASSERT_EQ(style.layers[0]->styles.size(), 1u);
        // An empty exp matches everything, and with the default dropped nothing remains to
        // evaluate, so no condition list is built.
        EXPECT_EQ(style.layers[0]->conditionList, nullptr);
        EXPECT_EQ(EntryFor(style, "a", MapObjectType::Point), 0);
    }
}

TEST(StyleSheetSections, NestedConditionsRecordTheirLevels) {
    CMapStyle style(SheetsContext({StyleSheet("<layer name='a'><condition exp='@type = 1'><condition exp='@type = 1'>"
                                              "</condition></condition><condition exp='@type = 2'/></layer>")}),
                    nullptr);
    const CLayerStyle& layer = *style.layers[0];
    ASSERT_EQ(layer.styles.size(), 3u);
    // Entries are stored flat in document order, with the level telling nested ones apart: the
    // outer condition, the one inside it, then its sibling back at level 0.
    const int levels[] = {0, 1, 0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(layer.styles[i].condition.ResultIndex(), int32_t(i));
        EXPECT_EQ(layer.styles[i].condition.Level(), levels[i]);
    }
    // A line satisfies both entry 0 and entry 1. The nested one wins, in contrast to entries of
    // the same level, where the first match does.
    EXPECT_EQ(EntryFor(style, "a", MapObjectType::Line), 1) << "refined by the nested entry";
    EXPECT_EQ(EntryFor(style, "a", MapObjectType::Polygon), 2);
}

TEST(StyleSheetSections, StructureErrors) {
    // Attributes of a condition are read in order until exp is found. A test before it is
    // therefore an error, while one after it goes unseen and the sheet compiles.
    struct Case {
        const char* name;
        std::string sheet;
        uint32_t code;
    } cases[] = {
        {"nested layer", StyleSheet("<layer><layer/></layer>"), Result::XmlErrorBase},
        {"nested layer group", StyleSheet("<layerGroup><layerGroup/></layerGroup>"), Result::XmlErrorBase},
        {"condition outside a layer", StyleSheet("<condition exp=''/>"), Result::XmlErrorBase},
        {"condition with test", StyleSheet("<layer><condition test='1' exp=''/></layer>"), Result::XmlErrorBase},
        {"condition without exp", StyleSheet("<layer><condition/></layer>"), Result::XmlErrorBase},
        {"style element outside a layer", StyleSheet("<line/>"), Result::XmlErrorBase},
        {"symbol outside a layer", StyleSheet("<startSymbol/>"), Result::XmlErrorBase},
        {"label outside a layer", StyleSheet("<label/>"), Result::XmlErrorBase},
        {"unknown element", StyleSheet("<layers/>"), Result::XmlErrorBase},
        {"element names are case-sensitive", StyleSheet("<Layer/>"), Result::XmlErrorBase},
        {"macro reference without a macro", StyleSheet("<macro ref='none'/>"), Result::XmlErrorBase},
        {"macro reference without ref", StyleSheet("<defs><macro id='m'/></defs><macro/>"), Result::XmlErrorBase},
        {"macro in defs without id", StyleSheet("<defs><macro/></defs>"), Result::XmlErrorBase},
        {"test after exp is not looked at", StyleSheet("<layer><condition exp='' test='1'/></layer>"), Result::Success},
        {"root element again inside", StyleSheet("<layer><ZandrivelStyleSheet/></layer>"), Result::Success},
        {"label layer before any layer", StyleSheet("<labelLayer/><stratum/>"), Result::Success},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first check compares just the kind of error, since places differ from case to case.
        // The one below then requires the full code to agree with the reported location.
        EXPECT_EQ(StyleCompileCode(SheetsContext({c.sheet})) & 0xFF000000u, c.code & 0xFF000000u);
        if (c.code == Result::XmlErrorBase) {
            XmlErrorLocation location;
            StyleCompileCode(SheetsContext({c.sheet}), &location);
            EXPECT_EQ(StyleCompileCode(SheetsContext({c.sheet})),
                      Result::Xml(0, uint32_t(location.lineNumber), uint32_t(location.columnNumber)).Code());
        }
    }
}

TEST(StyleSheetSections, GroupsLabelLayersAndStrata) {
    CMapStyle style(
        SheetsContext({StyleSheet("<layer name='a'/><layerGroup><layer name='b'/><layer name='c'/></layerGroup>"
                                  "<layer name='d'/><labelLayer><layer name='e'/><layer name='f'/></labelLayer>"
                                  "<stratum><layer name='g'/></stratum>"),
                       StyleSheet("<layer name='h'/>")}),
        nullptr);
    // A layer on its own takes a new group number, while layers in one layerGroup share theirs, as
    // b and c do with 2. A labelLayer or stratum does not group: e and f get 4 and 5, and the last
    // layer inside is marked as the end.
    struct Expected {
        const char* name;
        int32_t group;
        LayerStyleType type;
    } expected[] = {
        {"a", 1, LayerStyleType::Ordinary},
        {"b", 2, LayerStyleType::Ordinary},
        {"c", 2, LayerStyleType::Ordinary},
        {"d", 3, LayerStyleType::Ordinary},
        {"e", 4, LayerStyleType::Ordinary},
        {"f", 5, LayerStyleType::LabelLayerEnd},
        {"g", 6, LayerStyleType::StratumEnd},
        // The group counter starts afresh with every sheet.
        {"h", 1, LayerStyleType::Ordinary},
    };
    ASSERT_EQ(style.layers.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(style.layers[i]->name.ToUtf8(), expected[i].name);
        EXPECT_EQ(style.layers[i]->group, expected[i].group);
        EXPECT_EQ(style.layers[i]->type, expected[i].type);
    }
}

TEST(StyleSheetSections, RoadLayersSetTheSplitIndexOnce) {
    CMapStyle style(
        SheetsContext({StyleSheet("<layer name='a'/><layer name='b' road='no'/><layer name='c' road='true'/>"
                                  "<layer name='d' road='yes'/>")}),
        nullptr);
    // Layer c is the first road at index 2, since road='no' does not count. The second road d
    // leaves the index alone, yet it still gets the halved path label factor.
    EXPECT_EQ(style.splitIndex, 2);
    EXPECT_EQ(style.layers[1]->styles[0].style.label.pathLabelFactor, 1.0f);
    EXPECT_EQ(style.layers[2]->styles[0].style.label.pathLabelFactor, 0.5f);
    EXPECT_EQ(style.layers[3]->styles[0].style.label.pathLabelFactor, 0.5f);
}

TEST(StyleSheetSections, RootAttributes) {
    // The attributes stand in the second sheet and still apply to the whole style. The inner root
    // names no colours, so border and background keep the outer values while labelAttrib takes the
    // place of labelFormat.
    CMapStyle style(SheetsContext({StyleSheet("<layer name='a'/>"),
                                   "<ZandrivelStyleSheet border='#00000000' background='red' labelFormat='{name}'>"
                                   "<ZandrivelStyleSheet labelAttrib='ref'/></ZandrivelStyleSheet>"}),
                    nullptr);
    EXPECT_EQ(style.borderPaint.color.Word(), 0u);
    EXPECT_EQ(style.backgroundPaint.color.Word(), 0xFF0000FFu);
    EXPECT_EQ(style.defaultLabelFormat.ToUtf8(), "ref") << "each occurrence applies";
}

TEST(StyleSheetSections, FindStyleSkipsDisabledLayersAndObeysDrawObjects) {
    CMapStyle style(SheetsContext({StyleSheet("<layer name='road/major'/><layer name='road/'/>")}), nullptr);
    CMapDrawParam param;
    EXPECT_EQ(StyleFor(style, "road/major", MapObjectType::Line, &param), &style.layers[0]->styles[0].style);
    param.disabledLayers.insert(String("road/major"));
    // Disabling goes by the name written on the layer, so the object falls through to the wider
    // pattern "road/" that follows. Only when that is disabled too is there no style.
    EXPECT_EQ(StyleFor(style, "road/major", MapObjectType::Line, &param), &style.layers[1]->styles[0].style);
    param.disabledLayers.insert(String("road/"));
    EXPECT_EQ(StyleFor(style, "road/major", MapObjectType::Line, &param), nullptr);
    param.disabledLayers.clear();
    // With the disabled set empty again, the null answer can come from this flag alone.
    param.drawObjects = false;
    EXPECT_EQ(StyleFor(style, "road/major", MapObjectType::Line, &param), nullptr);
    EXPECT_EQ(StyleFor(style, "rail", MapObjectType::Line), nullptr);
}

TEST(StyleSheetSections, BlendStylesRecolourTheBackgroundOnlyWithAlpha) {
    // The layers text is a list of tokens separated by spaces, and the main colour replaces the
    // paint named by a matching token. An alpha of 0 in the top byte cancels the replacement even
    // when both tokens are present, so both defaults survive.
    struct Case {
        const char* name;
        const char* layers;
        uint32_t main;
        uint32_t border;
        uint32_t background;
    } cases[] = {
        {"map-extent recolours the background", "map-extent", 0xFF102030, 0xFFD3D3D3, 0xFF102030},
        {"map-border recolours the border", "map-border", 0xFF102030, 0xFF102030, 0xFFE6D8AD},
        {"alpha 0 changes nothing", "map-border map-extent", 0x00102030, 0xFFD3D3D3, 0xFFE6D8AD},
        {"other tokens leave both", "outline", 0xFF102030, 0xFFD3D3D3, 0xFFE6D8AD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStyleSheetContext context = SheetsContext({StyleSheet("")});
        context.blendStyles.push_back(
            BlendStyle{String(c.layers), Color(c.main), Color(0), Color(0), Color(0), Color(0)});
        CMapStyle style(context, nullptr);
        EXPECT_EQ(style.borderPaint.color.Word(), c.border);
        EXPECT_EQ(style.backgroundPaint.color.Word(), c.background);
    }
}
