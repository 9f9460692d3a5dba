#pragma once

#include <memory>

#include <QDialog>
#include <QString>

namespace Ui {
class OnlineMapDialog;
}

// The "Open an online map" form: the web address of an online map and its
// access key, which the owner reads back after the user accepts. The key is
// shown masked.
class OnlineMapDialog : public QDialog {
    Q_OBJECT

public:
    // Builds the form with the street tileset's address of the vector-tile
    // service (its base address a setting) in the address field.
    explicit OnlineMapDialog(QWidget* parent = nullptr);
    ~OnlineMapDialog() override;

    // The form's widgets under their object names; the owner reads them.
    Ui::OnlineMapDialog& Form() noexcept { return *m_form; }

    // The address the form starts with.
    static QString DefaultAddress();

private:
    std::unique_ptr<Ui::OnlineMapDialog> m_form;
};
