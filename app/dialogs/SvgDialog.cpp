/*
 * Shows an svg element's XML as editable text beside the picture it draws. The constructor fills
 * the editor from the node, and the node is only read. The update, colour, undo and redo buttons
 * all end in UpdatePreview, which renders the current text and shows either the picture or the
 * marked place of the error. SvgText hands out the edited text as UTF-8, the same bytes the
 * preview renders.
 */
#include "dialogs/SvgDialog.h"

#include "api/framework/Framework.h"
#include "dialogs/AppHelpers.h"
#include "dialogs/StyleNode.h"
#include "dialogs/TextConversion.h"
#include "foundation/io/InputStream.h"
#include "foundation/xml/Sax.h"
#include "graphics/bitmap/Bitmap.h"
#include "ui_SvgDialog.h"

#include <algorithm>

#include <QImage>
#include <QPixmap>
#include <QTextCursor>

using namespace ZandrivelCore;

namespace {

// Characters marked on either side of where the reader failed.
constexpr qsizetype KErrorMarkReach = 2;

// The reader counts bytes of the UTF-8 text; the editor counts UTF-16
// characters, so the count of bytes is turned into the characters they hold.
qsizetype CharacterPosition(const std::string& utf8, int64_t byteIndex) {
    // An index outside the text is moved to its nearest end. In "é<" the "<" is at byte 2, and the
    // two bytes before it decode to one character, so the position is 1.
    const size_t bytes = static_cast<size_t>(std::clamp<int64_t>(byteIndex, 0, static_cast<int64_t>(utf8.size())));
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(bytes)).size();
}

} // namespace

// The form has to be set up before its widgets are touched, and the text set before the first
// preview. The framework is used again at each preview, so it must outlive the dialog's use.
SvgDialog::SvgDialog(QWidget* parent, Framework* framework, const CStyleNode* node)
    : QDialog(parent), m_framework(framework), m_form(std::make_unique<Ui::SvgDialog>()), m_node(node) {
    m_form->setupUi(this);
    m_form->horizontalLayout->setStretch(0, 1);
    m_form->horizontalLayout->setStretch(1, 1);
    m_form->svgText->setPlainText(FromUtf8Text(m_node->ToXml(StyleXmlLayout::Indented, 0)));
    // Clicking the button leaves the selection it acts on in the text.
    m_form->pickColorButton->setFocusPolicy(Qt::NoFocus);
    UpdatePreview();
}

// Defined here because destroying the form through unique_ptr needs the complete Ui::SvgDialog,
// which ui_SvgDialog.h provides.
SvgDialog::~SvgDialog() = default;

std::string SvgDialog::SvgText() const { return ToUtf8Text(m_form->svgText->toPlainText()); }

void SvgDialog::UpdatePreview() {
    const std::string text = SvgText();
    MemoryInputStream stream(text.data(), text.size());
    // Brings the layout up to date now, as the constructor measures the image label before the
    // dialog has been shown.
    m_form->horizontalLayout->update();
    m_form->horizontalLayout->activate();
    const int side = std::min(m_form->svgImage->width(), m_form->svgImage->height());
    XmlErrorLocation location;
    std::unique_ptr<Bitmap> bitmap = m_framework->SvgToBitmap(stream, &location, side);
    // Too tall a picture is rendered anew at a smaller size instead of being scaled: with side 300
    // and a height of 600 the new size is 150. The stream was read by the first attempt and must
    // go back to its start.
    if (bitmap && bitmap->Height() > side) {
        stream.SeekTo(0);
        bitmap =
            m_framework->SvgToBitmap(stream, &location, static_cast<int32_t>(side * (double(side) / bitmap->Height())));
    }
    QList<QTextEdit::ExtraSelection> marks;
    if (!bitmap) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = m_form->svgText->textCursor();
        const qsizetype at = CharacterPosition(text, location.byteIndex);
        // characterCount includes the closing paragraph separator, so one less is the last
        // position a cursor can take.
        const int documentEnd = m_form->svgText->document()->characterCount() - 1;
        mark.cursor.setPosition(static_cast<int>(std::max<qsizetype>(at - KErrorMarkReach, 0)));
        mark.cursor.setPosition(static_cast<int>(std::min<qsizetype>(at + KErrorMarkReach, documentEnd)),
                                QTextCursor::KeepAnchor);
        mark.format.setFontUnderline(true);
        mark.format.setUnderlineColor(QColor(255, 0, 0));
        mark.format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        mark.format.setForeground(QBrush(QColor(255, 0, 0), Qt::SolidPattern));
        marks.append(mark);
        m_form->svgImage->setText(
            QString::asprintf("error at line %d, column %d", int(location.lineNumber), int(location.columnNumber)));
    }
    // Set on success as well: the empty list then removes the marks of an earlier error.
    m_form->svgText->setExtraSelections(marks);
    if (!bitmap)
        return;
    QImage image(bitmap->Width(), bitmap->Height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    CopyBitmapToImage(*bitmap, image);
    m_form->svgImage->setPixmap(QPixmap::fromImage(image));
}

void SvgDialog::on_updateButton_clicked() { UpdatePreview(); }

// Inserting replaces the selection and leaves none, so the start is remembered and the new colour
// selected again; "#ff0000" put in at 10 selects 10 to 17, ready for another pick. textCursor
// returns a copy, hence setTextCursor. An empty colour leaves the text alone.
void SvgDialog::on_pickColorButton_clicked() {
    QTextCursor cursor = m_form->svgText->textCursor();
    const int start = cursor.selectionStart();
    const std::string color = PickColor(this, ToUtf8Text(cursor.selectedText()), AlphaChannel::Hidden);
    if (color.empty())
        return;
    const QString text = FromUtf8Text(color);
    cursor.insertText(text);
    cursor.setPosition(start);
    cursor.setPosition(start + static_cast<int>(text.size()), QTextCursor::KeepAnchor);
    m_form->svgText->setTextCursor(cursor);
    UpdatePreview();
}

// Keeps the colour button usable only while the selection as a whole reads as a colour, since that
// selection is what gets replaced.
void SvgDialog::on_svgText_selectionChanged() {
    m_form->pickColorButton->setEnabled(IsWholeColorText(m_form->svgText->textCursor().selectedText()));
}

void SvgDialog::on_undoButton_clicked() {
    m_form->svgText->undo();
    UpdatePreview();
}

void SvgDialog::on_redoButton_clicked() {
    m_form->svgText->redo();
    UpdatePreview();
}
