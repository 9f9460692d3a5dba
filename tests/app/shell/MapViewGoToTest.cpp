// Finding a structured address, and going to a position given in degrees or
// as a national grid reference.

#include "MapViewSupport.h"
#include "api/framework/Framework.h"
#include "api/view/ViewState.h"
#include "dialogs/FindAddressDialog.h"
#include "dialogs/LocationDialog.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "mapdata/objects/MapObject.h"
#include "ui_FindAddressDialog.h"
#include "ui_LocationDialog.h"

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

using namespace ShellTesting;
using ZandrivelCore::CoordType;
using ZandrivelCore::Result;

namespace {

// Plain values copied out of a map object, so that a test can compare them after the object list
// they came from has gone.
struct ObjectSeen {
    double longitude = 0;
    double latitude = 0;
    // Held without its sign: FoundLayerObjectsSeen stores the absolute value.
    double areaSquareMetres = 0;
    uint32_t featureInfoWord = 0;
};

// The objects of the highlight layer, with their centres in degrees.
std::vector<ObjectSeen> FoundLayerObjectsSeen(ZandrivelCore::Framework& framework) {
    ZandrivelCore::MapObjectList objects = FoundLayerObjects(framework);
    std::vector<ObjectSeen> seen;
    for (const auto& object : objects) {
        // One code serves both calls in the loop body, so it is checked after each of them; a
        // failure in the conversion is then not mistaken for one in the measuring.
        uint32_t code = Result::Success;
        ZandrivelCore::Point2<double> centre =
            framework.ConvertPoint(object->Center(), CoordType::MapUnits, CoordType::Degrees, code);
        EXPECT_EQ(code, Result::Success);
        // The circle is drawn with curves, whose control points the measure
        // would take for corners: its area is measured on a flattened copy.
        ZandrivelCore::MapObjectPointer flattened = object->FlattenedCopy(1);
        // The sign is dropped, so the direction in which the outline runs does not matter. Where
        // FlattenedCopy gives null, the object itself is measured.
        double area = std::fabs((flattened ? *flattened : *object).AreaInSquareMetres(code));
        EXPECT_EQ(code, Result::Success);
        seen.push_back({centre.x, centre.y, area, object->GetFeatureInfo().Word()});
    }
    return seen;
}

// The location dialog's widgets, as the handler of a modal script sees them.
Ui::LocationDialog& FormOf(QWidget& modal) {
    auto* dialog = qobject_cast<LocationDialog*>(&modal);
    EXPECT_NE(dialog, nullptr) << modal.metaObject()->className();
    return dialog->Form();
}

// Writes the texts into the location dialog and accepts it, after recording what it showed.
ModalScript::Handler EnterLocation(QString& shownLongitude, QString& shownLatitude, const QString& longitude,
                                   const QString& latitude) {
    // The two shown strings are captured by reference and must outlive the script that runs this
    // handler. The texts to enter are copied, so a caller may pass temporaries.
    return [&shownLongitude, &shownLatitude, longitude, latitude](QWidget& modal) {
        Ui::LocationDialog& form = FormOf(modal);
        shownLongitude = form.longitude->text();
        shownLatitude = form.latitude->text();
        form.longitude->setText(longitude);
        form.latitude->setText(latitude);
        // Queued, so the dialog is accepted from its event loop after this handler has returned,
        // not while the handler still works on its widgets.
        QMetaObject::invokeMethod(&modal, "accept", Qt::QueuedConnection);
    };
}

// The number of significant digits in a number written by QString::number.
int SignificantDigits(const QString& text) {
    // Drops the sign, the point and then the leading zeros, and counts what is left: "-0.1275"
    // becomes "01275", then "1275", which is 4. Trailing zeros count, "0" gives 0, and the text
    // must have no exponent, as its characters would be counted too.
    QString digits = text;
    digits.remove(u'-').remove(u'.');
    while (digits.startsWith(u'0'))
        digits.remove(0, 1);
    return int(digits.size());
}

// The address form's widgets, as the handler of a modal script sees them.
Ui::FindAddressDialog& AddressFormOf(QWidget& modal) {
    auto* dialog = qobject_cast<FindAddressDialog*>(&modal);
    EXPECT_NE(dialog, nullptr) << modal.metaObject()->className();
    return dialog->Form();
}

// The texts of the address form's ten fields, in row order.
QStringList AddressTexts(const Ui::FindAddressDialog& form) {
    // The order matters to callers that pick a field by its index: the street is at index 2, which
    // the mistyped street test relies on.
    return {form.building->text(), form.feature->text(), form.street->text(),       form.subLocality->text(),
            form.locality->text(), form.island->text(),  form.subAdminArea->text(), form.adminArea->text(),
            form.country->text(),  form.postCode->text()};
}

// The area in square metres of a circle with a radius of 50 metres, about 7854.
constexpr double KCircleArea = std::numbers::pi * 50 * 50;

// Runs the step once the window is the active modal widget again, as it is
// after a box over it has closed; nothing when the window is gone first.
void WhenActiveModal(QPointer<QWidget> window, std::function<void(QWidget&)> step) {
    // The application owns the timer, so it outlives the modal handler that starts it. The lambda
    // keeps its own copies of the window pointer and the step for the same reason.
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [timer, window, step] {
        // QPointer turns null when the window is destroyed. The condition then fails, the timer is
        // cleaned up below and the step is skipped, so polling ends in that case too.
        if (window && QApplication::activeModalWidget() != window)
            return;
        // Stopped before the step runs, as the step may close a dialog or run an event loop, and a
        // further tick would run it twice. The deletion is deferred because this code runs inside
        // the timer's own signal.
        timer->stop();
        timer->deleteLater();
        if (window)
            step(*window);
    });
    // Polls every 10 ms; the first look is taken from the event loop, after the caller has
    // returned.
    timer->start(10);
}

} // namespace

