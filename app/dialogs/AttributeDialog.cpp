/*
 * Shows an element's attributes as rows of name and value fields and builds a fresh map from the
 * fields on request. The constructor pairs the fields in m_rows and puts what finds no row into
 * m_notShown; Attributes() joins the two again. Apart from that, the value fields' selection slots
 * go through SelectionChanged, which keeps in m_colorTarget the field that the colour button's
 * slot rewrites.
 */
#include "dialogs/AttributeDialog.h"

#include "dialogs/AppHelpers.h"
#include "dialogs/TextConversion.h"
#include "ui_AttributeDialog.h"

#include <QLineEdit>

AttributeDialog::AttributeDialog(QWidget* parent, const std::string& elementName,
                                 const std::map<std::string, std::string>& attributes)
    : QDialog(parent), m_form(std::make_unique<Ui::AttributeDialog>()) {
    // Creates the widgets used below and connects the on_..._... slots by name, so a renamed slot
    // loses its signal without a compile error.
    m_form->setupUi(this);
    m_form->elementName->setText(FromUtf8Text(elementName));
    // The order decides which row an attribute lands in and, in Attributes(), which of two rows
    // with the same name wins.
    m_rows = {std::pair{m_form->name01, m_form->text01}, std::pair{m_form->name02, m_form->text02},
              std::pair{m_form->name03, m_form->text03}, std::pair{m_form->name04, m_form->text04},
              std::pair{m_form->name05, m_form->text05}, std::pair{m_form->name06, m_form->text06},
              std::pair{m_form->name07, m_form->text07}, std::pair{m_form->name08, m_form->text08},
              std::pair{m_form->name09, m_form->text09}, std::pair{m_form->name10, m_form->text10},
              std::pair{m_form->name11, m_form->text11}, std::pair{m_form->name12, m_form->text12},
              std::pair{m_form->name13, m_form->text13}, std::pair{m_form->name14, m_form->text14},
              std::pair{m_form->name15, m_form->text15}, std::pair{m_form->name16, m_form->text16}};
    size_t row = 0;
    for (const auto& [name, value] : attributes) {
        // Of 18 attributes, the first 16 fill rows 0 to 15 and the last two are set aside.
        if (row == m_rows.size()) {
            m_notShown.insert_or_assign(name, value);
            continue;
        }
        m_rows[row].first->setText(FromUtf8Text(name));
        m_rows[row].second->setText(FromUtf8Text(value));
        ++row;
    }
    // Clicking the button leaves the selection it acts on in the value field.
    m_form->pickColorButton->setFocusPolicy(Qt::NoFocus);
}

// Defined where the form's type is complete, as deleting it through the unique_ptr requires.
AttributeDialog::~AttributeDialog() = default;

std::map<std::string, std::string> AttributeDialog::Attributes() const {
    std::map<std::string, std::string> attributes;
    std::map<std::string, std::string> kept = m_notShown;
    for (const auto& [nameField, valueField] : m_rows) {
        const std::string name = ToUtf8Text(nameField->text());
        // A row naming an attribute that did not fit decides it, as any row does.
        kept.erase(name);
        const std::string value = ToUtf8Text(valueField->text());
        // Clearing either field removes the attribute. A blank value does not undo an earlier row:
        // "width" with "2", then "width" with nothing, still gives "2".
        if (!name.empty() && !value.empty())
            attributes.insert_or_assign(name, value);
    }
    // No name can be in both maps here, since each row's name was erased from kept.
    attributes.merge(kept);
    return attributes;
}

void AttributeDialog::SelectionChanged(QLineEdit* field) {
    const bool wholeColor = IsWholeColorText(field->selectedText());
    m_form->pickColorButton->setEnabled(wholeColor);
    m_colorTarget = wholeColor ? field : nullptr;
}

void AttributeDialog::on_pickColorButton_clicked() {
    if (!m_colorTarget)
        return;
    // Both are taken before the insert, which replaces the selection and, through
    // SelectionChanged, can clear m_colorTarget.
    QLineEdit* target = m_colorTarget;
    const int start = target->selectionStart();
    const std::string color = PickColor(this, ToUtf8Text(target->selectedText()), AlphaChannel::Shown);
    if (color.empty())
        return;
    const QString text = FromUtf8Text(color);
    target->insert(text);
    // With "red" selected in "red+blue", picking "#00FF00FF" gives "#00FF00FF+blue" with those
    // nine new characters selected, ready for another pick.
    target->setSelection(start, static_cast<int>(text.size()));
}

// The signal carries no argument, so each field needs its own slot to say which one changed.
void AttributeDialog::on_text01_selectionChanged() { SelectionChanged(m_form->text01); }
void AttributeDialog::on_text02_selectionChanged() { SelectionChanged(m_form->text02); }
void AttributeDialog::on_text03_selectionChanged() { SelectionChanged(m_form->text03); }
void AttributeDialog::on_text04_selectionChanged() { SelectionChanged(m_form->text04); }
void AttributeDialog::on_text05_selectionChanged() { SelectionChanged(m_form->text05); }
void AttributeDialog::on_text06_selectionChanged() { SelectionChanged(m_form->text06); }
void AttributeDialog::on_text07_selectionChanged() { SelectionChanged(m_form->text07); }
void AttributeDialog::on_text08_selectionChanged() { SelectionChanged(m_form->text08); }
void AttributeDialog::on_text09_selectionChanged() { SelectionChanged(m_form->text09); }
void AttributeDialog::on_text10_selectionChanged() { SelectionChanged(m_form->text10); }
void AttributeDialog::on_text11_selectionChanged() { SelectionChanged(m_form->text11); }
void AttributeDialog::on_text12_selectionChanged() { SelectionChanged(m_form->text12); }
void AttributeDialog::on_text13_selectionChanged() { SelectionChanged(m_form->text13); }
void AttributeDialog::on_text14_selectionChanged() { SelectionChanged(m_form->text14); }
void AttributeDialog::on_text15_selectionChanged() { SelectionChanged(m_form->text15); }
void AttributeDialog::on_text16_selectionChanged() { SelectionChanged(m_form->text16); }
