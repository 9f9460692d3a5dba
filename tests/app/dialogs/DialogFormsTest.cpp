// The small forms the map view fills, runs and reads back.

#include "ModalScript.h"
#include "dialogs/FindAddressDialog.h"
#include "dialogs/LayerDialog.h"
#include "dialogs/LocationDialog.h"
#include "dialogs/RouteInstructionsDialog.h"
#include "dialogs/RouteProfileDialog.h"
#include "dialogs/ScaleDialog.h"
#include "mapdata/routes/RouteProfile.h"
#include "ui_FindAddressDialog.h"
#include "ui_LayerDialog.h"
#include "ui_LocationDialog.h"
#include "ui_ScaleDialog.h"

#include <functional>
#include <memory>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace ShellTesting;

namespace {

// The object names of the widgets of the class under the dialog, in the order found.
template <class Widget>
QStringList ChildNames(const QWidget& dialog) {
    // findChildren() searches the whole tree below the dialog, so widgets nested in containers are
    // included.
    QStringList names;
    for (const Widget* child : dialog.findChildren<Widget*>())
        names << child->objectName();
    return names;
}

} // namespace

TEST(DialogForms, TitleSizeFontAndOkCancelOfTheFormsWithButtons) {
    struct Case {
        const char* name;
        // A factory rather than a finished dialog, because the loop below needs a new one for both
        // answers.
        std::function<std::unique_ptr<QDialog>()> make;
        QString title;
        QSize size;
    };
    const Case cases[] = {
        {"FindAddressDialog", [] { return std::make_unique<FindAddressDialog>(); }, "Find Address", {531, 361}},
        {"ScaleDialog", [] { return std::make_unique<ScaleDialog>(nullptr); }, "Set Scale", {358, 109}},
        {"LocationDialog", [] { return std::make_unique<LocationDialog>(nullptr); }, "Go to Location", {349, 141}},
        {"LayerDialog", [] { return std::make_unique<LayerDialog>(nullptr); }, "Show Layers", {301, 412}},
        {"RouteProfileDialog",
         [] {
             return std::make_unique<RouteProfileDialog>(
                 nullptr, ZandrivelCore::RouteProfile(ZandrivelCore::RouteProfileType::Car),
                 SpeedUnit::KilometresPerHour);
         },
         "Route Profile Editor",
         {421, 724}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each form is run twice, once ended by OK and once by Cancel, so both buttons are shown
        // to be connected.
        for (QDialog::DialogCode answer : {QDialog::Accepted, QDialog::Rejected}) {
            std::unique_ptr<QDialog> dialog = c.make();
            EXPECT_EQ(dialog->objectName(), c.name);
            EXPECT_EQ(dialog->windowTitle(), c.title);
            EXPECT_EQ(dialog->size(), c.size);
            EXPECT_EQ(dialog->font().pointSize(), 10);
            auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
            // Stops the test here if the form has no button box, since the lines below dereference
            // it.
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->orientation(), Qt::Horizontal);
            EXPECT_EQ(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
            QPushButton* button =
                box->button(answer == QDialog::Accepted ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
            // The script has to exist before exec() blocks. The click is queued, so it is handled
            // by the dialog's event loop after the handler has returned. The captured button
            // belongs to the dialog, which outlives the script.
            ModalScript script(
                {[button](QWidget&) { QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection); }});
            // exec() returns the dialog's result code, so this fails if a button ends the dialog
            // with the wrong answer.
            EXPECT_EQ(dialog->exec(), answer);
            EXPECT_TRUE(script.Finished());
        }
    }
}

TEST(FindAddressDialog, TenEmptyFieldsUnderTheirLabelsInRowOrder) {
    FindAddressDialog dialog;
    const Ui::FindAddressDialog& form = dialog.Form();
    // The position in this table is the expected form row, so the order of the entries matters.
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"Building number or name", form.building},
        {"Point of interest", form.feature},
        {"Street", form.street},
        {"Suburb or neighborhood", form.subLocality},
        {"City, town or village", form.locality},
        {"Island", form.island},
        {"County, borough, etc.", form.subAdminArea},
        {"State or province", form.adminArea},
        {"Country", form.country},
        {"Postal code", form.postCode},
    };
    // Together with the table, this shows that the dialog has no line edit besides the ten listed.
    EXPECT_EQ(dialog.findChildren<QLineEdit*>().size(), 10);
    EXPECT_EQ(form.formLayout->rowCount(), 10);
    EXPECT_EQ(form.formLayout->horizontalSpacing(), 12);
    for (int row = 0; row < 10; ++row) {
        const auto& [label, field] = rows[row];
        SCOPED_TRACE(label);
        EXPECT_TRUE(field->text().isEmpty());
        // getWidgetPosition() leaves the row alone if the field is not in the layout, and -1
        // matches no expected row.
        int fieldRow = -1;
        QFormLayout::ItemRole role{};
        form.formLayout->getWidgetPosition(field, &fieldRow, &role);
        EXPECT_EQ(fieldRow, row);
        // The cast gives null both when the row has no label and when its label is some other
        // widget, so one check covers both.
        auto* labelWidget = qobject_cast<QLabel*>(form.formLayout->labelForField(field));
        ASSERT_NE(labelWidget, nullptr);
        EXPECT_EQ(labelWidget->text(), label);
    }
}