TEST_F(SampleMapWindow, FindAddressOfAMistypedStreetShowsTheStreetAndKeepsTheEntries) {
    // The command is triggered twice and each trigger opens the address form once: the first
    // handler searches, the second just reads what the form starts with and rejects it.
    QStringList firstShown, secondShown;
    ModalScript script({[&](QWidget& modal) {
                            Ui::FindAddressDialog& form = AddressFormOf(modal);
                            firstShown = AddressTexts(form);
                            // One letter short of the street in the map. The search has to bridge
                            // the missing "a", since the status bar is expected to name
                            // "Kungsgatan".
                            form.street->setText("Kungsgtan");
                            QMetaObject::invokeMethod(&modal, "accept", Qt::QueuedConnection);
                        },
                        [&](QWidget& modal) {
                            secondShown = AddressTexts(AddressFormOf(modal));
                            QMetaObject::invokeMethod(&modal, "reject", Qt::QueuedConnection);
                        }});
    QAction* command = Action(*m_window, "actionFind_Address");
    ASSERT_TRUE(command->isEnabled());
    command->trigger();
    EXPECT_EQ(firstShown, QStringList(10, QString())) << "the first search starts from an empty address";
    EXPECT_GE(m_view->FoundObjectCount(), 1u);
    EXPECT_TRUE(m_window->statusBar()->currentMessage().contains("Kungsgatan"))
        << m_window->statusBar()->currentMessage().toStdString();
    // The search may find several objects, but the highlight layer holds one at a time.
    EXPECT_EQ(FoundLayerObjects(*m_view->Framework()).size(), 1u);
    // With a single find there is nothing to step to, so the command needs at least two.
    EXPECT_EQ(Action(*m_window, "actionFind_Next")->isEnabled(), m_view->FoundObjectCount() >= 2);

    // A second search, cancelled at once, to see the entries. They must come back as typed, with
    // the misspelling, and not as the name that was found.
    command->trigger();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().empty());
    QStringList expected(10, QString());
    // Index 2 is the street in the order AddressTexts gives; the other nine fields stay empty.
    expected[2] = "Kungsgtan";
    EXPECT_EQ(secondShown, expected) << "the next search starts from the last one";
}

