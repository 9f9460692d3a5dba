#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QDialog>

class CStyleNode;
class QLabel;
class QLineEdit;

namespace Ui {
class LineStyleDialog;
}

namespace ZandrivelCore {
class Legend;
}

// Edits one line or highlight element field by field: colour, width, border,
// centre line, dashes, opacity, truncation and a highlight's distance. Every
// change goes into the node at once, and nine previews show the element
// alone on a sample line at scales from 1:5000 to 1:2500000. A cancel is the
// caller's to undo.
class LineStyleDialog : public QDialog {
    Q_OBJECT

public:
    // Fills the fields from the node's attributes and draws the previews;
    // node and legend stay the caller's.
    LineStyleDialog(QWidget* parent, CStyleNode* node, ZandrivelCore::Legend* legend);
    ~LineStyleDialog() override;

    // Draws the nine previews of the element as it now is; a value the style
    // compiler rejects leaves them empty.
    void UpdatePreviews();
    // How many preview pictures the legend has drawn since construction.
    int PreviewDrawCount() const noexcept { return m_previewDrawCount; }
    // The form's widgets under their object names.
    Ui::LineStyleDialog& Form() noexcept { return *m_form; }

private Q_SLOTS:
    void on_lineColorText_editingFinished();
    void on_lineWidthText_editingFinished();
    void on_borderColorText_editingFinished();
    void on_borderWidthText_editingFinished();
    void on_centerLineColorText_editingFinished();
    void on_centerLineWidthText_editingFinished();
    void on_lineDashText_editingFinished();
    void on_opacityText_editingFinished();
    void on_truncationAtStartText_editingFinished();
    void on_truncationAtEndText_editingFinished();
    void on_distanceText_editingFinished();
    void on_lineColorButton_clicked();
    void on_borderColorButton_clicked();
    void on_centerLineColorButton_clicked();

private:
    // Writes the field into the attribute and redraws, unless the text is the attribute's value already.
    void TextEdited(const std::string& attribute, QLineEdit* field);
    void PickColorFor(const std::string& attribute, QLineEdit* field);
    // Whether the legend could read the element's preview sheet.
    enum class PreviewSheet {
        Readable,
        Unreadable,
    };
    // Shows the scale and draws the element at it; an unreadable sheet gives an empty picture.
    void DrawPreview(QLabel* scaleLabel, QLabel* pictureLabel, int32_t scale, PreviewSheet sheet);

    std::unique_ptr<Ui::LineStyleDialog> m_form;
    CStyleNode* m_node;
    ZandrivelCore::Legend* m_legend;
    int m_previewDrawCount = 0;
};
