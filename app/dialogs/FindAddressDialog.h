#pragma once

#include <memory>

#include <QDialog>

namespace Ui {
class FindAddressDialog;
}

// The "Find Address" form: one line edit for each of the ten parts of a
// structured address, in the order of the parts of an address. It holds no
// logic; the map view fills the fields, runs it and reads them back.
class FindAddressDialog : public QDialog {
    Q_OBJECT

public:
    // Builds the form.
    explicit FindAddressDialog(QWidget* parent = nullptr);
    ~FindAddressDialog() override;

    // The form's widgets under their object names; the owner writes and reads them.
    Ui::FindAddressDialog& Form() noexcept { return *m_form; }

private:
    std::unique_ptr<Ui::FindAddressDialog> m_form;
};
