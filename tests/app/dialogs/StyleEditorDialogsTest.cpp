/*
 * Runs the style-sheet editor's windows and checks that an edit made in a node editor comes back
 * as style-sheet text, attributes or a redrawn sample. Tests that draw samples first open a
 * framework on the sample map and keep it alive longer than the dialogs and models, which get a
 * plain pointer to it. Windows that block are answered by a ModalScript created before the click
 * or double-click that opens them, so the results can be checked on the next line. The attribute
 * editor is also tested on its own, since it takes and returns a map of strings.
 */
#include "shell/Application.h"

// The style-sheet editor's windows: the tree dialog, the SVG editor and the
// attribute editor, answered by scripts as a user would.

#include "ColorDialogSupport.h"
#include "ModalScript.h"
#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/legend/Legend.h"
#include "dialogs/AttributeDialog.h"
#include "dialogs/StyleDialog.h"
#include "dialogs/StyleNode.h"
#include "dialogs/SvgDialog.h"
#include "dialogs/TextConversion.h"
#include "ui_AttributeDialog.h"
#include "ui_StyleDialog.h"
#include "ui_SvgDialog.h"

#include <memory>
#include <optional>
#include <string>

#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace ShellTesting;
using ZandrivelCore::Result;

namespace {

// The code starts as General, so the expectation holds only if New itself reports success. EXPECT
// is used because ASSERT cannot return from a function with a result; a failed load is reported
// and the caller goes on with what New returned.
std::unique_ptr<ZandrivelCore::Framework> StyleEditorFramework() {
    ZandrivelCore::FrameworkParam param;
    param.mapFileName = ZandrivelCore::String(ZC_SAMPLE_MAP);
    uint32_t code = Result::General;
    auto framework = ZandrivelCore::Framework::New(param, code);
    EXPECT_EQ(code, Result::Success);
    return framework;
}

void SelectInLineEdit(QLineEdit& field, const QString& part) {
    field.setFocus();
    field.setSelection(static_cast<int>(field.text().indexOf(part)), static_cast<int>(part.size()));
}

void SelectInTextEdit(QTextEdit& edit, const QString& part) {
    QTextCursor cursor = edit.textCursor();
    const int start = static_cast<int>(edit.toPlainText().indexOf(part));
    // The first call moves cursor and anchor together, the second moves the cursor alone and so
    // spans the part. textCursor() gives a copy, so the selection takes effect with setTextCursor.
    // The part has to occur in the text; its first occurrence is taken.
    cursor.setPosition(start);
    cursor.setPosition(start + static_cast<int>(part.size()), QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
}

// A model whose first row is the svg element of the text, samples drawn by the framework.
struct TSvgUnderEdit {
    explicit TSvgUnderEdit(ZandrivelCore::Framework* framework, const std::string& svg)
        : model(&widget, framework, "<ZandrivelStyleSheet>" + svg + "</ZandrivelStyleSheet>", nullptr) {}
    CStyleNode* Node() { return model.Node(model.index(0, 0)); }

    // Declared before the model, which receives its address: members are built in this order and
    // destroyed in reverse, so the widget exists for the whole life of the model.
    QWidget widget;
    CStyleModel model;
};

} // namespace

TEST(SvgEditor, PreviewErrorMarkColourPickAndUndo) {
    auto framework = StyleEditorFramework();
    TSvgUnderEdit edit(framework.get(), "<svg width='16' height='64'><rect width='16' height='64' fill='red'/></svg>");
    SvgDialog dialog(nullptr, framework.get(), edit.Node());
    dialog.resize(976, 562);
    dialog.show();
    Ui::SvgDialog& form = dialog.Form();
    EXPECT_EQ(dialog.windowTitle(), "SVG Editor");
    EXPECT_EQ(dialog.SvgText(), edit.Node()->ToXml(StyleXmlLayout::Indented, 0));
    dialog.UpdatePreview();
    const int side = std::min(form.svgImage->width(), form.svgImage->height());
    // A picture four times as high as wide, drawn again at a quarter of the
    // side, cut to whole pixels.
    const QSize drawn = form.svgImage->pixmap().size();
    // With a side of 402 the width is 100 and the height 400: the width is cut first and the
    // height follows from it, so the shape stays exactly 1 to 4.
    EXPECT_EQ(drawn.width(), side / 4) << "a tall picture is drawn again to fit the box";
    EXPECT_EQ(drawn.height(), 4 * drawn.width());

    // Three two-byte characters before the failure: a byte index taken as a
    // character position would mark six characters too far on.
    const QString broken = QStringLiteral("<svg width='4' height='4'>\n<title>ééé</title>\n<rect x='1' <>\n</svg>");
    form.svgText->setPlainText(broken);
    form.updateButton->click();
    EXPECT_TRUE(form.svgImage->pixmap().isNull());
    EXPECT_TRUE(form.svgImage->text().startsWith("error at line 3, column ")) << form.svgImage->text().toStdString();
    ASSERT_EQ(form.svgText->extraSelections().size(), 1);
    const QTextEdit::ExtraSelection mark = form.svgText->extraSelections()[0];
    EXPECT_EQ(mark.cursor.selectedText(), QStringLiteral("' <>")) << "two characters on either side of the failure";
    EXPECT_EQ(mark.format.underlineStyle(), QTextCharFormat::SpellCheckUnderline);
    EXPECT_EQ(mark.format.foreground().color(), QColor(255, 0, 0));

    // A failure at the very start marks from position 0, one at the end stays inside the text.
    for (const QString& edge : {QStringLiteral("x<svg/>"), QStringLiteral("<svg width='4' height='4'/>x")}) {
        SCOPED_TRACE(edge.toStdString());
        form.svgText->setPlainText(edge);
        form.updateButton->click();
        ASSERT_EQ(form.svgText->extraSelections().size(), 1);
        const QTextCursor edgeMark = form.svgText->extraSelections()[0].cursor;
        EXPECT_EQ(edgeMark.selectionStart() == 0, edge.startsWith(u'x'));
        EXPECT_LE(edgeMark.selectionEnd(), edge.size());
        EXPECT_FALSE(edgeMark.selectedText().isEmpty());
    }
    EXPECT_EQ(form.svgText->extraSelections()[0].cursor.selectionEnd(), form.svgText->toPlainText().size());

    form.svgText->setPlainText(QStringLiteral("<svg width='4' height='4'>\n<rect width='4' height='4' fill='red'/>\n"
                                              "<circle r='1' fill='#00FF00'/><circle r='1' fill='red+blue'/>\n</svg>"));
    form.updateButton->click();
    EXPECT_FALSE(form.svgImage->pixmap().isNull()) << "the corrected text is drawn again";
    EXPECT_TRUE(form.svgText->extraSelections().isEmpty());

    struct Selection {
        const char* text;
        bool pickable;
    };
    // The button follows the selected text as a whole: names, hex values and a sum of colours
    // count as colours; a trailing quote or an attribute name does not.
    const Selection selections[] = {
        {"red", true}, {"#00FF00", true}, {"red+blue", true}, {"red'", false}, {"width", false}};
    for (const Selection& s : selections) {
        SCOPED_TRACE(s.text);
        SelectInTextEdit(*form.svgText, QString::fromUtf8(s.text));
        EXPECT_EQ(form.pickColorButton->isEnabled(), s.pickable);
    }
    SelectInTextEdit(*form.svgText, QStringLiteral("#00FF00"));
    ModalScript script({ChooseInColorDialog(QColor(0x12, 0x34, 0x56))});
    form.pickColorButton->click();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(form.svgText->textCursor().selectedText(), "#123456") << "the pick stays selected, without alpha";
    EXPECT_TRUE(form.pickColorButton->isEnabled());
    // One undo must take back the whole replacement, so that the old colour text is there again
    // and not a half-edited one.
    form.undoButton->click();
    EXPECT_TRUE(dialog.SvgText().find("#00FF00") != std::string::npos);
}

TEST(AttributeEditor, RowsEditsAndColourPick) {
    AttributeDialog dialog(nullptr, "line", {{"width", "2"}, {"color", "red"}, {"dash", "1,1"}});
    dialog.show();
    Ui::AttributeDialog& form = dialog.Form();
    EXPECT_EQ(dialog.windowTitle(), "Edit Attributes");
    EXPECT_EQ(form.elementName->text(), "line");
    EXPECT_TRUE(form.elementName->font().bold());
    EXPECT_EQ(form.name01->text(), "color") << "rows in name order";
    EXPECT_EQ(form.name02->text(), "dash");
    EXPECT_EQ(form.text03->text(), "2");
    EXPECT_TRUE(form.name04->text().isEmpty());

    SelectInLineEdit(*form.text01, "red");
    EXPECT_TRUE(form.pickColorButton->isEnabled());
    SelectInLineEdit(*form.text01, "re");
    EXPECT_FALSE(form.pickColorButton->isEnabled()) << "a partial selection is no colour";
    SelectInLineEdit(*form.text01, "red");
    // Here the alpha is kept and written last: 0x78 becomes the final two digits of #12345678,
    // unlike in the SVG editor, where the pick has six digits.
    ModalScript script({ChooseInColorDialog(QColor(0x12, 0x34, 0x56, 0x78))});
    form.pickColorButton->click();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(form.text01->text(), "#12345678");
    EXPECT_EQ(form.text01->selectedText(), "#12345678");

    // An empty value drops dash. Rows 3 and 5 will both name width, with 2 and 3, and the later
    // row's 3 is kept.
    form.text02->clear();
    form.name04->setText("opacity");
    form.text04->setText("0.5");
    form.name05->setText("width");
    form.text05->setText("3");
    const std::map<std::string, std::string> expected{{"color", "#12345678"}, {"opacity", "0.5"}, {"width", "3"}};
    EXPECT_EQ(dialog.Attributes(), expected) << "cleared removed, new added, the lower of two rows wins";
}

TEST(AttributeEditor, AttributesBeyondTheRowsAreKept) {
    std::map<std::string, std::string> twenty;
    // Names start at a10 so that they have equal length and sort in counting order: row 1 shows
    // a10, row 16 shows a25, and a26 to a29 have no row.
    for (int i = 0; i < 20; ++i)
        twenty.emplace("a" + std::to_string(10 + i), std::to_string(i));
    AttributeDialog dialog(nullptr, "label", twenty);
    EXPECT_EQ(dialog.Form().name16->text(), "a25");
    dialog.Form().text01->setText("changed");
    std::map<std::string, std::string> expected = twenty;
    expected["a10"] = "changed";
    EXPECT_EQ(dialog.Attributes(), expected);
    // Renaming row 2 from a11 to a29 removes a11 and collides with a hidden attribute whose value
    // is 19; the visible row wins.
    dialog.Form().name02->setText("a29");
    dialog.Form().text02->setText("named");
    expected.erase("a11");
    expected["a29"] = "named";
    EXPECT_EQ(dialog.Attributes(), expected) << "a row that names one not shown decides it";
}

TEST(StyleEditorDialog, TreeNoteEditorsAndApply) {
    auto framework = StyleEditorFramework();
    uint32_t code = Result::General;
    auto legend = ZandrivelCore::Legend::Create(*framework, 0, code);
    const std::string sheet =
        "<ZandrivelStyleSheet><layer name='roads' enableDefault='yes'><line width='2px' fill='red'/>"
        "<condition exp='Type eq 1'/></layer>"
        "<icon id='dot'><svg width='4' height='4'><rect width='4' height='4'/></svg></icon></ZandrivelStyleSheet>";
    // Lives outside the block so that the dialog outlasts the empty script, which is there to note
    // any modal window that opens while the dialog is made and shown.
    std::unique_ptr<StyleDialog> made;
    {
        ModalScript noBox({});
        made = std::make_unique<StyleDialog>(nullptr, framework.get(), sheet, std::move(legend));
        made->show();
        // Lets queued and posted work run, so that a box opened after show() would also be caught.
        QApplication::processEvents();
        EXPECT_TRUE(noBox.Unexpected().empty()) << "the note is no message box";
    }
    StyleDialog& dialog = *made;
    ASSERT_EQ(dialog.ErrorMessage(), "");
    Ui::StyleDialog& form = dialog.Form();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("edit the custom style sheet and apply it to ") +
                                        FromEngineText(framework->MainDataSetName()));
    EXPECT_EQ(form.styleTree->iconSize(), QSize(64, 64));
    EXPECT_TRUE(form.enableDefaultNote->isVisible());
    EXPECT_TRUE(form.enableDefaultNote->text().endsWith(": roads")) << form.enableDefaultNote->text().toStdString();
    CStyleModel& model = dialog.Model();
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::ToolTipRole).toString().isEmpty());
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::ToolTipRole).isValid());

    // Column 1 opens the same editor as column 0.
    const QModelIndex condition = model.index(1, 1, model.index(0, 0));
    ModalRecord seen;
    {
        // Each script goes before the next editor opens, so that no other script takes it.
        ModalScript editCondition({[&](QWidget& modal) {
            seen = Read(modal);
            auto* editor = qobject_cast<AttributeDialog*>(&modal);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->Form().elementName->text(), "condition");
            editor->Form().text01->setText("Type eq 2");
            QMetaObject::invokeMethod(editor, "accept", Qt::QueuedConnection);
        }});
        // The signal stands in for the mouse. The editor runs inside the emit, so its result is in
        // the style sheet when this returns.
        Q_EMIT form.styleTree->doubleClicked(condition);
        EXPECT_TRUE(editCondition.Finished());
    }
    EXPECT_EQ(seen.className, "AttributeDialog");
    EXPECT_NE(dialog.EditedStyleSheet().find("<condition exp='Type eq 2'/>"), std::string::npos);

    const QModelIndex svg = model.index(0, 0, model.index(1, 0));
    {
        ModalScript editSvg({[](QWidget& modal) {
            auto* editor = qobject_cast<SvgDialog*>(&modal);
            ASSERT_NE(editor, nullptr);
            editor->Form().svgText->setPlainText("<svg width='8' height='4'><rect width='8' height='4'/></svg>");
            QMetaObject::invokeMethod(editor, "accept", Qt::QueuedConnection);
        }});
        Q_EMIT form.styleTree->doubleClicked(svg);
        EXPECT_TRUE(editSvg.Finished());
    }
    CStyleNode* svgNode = model.Node(svg);
    EXPECT_EQ(svgNode->Attribute("width"), "8");
    ASSERT_NE(svgNode->Sample(), nullptr);
    // 8 by 4 is enlarged by 8 to fit the 64 by 64 icon size without changing its shape: 64 by 32.
    EXPECT_EQ(svgNode->Sample()->size(), QSize(64, 32));

    std::string applied;
    QObject::connect(&dialog, &StyleDialog::ApplyStyleSheet, [&](std::string text) { applied = std::move(text); });
    form.buttonBox->button(QDialogButtonBox::Apply)->click();
    EXPECT_EQ(applied, dialog.EditedStyleSheet());
    EXPECT_TRUE(dialog.isVisible()) << "Apply leaves the editor open";
    // The initial text stays as it was passed in, even after edits and Apply.
    EXPECT_EQ(dialog.InitialStyleSheet(), sheet);
}
