#pragma once

#include <memory>

#include <QDialog>

namespace Ui {
class ScaleDialog;
}

// The "Set Scale" form: one line edit for a scale denominator, which the
// owner writes and reads back as a decimal integer.
class ScaleDialog : public QDialog {
    Q_OBJECT

public:
    // Builds the form.
    explicit ScaleDialog(QWidget* parent);
    ~ScaleDialog() override;

    // The form's widgets under their object names; the owner writes and reads them.
    Ui::ScaleDialog& Form() noexcept { return *m_form; }

private:
    std::unique_ptr<Ui::ScaleDialog> m_form;
};
