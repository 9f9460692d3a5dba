#pragma once

#include <memory>
#include <string>

#include <QDialog>

class QListWidgetItem;

namespace Ui {
class RouteDialog;
}

namespace ZandrivelCore {
class Framework;
}

// The "Routing and Pushpins" form a right click on the map opens: make the
// point the start or the end of the route, add (or edit) a pushpin there, or
// cut the pushpin clicked, with the pushpin's name, description, colour and
// pictogram. It holds no routing logic; the map view fills the form, runs it
// and acts on what it reads back. Its own work is enabling the pushpin
// controls and drawing the pictogram choices in the chosen colour.
class RouteDialog : public QDialog {
    Q_OBJECT

public:
    // Keeps the framework (for drawing the pictograms only), the colour text
    // and the pictogram code (0 for none), builds the form and the list.
    RouteDialog(QWidget* parent, ZandrivelCore::Framework& framework, std::string colorTextUtf8, char16_t glyph);
    ~RouteDialog() override;

    // The form's widgets under their object names; the owner writes and reads them.
    Ui::RouteDialog& Form() noexcept { return *m_form; }
    const Ui::RouteDialog& Form() const noexcept { return *m_form; }
    // The pushpin colour as colour text (UTF-8), as chosen or as given.
    const std::string& ColorText() const noexcept { return m_colorText; }
    // The pictogram chosen, a code unit of the icon font; 0 for none.
    char16_t Glyph() const noexcept { return m_glyph; }
    // Enables the pushpin controls exactly while "Add pushpin" or "Cut pushpin" is checked.
    void UpdatePushPinControls();

private Q_SLOTS:
    void on_setStartOfRoute_clicked();
    void on_setEndOfRoute_clicked();
    void on_addPushPin_clicked();
    void on_cutPushPin_clicked();
    void on_pushPinColor_clicked();
    void on_pushPinGlyph_currentItemChanged(QListWidgetItem* current, QListWidgetItem* previous);

private:
    // Fills the list anew: "(no custom glyph)", then each pictogram drawn in
    // the colour, the current glyph's item made current.
    void PopulateGlyphList();

    std::unique_ptr<Ui::RouteDialog> m_form;
    ZandrivelCore::Framework& m_framework;
    std::string m_colorText;
    char16_t m_glyph = 0;
};
