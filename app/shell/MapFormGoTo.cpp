#include "api/framework/Framework.h"
#include "dialogs/FindAddressDialog.h"
#include "dialogs/LocationDialog.h"
#include "dialogs/TextConversion.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/text/TextConversion.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "shell/ErrorBox.h"
#include "shell/FoundHighlight.h"
#include "shell/MainWindow.h"
#include "shell/MapForm.h"
#include "ui_FindAddressDialog.h"
#include "ui_LocationDialog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include <QLineEdit>

using ZandrivelCore::CoordType;
using ZandrivelCore::Result;

namespace {

constexpr double KPositionScaleDenominator = 25000;
constexpr double KPositionCircleRadiusMetres = 50;
// Digits of the easting and of the northing: a 100-metre square, finer than the view at 1:25000.
constexpr int32_t KGridReferenceDigits = 3;
// Enough for a street's addresses in a town without a long wait.
constexpr uint64_t KMaxAddressesFound = 100;

// One angle of the location dialog: its line edit, what it is called in
// messages, the largest size it may have and an example of its text.
struct AngleField {
    QLineEdit* lineEdit;
    const char* name;
    double limitDegrees;
    const char* example;
};

// The field's angle; nothing, after telling the user why, when its text cannot
// be read or the angle lies outside its range. A refused field takes the focus.
std::optional<double> ReadAngle(QWidget& dialog, const AngleField& field) {
    std::optional<double> degrees = ZandrivelCore::ParseCoordinate(ToEngineText(field.lineEdit->text()));
    std::string limit = QString::number(field.limitDegrees).toStdString();
    if (!degrees) {
        ShowError(&dialog,
                  std::string(field.name) + " cannot be read: write degrees, or degrees, minutes and seconds, as in " +
                      field.example,
                  Result::Success);
    } else if (std::fabs(*degrees) > field.limitDegrees) {
        ShowError(&dialog, std::string(field.name) + " must lie between -" + limit + " and " + limit + " degrees",
                  Result::Success);
        degrees.reset();
    }
    if (!degrees) {
        field.lineEdit->setFocus(Qt::OtherFocusReason);
        field.lineEdit->selectAll();
    }
    return degrees;
}

// The line edits of the address form, in the order of the parts of an address.
std::array<QLineEdit*, 10> AddressFields(const Ui::FindAddressDialog& form) {
    return {form.building, form.feature,      form.street,    form.subLocality, form.locality,
            form.island,   form.subAdminArea, form.adminArea, form.country,     form.postCode};
}

std::array<ZandrivelCore::String*, 10> AddressParts(ZandrivelCore::Address& address) {
    return {&address.building, &address.feature,      &address.street,    &address.subLocality, &address.locality,
            &address.island,   &address.subAdminArea, &address.adminArea, &address.country,     &address.postCode};
}

} // namespace

void SetLineEditText(QLineEdit& lineEdit, const ZandrivelCore::MString& text) {
    lineEdit.setText(FromEngineText(text));
}

void MapForm::FindAddress() {
    if (!m_framework)
        return;
    FindAddressDialog dialog;
    const std::array<QLineEdit*, 10> fields = AddressFields(dialog.Form());
    const std::array<ZandrivelCore::String*, 10> parts = AddressParts(m_address);
    for (size_t i = 0; i < fields.size(); ++i)
        SetLineEditText(*fields[i], *parts[i]);
    m_foundObjectIndex = 0;
    while (dialog.exec() == QDialog::Accepted) {
        m_foundObjects.clear();
        for (size_t i = 0; i < fields.size(); ++i)
            *parts[i] = ToEngineText(fields[i]->text());
        uint32_t code = m_framework->FindAddress(m_foundObjects, KMaxAddressesFound, m_address, true);
        if (code == Result::Success && !m_foundObjects.empty()) {
            ShowNextFoundObject();
            break;
        }
        ShowError(m_mainWindow, "address not found", code);
        // Nothing found: the user may correct the entries; a failure ends the search.
        if (code != Result::Success)
            break;
    }
    m_mainWindow->UpdateFindNextAction();
}

void MapForm::GoToPosition(double longitude, double latitude) {
    if (!m_framework)
        return;
    double extent[4] = {};
    // Maps that give no extent in degrees give all zeros: nothing to hold the position to.
    if (m_framework->GetMapExtentRect(CoordType::Degrees, extent) == Result::Success &&
        (extent[0] != 0 || extent[1] != 0 || extent[2] != 0 || extent[3] != 0)) {
        longitude = std::clamp(longitude, extent[0], std::max(extent[0], extent[2]));
        latitude = std::clamp(latitude, extent[1], std::max(extent[1], extent[3]));
    }
    m_foundObjects.clear();
    m_foundObjectIndex = 0;
    m_framework->InsertCircle(KHighlightMapHandle, ZandrivelCore::String(KFoundLayer), longitude, latitude,
                              CoordType::Degrees, KPositionCircleRadiusMetres, CoordType::MapMetres,
                              ZandrivelCore::String(), ZandrivelCore::FeatureInfo(), m_foundObjectId,
                              ZandrivelCore::ExistingObject::Replace);
    m_framework->SetScaleDenominator(KPositionScaleDenominator);
    m_framework->SetViewCentre(ZandrivelCore::Point2<double>(longitude, latitude), CoordType::Degrees);
    m_mainWindow->UpdateFindNextAction();
    update();
}

void MapForm::GoToLocation() {
    if (!m_framework)
        return;
    LocationDialog dialog(this);
    Ui::LocationDialog& form = dialog.Form();
    double view[4] = {};
    if (m_framework->GetViewExtentRect(CoordType::Degrees, view) == Result::Success) {
        form.longitude->setText(QString::number((view[0] + view[2]) / 2, 'g', 6));
        form.latitude->setText(QString::number((view[1] + view[3]) / 2, 'g', 6));
    }
    // A text that cannot be read, taken as 0 degrees, or an angle past the
    // poles or the date line would move the view without a word: the dialog
    // says what is wrong and stays open instead.
    std::optional<double> longitude, latitude;
    dialog.SetAcceptCheck([&] {
        longitude = ReadAngle(dialog, {form.longitude, "longitude", 180, "11.97 or 11 58 12 E"});
        latitude = longitude ? ReadAngle(dialog, {form.latitude, "latitude", 90, "57.7 or 57 42 N"}) : std::nullopt;
        return latitude.has_value();
    });
    if (dialog.exec() != QDialog::Accepted || !longitude || !latitude)
        return;
    GoToPosition(*longitude, *latitude);
}

void MapForm::GoToGridReference() {
    if (!m_framework)
        return;
    LocationDialog dialog(this);
    Ui::LocationDialog& form = dialog.Form();
    form.lat_label->hide();
    form.latitude->hide();
    form.long_label->setText(QStringLiteral("grid reference"));
    dialog.setWindowTitle(QStringLiteral("Go to Grid Reference"));
    double view[4] = {};
    if (m_framework->GetViewExtentRect(CoordType::Degrees, view) == Result::Success)
        SetLineEditText(*form.longitude, m_framework->GridReference((view[0] + view[2]) / 2, (view[1] + view[3]) / 2,
                                                                    KGridReferenceDigits));
    if (dialog.exec() != QDialog::Accepted)
        return;
    ZandrivelCore::Point2<double> position = m_framework->GridReferenceToPoint(ToEngineText(form.longitude->text()));
    // A text that is no reference gives (0, 0), which lies outside the grid.
    if (position.x != 0 && position.y != 0)
        GoToPosition(position.x, position.y);
}
