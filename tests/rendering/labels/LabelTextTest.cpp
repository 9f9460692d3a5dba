#include "foundation/core/Result.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/text/TypefaceStore.h"
#include "mapdata/objects/BasicMapObject.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/labels/Label.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/LayerStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/view/Map.h"
#include "support/MapViewTestSupport.h"
#include "support/TextTestSupport.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

const char* const KNotoSans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";

// A view over a small map, with a style of one layer "a" whose body is given.
class LabelTextTest : public ::testing::Test {
protected:
    void Use(std::shared_ptr<CEngine> engine, const std::string& body) {
        m_engine = std::move(engine);
        MapDataBaseSpec spec;
        spec.projection = Testing::UnitScaleProjection();
        auto dataBase = std::make_unique<CMemoryMapDataBase>(spec);
        dataBase->AddObject(MapObjectType::Polygon, String("a"),
                            Testing::MakeContour({{-3200, -3200}, {3200, -3200}, {3200, 3200}, {-3200, 3200}}, true),
                            String(), FeatureInfo());
        m_map = std::make_unique<CMap>(
            std::make_shared<FrameworkMapDataSet>(std::make_shared<FrameworkEngine>(m_engine), std::move(dataBase)),
            200, 200);
        m_map->SetResolution(1);
        const std::string sheet =
            "<ZandrivelStyleSheet labelFormat='name'><layer name='a'>" + body + "</layer></ZandrivelStyleSheet>";
        CMap::StyleSheetList list{std::make_shared<StyleSheetData>(sheet.data(), sheet.size())};
        m_map->SetStyleSheets(&list, nullptr, nullptr, nullptr);
    }
    const TDrawingStyle& Style() { return m_map->Style()->layers.at(0)->styles.at(0).style; }
    // Builds the label of a point whose attributes are given as name=value pairs.
    void Build(TLabel& label, const std::u16string& attributes) {
        CBasicMapObject object(Point(0, 0), std::make_shared<const String>(u"a"), nullptr, 0, 1);
        std::u16string text;
        for (const char16_t unit : attributes)
            text += unit == u'|' ? u'\0' : unit;
        object.SetStringAttributes(String(text.data(), text.size()));
        const TDrawingStyle& style = Style();
        BuildLabelText(label, *m_map, style, &style.label, style.line, object);
    }

    std::shared_ptr<CEngine> m_engine;
    std::unique_ptr<CMap> m_map;
};

std::u16string Units(const MString& text) { return std::u16string(text.Data(), text.Length()); }

} // namespace

TEST_F(LabelTextTest, NothingToDrawWithoutTextOrIcon) {
    Use(TextTest::EngineWith({TextTest::KDejaVuSans}), "<label font-family='DejaVu Sans'/>");
    TLabel label;
    Build(label, u"|ref=E6");
    EXPECT_TRUE(label.nothingToDraw);
    Build(label, u"|name=Lerum");
    EXPECT_FALSE(label.nothingToDraw);
    EXPECT_GT(label.width, 20);
}

TEST_F(LabelTextTest, ColourAttributes) {
    const struct Case {
        const char* name;
        std::u16string attributes;
        uint32_t color;
    } cases[] = {
        {"a number is the colour's value", u"|name=A|c=200", 200},
        {"other text is a colour", u"|name=A|c=red", 0xFF0000FF},
        {"none keeps the style's", u"|name=A", 0xFF00FF00},
    };
    Use(TextTest::EngineWith({TextTest::KDejaVuSans}),
        "<label font-family='DejaVu Sans' colorAttrib='c' color='lime'/>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLabel label;
        Build(label, c.attributes);
        EXPECT_EQ(label.color.Word(), c.color);
    }
}

