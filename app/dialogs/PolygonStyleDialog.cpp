/*
 * Shows a style node's attributes in a form and writes each edit straight back into the node. Text
 * fields, colour buttons and the 3D check box all end in UpdatePreview, which builds a style sheet
 * from the node and lets the legend draw it. The node must therefore hold the new value before the
 * preview is asked for. The legend is borrowed, so its sample rotation is put back after each
 * drawing.
 */
#include "dialogs/PolygonStyleDialog.h"

#include "api/legend/Legend.h"
#include "dialogs/StyleNode.h"
#include "dialogs/StylePreview.h"
#include "dialogs/TextConversion.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/Point.h"
#include "graphics/bitmap/Bitmap.h"
#include "ui_PolygonStyleDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalBlocker>

using namespace ZandrivelCore;

namespace {

// The turn that shows the sides of a shape drawn in 3D.
constexpr double KShapePreviewRotationDegrees = 20;

} // namespace

PolygonStyleDialog::PolygonStyleDialog(QWidget* parent, CStyleNode* node, Legend* legend)
    : QDialog(parent), m_form(std::make_unique<Ui::PolygonStyleDialog>()), m_node(node), m_legend(legend) {
    m_form->setupUi(this);
    const std::pair<QLineEdit*, const char*> fields[] = {
        {m_form->fillColorText, "fill"},          {m_form->borderColorText, "border"},
        {m_form->borderWidthText, "borderWidth"}, {m_form->opacityText, "opacity"},
        {m_form->dashArrayText, "dashArray"},
    };
    // Setting text from code sends no editingFinished, so filling the fields writes nothing back.
    for (const auto& [field, attribute] : fields)
        field->setText(FromUtf8Text(m_node->Attribute(attribute)));
    {
        // Showing the value is no edit: only the user's click writes "height".
        const QSignalBlocker quiet(m_form->drawHeightCheckBox);
        m_form->drawHeightCheckBox->setChecked(m_node->Attribute("height") == "yes");
    }
    // Comes after the check box is set, because the preview takes its rotation from the box and
    // not from the node.
    UpdatePreview();
}

PolygonStyleDialog::~PolygonStyleDialog() = default;

void PolygonStyleDialog::UpdatePreview() {
    // Without a legend the form still edits the node; only the picture is missing.
    if (!m_legend)
        return;
    // Drawn from the legend's last sheet, the picture would show another look
    // than the element's: a sheet that cannot be read keeps the last picture.
    if (!PrepareElementPreview(*m_legend, ElementPreviewStyleSheet(*m_node)))
        return;
    m_legend->Clear();
    // The top height of an extruded shape; only a shape drawn in 3D shows it.
    String attributes;
    attributes.SetAttribute(String("_t"), String("40"));
    const bool turned = m_form->drawHeightCheckBox->isChecked();
    if (turned)
        m_legend->SetSampleRotation(KShapePreviewRotationDegrees);
    m_legend->AddMapObjectLine(2, String("_temp"), 2048, attributes, String());
    Result result(Result::Success);
    const Bitmap drawn = m_legend->CreateBitmap(2, "cm", Point{}, 0, result);
    // Counted before the result is looked at, so a drawing that reports failure counts too.
    ++m_previewDrawCount;
    // The legend outlives this call and belongs to the caller; a rotation left on would turn its
    // later samples as well.
    if (turned)
        m_legend->SetSampleRotation(0);
    if (result.Code() == Result::Success)
        m_form->image->setPixmap(PixmapOfBitmap(drawn));
}

void PolygonStyleDialog::TextEdited(const std::string& attribute, QLineEdit* field) {
    if (WriteFieldIntoNode(*m_node, attribute, *field))
        UpdatePreview();
}

void PolygonStyleDialog::PickColorFor(const std::string& attribute, QLineEdit* field) {
    // The preview is redrawn only when the picker reports true, so a refused pick costs no
    // drawing.
    if (PickColorIntoNode(this, *m_node, attribute, *field))
        UpdatePreview();
}

void PolygonStyleDialog::on_drawHeightCheckBox_stateChanged(int aState) {
    // Unchecking writes an empty text rather than "no"; the constructor shows anything but "yes"
    // as unchecked.
    m_node->SetAttribute("height", aState == Qt::Checked ? "yes" : "");
    UpdatePreview();
}

void PolygonStyleDialog::on_fillColorText_editingFinished() { TextEdited("fill", m_form->fillColorText); }
void PolygonStyleDialog::on_borderColorText_editingFinished() { TextEdited("border", m_form->borderColorText); }
void PolygonStyleDialog::on_borderWidthText_editingFinished() { TextEdited("borderWidth", m_form->borderWidthText); }
void PolygonStyleDialog::on_opacityText_editingFinished() { TextEdited("opacity", m_form->opacityText); }
void PolygonStyleDialog::on_dashArrayText_editingFinished() { TextEdited("dashArray", m_form->dashArrayText); }
void PolygonStyleDialog::on_fillColorButton_clicked() { PickColorFor("fill", m_form->fillColorText); }
void PolygonStyleDialog::on_borderColorButton_clicked() { PickColorFor("border", m_form->borderColorText); }
