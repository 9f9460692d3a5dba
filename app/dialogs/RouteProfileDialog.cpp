/*
 * Edits a private copy of a route profile. SetProfile spreads a profile over the widgets; the
 * slider and check box slots write the user's changes into m_profile at once, while the vehicle
 * type and the four times stay in their widgets until GetProfile merges them in. m_showing is true
 * while code fills the widgets, so that their signals refresh labels without storing rounded
 * values. The row of the road type list is the index into the profile's per-type arrays. setupUi
 * connects the slots by their on_ names, so a widget and its slots must be renamed together.
 */
#include "dialogs/RouteProfileDialog.h"

#include "geometry/shapes/Point.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/routes/VehicleType.h"
#include "ui_RouteProfileDialog.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

#include <QMessageBox>
#include <QScopedValueRollback>

using ZandrivelCore::RouteProfile;
using ZandrivelCore::RouteProfileType;
using ZandrivelCore::VehicleType;

namespace {

// The road types listed: the route types of the feature-info word. The custom
// route types after them have no names a user would know.
constexpr int KListedRoadTypes = 32;
constexpr double KKilometresPerMile = 1.609344;
// Access restrictions the restriction check box switches on a road type: the
// pedestrian and "other" bits stay as the profile has them.
constexpr uint32_t KSwitchedAccessBits =
    VehicleType::KBicycle | VehicleType::KMotorVehicle | VehicleType::KEmergencyVehicle;

// One entry of the vehicle type list. Its place in the table is its index in the combo box, and
// ProfileVehicleTypeEntry returns the same index, so the table and that function's list of kinds
// must keep one order.
struct TProfileVehicleType {
    const char* name;
    uint32_t flags;
};

// The entries of the vehicle type list, in order, with the flags each stands for.
constexpr TProfileVehicleType KProfileVehicleTypes[] = {
    {"walk", VehicleType::KPedestrian},
    {"bicycle", VehicleType::KBicycle | VehicleType::KObeysOneWay},
    {"motor vehicle", VehicleType::KMotorVehicle | VehicleType::KObeysOneWay},
    {"emergency vehicle", VehicleType::KEmergencyVehicle | VehicleType::KObeysOneWay},
};

// The entry that shows a profile's flags: the first vehicle kind they name.
int ProfileVehicleTypeEntry(uint32_t flags) {
    // Flags with both the bicycle and the motor vehicle bit give entry 1, the bicycle, as the
    // earlier kind wins. Flags naming no kind fall through to 0, the walk entry.
    const uint32_t kinds[] = {VehicleType::KPedestrian, VehicleType::KBicycle, VehicleType::KMotorVehicle,
                              VehicleType::KEmergencyVehicle};
    for (size_t i = 0; i < std::size(kinds); ++i) {
        if (flags & kinds[i])
            return int(i);
    }
    return 0;
}

// Where a slider shows a value: truncated toward zero and held to its range,
// so a value beyond the range (or NaN, shown as 0) never reaches the slider as
// an integer it cannot hold.
int ProfileSliderPosition(double value, const QAbstractSlider& slider) {
    // 12.9 becomes 12 and -3.7 becomes -3. The clamp works on doubles, so the cast to int comes
    // only after the value is within the slider's range.
    const double truncated = std::isnan(value) ? 0.0 : std::trunc(value);
    return int(std::clamp(truncated, double(slider.minimum()), double(slider.maximum())));
}

// Shortest form, up to six significant digits: 12.3, 2.5, 100.
QString ProfileNumberText(double value) { return QString::number(value, 'g', 6); }

} // namespace

RouteProfileDialog::RouteProfileDialog(QWidget* parent, const RouteProfile& profile, SpeedUnit speedUnit)
    : QDialog(parent), m_form(std::make_unique<Ui::RouteProfileDialog>()), m_speedUnit(speedUnit) {
    {
        // The vehicle list makes its first entry current as it fills, and that signal is not an
        // edit by the user.
        QScopedValueRollback showing(m_showing, true);
        m_form->setupUi(this);
        // Rows are added in type order from 0, which lets CurrentRoadType use the row as the type;
        // sorting the list would break that.
        for (int type = 0; type < KListedRoadTypes; ++type)
            m_form->roadTypeList->addItem(QString::fromStdString(ZandrivelCore::FeatureTypeName(uint16_t(type))));
        for (const TProfileVehicleType& vehicleType : KProfileVehicleTypes)
            m_form->vehicleTypeList->addItem(QString::fromLatin1(vehicleType.name));
    }
    // Has to follow the filling of the lists, since it selects a vehicle entry by index.
    SetProfile(profile);
}

