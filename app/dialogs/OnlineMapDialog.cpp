/*
 * Starts the form with a ready address, joined from a base address in the settings and a fixed
 * tileset path; the owner reads the widgets afterwards.
 */
#include "dialogs/OnlineMapDialog.h"

#include "ui_OnlineMapDialog.h"

#include <QSettings>

namespace {

const QString KBaseAddressKey = QStringLiteral("onlineMap/baseAddress");
const QString KStreetTilesetPath = QStringLiteral("/v4/mapbox.mapbox-streets-v8");

// The vector-tile service's public address, where the engine's vector-tile
// maps also geocode by default.
const QString KDefaultBaseAddress = QStringLiteral("https://api.mapbox.com");

} // namespace

OnlineMapDialog::OnlineMapDialog(QWidget* parent) : QDialog(parent), m_form(std::make_unique<Ui::OnlineMapDialog>()) {
    m_form->setupUi(this);
    m_form->url->setText(DefaultAddress());
}

OnlineMapDialog::~OnlineMapDialog() = default;

QString OnlineMapDialog::DefaultAddress() {
    // The default stands in only for a missing setting, not for one stored empty.
    QString base = QSettings().value(KBaseAddressKey, KDefaultBaseAddress).toString();
    // The path brings its own leading slash, so a base ending in "//" loses both of its own.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + KStreetTilesetPath;
}
