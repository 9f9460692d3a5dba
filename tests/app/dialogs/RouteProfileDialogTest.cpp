// The route-profile editor alone: what it shows of a profile, what the user's
// slider moves, clicks and typing write into it, and that whatever the user
// leaves alone comes back exactly as it went in.

#include "dialogs/RouteProfileDialog.h"

#include "ModalScript.h"
#include "foundation/core/Result.h"
#include "foundation/io/OutputStream.h"
#include "mapdata/routes/RouteProfile.h"
#include "mapdata/routes/RouteProfileXml.h"
#include "mapdata/routes/VehicleType.h"
#include "ui_RouteProfileDialog.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

using namespace ShellTesting;
using ZandrivelCore::Result;
using ZandrivelCore::RouteProfile;
using ZandrivelCore::RouteProfileType;
using ZandrivelCore::VehicleType;

namespace {

// Rows of roadTypeList, which double as indexes into the profile's Speed, Bonus and
// RestrictionOverride arrays: row 4 shows Speed[4]. They must follow the order of the list that
// the first test spells out.
constexpr int KMotorwayRow = 0;
constexpr int KPrimaryRoadRow = 4;
constexpr int KPrimaryLinkRow = 5;
constexpr int KTertiaryRoadRow = 8;

// Sends the events straight to the widget, so focus does not decide who gets them. sendEvent runs
// the handlers before it returns, so directly connected slots have done their work when the caller
// looks at the form. The text matters to line edits, which insert it; the key code of a letter or
// digit alone types nothing.
void PressAndReleaseKey(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                        const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&widget, &press);
    // Buttons and check boxes click on the release of the space bar, not on the press, so without
    // this line a press of that key would never become a click.
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(&widget, &release);
}

// Moves the slider one arrow key at a time, as a user at the keyboard would.
void SlideWithKeysTo(QSlider& slider, int target) {
    // The value is read again at each step, so the direction follows the slider. The bound of 1000
    // covers the longest way, 0 to 1000 on the weight and height sliders, and ends the loop if a
    // slider stops moving. A slider that already stands at the target gets no key, hence no change
    // signal and no write into the profile.
    for (int step = 0; step < 1000 && slider.value() != target; ++step)
        PressAndReleaseKey(slider, slider.value() < target ? Qt::Key_Right : Qt::Key_Left);
    EXPECT_EQ(slider.value(), target) << slider.objectName().toStdString();
}

// Selects the field's text and types the text over it.
void TypeOver(QLineEdit& field, const QString& text) {
    PressAndReleaseKey(field, Qt::Key_A, Qt::ControlModifier);
    PressAndReleaseKey(field, Qt::Key_Backspace);
    for (QChar character : text)
        PressAndReleaseKey(field, character.toUpper().unicode(), Qt::NoModifier, QString(character));
}

// Gives the profile as the bytes of its XML, so that two profiles can be compared as they would be
// saved. A failed write is reported but does not stop the caller.
std::string WrittenProfileBytes(const RouteProfile& profile) {
    ZandrivelCore::MemoryOutputStream stream;
    EXPECT_EQ(ZandrivelCore::WriteRouteProfileXml(profile, stream), Result::Success);
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

// Values the form cannot show as they are: speeds between and beyond the
// slider steps, a weight and height finer than the sliders, a toll penalty
// between percent steps, overrides the check boxes do not describe, vehicle
// flags no entry of the list stands for, and fields the editor only copies.
RouteProfile ProfileTheFormCannotShowExactly() {
    RouteProfile profile(RouteProfileType::Car);
    profile.Name = "lorry & <trailer>";
    profile.Speed[KPrimaryRoadRow] = 82.5;
    profile.Speed[KPrimaryLinkRow] = 82.25;
    // Beyond the slider's maximum of 200, as the bonus of -250.5 below is beyond its minimum of
    // -200. Loading these rows makes the slider stop at its end, and that stop must not be taken
    // for an edit.
    profile.Speed[KMotorwayRow] = 250;
    profile.Bonus[KTertiaryRoadRow] = -250.5;
    // The list has 32 rows, 0 to 31, so index 40 has no row that could show it; it must survive
    // untouched.
    profile.Speed[40] = 33.3;
    profile.RestrictionOverride[KPrimaryRoadRow] = int32_t(VehicleType::KObeysOneWay | VehicleType::KBicycle);
    profile.RestrictionOverride[9] = int32_t(VehicleType::KPedestrian);
    profile.RestrictionOverride[12] = int32_t(0x70000000);
    profile.Vehicle.AccessFlags = VehicleType::KMotorVehicle | VehicleType::KEmergencyVehicle | VehicleType::KOther;
    profile.Vehicle.Weight = 12.34;
    profile.Vehicle.Height = 4.567;
    profile.Vehicle.AxleLoad = 3;
    profile.Vehicle.HazMat = true;
    // The toll slider runs the other way: position = 100 * (1 - penalty). 0.255 gives 74.5, which
    // lies between positions 74 and 75.
    profile.TollPenalty = 0.255;
    profile.TurnTime = 7;
    profile.UTurnTime = 301;
    profile.CrossTrafficTurnTime = 13;
    profile.TrafficLightTime = 9;
    profile.Shortest = true;
    profile.GradientSpeed[1] = -4.5;
    return profile;
}

} // namespace

