/*
 * Keeps the dialog open until the owner's check returns true; with no check set, accepting closes
 * it at once.
 */
#include "dialogs/LocationDialog.h"

#include "ui_LocationDialog.h"

LocationDialog::LocationDialog(QWidget* parent) : QDialog(parent), m_form(std::make_unique<Ui::LocationDialog>()) {
    m_form->setupUi(this);
}

LocationDialog::~LocationDialog() = default;

void LocationDialog::accept() {
    if (m_acceptCheck && !m_acceptCheck())
        return;
    QDialog::accept();
}
