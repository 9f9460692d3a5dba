// The routing and pushpin dialog alone: its list of pictograms drawn with the
// icon font in the pushpin's colour, the colour button, and which controls
// each choice enables.

#include "dialogs/RouteDialog.h"

#include "ColorDialogSupport.h"
#include "ModalScript.h"
#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "dialogs/PushPinGlyphs.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "ui_RouteDialog.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QColorDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace ShellTesting;
using ZandrivelCore::Result;

namespace {

// Tells MapFramework whether to add the icon font to a framework that otherwise cannot draw the
// pictograms.
enum class IconFont {
    Loaded,
    Missing
};

// A framework on the sample map; its built-in text font has no pictograms.
std::unique_ptr<ZandrivelCore::Framework> MapFramework(IconFont iconFont) {
    ZandrivelCore::FrameworkParam param;
    param.mapFileName = ZandrivelCore::String(ZC_SAMPLE_MAP);
    // Starts as a failure code, so Success below must have been written by New().
    uint32_t code = Result::General;
    auto framework = ZandrivelCore::Framework::New(param, code);
    EXPECT_EQ(code, Result::Success);
    // The result may be null, so callers check it with ASSERT_NE. The ASSERT macros cannot be used
    // in here because they return without a value.
    if (framework && iconFont == IconFont::Loaded) {
        EXPECT_EQ(framework->LoadFont(ZandrivelCore::String(ZC_SOURCE_DIR "/resources/font/MapkeyIcons.ttf")),
                  Result::Success);
    }
    return framework;
}

// The pixels an item's icon has ink in, with their colours.
std::vector<QRgb> Ink(const QListWidgetItem& item) {
    // ARGB32 is not premultiplied, so its pixels compare directly with qRgb() values. An item
    // without an icon gives an empty image and therefore no ink.
    const QImage image = item.icon().pixmap(QSize(36, 36)).toImage().convertToFormat(QImage::Format_ARGB32);
    std::vector<QRgb> ink;
    // Counts fully opaque pixels and leaves out the blended edges of a glyph, so that the ink can
    // be compared with one exact colour.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                ink.push_back(image.pixel(x, y));
    return ink;
}

class RouteDialogTest : public ::testing::Test {
protected:
    // Built anew for each test, as the test framework creates a new fixture object every time. It
    // outlives the dialogs, which are local to the test bodies and are given a reference to it.
    std::unique_ptr<ZandrivelCore::Framework> m_framework = MapFramework(IconFont::Loaded);
};

TEST_F(RouteDialogTest, NoGlyphThenEachPictogramOfTheListDrawnInTheColour) {
    ASSERT_NE(m_framework, nullptr);
    RouteDialog dialog(nullptr, *m_framework, "#0000FF", 0);
    EXPECT_EQ(dialog.windowTitle(), "Routing and Pushpins");
    const QListWidget& list = *dialog.Form().pushPinGlyph;
    // One entry for no glyph and 24 pictograms.
    ASSERT_EQ(list.count(), 25);
    EXPECT_EQ(list.item(0)->text(), "(no custom glyph)");
    EXPECT_EQ(list.item(0)->type(), 0);
    EXPECT_TRUE(Ink(*list.item(0)).empty());
    // An item's type() carries its character code, with 0 for no glyph. Rows are one ahead of
    // KPushPinGlyphs because of the first entry, so row 1 is table entry 0.
    EXPECT_EQ(list.item(1)->type(), 0xE003);
    EXPECT_EQ(list.item(24)->type(), 0xE01A);
    for (int i = 1; i < 25; ++i) {
        SCOPED_TRACE(KPushPinGlyphs[i - 1].name);
        EXPECT_EQ(list.item(i)->type(), int(KPushPinGlyphs[i - 1].code));
        EXPECT_TRUE(list.item(i)->text().isEmpty());
        const std::vector<QRgb> ink = Ink(*list.item(i));
        // Without a minimum amount of ink, an icon left blank would pass the colour loop below
        // with nothing to compare.
        EXPECT_GT(ink.size(), 20u);
        for (QRgb pixel : ink)
            ASSERT_EQ(pixel, qRgb(0, 0, 255));
    }
}

TEST_F(RouteDialogTest, TheGlyphGivenIsTheCurrentItem) {
    ASSERT_NE(m_framework, nullptr);
    // Row 14 is table entry 13, and 0xE003 plus 13 is 0xE010.
    const struct {
        char16_t glyph;
        int row;
    } cases[] = {{0, 0}, {0xE010, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.glyph));
        RouteDialog dialog(nullptr, *m_framework, "#0000FF", c.glyph);
        EXPECT_EQ(dialog.Form().pushPinGlyph->currentRow(), c.row);
        EXPECT_EQ(dialog.Glyph(), c.glyph);
        dialog.Form().pushPinGlyph->setCurrentRow(2);
        EXPECT_EQ(dialog.Glyph(), 0xE004) << "choosing an item chooses its glyph";
    }
}