RouteProfileDialog::~RouteProfileDialog() = default;

// Starts from m_profile, which already holds the slider and check box edits, and adds what is
// still only in the widgets. m_profile itself stays as it is, so this can be called repeatedly.
RouteProfile RouteProfileDialog::GetProfile() const {
    RouteProfile edited = m_profile;
    edited.Vehicle.AccessFlags = VehicleFlags();
    const QLineEdit* const fields[] = {m_form->turnTime, m_form->uTurnTime, m_form->crossTrafficTurnTime,
                                       m_form->trafficLightTime};
    int32_t* const times[] = {&edited.TurnTime, &edited.UTurnTime, &edited.CrossTrafficTurnTime,
                              &edited.TrafficLightTime};
    for (size_t i = 0; i < std::size(fields); ++i) {
        const QString text = fields[i]->text();
        // An untouched field keeps the profile's own number. The fields, the times and
        // m_timeTextsShown share one order here and in SetProfile.
        if (text == m_timeTextsShown[i])
            continue;
        bool integer = false;
        // Text that is no whole decimal number, such as "12.5" or an empty field, counts as 0
        // seconds.
        const int seconds = text.toInt(&integer, 10);
        *times[i] = integer ? seconds : 0;
    }
    return edited;
}

// Replaces the whole edited profile, dropping earlier edits, but leaves the selected road type
// alone.
void RouteProfileDialog::SetProfile(const RouteProfile& profile) {
    QScopedValueRollback showing(m_showing, true);
    m_profile = profile;
    // The slider shows preference, the reverse of the penalty: a penalty of 0.25 puts it at 75.
    m_form->tollSlider->setValue(ProfileSliderPosition((1 - profile.TollPenalty) * 100, *m_form->tollSlider));
    // Set before the index changes, because the index signal runs UpdateCheckBoxes, and
    // VehicleFlags compares the entry with this one to decide whether the profile's own flags
    // still hold.
    m_vehicleTypeShown = ProfileVehicleTypeEntry(profile.Vehicle.AccessFlags);
    m_form->vehicleTypeList->setCurrentIndex(m_vehicleTypeShown);
    QLineEdit* const fields[] = {m_form->turnTime, m_form->uTurnTime, m_form->crossTrafficTurnTime,
                                 m_form->trafficLightTime};
    const int32_t times[] = {profile.TurnTime, profile.UTurnTime, profile.CrossTrafficTurnTime,
                             profile.TrafficLightTime};
    for (size_t i = 0; i < std::size(fields); ++i) {
        m_timeTextsShown[i] = QString::number(times[i]);
        fields[i]->setText(m_timeTextsShown[i]);
    }
    // The slider counts tenths of a tonne and the height slider hundredths of a metre: 7.5 t
    // stands at 75.
    m_form->vehicleWeightSlider->setValue(
        ProfileSliderPosition(profile.Vehicle.Weight * 10, *m_form->vehicleWeightSlider));
    m_form->vehicleHeightSlider->setValue(
        ProfileSliderPosition(profile.Vehicle.Height * 100, *m_form->vehicleHeightSlider));
    ShowRoadType();
    // The labels are refreshed by hand because a slider set to the position it already has sends
    // no signal: weights 7.52 and 7.58 both stand at 75 but read differently.
    UpdateTollLabel();
    UpdateWeightLabel();
    UpdateHeightLabel();
}

void RouteProfileDialog::ShowRoadType() {
    QScopedValueRollback showing(m_showing, true);
    // Runs before the early return, since with no road type selected the check boxes still have to
    // be cleared and disabled.
    UpdateCheckBoxes();
    const int type = CurrentRoadType();
    if (type < 0)
        return;
    // A speed of 12.7 moves the slider to 12, yet the profile keeps 12.7, as m_showing stops the
    // slot from storing the 12.
    m_form->speedSlider->setValue(ProfileSliderPosition(m_profile.Speed[size_t(type)], *m_form->speedSlider));
    m_form->bonusSlider->setValue(ProfileSliderPosition(m_profile.Bonus[size_t(type)], *m_form->bonusSlider));
    UpdateRoadTypeLabel();
    UpdateSpeedLabel();
    UpdateBonusLabel();
}

