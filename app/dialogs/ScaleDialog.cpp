/*
 * Builds the scale form's widgets and leaves their values to the owner.
 */
#include "dialogs/ScaleDialog.h"

#include "ui_ScaleDialog.h"

ScaleDialog::ScaleDialog(QWidget* parent) : QDialog(parent), m_form(std::make_unique<Ui::ScaleDialog>()) {
    m_form->setupUi(this);
}

ScaleDialog::~ScaleDialog() = default;
