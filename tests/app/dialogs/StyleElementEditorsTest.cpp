// The line and shape editors of the style-sheet editor with previews drawn
// by a legend of the sample map: fields typed into and left through key and
// focus events as a user would, colour dialogs answered by scripts, no screen.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/legend/Legend.h"
#include "app/shell/ColorDialogSupport.h"
#include "app/shell/ModalScript.h"
#include "dialogs/AppHelpers.h"
#include "dialogs/LineStyleDialog.h"
#include "dialogs/PolygonStyleDialog.h"
#include "dialogs/StyleDialog.h"
#include "dialogs/StyleModel.h"
#include "dialogs/StyleNode.h"
#include "foundation/core/Angles.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "graphics/bitmap/Bitmap.h"
#include "ui_LineStyleDialog.h"
#include "ui_PolygonStyleDialog.h"
#include "ui_StyleDialog.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QWidget>

#include <gtest/gtest.h>

using namespace ShellTesting;
using ZandrivelCore::Result;

namespace {

using TElementAttributes = std::map<std::string, std::string>;

// Delivers the press and the release straight to the widget, so its handlers have run when the
// call returns and neither a shown window nor real keyboard focus is needed. The text is what a
// line edit inserts; for Ctrl+A, Backspace and Space on a check box the key code decides, so it
// may stay empty.
void PressKeyInWidget(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                      const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    // sendEvent works synchronously and leaves ownership with the caller, which is why the event
    // can live on the stack; postEvent would need one from the heap.
    QCoreApplication::sendEvent(&widget, &press);
    // The release matters as much as the press: a check box toggles when Space is let go, so
    // without this event the height box would keep its state.
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(&widget, &release);
}

// The focus moves on, as after a Tab: a line edit finishes its editing.
void LeaveEditedField(QLineEdit& field) {
    // A line edit may hold back editingFinished when the reason is a popup, such as its own
    // context menu; the Tab reason counts as really leaving the field.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&field, &out);
}

// Selects the whole text, types the new one key by key (or deletes the
// selection for an empty one) and leaves the field.
void RetypeEditedField(QLineEdit& field, const QString& text) {
    // With the old text selected, the first key typed replaces it. Without the selection the new
    // characters would be inserted beside the old ones.
    PressKeyInWidget(field, Qt::Key_A, Qt::ControlModifier);
    // For an empty text the loop below sends no key, so the selection has to be deleted explicitly
    // or the field would keep its old value.
    if (text.isEmpty())
        PressKeyInWidget(field, Qt::Key_Backspace);
    // Qt's code for a letter key is that of the capital, while the inserted character comes from
    // the text: 'p' is sent as Key_P with the text "p", and the field receives a small p.
    for (const QChar c : text)
        PressKeyInWidget(field, c.toUpper().unicode(), Qt::NoModifier, QString(c));
    LeaveEditedField(field);
}

// The label's picture in one format for comparing: an opaque pixmap gives its image without alpha.
QImage LabelPicture(const QLabel& label) { return label.pixmap().toImage().convertToFormat(QImage::Format_ARGB32); }

// Where a red shape with a blue border lies in a preview: its box, and the
// ends of its topmost row.
struct TShapeOutline {
    // Stays null when no pixel of the shape is found; the two row ends mean nothing then, so
    // callers check the box first.
    QRect box;
    // Both ends are pixel columns of the picture and belong to the row, so its width is right -
    // left + 1.
    int topRowLeft = 0;
    int topRowRight = 0;
};

// Scans row by row from the top and from left to right, so the first pixel found fixes the topmost
// row and its left end. Later pixels only move the right end and widen the box. Pixels at (5,2),
// (6,2) and (4,3) give the row ends 5 and 6 and a box from column 4, row 2, 3 wide and 2 high.
TShapeOutline ShapeOutlineOf(const QImage& picture) {
    TShapeOutline outline;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            // Red and blue both have no green, while the white ground has 255, so one channel
            // tells the shape with its border from the ground. An edge pixel blended with white
            // counts once the shape covers about half of it.
            if (qAlpha(pixel) < 128 || qGreen(pixel) >= 128)
                continue;
            if (outline.box.isNull()) {
                outline.topRowLeft = x;
                outline.box = QRect(x, y, 1, 1);
            }
            // Rows are visited downwards, so the box's top stays at the first row found however
            // much the box grows below it.
            if (y == outline.box.top())
                outline.topRowRight = x;
            outline.box |= QRect(x, y, 1, 1);
        }
    }
    return outline;
}