TEST_F(SampleMapWindow, AddressNotFoundIsToldAndTheDialogOpensAgainWithTheEntries) {
    QStringList entered, shownAgain;
    ModalRecord box;
    // Three modal windows follow one another within a single trigger of the command: the form, the
    // box with the message, and the form again. The last handler has to reject it, or the search
    // would go on asking.
    ModalScript script({[&](QWidget& modal) {
                            Ui::FindAddressDialog& form = AddressFormOf(modal);
                            form.street->setText("Qwxzgatan");
                            form.postCode->setText("999 99");
                            // Read back from the form after both texts are set, so the later
                            // comparison covers the eight untouched fields as well.
                            entered = AddressTexts(form);
                            QMetaObject::invokeMethod(&modal, "accept", Qt::QueuedConnection);
                        },
                        ReadAndPress(box),
                        [&](QWidget& modal) {
                            shownAgain = AddressTexts(AddressFormOf(modal));
                            QMetaObject::invokeMethod(&modal, "reject", Qt::QueuedConnection);
                        }});
    Action(*m_window, "actionFind_Address")->trigger();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().empty());
    EXPECT_EQ(box.title, "Information");
    EXPECT_EQ(box.text, "address not found");
    EXPECT_EQ(shownAgain, entered);
    // A failed search leaves nothing behind: no finds, no highlighted object and no next one to go
    // to.
    EXPECT_EQ(m_view->FoundObjectCount(), 0u);
    EXPECT_TRUE(FoundLayerObjects(*m_view->Framework()).empty());
    EXPECT_FALSE(Action(*m_window, "actionFind_Next")->isEnabled());
}

TEST_F(SampleMapWindow, GoToLocationStartsAtTheViewCentreAndMarksThePositionHeldToTheMap) {
    ZandrivelCore::Framework& framework = *m_view->Framework();
    // The order is west, south, east, north in degrees; the cases below take their corners from
    // it.
    double map[4] = {};
    ASSERT_EQ(framework.GetMapExtentRect(CoordType::Degrees, map), Result::Success);
    // Moved off the middle of the map by far more than the 1e-5 degrees allowed below, so a
    // command that merely stayed at the centre would fail.
    const double insideLongitude = (map[0] + map[2]) / 2 + 0.01, insideLatitude = (map[1] + map[3]) / 2 - 0.005;
    struct Case {
        const char* name;
        QString longitude, latitude;
        double expectedLongitude, expectedLatitude;
    };
    // Angles may be given as degrees, minutes and seconds with a letter: "0 7 39 W" is -(7/60 +
    // 39/3600) = -0.1275 and "51 30 N" is 51.5. Positions off the map are expected at its nearest
    // corner. The last case sits exactly on the limits, which are accepted. Nine decimals keep the
    // rounding of the first case far below the tolerance.
    const Case cases[] = {
        {"inside the map", QString::number(insideLongitude, 'f', 9), QString::number(insideLatitude, 'f', 9),
         insideLongitude, insideLatitude},
        {"London, south-west of the map", "0 7 39 W", "51 30 N", map[0], map[1]},
        {"north-east of the map", "90", "89", map[2], map[3]},
        {"the date line and the south pole themselves", "-180", "-90", map[0], map[1]},
    };
    EXPECT_TRUE(Action(*m_window, "actionGo_to_Location")->isEnabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are taken before the command runs, as the dialog shows the view it was opened over.
        // From the second case on, that is the view the previous case left.
        ZandrivelCore::ViewState before = framework.GetViewState();
        double view[4] = {};
        ASSERT_EQ(framework.GetViewExtentRect(CoordType::Degrees, view), Result::Success);
        QString shownLongitude, shownLatitude;
        ModalScript script({EnterLocation(shownLongitude, shownLatitude, c.longitude, c.latitude)});
        Action(*m_window, "actionGo_to_Location")->trigger();
        ASSERT_TRUE(script.Finished());
        EXPECT_TRUE(script.Unexpected().empty());

        // Six significant digits of a number of tens of degrees: within 5e-5 of the
        // centre of the view's extent; that lies a few metres from the view's
        // own centre, as the corners of a map in UTM make no rectangle in degrees.
        EXPECT_NEAR(shownLongitude.toDouble(), (view[0] + view[2]) / 2, 5e-5) << shownLongitude.toStdString();
        EXPECT_NEAR(shownLatitude.toDouble(), (view[1] + view[3]) / 2, 5e-5) << shownLatitude.toStdString();
        EXPECT_NEAR(shownLongitude.toDouble(), before.centreLongitude, 1e-3);
        EXPECT_NEAR(shownLatitude.toDouble(), before.centreLatitude, 1e-3);
        // Checks the form of the text as well as its value: a longer number could pass the
        // comparisons above.
        EXPECT_LE(SignificantDigits(shownLongitude), 6) << shownLongitude.toStdString();
        EXPECT_LE(SignificantDigits(shownLatitude), 6) << shownLatitude.toStdString();

        std::vector<ObjectSeen> found = FoundLayerObjectsSeen(framework);
        ASSERT_EQ(found.size(), 1u) << "each position replaces the last one's circle";
        // A hundred-thousandth of a degree is about a metre on the ground in latitude, well inside
        // the circle's radius of 50 metres.
        EXPECT_NEAR(found[0].longitude, c.expectedLongitude, 1e-5);
        EXPECT_NEAR(found[0].latitude, c.expectedLatitude, 1e-5);
        // A polygon of many sides stands for the circle: a little less than its area.
        EXPECT_NEAR(found[0].areaSquareMetres, KCircleArea, KCircleArea * 0.02);
        EXPECT_EQ(found[0].featureInfoWord, 2048u);
        // Going to a position also sets the scale, to 1:25000 within one per cent.
        EXPECT_NEAR(framework.ScaleDenominator(), 25000, 250);
    }
    ZandrivelCore::ViewState after = framework.GetViewState();
    // Depends on the order of the cases: the last one is held to the south-west corner, map[0] and
    // map[1]. A case added after it would change what is expected here.
    EXPECT_NEAR(after.centreLongitude, map[0], 0.05) << "the view shows the corner it was held to";
    EXPECT_NEAR(after.centreLatitude, map[1], 0.05);
}

