#pragma once

#include "mapdata/routes/RouteProfile.h"

#include <array>
#include <cstdint>
#include <memory>

#include <QDialog>
#include <QString>

namespace Ui {
class RouteProfileDialog;
}

// The unit the route-profile editor shows speeds in; the profile holds km/h.
enum class SpeedUnit {
    KilometresPerHour,
    MilesPerHour,
};

// The "Route Profile Editor": edits a copy of a route profile road type by
// road type (speed, bonus, access restrictions and one-way rules), with the
// turn times, the toll road preference and the vehicle's type, weight and
// height, or replaces it with a built-in profile. Only what the user moves,
// clicks or types is written into the copy: the form shows values through
// sliders and fields coarser than the profile, and showing them must not round
// or clamp the values the user never touched.
class RouteProfileDialog : public QDialog {
    Q_OBJECT

public:
    // Builds the form with the road types and vehicle types and shows a copy of
    // the profile, with speeds in the unit.
    RouteProfileDialog(QWidget* parent, const ZandrivelCore::RouteProfile& profile, SpeedUnit speedUnit);
    ~RouteProfileDialog() override;

    // The edited profile. The vehicle type and each time are taken from the
    // form only when the user changed them there (a time that is no base-10
    // integer gives 0); every other field is as shown or as the user set it.
    ZandrivelCore::RouteProfile GetProfile() const;
    // The form's widgets under their object names.
    const Ui::RouteProfileDialog& Form() const noexcept { return *m_form; }

private Q_SLOTS:
    void on_roadTypeList_currentTextChanged(const QString& text);
    void on_speedSlider_valueChanged(int value);
    void on_bonusSlider_valueChanged(int value);
    void on_tollSlider_valueChanged(int value);
    void on_copyDrive_clicked();
    void on_copyCycle_clicked();
    void on_copyWalk_clicked();
    void on_copyHike_clicked();
    void on_restrictionCheckBox_toggled(bool checked);
    void on_onewayCheckBox_toggled(bool checked);
    void on_vehicleTypeList_currentIndexChanged(int index);
    void on_vehicleWeightSlider_valueChanged(int value);
    void on_vehicleHeightSlider_valueChanged(int value);

private:
    // Makes the profile the one edited and shows it; nothing counts as changed by the user.
    void SetProfile(const ZandrivelCore::RouteProfile& profile);
    // Puts the sliders and check boxes of the current road type at its values.
    void ShowRoadType();
    void UpdateCheckBoxes();
    void UpdateRoadTypeLabel();
    void UpdateSpeedLabel();
    void UpdateBonusLabel();
    void UpdateTollLabel();
    void UpdateWeightLabel();
    void UpdateHeightLabel();
    // The road type of the current row; -1 when no row is current.
    int CurrentRoadType() const;
    // The vehicle-type flags GetProfile gives: the profile's own until the
    // user chooses another vehicle type, then those of the type chosen.
    uint32_t VehicleFlags() const;
    // A speed in km/h as the labels show it, with its unit.
    QString SpeedText(double kilometresPerHour) const;
    // Asks whether to overwrite the profile and, on Yes, shows the built-in profile.
    void CopyBuiltInProfile(const QString& title, ZandrivelCore::RouteProfileType type);

    std::unique_ptr<Ui::RouteProfileDialog> m_form;
    ZandrivelCore::RouteProfile m_profile{ZandrivelCore::RouteProfileType::Car};
    SpeedUnit m_speedUnit;
    // True while the dialog itself sets widgets: their slots then update the
    // labels but write nothing into the profile.
    bool m_showing = false;
    // The vehicle-type entry and the time texts as the profile was shown, so
    // that only what the user changed replaces the profile's own values.
    int m_vehicleTypeShown = 0;
    std::array<QString, 4> m_timeTextsShown;
};