// The turn of a square standing on a corner, from its outline: the top corner
// of a square turned by a (0 to 90 degrees) lies tan(45 - a) of the half box
// height beside the centre.
double SquareTurnDegrees(const TShapeOutline& outline) {
    // The topmost row of a corner may hold several pixels, so its middle is taken: ends at 40 and
    // 42 put the corner at 41.
    const double corner = (outline.topRowLeft + outline.topRowRight) / 2.0;
    // One less than the width, because columns are counted from the left one: a box at 10 with
    // width 5 covers 10 to 14 and has its centre at 12.
    const double centre = outline.box.left() + (outline.box.width() - 1) / 2.0;
    const double halfHeight = outline.box.height() / 2.0;
    // With a half height of 50 and the corner 23.3 beside the centre, the arc tangent of 0.466 is
    // 25 degrees and the turn 20. The absolute value drops the side on which the corner lies, so a
    // turn of 70 degrees reads as 20 too. The box must not be null, or the division has no height
    // to work with.
    return 45 - std::atan(std::abs(centre - corner) / halfHeight) * ZandrivelCore::KDegreesPerRadian;
}

// The limits accept only a strong, nearly pure green such as #00FF00. White fails because its red
// and blue are high as well, and so does a green edge blended half with white.
bool HasGreenPixel(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qGreen(pixel) > 200 && qRed(pixel) < 60 && qBlue(pixel) < 60)
                return true;
        }
    }
    return false;
}

// A field of an editor and the attribute it stands for.
struct TEditedField {
    // Borrowed from the dialog's form, so the entry is usable only while that dialog exists.
    QLineEdit* field;
    const char* attribute;
};

// The line editor's fields other than the distance, with their attributes.
std::vector<TEditedField> LineEditorFields(Ui::LineStyleDialog& form) {
    // The distance is left out because its field is empty for a line, and CheckFieldEdits insists
    // on a value to begin with. A test with a highlight adds it to the list. The order is also the
    // order in which the fields get cleared.
    return {
        {form.lineColorText, "fill"},
        {form.lineWidthText, "width"},
        {form.borderColorText, "border"},
        {form.borderWidthText, "borderWidth"},
        {form.centerLineColorText, "centerLine"},
        {form.centerLineWidthText, "centerLineWidth"},
        {form.lineDashText, "dashArray"},
        {form.opacityText, "opacity"},
        {form.truncationAtStartText, "truncationAtStart"},
        {form.truncationAtEndText, "truncationAtEnd"},
    };
}

// A colour button, its field and attribute.
struct TColourButton {
    QPushButton* button;
    QLineEdit* field;
    const char* attribute;
};

} // namespace