void RouteProfileDialog::UpdateCheckBoxes() {
    // Setting a box sends toggled, whose slot switches several bits at once. Without the guard,
    // merely showing a profile that overrides one vehicle kind would add overrides for others. The
    // rollback restores the former value, so a nested call does not end the caller's guard early.
    QScopedValueRollback showing(m_showing, true);
    QCheckBox& restriction = *m_form->restrictionCheckBox;
    QCheckBox& oneWay = *m_form->onewayCheckBox;
    const int type = CurrentRoadType();
    if (type < 0) {
        for (QCheckBox* box : {&restriction, &oneWay}) {
            box->setEnabled(false);
            box->setChecked(false);
        }
        return;
    }
    const uint32_t flags = VehicleFlags();
    const uint32_t overrides = uint32_t(m_profile.RestrictionOverride[size_t(type)]);
    // The one-way bit has its own check box and must not count as an access kind.
    const uint32_t accessBits = flags & ~VehicleType::KObeysOneWay;
    restriction.setEnabled(accessBits != 0);
    // A set bit in the override lifts the restriction, so the box is checked only while none of
    // the vehicle's access bits is set there.
    restriction.setChecked(accessBits != 0 && (overrides & accessBits) == 0);
    const bool obeysOneWay = (flags & VehicleType::KObeysOneWay) != 0;
    oneWay.setEnabled(obeysOneWay);
    oneWay.setChecked(obeysOneWay && (overrides & VehicleType::KObeysOneWay) == 0);
}

void RouteProfileDialog::UpdateRoadTypeLabel() {
    const QListWidgetItem* item = m_form->roadTypeList->currentItem();
    const int type = CurrentRoadType();
    if (!item || type < 0)
        return;
    // Speed and bonus add up: speed 50 with bonus -60 gives -10, shown as forbidden, and with
    // bonus -50 gives 0, shown as avoided.
    const double weighting = m_profile.Bonus[size_t(type)] + m_profile.Speed[size_t(type)];
    QString text = item->text();
    if (weighting < 0)
        text += QStringLiteral(": forbid (negative weighting)");
    else if (weighting == 0)
        text += QStringLiteral(": avoid (zero weighting)");
    else
        text += QStringLiteral(": total weighting = ") + SpeedText(weighting);
    m_form->roadTypeLabel->setText(text);
}

// With a road type selected the labels show its values in the profile, which a
// slider at the end of its range cannot; without one, the sliders' own values.
void RouteProfileDialog::UpdateSpeedLabel() {
    const int type = CurrentRoadType();
    const double speed = type < 0 ? m_form->speedSlider->value() : m_profile.Speed[size_t(type)];
    m_form->speedLabel->setText(QStringLiteral("expected speed: ") + SpeedText(speed));
}

void RouteProfileDialog::UpdateBonusLabel() {
    const int type = CurrentRoadType();
    const double bonus = type < 0 ? m_form->bonusSlider->value() : m_profile.Bonus[size_t(type)];
    m_form->bonusLabel->setText(QStringLiteral("bonus: ") + SpeedText(bonus));
}

void RouteProfileDialog::UpdateTollLabel() {
    // A penalty outside 0 to 1 acts as the nearer end when routing.
    const double preference = (1 - m_profile.TollPenalty) * 100;
    QString text = QStringLiteral("toll road preference: ");
    if (preference >= 100)
        text += QStringLiteral("equal to other roads");
    else if (preference <= 0)
        text += QStringLiteral("forbid");
    else
        text += ProfileNumberText(preference) + QLatin1Char('%');
    m_form->tollLabel->setText(text);
}

void RouteProfileDialog::UpdateWeightLabel() {
    const double weight = m_profile.Vehicle.Weight;
    m_form->weightLabel->setText(weight > 0
                                     ? QStringLiteral("vehicle weight: ") + ProfileNumberText(weight) + QLatin1Char('t')
                                     : QStringLiteral("vehicle weight not specified"));
}

void RouteProfileDialog::UpdateHeightLabel() {
    const double height = m_profile.Vehicle.Height;
    m_form->heightLabel->setText(height > 0
                                     ? QStringLiteral("vehicle height: ") + ProfileNumberText(height) + QLatin1Char('m')
                                     : QStringLiteral("vehicle height not specified"));
}

int RouteProfileDialog::CurrentRoadType() const {
    const int row = m_form->roadTypeList->currentRow();
    return row >= 0 && row < KListedRoadTypes ? row : -1;
}