TEST(RouteProfileDialog, FormListsTheRoadTypesVehicleTypesAndSliderRanges) {
    RouteProfileDialog dialog(nullptr, RouteProfile(RouteProfileType::Car), SpeedUnit::KilometresPerHour);
    const Ui::RouteProfileDialog& form = dialog.Form();
    QStringList roadTypes;
    for (int row = 0; row < form.roadTypeList->count(); ++row)
        roadTypes << form.roadTypeList->item(row)->text();
    // The order is part of the contract, since a row number is also the index into the profile's
    // arrays; a name inserted or swapped here would put speeds on the wrong road type.
    EXPECT_EQ(roadTypes, (QStringList{"motorway",
                                      "motorway link",
                                      "trunk road",
                                      "trunk road link",
                                      "primary road",
                                      "primary road link",
                                      "secondary road",
                                      "secondary road link",
                                      "tertiary road",
                                      "unclassified road",
                                      "residential road",
                                      "track",
                                      "service road",
                                      "pedestrian road",
                                      "vehicular ferry",
                                      "passenger ferry",
                                      "living street",
                                      "cycleway",
                                      "path",
                                      "footway",
                                      "bridleway",
                                      "steps",
                                      "road",
                                      "unpaved road",
                                      "railway",
                                      "light railway",
                                      "subway",
                                      "aerial way",
                                      "ski downhill",
                                      "ski nordic",
                                      "waterway",
                                      "unknown route"}));
    EXPECT_EQ(form.roadTypeList->currentRow(), -1);
    QStringList vehicleTypes;
    for (int i = 0; i < form.vehicleTypeList->count(); ++i)
        vehicleTypes << form.vehicleTypeList->itemText(i);
    EXPECT_EQ(vehicleTypes, (QStringList{"walk", "bicycle", "motor vehicle", "emergency vehicle"}));
    EXPECT_EQ(form.vehicleTypeList->currentIndex(), 2) << "the car profile's motor vehicle";

    // A slider holds whole numbers, so the ranges carry a scale: 1000 on the weight slider is 100
    // t in steps of 0.1 t, and 1000 on the height slider is 10 m in steps of 0.01 m. A tick
    // interval of 0 leaves the spacing to Qt.
    const struct {
        const QSlider* slider;
        int minimum, maximum, tickInterval;
    } sliders[] = {
        {form.speedSlider, 0, 200, 0},
        {form.bonusSlider, -200, 200, 10},
        {form.tollSlider, 0, 100, 10},
        {form.vehicleWeightSlider, 0, 1000, 100},
        {form.vehicleHeightSlider, 0, 1000, 100},
    };
    for (const auto& s : sliders) {
        SCOPED_TRACE(s.slider->objectName().toStdString());
        EXPECT_EQ(s.slider->orientation(), Qt::Horizontal);
        EXPECT_EQ(s.slider->minimum(), s.minimum);
        EXPECT_EQ(s.slider->maximum(), s.maximum);
        EXPECT_EQ(s.slider->tickPosition(), QSlider::TicksAbove);
        EXPECT_EQ(s.slider->tickInterval(), s.tickInterval);
    }
    EXPECT_EQ(form.roadTypeLabel->text(), "motorway");
    EXPECT_EQ(form.roadTypeLabel->font().weight(), QFont::Bold);
    EXPECT_EQ(form.speedLabel->text(), "expected speed");
    EXPECT_EQ(form.tollLabel->text(), "toll road preference: equal to other roads");
    EXPECT_EQ(form.weightLabel->text(), "vehicle weight not specified");
    EXPECT_FALSE(form.restrictionCheckBox->isEnabled()) << "no road type selected";
    EXPECT_FALSE(form.onewayCheckBox->isEnabled());
    EXPECT_EQ(form.turnTime->text(), "4");
    EXPECT_EQ(form.uTurnTime->text(), "300");
    EXPECT_EQ(form.crossTrafficTurnTime->text(), "12");
    EXPECT_EQ(form.trafficLightTime->text(), "10");
}