// The editors over a style tree whose samples and previews one legend of the sample map draws.
class StyleElementEditors : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The tests share this framework, and each legend is
    // made from it.
    static void SetUpTestSuite() {
        ZandrivelCore::FrameworkParam param;
        param.mapFileName = ZandrivelCore::String(ZC_SAMPLE_MAP);
        // Starting from a failure code means that a call which never sets it does not pass for a
        // success.
        uint32_t code = Result::General;
        // The static member takes over ownership as a plain pointer; TearDownTestSuite deletes it.
        s_framework = ZandrivelCore::Framework::New(param, code).release();
        EXPECT_EQ(code, Result::Success);
    }
    static void TearDownTestSuite() {
        // By now the fixture of the last test is gone, and with it the legend and model it held,
        // so they do not outlive the framework they were made with.
        delete s_framework;
        s_framework = nullptr;
    }

    // The caller owns the legend. A failed creation marks the test as failed but does not end it,
    // and the framework must exist, since it is dereferenced here.
    std::unique_ptr<ZandrivelCore::Legend> NewLegend() {
        uint32_t code = Result::General;
        auto legend = ZandrivelCore::Legend::Create(*s_framework, 0, code);
        EXPECT_EQ(code, Result::Success);
        return legend;
    }

    // The model of a sheet with one layer holding the elements.
    CStyleModel& OpenLayer(const std::string& elements) {
        m_legend = NewLegend();
        // The model gets the legend as a plain pointer, while m_legend keeps the ownership.
        m_model = std::make_unique<CStyleModel>(
            &m_widget, s_framework,
            "<ZandrivelStyleSheet><layer name='roads'>" + elements + "</layer></ZandrivelStyleSheet>", m_legend.get());
        EXPECT_EQ(m_model->ErrorMessage(), "");
        return *m_model;
    }

    // The element at the row of the layer.
    CStyleNode& Element(int row) { return *m_model->Node(m_model->index(row, 0, m_model->index(0, 0))); }

    // Every field: leaving it untouched or typing its own value draws
    // nothing; clearing it removes the attribute and draws once more.
    template <class Editor>
    void CheckFieldEdits(Editor& editor, CStyleNode& node, const std::vector<TEditedField>& fields,
                         int picturesPerDrawing) {
        // The fields are cleared one after another on the same node, so a later field is tested
        // with the earlier attributes already gone. After the loop none of the listed attributes
        // is left, which the callers check on the whole map.
        for (const TEditedField& edited : fields) {
            SCOPED_TRACE(edited.attribute);
            // A copy, so that it keeps the old values while the node is edited.
            const TElementAttributes before = node.Attributes();
            // The counter runs on through the dialog's life, so the checks below compare against
            // its value at the start of each field.
            const int drawn = editor.PreviewDrawCount();
            const QString own = edited.field->text();
            // Clearing an empty field would change nothing and draw nothing. A failure here leaves
            // this helper only; the calling test goes on.
            ASSERT_FALSE(own.isEmpty());
            LeaveEditedField(*edited.field);
            // On the way back to its own value the field passes through other texts, for 4px
            // through "4" and "4p". An editor that drew at each key would fail the count below.
            RetypeEditedField(*edited.field, own);
            EXPECT_EQ(node.Attributes(), before);
            EXPECT_EQ(editor.PreviewDrawCount(), drawn) << "an unchanged value draws nothing";
            RetypeEditedField(*edited.field, QString());
            EXPECT_EQ(node.Attribute(edited.attribute), "");
            // The empty string above does not tell a missing attribute from one set to nothing;
            // the count in the map does.
            EXPECT_EQ(node.Attributes().count(edited.attribute), 0u);
            // One redraw of the editor makes all its pictures, nine in the line editor and one in
            // the shape editor, so a line editor that stood at 18 must now stand at 27.
            EXPECT_EQ(editor.PreviewDrawCount(), drawn + picturesPerDrawing);
        }
    }

    // Cancel in the colour dialog leaves field and attribute; a chosen colour
    // goes into both with its alpha part and draws again.
    template <class Editor>
    void CheckColourButtons(Editor& editor, CStyleNode& node, const std::vector<TColourButton>& buttons,
                            int picturesPerDrawing) {
        for (const TColourButton& colour : buttons) {
            SCOPED_TRACE(colour.attribute);
            const std::string before = node.Attribute(colour.attribute);
            const QString shown = colour.field->text();
            const int drawn = editor.PreviewDrawCount();
            {
                // The script has to stand ready before the click, because the dialog is answered
                // while click() is still running. The braces end it before the next script begins.
                ModalScript cancel({ChooseInColorDialog(std::nullopt)});
                colour.button->click();
                // If the button opened no dialog at all, the three checks for unchanged values
                // would hold just as well, so the script's end is checked too.
                EXPECT_TRUE(cancel.Finished());
            }
            EXPECT_EQ(colour.field->text(), shown);
            EXPECT_EQ(node.Attribute(colour.attribute), before);
            EXPECT_EQ(editor.PreviewDrawCount(), drawn);
            {
                // The four parts are red, green, blue and alpha. The expected text puts alpha
                // last, whereas Qt's own HexArgb name would put it first, as #7812ab56.
                ModalScript choose({ChooseInColorDialog(QColor(0x12, 0xAB, 0x56, 0x78))});
                colour.button->click();
                EXPECT_TRUE(choose.Finished());
            }
            EXPECT_EQ(colour.field->text(), "#12AB5678");
            EXPECT_EQ(node.Attribute(colour.attribute), "#12AB5678");
            EXPECT_EQ(editor.PreviewDrawCount(), drawn + picturesPerDrawing);
        }
    }

    // Shared by the suite's tests; not owned by a single fixture.
    static ZandrivelCore::Framework* s_framework;
    QWidget m_widget;
    // Declared before the model because members are destroyed in reverse order: the model, which
    // holds a plain pointer to the legend, goes first.
    std::unique_ptr<ZandrivelCore::Legend> m_legend;
    std::unique_ptr<CStyleModel> m_model;
};

ZandrivelCore::Framework* StyleElementEditors::s_framework = nullptr;

