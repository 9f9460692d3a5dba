/*
 * Edits the line attributes of one style node and shows the outcome as nine pictures, one per map
 * scale. The constructor fills the fields from the node and draws the first pictures. Later, a
 * finished edit or a picked colour goes through TextEdited or PickColorFor into the node, and a
 * true result from the helper leads to UpdatePreviews. That readies the legend with a sheet made
 * from the node, and DrawPreview then draws a sample line from the legend at each scale.
 */
#include "dialogs/LineStyleDialog.h"

#include "api/legend/Legend.h"
#include "dialogs/StyleNode.h"
#include "dialogs/StylePreview.h"
#include "dialogs/TextConversion.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/Point.h"
#include "graphics/bitmap/Bitmap.h"
#include "ui_LineStyleDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

using namespace ZandrivelCore;

// The node is read here and changed by the slots, so it must not be null and must outlive their
// use. A null legend only turns the previews off.
LineStyleDialog::LineStyleDialog(QWidget* parent, CStyleNode* node, Legend* legend)
    : QDialog(parent), m_form(std::make_unique<Ui::LineStyleDialog>()), m_node(node), m_legend(legend) {
    m_form->setupUi(this);
    // Each attribute name must match the one in the field's editingFinished slot below; otherwise
    // a field would show one attribute and write another.
    const std::pair<QLineEdit*, const char*> fields[] = {
        {m_form->lineColorText, "fill"},
        {m_form->lineWidthText, "width"},
        {m_form->borderColorText, "border"},
        {m_form->borderWidthText, "borderWidth"},
        {m_form->centerLineColorText, "centerLine"},
        {m_form->centerLineWidthText, "centerLineWidth"},
        {m_form->lineDashText, "dashArray"},
        {m_form->opacityText, "opacity"},
        {m_form->truncationAtStartText, "truncationAtStart"},
        {m_form->truncationAtEndText, "truncationAtEnd"},
    };
    for (const auto& [field, attribute] : fields)
        field->setText(FromUtf8Text(m_node->Attribute(attribute)));
    // Only a highlight is drawn at a distance from its line.
    if (m_node->Name() == "highlight") {
        m_form->distanceText->setText(FromUtf8Text(m_node->Attribute("distance")));
    } else {
        // Hiding the field also keeps the user from giving a distance to an element of another
        // kind.
        m_form->distanceLabel->hide();
        m_form->distanceText->hide();
    }
    UpdatePreviews();
}

LineStyleDialog::~LineStyleDialog() = default;

void LineStyleDialog::UpdatePreviews() {
    if (!m_legend)
        return;
    // The sheet comes from the node, not from the fields, so an edit must reach the node first.
    // One preparation serves all nine pictures, as only the scale differs between them.
    const bool readable = PrepareElementPreview(*m_legend, ElementPreviewStyleSheet(*m_node));
    const PreviewSheet sheet = readable ? PreviewSheet::Readable : PreviewSheet::Unreadable;
    DrawPreview(m_form->scale0, m_form->image0, 5000, sheet);
    DrawPreview(m_form->scale1, m_form->image1, 10000, sheet);
    DrawPreview(m_form->scale2, m_form->image2, 25000, sheet);
    DrawPreview(m_form->scale3, m_form->image3, 50000, sheet);
    DrawPreview(m_form->scale4, m_form->image4, 100000, sheet);
    DrawPreview(m_form->scale5, m_form->image5, 250000, sheet);
    DrawPreview(m_form->scale6, m_form->image6, 500000, sheet);
    DrawPreview(m_form->scale7, m_form->image7, 1000000, sheet);
    DrawPreview(m_form->scale8, m_form->image8, 2500000, sheet);
}

void LineStyleDialog::DrawPreview(QLabel* scaleLabel, QLabel* pictureLabel, int32_t scale, PreviewSheet sheet) {
    // Set before the check below, so a row without a picture still shows its scale, such as
    // "1:25000".
    scaleLabel->setText(QStringLiteral("1:") + QString::number(scale));
    // Drawn from the legend's last sheet, the picture would show another look than the element's.
    if (sheet == PreviewSheet::Unreadable) {
        pictureLabel->setPixmap(QPixmap());
        return;
    }
    // Each call adds its own sample line, so the legend is emptied first; otherwise later pictures
    // would also hold the lines of earlier ones.
    m_legend->Clear();
    m_legend->AddMapObjectLine(1, String("_temp"), 2048, String(), String());
    Result result(Result::Success);
    // A preview that cannot be drawn comes back empty and shows as an empty picture.
    const Bitmap drawn = m_legend->CreateBitmap(2, "cm", Point{}, scale, result);
    // Counts empty results too, but not unreadable sheets, which return above; a full update with
    // a readable sheet adds nine.
    ++m_previewDrawCount;
    pictureLabel->setPixmap(PixmapOfBitmap(drawn));
}

// Qt sends editingFinished on Return or loss of focus, not on each keystroke, so typing a value
// does not redraw nine pictures per character.
void LineStyleDialog::TextEdited(const std::string& attribute, QLineEdit* field) {
    if (WriteFieldIntoNode(*m_node, attribute, *field))
        UpdatePreviews();
}

// Text set by code sends no editingFinished, so a picked colour needs this path of its own to
// reach the node and the previews.
void LineStyleDialog::PickColorFor(const std::string& attribute, QLineEdit* field) {
    if (PickColorIntoNode(this, *m_node, attribute, *field))
        UpdatePreviews();
}

void LineStyleDialog::on_lineColorText_editingFinished() { TextEdited("fill", m_form->lineColorText); }
void LineStyleDialog::on_lineWidthText_editingFinished() { TextEdited("width", m_form->lineWidthText); }
void LineStyleDialog::on_borderColorText_editingFinished() { TextEdited("border", m_form->borderColorText); }
void LineStyleDialog::on_borderWidthText_editingFinished() { TextEdited("borderWidth", m_form->borderWidthText); }
void LineStyleDialog::on_centerLineColorText_editingFinished() {
    TextEdited("centerLine", m_form->centerLineColorText);
}
void LineStyleDialog::on_centerLineWidthText_editingFinished() {
    TextEdited("centerLineWidth", m_form->centerLineWidthText);
}
void LineStyleDialog::on_lineDashText_editingFinished() { TextEdited("dashArray", m_form->lineDashText); }
void LineStyleDialog::on_opacityText_editingFinished() { TextEdited("opacity", m_form->opacityText); }
void LineStyleDialog::on_truncationAtStartText_editingFinished() {
    TextEdited("truncationAtStart", m_form->truncationAtStartText);
}
void LineStyleDialog::on_truncationAtEndText_editingFinished() {
    TextEdited("truncationAtEnd", m_form->truncationAtEndText);
}
void LineStyleDialog::on_distanceText_editingFinished() { TextEdited("distance", m_form->distanceText); }
// Each colour button uses the same attribute and field as that field's editingFinished slot, so
// typing and picking change the same value.
void LineStyleDialog::on_lineColorButton_clicked() { PickColorFor("fill", m_form->lineColorText); }
void LineStyleDialog::on_borderColorButton_clicked() { PickColorFor("border", m_form->borderColorText); }
void LineStyleDialog::on_centerLineColorButton_clicked() { PickColorFor("centerLine", m_form->centerLineColorText); }