// Showing a value used to write it back through the slider: 82.5 km/h became
// 82, 250 became 200, 12.34 t became 12.3 t, a toll penalty of 0.255 became
// 0.26, and the check boxes rewrote the override words.
TEST(RouteProfileDialog, BrowsingEveryRoadTypeAndAcceptingGivesBackTheSameProfile) {
    const RouteProfile original = ProfileTheFormCannotShowExactly();
    RouteProfileDialog dialog(nullptr, original, SpeedUnit::KilometresPerHour);
    const Ui::RouteProfileDialog& form = dialog.Form();
    // The sliders and labels hold one row at a time, so what they show is copied while the loop
    // passes the row; after it the form shows the last row.
    struct Shown {
        int row;
        int speedPosition;
        QString speedLabel;
        int bonusPosition;
        QString bonusLabel;
    };
    std::vector<Shown> shown;
    // exec() blocks until the dialog closes, so the browsing runs as a script step from inside it.
    // The script has to exist before the call.
    ModalScript script({[&](QWidget& modal) {
        for (int row = 0; row < form.roadTypeList->count(); ++row) {
            form.roadTypeList->setCurrentRow(row);
            if (row == KMotorwayRow || row == KPrimaryRoadRow || row == KPrimaryLinkRow || row == KTertiaryRoadRow)
                shown.push_back({row, form.speedSlider->value(), form.speedLabel->text(), form.bonusSlider->value(),
                                 form.bonusLabel->text()});
        }
        EXPECT_EQ(&modal, &dialog);
        // Queued, so that the click arrives after this step has returned to the dialog's event
        // loop and does not close the dialog under the running step.
        QMetaObject::invokeMethod(form.buttonBox->button(QDialogButtonBox::Ok), "click", Qt::QueuedConnection);
    }});
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(script.Finished());

    const RouteProfile edited = dialog.GetProfile();
    EXPECT_EQ(WrittenProfileBytes(edited), WrittenProfileBytes(original));
    EXPECT_TRUE(edited == original) << "also what the written form leaves out";

    // The sliders stop at their ends and steps; the labels show the profile's values.
    ASSERT_EQ(shown.size(), 4u);
    // The rows were recorded in list order: motorway, primary road, primary road link, tertiary
    // road. The slider is held at 200 while the label reads 250 from the profile.
    EXPECT_EQ(shown[0].speedPosition, 200);
    EXPECT_EQ(shown[0].speedLabel, "expected speed: 250 kph");
    EXPECT_EQ(shown[1].speedPosition, 82);
    EXPECT_EQ(shown[1].speedLabel, "expected speed: 82.5 kph");
    EXPECT_EQ(shown[2].speedPosition, 82);
    EXPECT_EQ(shown[2].speedLabel, "expected speed: 82.25 kph");
    EXPECT_EQ(shown[3].bonusPosition, -200);
    EXPECT_EQ(shown[3].bonusLabel, "bonus: -250.5 kph");
    EXPECT_EQ(form.tollSlider->value(), 74);
    EXPECT_EQ(form.tollLabel->text(), "toll road preference: 74.5%");
    EXPECT_EQ(form.vehicleWeightSlider->value(), 123);
    EXPECT_EQ(form.weightLabel->text(), "vehicle weight: 12.34t");
    // Fractions of a step are cut off, not rounded: 4.567 m is position 456.7 and gives 456, as
    // 12.34 t is 123.4 and gives 123.
    EXPECT_EQ(form.vehicleHeightSlider->value(), 456);
    EXPECT_EQ(form.heightLabel->text(), "vehicle height: 4.567m");
    EXPECT_EQ(form.vehicleTypeList->currentText(), "motor vehicle");
}