TEST_F(StyleElementEditors, LineFieldsDistanceRowAndScaleLabels) {
    OpenLayer("<line fill='red' width='4px' border='blue' borderWidth='1px' centerLine='white' "
              "centerLineWidth='1px' dashArray='4,2' opacity='0.5' truncationAtStart='1px' truncationAtEnd='2px' "
              "distance='9px'/><highlight fill='yellow' width='2px' distance='3px'/>");
    CStyleNode& line = Element(0);
    LineStyleDialog editor(nullptr, &line, m_legend.get());
    Ui::LineStyleDialog& form = editor.Form();
    EXPECT_EQ(editor.windowTitle(), "Line Style Editor");
    EXPECT_EQ(editor.size(), QSize(765, 544));
    EXPECT_EQ(editor.font().pointSize(), 10);
    for (const TEditedField& f : LineEditorFields(form))
        EXPECT_EQ(f.field->text().toStdString(), line.Attribute(f.attribute)) << f.attribute;
    // The dialog is never shown, so isVisible() would be false for its other children too.
    // isHidden() tells whether this one was hidden explicitly.
    EXPECT_TRUE(form.distanceLabel->isHidden()) << "a line has no distance";
    EXPECT_TRUE(form.distanceText->isHidden());
    // The sheet gives this line distance='9px', so the field is empty because of the kind of
    // element and not for want of a value.
    EXPECT_TRUE(form.distanceText->text().isEmpty());
    EXPECT_EQ(editor.PreviewDrawCount(), 9) << "nine previews at construction";

    struct Preview {
        QLabel* scale;
        QLabel* image;
        const char* text;
        int row;
        int column;
    };
    // The scales fill the grid column by column, three to a column, with their pictures in the
    // columns between. Number n is in row n % 3 and column 2 * (n / 3): scale5 in row 2, column 2,
    // and scale7 in row 1, column 4.
    const Preview previews[] = {
        {form.scale0, form.image0, "1:5000", 0, 0},    {form.scale1, form.image1, "1:10000", 1, 0},
        {form.scale2, form.image2, "1:25000", 2, 0},   {form.scale3, form.image3, "1:50000", 0, 2},
        {form.scale4, form.image4, "1:100000", 1, 2},  {form.scale5, form.image5, "1:250000", 2, 2},
        {form.scale6, form.image6, "1:500000", 0, 4},  {form.scale7, form.image7, "1:1000000", 1, 4},
        {form.scale8, form.image8, "1:2500000", 2, 4},
    };
    for (const Preview& p : previews) {
        SCOPED_TRACE(p.text);
        EXPECT_EQ(p.scale->text(), p.text);
        EXPECT_EQ(p.scale->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        EXPECT_FALSE(p.image->pixmap().isNull());
        // A widget missing from the grid leaves these values untouched. A missing scale then shows
        // as -1, and a missing picture shows because the column is still that of its scale.
        int row = -1;
        int column = -1;
        int rowSpan = 0;
        int columnSpan = 0;
        form.scaleGrid->getItemPosition(form.scaleGrid->indexOf(p.scale), &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, p.row);
        EXPECT_EQ(column, p.column);
        form.scaleGrid->getItemPosition(form.scaleGrid->indexOf(p.image), &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, p.row);
        EXPECT_EQ(column, p.column + 1) << "the picture beside its scale";
    }

    CStyleNode& highlight = Element(1);
    LineStyleDialog highlightEditor(nullptr, &highlight, m_legend.get());
    Ui::LineStyleDialog& highlightForm = highlightEditor.Form();
    EXPECT_FALSE(highlightForm.distanceLabel->isHidden());
    EXPECT_FALSE(highlightForm.distanceText->isHidden());
    EXPECT_EQ(highlightForm.distanceText->text(), "3px");
    RetypeEditedField(*highlightForm.distanceText, "5px");
    EXPECT_EQ(highlight.Attribute("distance"), "5px");
    // Nine pictures from construction and nine from the one changed distance.
    EXPECT_EQ(highlightEditor.PreviewDrawCount(), 18);
}

TEST_F(StyleElementEditors, LineEditsReachTheNodeOnlyWhenChanged) {
    OpenLayer("<highlight fill='red' width='4px' border='blue' borderWidth='1px' centerLine='white' "
              "centerLineWidth='1px' dashArray='4,2' opacity='0.5' truncationAtStart='1px' truncationAtEnd='2px' "
              "distance='3px'/>");
    CStyleNode& node = Element(0);
    LineStyleDialog editor(nullptr, &node, m_legend.get());
    Ui::LineStyleDialog& form = editor.Form();
    // The buttons leave #12AB5678 in the three colour fields, and that is the value
    // CheckFieldEdits later types back as the unchanged one.
    CheckColourButtons(editor, node,
                       {{form.lineColorButton, form.lineColorText, "fill"},
                        {form.borderColorButton, form.borderColorText, "border"},
                        {form.centerLineColorButton, form.centerLineColorText, "centerLine"}},
                       9);

    // CheckFieldEdits covers an unchanged and a cleared value; this is the case of a typed value
    // that differs.
    RetypeEditedField(*form.lineWidthText, "6px");
    EXPECT_EQ(node.Attribute("width"), "6px");
    std::vector<TEditedField> fields = LineEditorFields(form);
    // A highlight shows its distance. With it the list has eleven fields for the eleven attributes
    // of the sheet, so clearing them all must empty the node.
    fields.push_back({form.distanceText, "distance"});
    CheckFieldEdits(editor, node, fields, 9);
    EXPECT_TRUE(node.Attributes().empty()) << "every field cleared";
}

TEST_F(StyleElementEditors, LinePreviewShowsTheElementAlone) {
    OpenLayer("<line fill='#FF0000' width='4px'/>");
    LineStyleDialog editor(nullptr, &Element(0), m_legend.get());
    const QImage picture = LabelPicture(*editor.Form().image0);
    ASSERT_FALSE(picture.isNull());
    // Down the middle column: white, then red covering 4 pixels in all, then
    // white. The band's edges may fall inside pixels, which show red mixed
    // with white by the part they cover.
    const int x = picture.width() / 2;
    // Sum of the covered parts of the column's pixels, which gives the band's height even where
    // its edges fall between pixel rows.
    double covered = 0;
    int firstRow = -1;
    int lastRow = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb pixel = picture.pixel(x, y);
        SCOPED_TRACE(y);
        // White and red both have full red, so a mix of the two keeps 255; a lower value would
        // mean another colour.
        EXPECT_EQ(qRed(pixel), 255);
        EXPECT_EQ(qGreen(pixel), qBlue(pixel)) << "red on white, nothing else";
        // Green falls from 255 to 0 as red covers the pixel, so the part is 0 for white, 1 for red
        // and about 0.5 at 128. A band lying half a pixel off the rows gives 0.5 + 1 + 1 + 1 + 0.5
        // = 4.
        const double part = 1 - qGreen(pixel) / 255.0;
        if (part == 0)
            continue;
        if (firstRow < 0)
            firstRow = y;
        lastRow = y;
        covered += part;
    }
    EXPECT_NEAR(covered, 4, 0.05) << "a red band 4 pixels high at 1:5000";
    // Four pixels of height touch at most five rows, so a longer span would mean a gap between red
    // rows.
    EXPECT_LE(lastRow - firstRow + 1, 5) << "in one piece";

    // The tree's sample draws with the sheet's gradient; the preview holds the
    // element alone and draws without it.
    m_model.reset();
    m_legend.reset();
    m_legend = NewLegend();
    // Both stops have the same green, so the gradient fills evenly with #00FF00, a colour
    // HasGreenPixel accepts.
    m_model = std::make_unique<CStyleModel>(&m_widget, s_framework,
                                            "<ZandrivelStyleSheet><defs><linearGradient id='green'>"
                                            "<stop offset='0' stop-color='#00FF00'/>"
                                            "<stop offset='1' stop-color='#00FF00'/></linearGradient></defs>"
                                            "<layer name='roads'><line width='6px' fill='url(#green)'/></layer>"
                                            "</ZandrivelStyleSheet>",
                                            m_legend.get());
    ASSERT_EQ(m_model->ErrorMessage(), "");
    // The defs element takes the first row under the root, so the layer is at row 1.
    CStyleNode& referring = *m_model->Node(m_model->index(0, 0, m_model->index(1, 0)));
    ASSERT_NE(referring.Sample(), nullptr);
    EXPECT_TRUE(HasGreenPixel(referring.Sample()->toImage())) << "the sample has the definition";
    LineStyleDialog referringEditor(nullptr, &referring, m_legend.get());
    const QImage alone = LabelPicture(*referringEditor.Form().image0);
    // A null image has no green pixel either, so without this check the next one could pass with
    // nothing drawn.
    ASSERT_FALSE(alone.isNull());
    EXPECT_FALSE(HasGreenPixel(alone));
}

