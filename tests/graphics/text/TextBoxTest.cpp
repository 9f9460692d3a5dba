#include "graphics/text/TextBox.h"

#include "foundation/core/Result.h"
#include "geometry/ops/FlatPath.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/text/Font.h"
#include "graphics/text/FreeTypeAccessor.h"
#include "support/TextTestSupport.h"

#include <cmath>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::TextTest;

namespace {

const char* const KDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char* const KDejaVuSansMonoBold = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

// The texts of a box's lines, piece by piece ("|" between pieces, "[n]" for a
// nested box of n lines).
std::vector<std::string> LineTexts(const CVerticalTextBox& box) {
    std::vector<std::string> lines;
    for (const auto& line : box.Lines()) {
        std::string text;
        for (const auto& piece : line->Pieces()) {
            if (!text.empty())
                text += "|";
            if (const auto* plain = dynamic_cast<const CPlainTextBox*>(piece.get()))
                text += plain->DisplayText().ToUtf8();
            else
                text += "[" + std::to_string(piece->Size()) + "]";
        }
        lines.push_back(text);
    }
    return lines;
}

// Monospaced text at size 10: every character is 6.02 pixels wide.
struct MonoBoxes {
    std::shared_ptr<CEngine> engine = EngineWith({KDejaVuSansMono, KDejaVuSansMonoBold});
    FontSpec spec = SpecOf("DejaVu Sans Mono Book", 10);
    LabelTextStyle style;

    std::unique_ptr<CVerticalTextBox> Make(const char16_t* text, double wrapWidth, TextWrapMode wrapMode,
                                           TextBoxStyle box = TextBoxStyle()) {
        box.wrapWidth = wrapWidth;
        return CreateTextBox(engine, spec, style, box, String(text), wrapMode);
    }
};

} // namespace

TEST(TextBox, EmptyTextIsPaddingOnly) {
    MonoBoxes boxes;
    TextBoxStyle frame;
    frame.margin = 2;
    frame.borderWidth = 1.5;
    frame.extraPadding = 0.2;
    const auto box = boxes.Make(u"", 0, TextWrapMode::Before, frame);
    EXPECT_EQ(box->Size(), 0u);
    EXPECT_EQ(box->Width(), 8);
    EXPECT_EQ(box->Height(), 8);
    EXPECT_EQ(box->Ascent(), 4);
}