TEST(RouteProfileDialog, WhatTheUserMovesTakesTheSlidersValueAndNothingElseChanges) {
    const RouteProfile original = ProfileTheFormCannotShowExactly();
    RouteProfileDialog dialog(nullptr, original, SpeedUnit::KilometresPerHour);
    dialog.show();
    const Ui::RouteProfileDialog& form = dialog.Form();

    // Before any road type is selected the sliders move their labels only.
    SlideWithKeysTo(*form.speedSlider, 37);
    SlideWithKeysTo(*form.bonusSlider, -12);
    EXPECT_EQ(form.speedLabel->text(), "expected speed: 37 kph");
    EXPECT_EQ(form.bonusLabel->text(), "bonus: -12 kph");
    EXPECT_TRUE(dialog.GetProfile() == original);

    RouteProfile expected = original;
    form.roadTypeList->setCurrentRow(KPrimaryRoadRow);
    // The slider starts at 82 for the stored 82.5, so 8 presses lead to 90. Once the slider has
    // moved, its whole number replaces the fraction.
    SlideWithKeysTo(*form.speedSlider, 90);
    expected.Speed[KPrimaryRoadRow] = 90;
    EXPECT_TRUE(dialog.GetProfile() == expected) << "90 on primary roads, nothing else";
    EXPECT_EQ(form.speedLabel->text(), "expected speed: 90 kph");
    // The weighting is speed plus bonus, so 100 here means 90 plus the car profile's bonus of 10
    // for primary roads.
    EXPECT_EQ(form.roadTypeLabel->text(), "primary road: total weighting = 100 kph");

    // Moved from the end of its range, the motorway speed takes the slider's value.
    form.roadTypeList->setCurrentRow(KMotorwayRow);
    // One press, from the end position 200 to 199. The target has to differ from 200, since a
    // slider that doesn't move leaves the stored 250 alone.
    SlideWithKeysTo(*form.speedSlider, 199);
    expected.Speed[KMotorwayRow] = 199;
    SlideWithKeysTo(*form.vehicleWeightSlider, 122);
    // The expected values repeat the arithmetic from position to unit: 122 / 10.0 is 12.2 t, 457 /
    // 100.0 is 4.57 m, and toll position 60 is a penalty of 0.4.
    expected.Vehicle.Weight = 122 / 10.0;
    SlideWithKeysTo(*form.vehicleHeightSlider, 457);
    expected.Vehicle.Height = 457 / 100.0;
    SlideWithKeysTo(*form.tollSlider, 60);
    expected.TollPenalty = 1 - 60 / 100.0;
    EXPECT_TRUE(dialog.GetProfile() == expected);
    EXPECT_EQ(form.weightLabel->text(), "vehicle weight: 12.2t");
    EXPECT_EQ(form.heightLabel->text(), "vehicle height: 4.57m");
    EXPECT_EQ(form.tollLabel->text(), "toll road preference: 60%");
}