TEST_F(LabelTextTest, TextBoxes) {
    Use(TextTest::EngineWith({TextTest::KDejaVuSans}), "<label font-family='DejaVu Sans' font-size='20'/>");
    TLabel label;
    Build(label, u"|name=Lerum\nCentrum");
    ASSERT_NE(label.textBox, nullptr) << "a line feed boxes the text from the start";
    EXPECT_TRUE(label.multiLine);
    EXPECT_EQ(label.textBox->Size(), 2u);
    EXPECT_EQ(label.variant & LabelWrapped, uint32_t(LabelWrapped));

    // Wrapped with wrap width 0, a label gets a box half its width wide.
    Build(label, u"|name=Gamla Ullevi Stora Nygatan Nordstan Lilla Bommen");
    ASSERT_EQ(label.textBox, nullptr);
    const double width = label.width;
    EXPECT_GT(width, 300);
    label.LayOut(*m_engine, LabelWrapped);
    ASSERT_NE(label.textBox, nullptr);
    EXPECT_DOUBLE_EQ(label.textBox->BoxStyle().wrapWidth, std::ceil(width / 2));
    EXPECT_GE(label.textBox->Size(), 2u);
    // Lines break after the word that crosses the limit.
    EXPECT_LT(label.width, width);

    // A deferred box keeps the unwrapped layout until the box is asked for,
    // which is then the one made at once.
    Build(label, u"|name=Gamla Ullevi Stora Nygatan Nordstan Lilla Bommen");
    label.LayOut(*m_engine, LabelWrapped, LabelBoxLayout::Deferred);
    EXPECT_EQ(label.textBox, nullptr);
    EXPECT_TRUE(label.boxPending);
    EXPECT_EQ(label.variant & LabelWrapped, uint32_t(LabelWrapped));
    EXPECT_DOUBLE_EQ(label.width, width);
    label.LayOut(*m_engine, LabelWrapped);
    ASSERT_NE(label.textBox, nullptr);
    EXPECT_FALSE(label.boxPending);
    EXPECT_DOUBLE_EQ(label.textBox->BoxStyle().wrapWidth, std::ceil(width / 2));

    // Fixed fault: only a line feed counted, so the line-break code of a
    // format's "{-}" went to the single-line layout, which passes over it.
    Use(TextTest::EngineWith({TextTest::KDejaVuSans}),
        "<label font-family='DejaVu Sans' font-size='20' labelFormat='name + {-}ref'/>");
    Build(label, u"|name=Lerum|ref=E20");
    EXPECT_TRUE(label.multiLine);
    EXPECT_NE(label.textBox, nullptr);
}

// The labels of a view share the sizes measured in its frames; a typeface
// loaded since drops them, since a text may then measure differently.
TEST_F(LabelTextTest, MeasuresSharedAcrossFrames) {
    Use(TextTest::EngineWith({TextTest::KDejaVuSans}), "<label font-family='Noto Sans Regular' font-size='20'/>");
    TLabel first, second;
    first.measures = second.measures = m_map->LabelMeasures();
    Build(first, u"|name=Lerum");
    Build(second, u"|name=Lerum");
    EXPECT_DOUBLE_EQ(second.width, first.width);
    EXPECT_EQ(second.measures, m_map->LabelMeasures()) << "building keeps the view's measures";
    // Abbreviations kept for the view are those made afresh.
    TLabel alone;
    for (TLabel* label : {&first, &second, &alone}) {
        Build(*label, u"|name=Lilla Bommen Street");
        label->LayOut(*m_engine, LabelAbbreviated);
    }
    EXPECT_EQ(Units(alone.workingText), u"L. Bommen St");
    EXPECT_EQ(Units(second.workingText), Units(alone.workingText));

    m_engine->LoadTypeface(TextTest::InMemory(KNotoSans));
    TLabel own;
    Build(own, u"|name=Lerum");
    Build(second, u"|name=Lerum");
    ASSERT_EQ(own.font.Typeface()->Spec().name.ToUtf8(), "Noto Sans Regular");
    EXPECT_NE(own.width, first.width) << "the requested typeface is wider or narrower than the stand-in";
    EXPECT_DOUBLE_EQ(second.width, own.width);
}

TEST_F(LabelTextTest, RotationBaselines) {
    TLabel label;
    label.SetRotation(Point2<double>(0, 1));
    EXPECT_TRUE(label.rotationBaseline.Segments().empty()) << "upright";
    // Turned by 90 degrees: the reading direction (y, x) of the vector.
    label.SetRotation(Point2<double>(1, 0));
    ASSERT_EQ(label.rotationBaseline.Segments().size(), 1u);
    const auto& segment = label.rotationBaseline.Segments()[0];
    EXPECT_DOUBLE_EQ(segment.endX, 0);
    EXPECT_DOUBLE_EQ(segment.endY, 1000000);
    EXPECT_DOUBLE_EQ(label.rotationBaseline.TotalLength(), 1000000);
}

