/*
 * Shows a style sheet as an editable tree and sends a double-click on a node to the editor that
 * suits its element. The widgets are built only after the model has read the text, and the slots
 * and the note under the tree rely on them. An accepted edit goes into the node first and then
 * into the samples it can affect, which the model reports to the view. Apply sends out the whole
 * tree as text and leaves the dialog open, while Ok and Cancel just end it with their result.
 */
#include "dialogs/StyleDialog.h"

#include "api/framework/Framework.h"
#include "api/legend/Legend.h"
#include "dialogs/AttributeDialog.h"
#include "dialogs/LineStyleDialog.h"
#include "dialogs/PolygonStyleDialog.h"
#include "dialogs/StyleNode.h"
#include "dialogs/SvgDialog.h"
#include "dialogs/TextConversion.h"
#include "ui_StyleDialog.h"

#include <map>

#include <QPushButton>

StyleDialog::StyleDialog(QWidget* parent, ZandrivelCore::Framework* framework, const std::string& styleSheet,
                         std::unique_ptr<ZandrivelCore::Legend> legend)
    : QDialog(parent), m_framework(framework), m_legend(std::move(legend)),
      m_model(this, framework, styleSheet, m_legend.get()) {
    // Without a readable text m_form stays null, so a caller has to check ErrorMessage before it
    // uses Form or runs the dialog.
    if (!m_model.ErrorMessage().empty())
        return;
    m_form = std::make_unique<Ui::StyleDialog>();
    m_form->setupUi(this);
    // The view takes ownership of neither the model nor the delegate; both are members of the
    // dialog.
    m_form->styleTree->setModel(&m_model);
    m_form->styleTree->setItemDelegate(&m_delegate);
    // Needs the model and the delegate in place, because the width comes from the size hints of
    // the labels.
    m_form->styleTree->resizeColumnToContents(0);
    UpdateUnreachableConditionsNote();
    if (m_framework)
        setWindowTitle(QStringLiteral("edit the custom style sheet and apply it to ") +
                       FromEngineText(m_framework->MainDataSetName()));
}

StyleDialog::~StyleDialog() {
    // The tree view lets go of the model and the delegate before they go.
    m_form.reset();
    // Left to the base class, the child widgets would be deleted only after the members, with the
    // view still pointing at a destroyed model. The model is a child too but no widget, so this
    // search passes it by.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

std::string StyleDialog::EditedStyleSheet() const { return m_model.WriteStyleSheet(); }

std::string StyleDialog::InitialStyleSheet() const { return m_model.Text(); }

void StyleDialog::on_buttonBox_accepted() { accept(); }

void StyleDialog::on_buttonBox_rejected() { reject(); }

// The box reports Ok and Cancel here as well, so only the Apply button may emit the sheet.
void StyleDialog::on_buttonBox_clicked(QAbstractButton* aButton) {
    if (aButton == m_form->buttonBox->button(QDialogButtonBox::Apply))
        Q_EMIT ApplyStyleSheet(EditedStyleSheet());
}

void StyleDialog::on_styleTree_doubleClicked(const QModelIndex& index) {
    if (!index.isValid())
        return;
    CStyleNode* node = m_model.Node(index);
    if (node->Name() == "svg") {
        SvgDialog editor(this, m_framework, node);
        if (editor.exec() == QDialog::Accepted)
            EditSvg(node, editor.SvgText());
        return;
    }
    // Both elements are edited as lines; a name that matches none of these cases falls through to
    // the plain attribute editor.
    if (node->Name() == "line" || node->Name() == "highlight") {
        LineStyleDialog editor(this, node, m_legend.get());
        EditWithPreviews(node, editor);
        return;
    }
    if (node->Name() == "shape") {
        PolygonStyleDialog editor(this, node, m_legend.get());
        EditWithPreviews(node, editor);
        return;
    }
    EditAttributes(node);
}

void StyleDialog::EditWithPreviews(CStyleNode* node, QDialog& editor) {
    // The editor writes into the node as the user types, so that its previews
    // follow; the copy undoes all of it, removed attributes too, on a cancel.
    const std::map<std::string, std::string> before = node->Attributes();
    if (editor.exec() != QDialog::Accepted) {
        node->SetAttributes(before);
        return;
    }
    // The node's siblings draw it in their samples too.
    m_model.UpdateSamples(node->Parent());
}

// The node is written only after an accept, so a cancel has nothing to undo, unlike in
// EditWithPreviews.
void StyleDialog::EditAttributes(CStyleNode* node) {
    AttributeDialog editor(this, node->Name(), node->Attributes());
    if (editor.exec() != QDialog::Accepted)
        return;
    node->SetAttributes(editor.Attributes());
    // The node's siblings draw it in their samples too (a label beside a line).
    m_model.UpdateSamples(node->Parent());
    // The edit may have switched enableDefault on or off, or renamed a layer listed in the note.
    UpdateUnreachableConditionsNote();
}

void StyleDialog::EditSvg(CStyleNode* node, const std::string& svgText) {
    const std::unique_ptr<CStyleTreeNode> read = ReadSvgElement(svgText, m_model.Entities());
    if (!read)
        return;
    node->BuildFromXml(*read);
    // Redraws just this node and its parent, not the siblings as the attribute edits do.
    m_model.MakeSample(node);
    if (node->Parent())
        m_model.MakeSample(node->Parent());
}

void StyleDialog::UpdateUnreachableConditionsNote() {
    const std::vector<CStyleNode*> layers = m_model.UnreachableConditionLayers();
    QStringList names;
    for (const CStyleNode* layer : layers) {
        const std::string name = layer->Attribute("name");
        // A layer without a name attribute is listed by its tree label, so that no entry in the
        // note is blank.
        names << (name.empty() ? layer->Label() : FromUtf8Text(name));
    }
    m_form->enableDefaultNote->setVisible(!layers.empty());
    m_form->enableDefaultNote->setText(
        layers.empty()
            ? QString()
            : QStringLiteral("enableDefault is on beside conditions, so the conditions are never used, in: ") +
                  names.join(QStringLiteral(", ")));
}