TEST_F(StyleElementEditors, ShapeHeightBoxAndTurnedPreview) {
    struct Opening {
        const char* element;
        bool checked;
    };
    // Only the exact value "yes" ticks the box: the comparison minds the case, and "true" does not
    // count.
    const Opening openings[] = {
        {"<shape fill='red' height='yes'/>", true},
        {"<shape fill='red' height='Yes'/>", false},
        {"<shape fill='red' height='true'/>", false},
        {"<shape fill='red'/>", false},
    };
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.element);
        OpenLayer(o.element);
        // Copied before the editor is made, so that anything its constructor wrote would show as a
        // difference.
        const TElementAttributes before = Element(0).Attributes();
        PolygonStyleDialog editor(nullptr, &Element(0), m_legend.get());
        EXPECT_EQ(editor.Form().drawHeightCheckBox->isChecked(), o.checked);
        EXPECT_EQ(Element(0).Attributes(), before) << "opening writes nothing";
        EXPECT_EQ(editor.PreviewDrawCount(), 1);
    }

    OpenLayer("<shape fill='#FF0000' border='#0000FF' borderWidth='2px'/>");
    CStyleNode& node = Element(0);
    PolygonStyleDialog editor(nullptr, &node, m_legend.get());
    Ui::PolygonStyleDialog& form = editor.Form();
    EXPECT_EQ(editor.windowTitle(), "Shape Style Editor");
    EXPECT_EQ(editor.size(), QSize(420, 419));
    // Every sample carries the top height, flat or not.
    auto topHeight = [this] {
        // Reads the legend's lines at the time of the call. With none or several lines it returns
        // a text that cannot equal a height, so the comparison fails with a readable message.
        const auto& lines = m_legend->Lines();
        return lines.size() == 1 ? lines[0].attributes.GetAttribute(ZandrivelCore::String("_t")).ToUtf8()
                                 : std::string("no single line");
    };
    EXPECT_EQ(topHeight(), "40");
    const QImage flat = LabelPicture(*form.image);
    const TShapeOutline flatOutline = ShapeOutlineOf(flat);
    ASSERT_FALSE(flatOutline.box.isNull());
    // The two pixels of slack allow for corner pixels too faint to count in ShapeOutlineOf: a box
    // 60 wide needs a top row of at least 58.
    EXPECT_GE(flatOutline.topRowRight - flatOutline.topRowLeft + 1, flatOutline.box.width() - 2)
        << "a flat shape's top edge is its whole width";

    PressKeyInWidget(*form.drawHeightCheckBox, Qt::Key_Space);
    EXPECT_EQ(node.Attribute("height"), "yes");
    EXPECT_EQ(editor.PreviewDrawCount(), 2);
    // The height is the same as for the flat shape, so it is not what tells the two pictures
    // apart.
    EXPECT_EQ(topHeight(), "40");
    const QImage turned = LabelPicture(*form.image);
    EXPECT_NE(turned, flat);
    const TShapeOutline turnedOutline = ShapeOutlineOf(turned);
    ASSERT_FALSE(turnedOutline.box.isNull());
    EXPECT_LT(turnedOutline.topRowRight - turnedOutline.topRowLeft + 1, 8) << "turned, it stands on a corner";
    // Anti-aliased edges leave the corner a pixel or two uncertain.
    EXPECT_NEAR(SquareTurnDegrees(turnedOutline), 20, 3);

    PressKeyInWidget(*form.drawHeightCheckBox, Qt::Key_Space);
    // Clearing the box must not leave an attribute with some other value, such as an empty one, so
    // the map itself is asked.
    EXPECT_EQ(node.Attributes().count("height"), 0u) << "clearing the box removes the attribute";
    EXPECT_EQ(LabelPicture(*form.image), flat) << "flat and unturned again";
}