// Speed plus bonus picks the wording of the road type label: 20 - 20 = 0 reads avoid, 10 - 30 =
// -20 reads forbid, and a positive sum is printed. The sliders count km/h in both unit systems and
// the labels convert: 100 km/h is 62.1 mph, shown as 62.
TEST(RouteProfileDialog, LabelsOfWeightingsTollsAndUnits) {
    const struct {
        const char* name;
        SpeedUnit units;
        int speed, bonus;
        const char* roadTypeLabel;
        const char* speedLabel;
        const char* bonusLabel;
    } cases[] = {
        {"zero weighting", SpeedUnit::KilometresPerHour, 20, -20, "motorway: avoid (zero weighting)",
         "expected speed: 20 kph", "bonus: -20 kph"},
        {"negative weighting", SpeedUnit::KilometresPerHour, 10, -30, "motorway: forbid (negative weighting)",
         "expected speed: 10 kph", "bonus: -30 kph"},
        {"imperial", SpeedUnit::MilesPerHour, 100, 0, "motorway: total weighting = 62 mph", "expected speed: 62 mph",
         "bonus: 0 mph"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RouteProfileDialog dialog(nullptr, RouteProfile(RouteProfileType::Car), c.units);
        const Ui::RouteProfileDialog& form = dialog.Form();
        form.roadTypeList->setCurrentRow(KMotorwayRow);
        SlideWithKeysTo(*form.speedSlider, c.speed);
        SlideWithKeysTo(*form.bonusSlider, c.bonus);
        EXPECT_EQ(form.roadTypeLabel->text(), c.roadTypeLabel);
        EXPECT_EQ(form.speedLabel->text(), c.speedLabel);
        EXPECT_EQ(form.bonusLabel->text(), c.bonusLabel);
    }

    RouteProfileDialog dialog(nullptr, RouteProfile(RouteProfileType::Car), SpeedUnit::KilometresPerHour);
    QSlider& toll = *dialog.Form().tollSlider;
    const std::pair<int, const char*> tolls[] = {
        {0, "toll road preference: forbid"},
        {35, "toll road preference: 35%"},
        {100, "toll road preference: equal to other roads"},
    };
    for (const auto& [position, text] : tolls) {
        SlideWithKeysTo(toll, position);
        EXPECT_EQ(dialog.Form().tollLabel->text(), text);
    }
    // Going to 1 first makes sure that the slider moves on its way to 0; at 0 already, it would
    // get no key and the label would not be exercised.
    SlideWithKeysTo(*dialog.Form().vehicleHeightSlider, 1);
    SlideWithKeysTo(*dialog.Form().vehicleHeightSlider, 0);
    EXPECT_EQ(dialog.Form().heightLabel->text(), "vehicle height not specified");
}

TEST(RouteProfileDialog, VehicleTypesSwitchTheCheckBoxesWhichWriteTheOverrides) {
    RouteProfile original(RouteProfileType::Car);
    original.Vehicle.Height = 4;
    // KOther is an extra bit on top of the flags of a car, and the form still shows the profile as
    // a motor vehicle. It reveals whether the editor puts back the stored word or builds a new
    // one.
    original.Vehicle.AccessFlags = VehicleType::KCarFlags | VehicleType::KOther;
    RouteProfileDialog dialog(nullptr, original, SpeedUnit::KilometresPerHour);
    dialog.show();
    const Ui::RouteProfileDialog& form = dialog.Form();
    form.roadTypeList->setCurrentRow(KPrimaryRoadRow);
    const struct {
        const char* name;
        bool oneWayEnabled;
    } entries[] = {{"walk", false}, {"bicycle", true}, {"motor vehicle", true}, {"emergency vehicle", true}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(entries[i].name);
        form.vehicleTypeList->setCurrentIndex(i);
        EXPECT_EQ(form.vehicleTypeList->currentText(), entries[i].name);
        EXPECT_EQ(form.onewayCheckBox->isEnabled(), entries[i].oneWayEnabled);
        // Without an override the box follows the vehicle type: ticked for the types that enable
        // it, cleared and disabled for walk.
        EXPECT_EQ(form.onewayCheckBox->isChecked(), entries[i].oneWayEnabled) << "no override on primary roads";
        EXPECT_TRUE(form.restrictionCheckBox->isEnabled());
        EXPECT_TRUE(form.restrictionCheckBox->isChecked());
    }
    form.vehicleTypeList->setCurrentText("bicycle");
    // Choosing another type replaces the whole word, so the KOther bit is gone here. Choosing the
    // type the dialog opened with brings back the stored word, that bit included.
    EXPECT_EQ(dialog.GetProfile().Vehicle.AccessFlags, 0x14000000u) << "whatever bits the profile had";
    form.vehicleTypeList->setCurrentText("motor vehicle");
    EXPECT_EQ(dialog.GetProfile().Vehicle.AccessFlags, original.Vehicle.AccessFlags) << "back to the type shown";

    PressAndReleaseKey(*form.onewayCheckBox, Qt::Key_Space);
    PressAndReleaseKey(*form.restrictionCheckBox, Qt::Key_Space);
    EXPECT_FALSE(form.onewayCheckBox->isChecked());
    EXPECT_FALSE(form.restrictionCheckBox->isChecked());
    RouteProfile expected = original;
    // With both boxes cleared the word is 0x74000000. Ticking the one-way box again takes away
    // 0x04000000 and leaves 0x70000000, so that is the bit this box controls here.
    expected.RestrictionOverride[KPrimaryRoadRow] = 0x74000000;
    EXPECT_TRUE(dialog.GetProfile() == expected);
    PressAndReleaseKey(*form.onewayCheckBox, Qt::Key_Space);
    expected.RestrictionOverride[KPrimaryRoadRow] = 0x70000000;
    EXPECT_TRUE(dialog.GetProfile() == expected);

    // Leaves the row and comes back, so the boxes must be set from the stored words rather than
    // from their last state.
    form.roadTypeList->setCurrentRow(KMotorwayRow);
    EXPECT_TRUE(form.onewayCheckBox->isChecked());
    form.roadTypeList->setCurrentRow(KPrimaryRoadRow);
    EXPECT_TRUE(form.onewayCheckBox->isChecked());
    EXPECT_FALSE(form.restrictionCheckBox->isChecked()) << "shown from the override word";
    EXPECT_TRUE(dialog.GetProfile() == expected) << "showing them wrote nothing";
}

TEST(RouteProfileDialog, TypedTimesAreStoredAndUntouchedOrRetypedOnesKept) {
    RouteProfile original(RouteProfileType::Car);
    original.TrafficLightTime = 9;
    RouteProfileDialog dialog(nullptr, original, SpeedUnit::KilometresPerHour);
    dialog.show();
    const Ui::RouteProfileDialog& form = dialog.Form();
    // The member pointer ties a field to the time it fills, so one loop can check all four. 2.5
    // isn't a whole number and an empty field holds none; both are stored as 0, not as the
    // previous 300 and 12.
    const struct {
        QLineEdit* field;
        const char* typed;
        int32_t RouteProfile::*time;
        int32_t stored;
    } cases[] = {
        {form.turnTime, "17", &RouteProfile::TurnTime, 17},
        {form.uTurnTime, "2.5", &RouteProfile::UTurnTime, 0},
        {form.crossTrafficTurnTime, "", &RouteProfile::CrossTrafficTurnTime, 0},
        {form.trafficLightTime, "9", &RouteProfile::TrafficLightTime, 9},
    };
    for (const auto& c : cases)
        TypeOver(*c.field, c.typed);
    const RouteProfile edited = dialog.GetProfile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field->objectName().toStdString());
        EXPECT_EQ(c.field->text(), c.typed);
        EXPECT_EQ(edited.*c.time, c.stored);
    }
    RouteProfile expected = original;
    expected.TurnTime = 17;
    expected.UTurnTime = 0;
    expected.CrossTrafficTurnTime = 0;
    EXPECT_TRUE(edited == expected);
}

