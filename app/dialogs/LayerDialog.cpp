/*
 * Creates the layer form's widgets inside the dialog, adding no behaviour.
 */
#include "dialogs/LayerDialog.h"

#include "ui_LayerDialog.h"

LayerDialog::LayerDialog(QWidget* parent) : QDialog(parent), m_form(std::make_unique<Ui::LayerDialog>()) {
    m_form->setupUi(this);
}

LayerDialog::~LayerDialog() = default;