TEST(FindAddressDialog, TabMovesThroughTheFieldsInRowOrder) {
    FindAddressDialog dialog;
    // Tab skips widgets that are not visible, so the dialog must be shown before the keys are
    // sent.
    dialog.show();
    dialog.activateWindow();
    dialog.Form().building->setFocus(Qt::OtherFocusReason);
    QStringList visited{dialog.focusWidget()->objectName()};
    // Nine steps from the first field reach the tenth. One more would move on to whatever follows
    // the fields.
    for (int i = 0; i < 9; ++i) {
        // A new event for each step, because delivery changes the event's accepted state.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        // sendEvent() delivers at once, so the focus has already moved when the next line reads
        // it. Sending to the current focus widget makes each step start where the last one ended.
        QApplication::sendEvent(dialog.focusWidget(), &tab);
        visited << dialog.focusWidget()->objectName();
    }
    EXPECT_EQ(visited, (QStringList{"building", "feature", "street", "subLocality", "locality", "island",
                                    "subAdminArea", "adminArea", "country", "postCode"}));
}

TEST(LayerDialog, LayerNamesAddedInAnyOrderShowSortedWithTheirChecks) {
    LayerDialog dialog(nullptr);
    QListWidget& list = *dialog.Form().list;
    // Deliberately out of order, with mixed checks and one capital letter, so that neither
    // insertion order nor a sort ignoring case gives the expected list.
    const std::pair<const char*, Qt::CheckState> added[] = {
        {"road/minor", Qt::Checked}, {"building", Qt::Unchecked}, {"road/major", Qt::Checked},
        {"Water", Qt::Checked},      {"amenity", Qt::Unchecked},
    };
    for (const auto& [name, state] : added) {
        // Passing the list inserts the item with its text already set and makes the list its
        // owner, so nothing deletes it here.
        auto* item = new QListWidgetItem(QString::fromUtf8(name), &list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(state);
    }
    QStringList shown;
    QStringList unchecked;
    // Read back by row and not through the item pointers, because the displayed order is what is
    // under test.
    for (int row = 0; row < list.count(); ++row) {
        shown << list.item(row)->text();
        if (list.item(row)->checkState() == Qt::Unchecked)
            unchecked << list.item(row)->text();
    }
    // The list compares texts by UTF-16 code unit, so upper case comes first.
    EXPECT_EQ(shown, (QStringList{"Water", "amenity", "building", "road/major", "road/minor"}));
    // "amenity" was added last but comes first here, so the check states have moved along with
    // their texts.
    EXPECT_EQ(unchecked, (QStringList{"amenity", "building"}));
}

TEST(LocationDialog, TwoRowsForLongitudeAndLatitude) {
    LocationDialog dialog(nullptr);
    const Ui::LocationDialog& form = dialog.Form();
    EXPECT_EQ(form.long_label->text(), "Longitude (degrees east or west)");
    EXPECT_EQ(form.lat_label->text(), "Latitude (degrees north or south)");
    EXPECT_TRUE(form.longitude->text().isEmpty());
    EXPECT_TRUE(form.latitude->text().isEmpty());
    // Checks the pairing as well as the texts: swapped labels would pass the text checks above but
    // fail here.
    EXPECT_EQ(form.formLayout->labelForField(form.longitude), form.long_label);
    EXPECT_EQ(form.formLayout->labelForField(form.latitude), form.lat_label);
    EXPECT_EQ(form.formLayout->rowCount(), 2);
}

TEST(ScaleDialog, OneRowForTheDenominator) {
    ScaleDialog dialog(nullptr);
    EXPECT_EQ(dialog.Form().label->text(), "Scale 1 :");
    // Comparing the complete list of names also shows that there is no second line edit.
    EXPECT_EQ(ChildNames<QLineEdit>(dialog), QStringList{"scale"});
}

TEST(RouteInstructionsDialog, TextKeepsItsPlaceAndSizeWhenTheWindowIsResized) {
    RouteInstructionsDialog dialog(nullptr);
    EXPECT_EQ(dialog.objectName(), "RouteInstructionsDialog");
    EXPECT_EQ(dialog.windowTitle(), "Route Instructions");
    EXPECT_EQ(dialog.size(), QSize(800, 400));
    EXPECT_TRUE(ChildNames<QPushButton>(dialog).isEmpty());
    EXPECT_EQ(dialog.Text().objectName(), "text");
    EXPECT_FALSE(dialog.Text().isReadOnly());
    dialog.show();
    // Taken after show(), so that the geometry includes any layout work done when the window first
    // appears.
    QRect before = dialog.Text().geometry();
    EXPECT_EQ(before.size(), QSize(721, 361));
    // The margins are given as limits, not exact values; the size above is exact.
    EXPECT_LT(before.left(), 50);
    EXPECT_LT(before.top(), 50);
    // Larger by 200 in both directions, so a text field managed by a layout or resized with the
    // window would change.
    dialog.resize(1000, 600);
    // Delivers pending events, so that a delayed layout change would have happened before the
    // comparison.
    QApplication::processEvents();
    EXPECT_EQ(dialog.Text().geometry(), before);
}
