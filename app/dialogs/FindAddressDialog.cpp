/*
 * Builds the generated address form and deletes it where its type is complete.
 */
#include "dialogs/FindAddressDialog.h"

#include "ui_FindAddressDialog.h"

FindAddressDialog::FindAddressDialog(QWidget* parent)
    : QDialog(parent), m_form(std::make_unique<Ui::FindAddressDialog>()) {
    m_form->setupUi(this);
}

FindAddressDialog::~FindAddressDialog() = default;