TEST(RouteProfileDialog, CopyButtonsAskAndReplaceEveryFieldOnlyOnYes) {
    const struct {
        const char* button;
        const char* title;
        RouteProfileType type;
    } cases[] = {
        {"copyDrive", "Copy driving route profile", RouteProfileType::Car},
        {"copyCycle", "Copy cycling route profile", RouteProfileType::Cycle},
        {"copyWalk", "Copy walking route profile", RouteProfileType::Walk},
        {"copyHike", "Copy hiking route profile", RouteProfileType::Hike},
    };
    const RouteProfile original = ProfileTheFormCannotShowExactly();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        RouteProfileDialog dialog(nullptr, original, SpeedUnit::KilometresPerHour);
        dialog.show();
        auto* button = dialog.findChild<QPushButton*>(c.button);
        ASSERT_NE(button, nullptr);
        ModalRecord cancelled;
        ModalRecord confirmed;
        // The two answers are used in order, Cancel for the first box and Yes for the second. The
        // records are declared before the script, which fills them while it runs.
        ModalScript script({ReadAndPress(cancelled, QMessageBox::Cancel), ReadAndPress(confirmed, QMessageBox::Yes)});
        // The box opens inside this call, which returns after the script has answered it, so the
        // record can be read straight away.
        PressAndReleaseKey(*button, Qt::Key_Space);
        EXPECT_EQ(cancelled.title, c.title);
        EXPECT_EQ(cancelled.text, "Overwrite the current profile?");
        EXPECT_EQ(cancelled.icon, QMessageBox::Question);
        // Sorting makes the comparison independent of the order in which the box lists its
        // buttons. By value Yes (0x4000) comes before Cancel (0x400000).
        std::sort(cancelled.buttons.begin(), cancelled.buttons.end());
        EXPECT_EQ(cancelled.buttons, (std::vector<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::Cancel}));
        EXPECT_TRUE(dialog.GetProfile() == original);

        PressAndReleaseKey(*button, Qt::Key_Space);
        EXPECT_TRUE(script.Finished());
        EXPECT_EQ(confirmed.title, c.title);
        // A fresh profile of the same type is the yardstick; the edited one started as a car with
        // many altered fields, so an altered field that the copy forgot would differ.
        const RouteProfile builtIn(c.type);
        EXPECT_TRUE(dialog.GetProfile() == builtIn) << "every field, the name " << builtIn.Name << " included";
    }
}