TEST_F(StyleElementEditors, ShapeEditsReachTheNodeOnlyWhenChanged) {
    OpenLayer("<shape fill='red' border='blue' borderWidth='1px' opacity='0.5' dashArray='4,2'/>");
    CStyleNode& node = Element(0);
    PolygonStyleDialog editor(nullptr, &node, m_legend.get());
    Ui::PolygonStyleDialog& form = editor.Form();
    // The shape editor has a single picture, so one change adds one to its counter.
    CheckColourButtons(
        editor, node,
        {{form.fillColorButton, form.fillColorText, "fill"}, {form.borderColorButton, form.borderColorText, "border"}},
        1);
    CheckFieldEdits(editor, node,
                    {{form.fillColorText, "fill"},
                     {form.borderColorText, "border"},
                     {form.borderWidthText, "borderWidth"},
                     {form.opacityText, "opacity"},
                     {form.dashArrayText, "dashArray"}},
                    1);
    // The five fields stand for the five attributes in the sheet, so nothing may remain.
    EXPECT_TRUE(node.Attributes().empty());
}

TEST_F(StyleElementEditors, CancelInTheStyleDialogRestoresEveryAttribute) {
    const std::string sheet = "<ZandrivelStyleSheet><layer name='roads'>"
                              "<line fill='#FF0000' width='4px' dashArray='4,2'/>"
                              "<highlight fill='#FFFF00' width='2px' distance='3px'/>"
                              "<shape fill='#00FF00' borderWidth='1px' height='yes'/>"
                              "</layer></ZandrivelStyleSheet>";
    // The dialog takes ownership of this legend and has its own model; the fixture's m_legend and
    // m_model stay empty in this test.
    StyleDialog dialog(nullptr, s_framework, sheet, NewLegend());
    ASSERT_EQ(dialog.ErrorMessage(), "");
    CStyleModel& model = dialog.Model();
    const QModelIndex layer = model.index(0, 0);

    // Each editor changes one value, clears another and, for the shape, the
    // box. A highlight has no sample of its own; its line's sample shows it.
    struct Case {
        int row;
        // Row of the node whose sample is compared. It differs from the edited row for the
        // highlight, which is seen in the sample of the line at row 0.
        int sampleRow;
        const char* editorClass;
        // Runs while the editor is open, on the dialog that the script has found.
        std::function<void(QWidget&)> edit;
    };
    const Case cases[] = {
        {0, 0, "LineStyleDialog",
         [](QWidget& modal) {
             // The result of the cast is used unchecked because the script calls edit only after
             // comparing the class name.
             Ui::LineStyleDialog& form = qobject_cast<LineStyleDialog*>(&modal)->Form();
             RetypeEditedField(*form.lineColorText, "#0000FF");
             RetypeEditedField(*form.lineDashText, "");
         }},
        {1, 0, "LineStyleDialog",
         [](QWidget& modal) {
             Ui::LineStyleDialog& form = qobject_cast<LineStyleDialog*>(&modal)->Form();
             RetypeEditedField(*form.distanceText, "8px");
             RetypeEditedField(*form.lineWidthText, "");
         }},
        {2, 2, "PolygonStyleDialog",
         [](QWidget& modal) {
             Ui::PolygonStyleDialog& form = qobject_cast<PolygonStyleDialog*>(&modal)->Form();
             RetypeEditedField(*form.fillColorText, "#0000FF");
             RetypeEditedField(*form.borderWidthText, "");
             // The sheet has height='yes', so the box starts ticked and Space removes the
             // attribute.
             PressKeyInWidget(*form.drawHeightCheckBox, Qt::Key_Space);
         }},
    };
    for (const Case& c : cases) {
        CStyleNode& node = *model.Node(model.index(c.row, 0, layer));
        SCOPED_TRACE(node.Name());
        // Taken anew for each case, since the accepted edit of one case stays in the model for the
        // next; the highlight's sample already contains the changed line.
        const TElementAttributes before = node.Attributes();
        const CStyleNode& sampled = *model.Node(model.index(c.sampleRow, 0, layer));
        ASSERT_NE(sampled.Sample(), nullptr);
        const QImage sampleBefore = sampled.Sample()->toImage();
        // Cancel comes first because it must put everything back, which lets the Ok round start
        // from the same attributes and sample. After Ok the values in before would no longer
        // describe the node.
        for (const bool accept : {false, true}) {
            SCOPED_TRACE(accept ? "Ok" : "Cancel");
            ModalRecord seen;
            TElementAttributes whileOpen;
            {
                // Must exist before the signal below is emitted, since the editor opens and closes
                // within that emit.
                ModalScript script({[&](QWidget& modal) {
                    seen = Read(modal);
                    // What was seen is recorded before this check, so a wrong dialog gets no edits
                    // and shows up in the comparison of class names afterwards.
                    if (!qobject_cast<QDialog*>(&modal) || seen.className != c.editorClass)
                        return;
                    c.edit(modal);
                    whileOpen = node.Attributes();
                    // Queued, so that the dialog closes after this step has returned and not in
                    // the middle of it.
                    QMetaObject::invokeMethod(&modal, accept ? "accept" : "reject", Qt::QueuedConnection);
                }});
                // Column 1 opens the same editor as column 0.
                Q_EMIT dialog.Form().styleTree->doubleClicked(model.index(c.row, 1, layer));
                EXPECT_TRUE(script.Finished());
                EXPECT_TRUE(script.Unexpected().empty());
            }
            EXPECT_EQ(seen.className, c.editorClass);
            // Without this check Cancel would seem to work even if the edits had never reached the
            // node.
            EXPECT_NE(whileOpen, before) << "the editor writes as the user types";
            if (!accept) {
                EXPECT_EQ(node.Attributes(), before);
                EXPECT_EQ(sampled.Sample()->toImage(), sampleBefore);
            } else {
                EXPECT_EQ(node.Attributes(), whileOpen);
                EXPECT_NE(sampled.Sample()->toImage(), sampleBefore) << "the sample shows the accepted edit";
            }
        }
    }
}

