#pragma once

#include "dialogs/StyleItemDelegate.h"
#include "dialogs/StyleModel.h"

#include <memory>
#include <string>

#include <QDialog>

class CStyleNode;
class QAbstractButton;

namespace Ui {
class StyleDialog;
}

namespace ZandrivelCore {
class Framework;
class Legend;
} // namespace ZandrivelCore

// The custom style sheet as a tree with samples, edited element by element
// while the map stays usable: Apply hands the edited sheet to the map view,
// Ok keeps it, Cancel goes back to the sheet the editor was opened with.
class StyleDialog : public QDialog {
    Q_OBJECT

public:
    // Reads the text; only when it was read does the dialog get its widgets
    // (see ErrorMessage). The legend draws the samples and is owned from here on.
    StyleDialog(QWidget* parent, ZandrivelCore::Framework* framework, const std::string& styleSheet,
                std::unique_ptr<ZandrivelCore::Legend> legend);
    ~StyleDialog() override;

    // Empty when the text was read; else the parser's words or "not a Zandrivel style sheet".
    const std::string& ErrorMessage() const noexcept { return m_model.ErrorMessage(); }
    // Up to 32 bytes of the text where reading stopped.
    const std::string& ErrorContext() const noexcept { return m_model.ErrorContext(); }
    // The current tree as style-sheet text.
    std::string EditedStyleSheet() const;
    // The text the dialog was opened with.
    std::string InitialStyleSheet() const;
    CStyleModel& Model() noexcept { return m_model; }
    // The form's widgets under their object names; only after a successful read.
    Ui::StyleDialog& Form() noexcept { return *m_form; }

Q_SIGNALS:
    void ApplyStyleSheet(std::string aStyleSheet);

private Q_SLOTS:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
    void on_styleTree_doubleClicked(const QModelIndex& index);
    void on_buttonBox_clicked(QAbstractButton* aButton);

private:
    // Replaces the svg node by the first svg element of the edited text; a
    // text without one, or one that cannot be read, changes nothing.
    void EditSvg(CStyleNode* node, const std::string& svgText);
    void EditAttributes(CStyleNode* node);
    // Runs a line or shape editor on the node; a cancel puts back the attributes it had.
    void EditWithPreviews(CStyleNode* node, QDialog& editor);
    // Names the layers whose conditions are never reached, under the tree.
    void UpdateUnreachableConditionsNote();

    std::unique_ptr<Ui::StyleDialog> m_form;
    ZandrivelCore::Framework* m_framework;
    std::unique_ptr<ZandrivelCore::Legend> m_legend;
    CStyleModel m_model;
    CStyleItemDelegate m_delegate;
};
