#pragma once

#include <memory>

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

private:
    std::unique_ptr<Ui::LocationDialog> m_form;
};