// Right-to-left names are put into display order, Arabic is joined into its
// presentation forms, and each letter comes from a face that has it: the
// label's own face has neither script.
TEST_F(LabelTextTest, HebrewAndArabicLabelsAreOrderedAndShapedFromTheirOwnFaces) {
    const struct Case {
        const char* name;
        std::u16string text;
        std::u16string display;
        const char* face;
    } cases[] = {
        // Tel Aviv, reversed for display.
        {"Hebrew", u"\u05EA\u05DC \u05D0\u05D1\u05D9\u05D1", u"\u05D1\u05D9\u05D1\u05D0 \u05DC\u05EA", "Hebrew"},
        // Cairo: alef isolated (its own code), lam initial, qaf medial, alef
        // final, heh initial, reh final, teh marbuta isolated, in display order.
        {"Arabic", u"\u0627\u0644\u0642\u0627\u0647\u0631\u0629", u"\u0629\uFEAE\uFEEB\uFE8E\uFED8\uFEDF\u0627",
         "Arabic"},
    };
    auto engine = TextTest::EngineWith({KNotoSans, TextTest::KNotoSansHebrew, TextTest::KNotoSansArabic});
    Use(engine, "<label font-family='Noto Sans' font-size='16'/>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLabel label;
        Build(label, u"|name=" + c.text);
        EXPECT_EQ(Units(label.rawText), c.text);
        EXPECT_EQ(Units(label.workingText), c.display);
        EXPECT_GT(label.width, 20);
        ASSERT_EQ(label.font.Typeface()->Spec().name.ToUtf8().find("Noto Sans"), 0u);

        C32BitColorBitmapGraphicsContext context(engine, 200, 40);
        const size_t start = engine->Typefaces().RingPosition();
        TextRunResult result;
        ASSERT_EQ(DrawTextRun(label.font, &context, label.workingText, Point2<double>(10, 30), label.text.run, result),
                  uint32_t(Result::Success));
        // Fixed fault: measured before shaping, an Arabic label had the width of its unjoined letters.
        EXPECT_DOUBLE_EQ(label.width, result.width);
        size_t glyphs = 0;
        engine->Typefaces().VisitDrawnSince(start, [&](const CTypefaceStore::DrawnGlyph& record) {
            if (!record.image)
                return;
            ++glyphs;
            EXPECT_NE(record.glyph->Typeface()->Spec().name.ToUtf8().find(c.face), std::string::npos)
                << record.glyph->Typeface()->Spec().name.ToUtf8();
        });
        EXPECT_EQ(glyphs, c.text.size() - (c.text.find(u' ') != std::u16string::npos ? 1 : 0));
    }
}

// A label keeps the sizes of texts it measured; a measure after the font,
// the spacing or the text changed must not be served the size from before.
TEST_F(LabelTextTest, ALabelMeasuredAgainAfterAChangeMeasuresTheChange) {
    Use(TextTest::EngineWith({TextTest::KDejaVuSans}), "<label font-family='DejaVu Sans'/>");
    const struct {
        const char* name;
        void (*change)(TLabel&);
    } KChanges[] = {
        {"a larger font",
         [](TLabel& label) {
             FontSpec spec = label.font.Spec();
             spec.size *= 2;
             label.font = Font(label.font.Engine(), spec);
         }},
        {"letter spacing", [](TLabel& label) { label.text.run.letterSpacing = 3; }},
        {"word spacing", [](TLabel& label) { label.text.run.wordSpacing = 7; }},
        {"another text", [](TLabel& label) { label.workingText.Set(String(u"Lerums station")); }},
    };
    TLabel reused;
    for (const auto& row : KChanges) {
        SCOPED_TRACE(row.name);
        Build(reused, u"|name=Lerum kyrka");
        const double before = reused.width;
        ASSERT_GT(before, 20);
        row.change(reused);
        reused.Measure();
        TLabel fresh;
        Build(fresh, u"|name=Lerum kyrka");
        row.change(fresh);
        fresh.Measure();
        EXPECT_NE(reused.width, before);
        EXPECT_EQ(reused.width, fresh.width);
        EXPECT_EQ(reused.height, fresh.height);
        EXPECT_EQ(reused.depth, fresh.depth);
    }
}