// A value the style compiler rejects makes a preview sheet the legend cannot
// read. The legend then still holds the sheet it drew last (the old value, or
// another element's sample), so nothing is drawn: the line's pictures are
// empty, the shape keeps the picture it had.
TEST_F(StyleElementEditors, AnUnreadablePreviewDrawsNothingFromTheLastSheet) {
    OpenLayer("<line fill='#FF0000' width='4px'/><shape fill='#FF0000' borderWidth='abc'/>");
    LineStyleDialog line(nullptr, &Element(0), m_legend.get());
    Ui::LineStyleDialog& form = line.Form();
    ASSERT_FALSE(form.image0->pixmap().isNull());
    RetypeEditedField(*form.lineWidthText, "abc");
    // The editor passes the text on as typed; it is the drawing that fails, not the edit.
    EXPECT_EQ(Element(0).Attribute("width"), "abc");
    // The first, a middle and the last of the nine pictures stand for the rest.
    for (const QLabel* image : {form.image0, form.image4, form.image8})
        EXPECT_TRUE(image->pixmap().isNull()) << image->objectName().toStdString();
    // Still the nine from construction: an attempt that draws nothing is not counted.
    EXPECT_EQ(line.PreviewDrawCount(), 9);
    EXPECT_EQ(form.scale8->text(), "1:2500000");
    // A valid value brings the pictures back, so a refused sheet does not leave the editor or the
    // legend stuck.
    RetypeEditedField(*form.lineWidthText, "4px");
    EXPECT_FALSE(form.image0->pixmap().isNull());

    PolygonStyleDialog shape(nullptr, &Element(1), m_legend.get());
    EXPECT_TRUE(shape.Form().image->pixmap().isNull());
    EXPECT_EQ(shape.Form().image->text(), "image") << "the form's text until a preview is drawn";
    // This element is refused from the start, so not even the constructor's drawing counts.
    EXPECT_EQ(shape.PreviewDrawCount(), 0);
    RetypeEditedField(*shape.Form().borderWidthText, "1px");
    EXPECT_FALSE(shape.Form().image->pixmap().isNull());

    // A reference to an entity of the opened sheet's document type would make
    // the preview sheet, which has none, unreadable: it goes in as its text
    // and the line is drawn without it.
    CStyleModel withEntity(&m_widget, s_framework,
                           "<!DOCTYPE ZandrivelStyleSheet [<!ENTITY mine \"#00FF00\">]>"
                           "<ZandrivelStyleSheet><layer name='roads'><line width='6px' fill='&mine;'/></layer>"
                           "</ZandrivelStyleSheet>",
                           m_legend.get());
    ASSERT_EQ(withEntity.ErrorMessage(), "");
    CStyleNode& referring = *withEntity.Node(withEntity.index(0, 0, withEntity.index(0, 0)));
    // The reference stays as its text and is not replaced by #00FF00, which is why a green pixel
    // below would mean that the entity had been resolved.
    EXPECT_EQ(referring.Attribute("fill"), "&mine;");
    LineStyleDialog entityLine(nullptr, &referring, m_legend.get());
    const QImage drawn = LabelPicture(*entityLine.Form().image0);
    ASSERT_FALSE(drawn.isNull());
    EXPECT_FALSE(HasGreenPixel(drawn));
}