TEST_F(SampleMapWindow, GoToLocationRefusesWhatIsNoAngleOrPastThePolesAndStaysOpen) {
    ZandrivelCore::Framework& framework = *m_view->Framework();
    struct Case {
        const char* name;
        QString longitude, latitude;
        const char* message;
    };
    const char* unreadableLongitude = "longitude cannot be read";
    const char* unreadableLatitude = "latitude cannot be read";
    // Just the start of each message is compared, so the box may say more after it.
    const char* longitudeRange = "longitude must lie between -180 and 180 degrees";
    const char* latitudeRange = "latitude must lie between -90 and 90 degrees";
    // Each entry must be refused with its own message. With both values out of range the longitude
    // is reported, so it is checked first. "90 0 1 S" is -(90 + 1/3600), about -90.0003: the
    // degrees alone would pass, so the range has to be tested on the whole angle.
    const Case cases[] = {
        {"a word for the longitude", "abc", "57.7", unreadableLongitude},
        {"a word for the latitude", "11.97", "abc", unreadableLatitude},
        {"no longitude", "", "57.7", unreadableLongitude},
        {"a letter without a number", "11.97", "N", unreadableLatitude},
        {"both past their range: the longitude is told first", "200", "95", longitudeRange},
        {"a latitude past the pole", "11.97", "95", latitudeRange},
        {"a longitude just past the date line", "-180.5", "57.7", longitudeRange},
        {"minutes carry a latitude past the pole", "11.97", "90 0 1 S", latitudeRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZandrivelCore::ViewState before = framework.GetViewState();
        ModalRecord box;
        // Starts false, so the test fails if the dialog closed with the box and the step that sets
        // this never ran.
        bool openAfterBox = false;
        QString keptLongitude, keptLatitude;
        ModalScript script({[&](QWidget& modal) {
                                Ui::LocationDialog& form = FormOf(modal);
                                form.longitude->setText(c.longitude);
                                form.latitude->setText(c.latitude);
                                // Presses the OK button as a user would, queued so that the
                                // message box opens after this handler has returned and not inside
                                // it.
                                QMetaObject::invokeMethod(form.buttonBox->button(QDialogButtonBox::Ok), "click",
                                                          Qt::QueuedConnection);
                            },
                            [&](QWidget& modal) {
                                // The box's parent is the location dialog. It is remembered before
                                // the box is pressed away, in a guarded pointer, since the dialog
                                // might close along with it.
                                QPointer<QWidget> dialog = modal.parentWidget();
                                ReadAndPress(box)(modal);
                                // Once the box has closed, see what the dialog shows, then cancel it.
                                WhenActiveModal(dialog, [&](QWidget& shown) {
                                    // No new modal window appears when the box closes, so the
                                    // script has no handler for this moment; WhenActiveModal
                                    // supplies it.
                                    openAfterBox = shown.isVisible();
                                    keptLongitude = FormOf(shown).longitude->text();
                                    keptLatitude = FormOf(shown).latitude->text();
                                    // Ends the dialog, without which the trigger below would not
                                    // return.
                                    Cancel()(shown);
                                });
                            }});
        Action(*m_window, "actionGo_to_Location")->trigger();
        ASSERT_TRUE(script.Finished());
        EXPECT_TRUE(script.Unexpected().empty());
        EXPECT_EQ(box.title, "Information");
        EXPECT_TRUE(box.text.startsWith(c.message)) << box.text.toStdString();
        EXPECT_TRUE(openAfterBox) << "the dialog stays open for the entries to be mended";
        // The refused texts are kept as typed, even the empty one and those that are no number.
        EXPECT_EQ(keptLongitude, c.longitude);
        EXPECT_EQ(keptLatitude, c.latitude);
        // A refusal must leave the map alone: the same view as before and no circle.
        EXPECT_TRUE(framework.GetViewState() == before);
        EXPECT_TRUE(FoundLayerObjects(framework).empty());
    }
}

TEST_F(SampleMapWindow, GoToLocationCancelledChangesNothing) {
    ZandrivelCore::Framework& framework = *m_view->Framework();
    // Compared as a whole after the cancel, so a change of scale would show as well as a change of
    // centre.
    ZandrivelCore::ViewState before = framework.GetViewState();
    ModalScript script({Cancel()});
    Action(*m_window, "actionGo_to_Location")->trigger();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(FoundLayerObjects(framework).empty());
    EXPECT_TRUE(framework.GetViewState() == before);
}

TEST_F(SampleMapWindow, GridReferenceCommandIsDisabledOutsideTheGrid) {
    // The command follows the view's own answer about the overlap; both are checked so that a
    // failure tells which of them is wrong.
    EXPECT_FALSE(m_view->MapOverlapsGridArea());
    EXPECT_FALSE(Action(*m_window, "actionGo_to_Ordnance_Survey_grid_reference")->isEnabled());
}

// A road map of central London in UTM zone 30, whose grid references the
// expected values below were worked out for with PROJ's cs2cs and the grid's
// definition.
class LondonMapWindow : public ::testing::Test {
protected:
    // Writes the map, opens it in a window through the program's argument list, and waits for the
    // view, which is not there as soon as the window is shown. A test body can then use m_view and
    // its framework without checking them.
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_path =
            WriteRoadMap(m_folder, "london.zrm1", "London", DegreeExtent(-0.18, 51.47, -0.08, 51.54), KLondonPlace);
        m_window = std::make_unique<MainWindow>(QStringList{KProgram, m_path}, nullptr);
        m_window->show();
        ASSERT_TRUE(WaitUntil([this] { return m_window->ActiveMapView() != nullptr; }));
        m_view = m_window->ActiveMapView();
        ASSERT_NE(m_view->Framework(), nullptr);
        Settle();
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // window goes, and with it the open map, before the temporary folder is removed.
    QTemporaryDir m_folder;
    QString m_path;
    std::unique_ptr<MainWindow> m_window;
    // Taken from m_window and of use just while that window lives.
    MapForm* m_view = nullptr;
};

TEST_F(LondonMapWindow, GridReferenceShowsTheViewCentresAndGoesToTheSquareEntered) {
    ZandrivelCore::Framework& framework = *m_view->Framework();
    QAction* command = Action(*m_window, "actionGo_to_Ordnance_Survey_grid_reference");
    EXPECT_TRUE(command->isEnabled());
    // cs2cs: 0.12750 W 51.50713 N is easting 530050.3, northing 180350.9.
    ASSERT_EQ(framework.SetViewCentre(ZandrivelCore::Point2<double>(-0.12750, 51.50713), CoordType::Degrees),
              Result::Success);

    QString title, label, shown;
    // Each flag starts as the opposite of what is expected, so a handler that never ran cannot
    // pass for a correct dialog.
    bool latitudeShown = true, latitudeLabelShown = true, longitudeShown = false;
    ModalScript script({[&](QWidget& modal) {
        Ui::LocationDialog& form = FormOf(modal);
        title = modal.windowTitle();
        label = form.long_label->text();
        shown = form.longitude->text();
        // Visibility has to be read while the dialog is open. The same form serves both commands;
        // here the latitude row is hidden and the longitude field takes the reference.
        latitudeShown = form.latitude->isVisible();
        latitudeLabelShown = form.lat_label->isVisible();
        longitudeShown = form.longitude->isVisible();
        form.longitude->setText("TQ 300 800");
        QMetaObject::invokeMethod(&modal, "accept", Qt::QueuedConnection);
    }});
    command->trigger();
    ASSERT_TRUE(script.Finished());
    EXPECT_EQ(title, "Go to Grid Reference");
    EXPECT_EQ(label, "grid reference");
    EXPECT_EQ(shown, "TQ 300 803");
    EXPECT_TRUE(longitudeShown);
    EXPECT_FALSE(latitudeShown);
    EXPECT_FALSE(latitudeLabelShown);

    // cs2cs: the centre of TQ 300 800, easting 530050 and northing 180050, is 0.1276155 W 51.5044258 N.
    ZandrivelCore::ViewState view = framework.GetViewState();
    // Tight enough to tell the centre of the square from its corner: 50 metres are about 0.0007
    // degrees of longitude and 0.00045 of latitude here.
    EXPECT_NEAR(view.centreLongitude, -0.1276155, 1e-6);
    EXPECT_NEAR(view.centreLatitude, 51.5044258, 1e-6);
    EXPECT_NEAR(view.scaleDenominator, 25000, 250);
    std::vector<ObjectSeen> found = FoundLayerObjectsSeen(framework);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].longitude, -0.1276155, 1e-6);
    EXPECT_NEAR(found[0].latitude, 51.5044258, 1e-6);
}

