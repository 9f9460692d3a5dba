#pragma once

#include <memory>
#include <string>

#include <QDialog>

class CStyleNode;
class QLineEdit;

namespace Ui {
class PolygonStyleDialog;
}

namespace ZandrivelCore {
class Legend;
}

// Edits one shape element field by field: fill and border colour, border
// width, opacity, dashes, and whether it is drawn in 3D where objects have a
// height. Every change goes into the node at once, and a preview shows the
// element alone on a sample area. A cancel is the caller's to undo.
class PolygonStyleDialog : public QDialog {
    Q_OBJECT

public:
    // Fills the fields from the node's attributes and draws the preview;
    // node and legend stay the caller's.
    PolygonStyleDialog(QWidget* parent, CStyleNode* node, ZandrivelCore::Legend* legend);
    ~PolygonStyleDialog() override;

    // Draws the preview of the element as it now is: turned by 20 degrees
    // when drawn in 3D, flat otherwise. A failed drawing, or a value the style
    // compiler rejects, keeps the old picture.
    void UpdatePreview();
    // How many preview pictures the legend has drawn since construction.
    int PreviewDrawCount() const noexcept { return m_previewDrawCount; }
    // The form's widgets under their object names.
    Ui::PolygonStyleDialog& Form() noexcept { return *m_form; }

private Q_SLOTS:
    void on_fillColorText_editingFinished();
    void on_borderColorText_editingFinished();
    void on_borderWidthText_editingFinished();
    void on_opacityText_editingFinished();
    void on_dashArrayText_editingFinished();
    void on_drawHeightCheckBox_stateChanged(int aState);
    void on_fillColorButton_clicked();
    void on_borderColorButton_clicked();

private:
    // Writes the field into the attribute and redraws, unless the text is the attribute's value already.
    void TextEdited(const std::string& attribute, QLineEdit* field);
    void PickColorFor(const std::string& attribute, QLineEdit* field);

    std::unique_ptr<Ui::PolygonStyleDialog> m_form;
    CStyleNode* m_node;
    ZandrivelCore::Legend* m_legend;
    int m_previewDrawCount = 0;
};
