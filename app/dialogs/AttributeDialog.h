#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <QDialog>

class QLineEdit;

namespace Ui {
class AttributeDialog;
}

// The general element editor of the style-sheet editor: the element's name
// above up to sixteen rows of attribute name and value, in name order, that
// the user changes, clears or fills; a colour can be picked for a selected
// colour text.
class AttributeDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int KRowCount = 16;

    // Fills the rows from the attributes (UTF-8) in name order.
    AttributeDialog(QWidget* parent, const std::string& elementName,
                    const std::map<std::string, std::string>& attributes);
    ~AttributeDialog() override;

    // The attributes of the rows that have both a name and a value, a later
    // row winning over an earlier one of the same name; attributes that did
    // not fit into the rows stay unless a row now names them.
    std::map<std::string, std::string> Attributes() const;
    // The form's widgets under their object names.
    Ui::AttributeDialog& Form() noexcept { return *m_form; }

private Q_SLOTS:
    void on_text01_selectionChanged();
    void on_text02_selectionChanged();
    void on_text03_selectionChanged();
    void on_text04_selectionChanged();
    void on_text05_selectionChanged();
    void on_text06_selectionChanged();
    void on_text07_selectionChanged();
    void on_text08_selectionChanged();
    void on_text09_selectionChanged();
    void on_text10_selectionChanged();
    void on_text11_selectionChanged();
    void on_text12_selectionChanged();
    void on_text13_selectionChanged();
    void on_text14_selectionChanged();
    void on_text15_selectionChanged();
    void on_text16_selectionChanged();
    void on_pickColorButton_clicked();

private:
    // Offers Pick Color... when the field's whole selection is one colour text.
    void SelectionChanged(QLineEdit* field);

    std::unique_ptr<Ui::AttributeDialog> m_form;
    std::array<std::pair<QLineEdit*, QLineEdit*>, KRowCount> m_rows{};
    // Attributes beyond the rows, kept as they were.
    std::map<std::string, std::string> m_notShown;
    QLineEdit* m_colorTarget = nullptr;
};