// No colour text, and a colour of alpha 0, would draw nothing to choose from.
TEST_F(RouteDialogTest, AColourOfAlphaZeroDrawsBlackGlyphs) {
    ASSERT_NE(m_framework, nullptr);
    // The last two digits are alpha, so the second text is a red that cannot be seen. Black ink
    // therefore shows that the fallback replaces the whole colour and not just its alpha.
    for (const char* color : {"", "#FF000000"}) {
        SCOPED_TRACE(color);
        RouteDialog dialog(nullptr, *m_framework, color, 0);
        const std::vector<QRgb> ink = Ink(*dialog.Form().pushPinGlyph->item(14));
        EXPECT_GT(ink.size(), 20u);
        for (QRgb pixel : ink)
            ASSERT_EQ(pixel, qRgb(0, 0, 0));
    }
}

TEST_F(RouteDialogTest, OnlyAnotherColourRebuildsTheListAndCancelKeepsTheColour) {
    ASSERT_NE(m_framework, nullptr);
    RouteDialog dialog(nullptr, *m_framework, "#0000FF", 0xE010);
    // The colour button is disabled until a pushpin action is chosen, and click() does nothing on
    // a disabled button, so no colour dialog would open.
    dialog.Form().addPushPin->click();
    QListWidget& list = *dialog.Form().pushPinGlyph;
    // Kept for comparing addresses, to tell whether the list was rebuilt. It must not be
    // dereferenced after the colour changes, because a rebuild replaces the items.
    const QListWidgetItem* first = list.item(1);
    {
        // Each step has its own block so that its script is gone before the next one is created.
        ModalScript script({ChooseInColorDialog(QColor(0, 0, 255))});
        dialog.Form().pushPinColor->click();
        EXPECT_TRUE(script.Finished());
    }
    EXPECT_EQ(dialog.ColorText(), "#0000FF");
    EXPECT_EQ(list.item(1), first) << "the same colour keeps the list";
    {
        ModalScript script({ChooseInColorDialog(QColor(0, 128, 0))});
        dialog.Form().pushPinColor->click();
        EXPECT_TRUE(script.Finished());
    }
    EXPECT_EQ(dialog.ColorText(), "#008000");
    ASSERT_EQ(list.count(), 25);
    EXPECT_NE(list.item(1), first) << "another colour draws the list anew";
    EXPECT_EQ(Ink(*list.item(14)).front(), qRgb(0, 128, 0));
    // Rebuilding the list must restore the selected row, or changing the colour would lose the
    // user's glyph.
    EXPECT_EQ(list.currentRow(), 14);
    EXPECT_EQ(dialog.Glyph(), 0xE010);
    {
        ModalScript script({ChooseInColorDialog(std::nullopt)});
        dialog.Form().pushPinColor->click();
        EXPECT_TRUE(script.Finished());
    }
    EXPECT_EQ(dialog.ColorText(), "#008000") << "cancelled";
}

TEST_F(RouteDialogTest, ThePushpinControlsAreEnabledForAddAndCutOnly) {
    ASSERT_NE(m_framework, nullptr);
    RouteDialog dialog(nullptr, *m_framework, "#0000FF", 0);
    Ui::RouteDialog& form = dialog.Form();
    const QWidget* controls[] = {form.pushPinNameLabel, form.pushPinName,  form.pushPinDescLabel, form.pushPinDesc,
                                 form.pushPinColor,     form.pushPinGlyph, form.useAsWayPoint};
    // The cases share one dialog, so their order matters. "none checked" must come first, as a
    // radio button stays chosen once clicked, and the expected state then flips at every step, so
    // controls that fail to change are noticed.
    const struct {
        const char* name;
        QRadioButton* choice;
        bool enabled;
    } cases[] = {
        {"none checked", nullptr, false}, {"add", form.addPushPin, true},     {"start", form.setStartOfRoute, false},
        {"cut", form.cutPushPin, true},   {"end", form.setEndOfRoute, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.choice)
            c.choice->click();
        for (const QWidget* control : controls)
            EXPECT_EQ(control->isEnabled(), c.enabled) << control->objectName().toStdString();
    }
    // Checked while "end" is chosen, when the pushpin controls are disabled: this option does not
    // depend on the choice.
    EXPECT_TRUE(form.visitWayPointsInAnyOrder->isEnabled());
}

// A plain TEST, because the RouteDialogTest fixture would load the icon font.
TEST(RouteDialogWithoutIconFont, OpensWithEveryItemItsCodeShownAsText) {
    auto framework = MapFramework(IconFont::Missing);
    ASSERT_NE(framework, nullptr);
    RouteDialog dialog(nullptr, *framework, "#0000FF", 0xE010);
    const QListWidget& list = *dialog.Form().pushPinGlyph;
    ASSERT_EQ(list.count(), 25);
    EXPECT_EQ(list.item(0)->text(), "(no custom glyph)");
    // The code appears as upper-case hexadecimal, so the entries can still be told apart without
    // pictures.
    EXPECT_EQ(list.item(1)->text(), "E003");
    EXPECT_EQ(list.item(14)->text(), "E010");
    EXPECT_EQ(list.item(24)->text(), "E01A");
    // The row is found by character code, so the given glyph is selected even when it cannot be
    // drawn.
    EXPECT_EQ(list.currentRow(), 14);
}

} // namespace
