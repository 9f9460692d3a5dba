#pragma once

#include <functional>
#include <memory>
#include <utility>

#include <QDialog>

namespace Ui {
class LocationDialog;
}

// The "Go to Location" form: a longitude and a latitude in degrees; the owner
// may hide the latitude row and relabel the first to take a grid reference.
class LocationDialog : public QDialog {
    Q_OBJECT

public:
    // Builds the form.
    explicit LocationDialog(QWidget* parent);
    ~LocationDialog() override;

    // The form's widgets under their object names; the owner writes and reads them.
    Ui::LocationDialog& Form() noexcept { return *m_form; }
    // Runs when the user accepts; false keeps the dialog open, so that the
    // owner can say what is wrong and the user can mend the entries.
    void SetAcceptCheck(std::function<bool()> check) { m_acceptCheck = std::move(check); }

public Q_SLOTS:
    // Closes the dialog as accepted unless the accept check refuses.
    void accept() override;

private:
    std::unique_ptr<Ui::LocationDialog> m_form;
    std::function<bool()> m_acceptCheck;
};
