#pragma once

#include <memory>

#include <QDialog>

namespace Ui {
class LayerDialog;
}

// The "Show Layers" form: a sorted list of layer names, each with a check
// box that the owner sets from, and reads back into, the enabled layers.
class LayerDialog : public QDialog {
    Q_OBJECT

public:
    // Builds the form.
    explicit LayerDialog(QWidget* parent);
    ~LayerDialog() override;

    // The form's widgets under their object names; the owner writes and reads them.
    Ui::LayerDialog& Form() noexcept { return *m_form; }

private:
    std::unique_ptr<Ui::LayerDialog> m_form;
};