uint32_t RouteProfileDialog::VehicleFlags() const {
    const int entry = m_form->vehicleTypeList->currentIndex();
    if (entry == m_vehicleTypeShown || entry < 0 || size_t(entry) >= std::size(KProfileVehicleTypes))
        return m_profile.Vehicle.AccessFlags;
    return KProfileVehicleTypes[entry].flags;
}

// Metric speeds show as they are; miles per hour are whole numbers.
QString RouteProfileDialog::SpeedText(double kilometresPerHour) const {
    if (m_speedUnit == SpeedUnit::MilesPerHour)
        return QString::number(ZandrivelCore::RoundHalfAway(kilometresPerHour / KKilometresPerMile)) +
               QStringLiteral(" mph");
    return ProfileNumberText(kilometresPerHour) + QStringLiteral(" kph");
}

void RouteProfileDialog::CopyBuiltInProfile(const QString& title, RouteProfileType type) {
    QMessageBox question(QMessageBox::Question, title, QStringLiteral("Overwrite the current profile?"),
                         QMessageBox::Yes | QMessageBox::Cancel);
    if (question.exec() != QMessageBox::Yes)
        return;
    SetProfile(RouteProfile(type));
}

void RouteProfileDialog::on_roadTypeList_currentTextChanged(const QString&) { ShowRoadType(); }

void RouteProfileDialog::on_speedSlider_valueChanged(int value) {
    const int type = CurrentRoadType();
    if (!m_showing && type >= 0)
        m_profile.Speed[size_t(type)] = value;
    UpdateRoadTypeLabel();
    UpdateSpeedLabel();
}

void RouteProfileDialog::on_bonusSlider_valueChanged(int value) {
    const int type = CurrentRoadType();
    if (!m_showing && type >= 0)
        m_profile.Bonus[size_t(type)] = value;
    UpdateRoadTypeLabel();
    UpdateBonusLabel();
}

void RouteProfileDialog::on_tollSlider_valueChanged(int value) {
    if (!m_showing)
        m_profile.TollPenalty = 1 - value / 100.0;
    UpdateTollLabel();
}

void RouteProfileDialog::on_vehicleWeightSlider_valueChanged(int value) {
    if (!m_showing)
        m_profile.Vehicle.Weight = value / 10.0;
    UpdateWeightLabel();
}

void RouteProfileDialog::on_vehicleHeightSlider_valueChanged(int value) {
    if (!m_showing)
        m_profile.Vehicle.Height = value / 100.0;
    UpdateHeightLabel();
}

void RouteProfileDialog::on_restrictionCheckBox_toggled(bool checked) {
    const int type = CurrentRoadType();
    if (m_showing || type < 0 || (VehicleFlags() & ~VehicleType::KObeysOneWay) == 0)
        return;
    uint32_t overrides = uint32_t(m_profile.RestrictionOverride[size_t(type)]);
    overrides = checked ? overrides & ~KSwitchedAccessBits : overrides | KSwitchedAccessBits;
    m_profile.RestrictionOverride[size_t(type)] = int32_t(overrides);
}

void RouteProfileDialog::on_onewayCheckBox_toggled(bool checked) {
    const int type = CurrentRoadType();
    if (m_showing || type < 0 || (VehicleFlags() & VehicleType::KObeysOneWay) == 0)
        return;
    uint32_t overrides = uint32_t(m_profile.RestrictionOverride[size_t(type)]);
    overrides = checked ? overrides & ~VehicleType::KObeysOneWay : overrides | VehicleType::KObeysOneWay;
    m_profile.RestrictionOverride[size_t(type)] = int32_t(overrides);
}

// The check boxes follow the vehicle type; GetProfile takes the type's flags.
void RouteProfileDialog::on_vehicleTypeList_currentIndexChanged(int) { UpdateCheckBoxes(); }

void RouteProfileDialog::on_copyDrive_clicked() {
    CopyBuiltInProfile(QStringLiteral("Copy driving route profile"), RouteProfileType::Car);
}

void RouteProfileDialog::on_copyCycle_clicked() {
    CopyBuiltInProfile(QStringLiteral("Copy cycling route profile"), RouteProfileType::Cycle);
}

void RouteProfileDialog::on_copyWalk_clicked() {
    CopyBuiltInProfile(QStringLiteral("Copy walking route profile"), RouteProfileType::Walk);
}

void RouteProfileDialog::on_copyHike_clicked() {
    CopyBuiltInProfile(QStringLiteral("Copy hiking route profile"), RouteProfileType::Hike);
}
