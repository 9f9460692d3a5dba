#pragma once

#include <memory>
#include <string>

#include <QDialog>

class CStyleNode;

namespace Ui {
class SvgDialog;
}

namespace ZandrivelCore {
class Framework;
}

// Edits the text of one svg element beside a preview the engine draws from
// it; a text that cannot be drawn shows where it fails instead. A colour can
// be picked for a selected colour text.
class SvgDialog : public QDialog {
    Q_OBJECT

public:
    // Shows the node's printed SVG and its preview; the node is only read.
    SvgDialog(QWidget* parent, ZandrivelCore::Framework* framework, const CStyleNode* node);
    ~SvgDialog() override;

    // The edited text as UTF-8.
    std::string SvgText() const;
    // Draws the text into the preview, or marks the failure in the text.
    void UpdatePreview();
    // The form's widgets under their object names.
    Ui::SvgDialog& Form() noexcept { return *m_form; }

private Q_SLOTS:
    void on_updateButton_clicked();
    void on_pickColorButton_clicked();
    void on_svgText_selectionChanged();
    void on_undoButton_clicked();
    void on_redoButton_clicked();

private:
    ZandrivelCore::Framework* m_framework;
    std::unique_ptr<Ui::SvgDialog> m_form;
    const CStyleNode* m_node;
};