TEST(TextBox, WrapModes) {
    MonoBoxes boxes;
    const struct {
        const char* name;
        const char16_t* text;
        double wrap; // pixels
        TextWrapMode mode;
        std::vector<std::string> lines;
    } cases[] = {
        // 7 characters fit in 45 pixels.
        {"before: words that fit", u"aaa bbb ccc", 45, TextWrapMode::Before, {"aaa bbb", "ccc"}},
        {"before: a long word stands alone", u"a bbbbbbbbbbbb c", 45, TextWrapMode::Before, {"a", "bbbbbbbbbbbb", "c"}},
        {"after: runs to the end of the crossing word",
         u"aaaaa bbbbb c",
         45,
         TextWrapMode::After,
         {"aaaaa bbbbb", "c"}},
        // The limit falls after the second letter of the five-letter word: two
        // letters move down rather than three overflow.
        {"nearest: moves fewer letters", u"aaaa bbbbb", 45, TextWrapMode::Nearest, {"aaaa", "bbbbb"}},
        {"nearest: overflows fewer letters", u"aaa bbbbb", 45, TextWrapMode::Nearest, {"aaa bbbbb"}},
        {"line feeds and an empty line", u"ab\n\ncd", 0, TextWrapMode::Before, {"ab", "", "cd"}},
        // A limit narrower than one letter: every line still takes something.
        {"before: narrower than a letter", u"ab c", 3, TextWrapMode::Before, {"ab", "c"}},
        {"fault: other mode, narrower than a letter", u"ab", 3, TextWrapMode(7), {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto box = boxes.Make(c.text, c.wrap, c.mode);
        EXPECT_EQ(LineTexts(*box), c.lines);
    }
    // The empty line is as tall as the em size plus the leading (a twelfth, at least 2).
    const auto box = boxes.Make(u"ab\n\ncd", 0, TextWrapMode::Before);
    EXPECT_EQ(box->Lines()[1]->Height(), 10 + 2);
    EXPECT_EQ(box->Lines()[2]->Height(), box->Lines()[2]->Ascent() + 10 - box->Lines()[2]->Ascent());
}

TEST(TextBox, StyleRunsCarryAcrossLines) {
    MonoBoxes boxes;
    Font table[2] = {Font(boxes.engine, boxes.spec), Font(boxes.engine, SpecOf("DejaVu Sans Mono Bold", 10))};
    boxes.style.run.fontCount = 2;
    boxes.style.run.fonts = table;
    const auto box = boxes.Make(u"aaa \uF001bbb ccc ddd", 45, TextWrapMode::Before);
    const auto names = [&](size_t line) {
        std::vector<std::string> result;
        for (const auto& piece : box->Lines()[line]->Pieces())
            result.push_back(piece->Spec().name.ToUtf8());
        return result;
    };
    ASSERT_EQ(box->Size(), 2u);
    EXPECT_EQ(names(0), std::vector<std::string>{"DejaVu Sans Mono Book"});
    EXPECT_EQ(names(1), std::vector<std::string>{"DejaVu Sans Mono Bold"});
    // U+F3FF returns to the font the line began with: on the first line the
    // box's own, on a later line the one carried over.
    const struct {
        const char16_t* text;
        const char* lastLineFont;
    } returns[] = {
        {u"\uF001a\uF3FF b\nc", "DejaVu Sans Mono Book"},
        {u"\uF001aaa\n\uF000b\uF3FF c\nd", "DejaVu Sans Mono Bold"},
    };
    for (const auto& r : returns) {
        const auto back = boxes.Make(r.text, 0, TextWrapMode::Before);
        EXPECT_EQ(back->Lines().back()->Pieces()[0]->Spec().name.ToUtf8(), r.lastLineFont);
    }
}

TEST(TextBox, NestedBoxesAndAnchors) {
    MonoBoxes boxes;
    TextBoxStyle inner;
    inner.margin = 3;
    boxes.style.boxStyleCount = 1;
    boxes.style.boxStyles = &inner;
    const auto box = boxes.Make(u"A2 \uF400a\nb\uF7FF x", 0, TextWrapMode::Before);
    EXPECT_EQ(LineTexts(*box), std::vector<std::string>{"A2 |[2]| x"});
    const auto* nested = dynamic_cast<const CVerticalTextBox*>(box->Lines()[0]->Pieces()[1].get());
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->BoxStyle().margin, 3);
    EXPECT_EQ(LineTexts(*nested), (std::vector<std::string>{"a", "b"}));
    // An opener without a closer takes the rest of the text.
    EXPECT_EQ(LineTexts(*boxes.Make(u"a \uF400b c", 0, TextWrapMode::Before)), std::vector<std::string>{"a |[1]"});
    // The anchor line sets the ascent: padding, the lines above and its own ascent.
    const auto anchored = boxes.Make(u"one\ntwo\n\uF800three", 0, TextWrapMode::Before);
    ASSERT_EQ(anchored->Size(), 3u);
    EXPECT_EQ(anchored->Ascent(),
              anchored->Lines()[0]->Height() + anchored->Lines()[1]->Height() + anchored->Lines()[2]->Ascent());
    const auto middle = boxes.Make(u"one\ntwo", 0, TextWrapMode::Before);
    EXPECT_EQ(middle->Ascent(), middle->Height() / 2);
}

TEST(TextBox, NestingDepthIsCapped) {
    // Label text from map data: deep nesting must neither recurse without bound
    // nor draw the openers beyond the cap.
    MonoBoxes boxes;
    std::u16string text;
    for (int i = 0; i < 100; i++)
        text += u"\uF400x";
    const auto box = boxes.Make(text.c_str(), 0, TextWrapMode::Before);
    int depth = 0;
    const CVerticalTextBox* current = box.get();
    while (current && current->Size() == 1 && !current->Lines()[0]->Pieces().empty()) {
        const auto& pieces = current->Lines()[0]->Pieces();
        const auto* next = dynamic_cast<const CVerticalTextBox*>(pieces.back().get());
        if (!next)
            break;
        current = next;
        depth++;
    }
    EXPECT_EQ(depth, KMaxTextBoxDepth);
    C32BitColorBitmapGraphicsContext context(boxes.engine, 300, 300);
    Point offset(0, 0);
    Rect drawn;
    EXPECT_EQ(box->Draw(context, boxes.style, Point(10, 150), offset, false, &drawn), Result::Success);
}

TEST(TextBox, AlignmentOfLines) {
    MonoBoxes boxes;
    const struct {
        const char* name;
        TextAlignment alignment;
        int32_t shortLineX;
    } cases[] = {
        {"centre", TextAlignment::Centre, 9}, {"start", TextAlignment::Start, 0},  {"end", TextAlignment::End, 18},
        {"left", TextAlignment::Left, 0},     {"right", TextAlignment::Right, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.style.alignment = c.alignment;
        const auto box = boxes.Make(u"aaaaaa\naaa", 0, TextWrapMode::Before);
        ASSERT_EQ(box->Size(), 2u);
        EXPECT_EQ(box->Lines()[0]->X(), 0);
        EXPECT_EQ(box->Lines()[1]->X(), c.shortLineX);
    }
}

TEST(TextBox, FreeListReusesBlocksAndThreadsFreeTheirs) {
    MonoBoxes boxes;
    std::vector<std::unique_ptr<CVerticalTextBox>> made;
    for (int i = 0; i < 1000; i++)
        made.push_back(boxes.Make(u"a", 0, TextWrapMode::Before));
    made.clear();
    const size_t taken = CTextBox::HeapBlocksTaken();
    for (int i = 0; i < 1000; i++)
        made.push_back(boxes.Make(u"a", 0, TextWrapMode::Before));
    EXPECT_EQ(CTextBox::HeapBlocksTaken(), taken);
    // Boxes made and freed on a thread of their own: the thread's blocks are
    // given back when it ends (the leak checker sees any that are not).
    std::thread([&] {
        auto engine = EngineWith({KDejaVuSansMono});
        for (int i = 0; i < 50; i++)
            CreateTextBox(engine, boxes.spec, LabelTextStyle(), TextBoxStyle(), String(u"b c"), TextWrapMode::Before);
    }).join();
}

TEST(TextBox, ThreeScriptsInDisplayOrderFromTheirFaces) {
    auto engine = EngineWith({KDejaVuSerif, KNotoSansHebrew, KNotoSansArabic});
    const LabelTextStyle style;
    const auto box =
        CreateTextBox(engine, SpecOf("DejaVu Serif Book", 20), style, TextBoxStyle(),
                      String(u"Hello \u05E2\u05D5\u05DC\u05DD \u0645\u0631\u062D\u0628\u0627"), TextWrapMode::Before);
    ASSERT_EQ(box->Size(), 1u);
    C32BitColorBitmapGraphicsContext context(engine, 400, 60);
    Point offset(0, 0);
    Rect drawn;
    ASSERT_EQ(box->Draw(context, style, Point(10, 40), offset, false, &drawn), Result::Success);
    // Left to right on the display: the Latin word, then the Arabic word (its
    // letters shaped, the last logical letter leftmost), then the Hebrew one.
    const auto& ring = engine->Typefaces().DrawnGlyphs();
    const size_t count = engine->Typefaces().RingPosition();
    std::string faces;
    int32_t lastLeft = -1;
    for (size_t i = 0; i < count; i++) {
        // Spaces come from the box's own face.
        if (ring[i].glyph->CodePoint() == ' ')
            continue;
        const std::string face = ring[i].glyph->Typeface()->Spec().name.ToUtf8();
        const char letter = face[0] == 'D' ? 'L' : face.find("Arabic") != std::string::npos ? 'A' : 'H';
        if (faces.empty() || faces.back() != letter)
            faces += letter;
        EXPECT_GE(ring[i].left, lastLeft) << i;
        lastLeft = ring[i].left;
    }
    EXPECT_EQ(faces, "LAH");
    // Hebrew drawn right to left: final mem first, ayin last.
    EXPECT_EQ(ring[count - 4].glyph->CodePoint(), 0x05DDu);
    EXPECT_EQ(ring[count - 1].glyph->CodePoint(), 0x05E2u);
}

TEST(TextBox, FrameSurroundsTheText) {
    MonoBoxes boxes;
    TextBoxStyle frame;
    frame.margin = 4;
    frame.borderWidth = 2;
    frame.borderColor = Color(0xFF0000FF);
    frame.background = Color(0xFFFFFFFF);
    const auto box = boxes.Make(u"abc", 0, TextWrapMode::Before, frame);
    C32BitColorBitmapGraphicsContext context(boxes.engine, 100, 60);
    Point offset(0, 0);
    Rect drawn;
    ASSERT_EQ(box->Draw(context, boxes.style, Point(10, 30), offset, true, &drawn), Result::Success);
    // Frames only: the background is white inside, no text is drawn.
    const Bitmap& bitmap = *context.GetBitmap();
    const int32_t top = 30 - box->Ascent();
    const uint8_t* middle = bitmap.Row(top + box->Height() / 2) + size_t(10 + box->Width() / 2) * 4;
    EXPECT_EQ(middle[0], 255);
    EXPECT_EQ(middle[3], 255);
    EXPECT_EQ(middle[1], 255);
    EXPECT_LE(drawn.minX, 10 + 4);
    EXPECT_GE(drawn.maxX, 10 + box->Width() - 4);
    EXPECT_FALSE(drawn.IsEmpty());
}

TEST(TextBox, DrawsAlongAPath) {
    MonoBoxes boxes;
    FlatPath path;
    path.AppendSegment(Point2<double>{0, 50}, Point2<double>{200, 50});
    boxes.style.run.path = &path;
    boxes.style.run.startOffset = 20;
    TextBoxStyle frame;
    frame.margin = 2;
    frame.background = Color(0xFF00FF00);
    const auto box = boxes.Make(u"abc", 0, TextWrapMode::Before, frame);
    C32BitColorBitmapGraphicsContext context(boxes.engine, 220, 100);
    context.SetColor(Color(0xFF000000));
    Point offset(0, 0);
    Rect drawn;
    ASSERT_EQ(box->Draw(context, boxes.style, Point(0, 0), offset, false, &drawn), Result::Success);
    // The frame lies along the path from the start offset, the text on it.
    EXPECT_GE(drawn.minX, 19);
    EXPECT_LE(drawn.maxX, 20 + box->Width() + 1);
    EXPECT_LE(drawn.minY, 50 - box->Ascent() + 2);
    const Bitmap& bitmap = *context.GetBitmap();
    EXPECT_EQ(bitmap.Row(50 - box->Ascent() + box->Height() / 2)[size_t(20 + box->Width() / 2) * 4], 255);
    EXPECT_EQ(bitmap.Row(50)[size_t(10) * 4], 0);
}