TEST_F(LondonMapWindow, GridReferenceThatCannotBeReadDoesNothing) {
    ZandrivelCore::Framework& framework = *m_view->Framework();
    // In turn: three digits against two, a letter pair with I, which the grid's lettering leaves
    // out, a name without digits, and an empty text.
    for (const char* text : {"TQ 300 80", "TI 12", "London", ""}) {
        SCOPED_TRACE(text);
        ZandrivelCore::ViewState before = framework.GetViewState();
        ModalScript script({[text](QWidget& modal) {
            FormOf(modal).longitude->setText(QString::fromUtf8(text));
            QMetaObject::invokeMethod(&modal, "accept", Qt::QueuedConnection);
        }});
        Action(*m_window, "actionGo_to_Ordnance_Survey_grid_reference")->trigger();
        ASSERT_TRUE(script.Finished());
        // Nothing may move or be marked, though the dialog was accepted and not cancelled.
        EXPECT_TRUE(framework.GetViewState() == before);
        EXPECT_TRUE(FoundLayerObjects(framework).empty());
    }
}

TEST(MapWindows, PositionOnAMapWithoutAnExtentInDegreesIsNotMovedToZeroDegrees) {
    QTemporaryDir folder;
    // The four zeros are the map's extent in degrees, which stands for a map that states none.
    QString path = WriteRoadMap(folder, "no-degrees.zrm1", "London", {0, 0, 0, 0}, KLondonPlace);
    MainWindow window(QStringList{KProgram, path}, nullptr);
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return window.ActiveMapView() != nullptr; }));
    MapForm& view = *window.ActiveMapView();
    // Called directly, without the dialog. Holding this position to an extent from 0 to 0 would
    // move it to 0, 0, so such an extent must not be applied and the circle has to lie where it
    // was asked for.
    view.GoToPosition(-0.1276155, 51.5044258);
    std::vector<ObjectSeen> found = FoundLayerObjectsSeen(*view.Framework());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].longitude, -0.1276155, 1e-6);
    EXPECT_NEAR(found[0].latitude, 51.5044258, 1e-6);
}
