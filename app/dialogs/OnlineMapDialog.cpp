#include "dialogs/OnlineMapDialog.h"

#include "datasources/mvt/VectorTileDataBase.h"
#include "ui_OnlineMapDialog.h"

#include <QSettings>

namespace {

const QString KBaseAddressKey = QStringLiteral("onlineMap/baseAddress");
const QString KStreetTilesetPath = QStringLiteral("/v4/mapbox.mapbox-streets-v8");

// The service that geocodes for vector-tile maps also serves their tiles.
QString DefaultBaseAddress() {
    QString address = QString::fromLatin1(ZandrivelCore::Mvt::DataBase::KDefaultGeocodingAddress);
    while (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

} // namespace

OnlineMapDialog::OnlineMapDialog(QWidget* parent) : QDialog(parent), m_form(std::make_unique<Ui::OnlineMapDialog>()) {
    m_form->setupUi(this);
    m_form->url->setText(DefaultAddress());
}

OnlineMapDialog::~OnlineMapDialog() = default;

QString OnlineMapDialog::DefaultAddress() {
    QString base = QSettings().value(KBaseAddressKey, DefaultBaseAddress()).toString();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + KStreetTilesetPath;
}
