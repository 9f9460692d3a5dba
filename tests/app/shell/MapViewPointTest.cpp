// A right click on the map view: what the routing and pushpin dialog tells
// of the point, how the view prepares it, and what it does once accepted,
// on the sample map with the terrain map beside it.

#include "MapViewSupport.h"
#include "api/framework/Framework.h"
#include "api/route/RouteCoordSet.h"
#include "dialogs/RouteDialog.h"
#include "dialogs/TextConversion.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/MapGeometry.h"
#include "graphics/paint/Color.h"
#include "mapdata/addresses/Address.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/NearestRoadInfo.h"
#include "support/RouterTestSupport.h"
#include "support/SrtmTestSupport.h"
#include "ui_RouteDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>

namespace ShellTesting {
namespace {

using ZandrivelCore::CoordType;
using ZandrivelCore::MapObject;
using ZandrivelCore::Point2;
using ZandrivelCore::Result;
using ZandrivelCore::String;

// The terrain map's tolerance against GDAL's reading of the SRTM tile
// (FrameworkHeightsTest), and the half metre the text's rounding adds.
constexpr double KAltitudeTolerance = 3.5 + 0.5;

// The first point of a way of the cs2cs fixture (tests/datasources/data/goteborg-ways.tsv):
// its longitude and latitude, and its easting and northing in map units.
struct Cs2csPoint {
    double longitude = 0, latitude = 0, x = 0, y = 0;
};

// Reads the first line of the file and takes what follows its last tab: four numbers parted by
// white space, in the order longitude, latitude, x, y. With a missing file or a short line the
// stream goes bad and the check fails, but not fatally, so the caller goes on with zeros for what
// could not be read.
Cs2csPoint FirstPointOfTheFixture() {
    std::ifstream in(ZC_SOURCE_DIR "/tests/datasources/data/goteborg-ways.tsv");
    std::string line;
    std::getline(in, line);
    std::istringstream points(line.substr(line.rfind('\t') + 1));
    Cs2csPoint point;
    points >> point.longitude >> point.latitude >> point.x >> point.y;
    EXPECT_TRUE(points) << line;
    return point;
}

using PushpinAttributes = std::vector<std::pair<std::string, std::string>>;

// Every part of an object's attribute text after its label, in order.
PushpinAttributes AttributesOf(const MapObject& object) {
    // NextAttribute moves position along the text and fills key and value on each round. Parts
    // with an empty key are left out. The order is kept, so a comparison with == also checks the
    // order in which the attributes were written, for example desc, then _color, then _iconText.
    const String text(object.StringAttributes());
    PushpinAttributes parts;
    size_t position = 0;
    ZandrivelCore::Text key, value;
    while (text.NextAttribute(position, key, value)) {
        if (!key.Empty())
            parts.emplace_back(String(key).ToUtf8(), String(value).ToUtf8());
    }
    return parts;
}

// Puts a chosen point of the map under the display centre and right-clicks there. A test calls
// CentreOn, then RightClickCentre or AddPushpin, and then looks at the text kept in m_text, the
// view's route points or the pushpins found in the map. Expected values are taken through
// CentreIn, from the same pixel that is clicked.
class MapViewPointTest : public SampleMapWindow {
protected:
    // The base set-up can fail fatally, which only leaves its own function, so the failure is
    // asked for before the view is used. The size must stay 640 by 480, because Centre() and
    // CentreIn() count on pixel (320, 240) being the middle.
    void SetUp() override {
        SampleMapWindow::SetUp();
        if (HasFatalFailure())
            return;
        ResizeViewTo(QSize(640, 480));
        ASSERT_EQ(
            Framework().LoadMap(String(ZC_TERRAIN_MAP), nullptr, ZandrivelCore::InputStreamKind::BufferedSharedCache),
            Result::Success);
        // One fixed scale for all the tests, so that pixel distances, such as the small pan before
        // a pushpin is edited, mean the same on the map each time.
        ASSERT_EQ(Framework().SetScaleDenominator(5000), Result::Success);
    }

    ZandrivelCore::Framework& Framework() const { return *m_view->Framework(); }

    // The display centre, where each test clicks after moving the map under it.
    static QPoint Centre() { return QPoint(320, 240); }

    // Moves the map, not the click. The pause after it lets the view settle on the new centre
    // before a test clicks or reads from it.
    void CentreOn(Point2<double> point, CoordType type) {
        ASSERT_EQ(Framework().SetViewCentre(point, type), Result::Success);
        Settle(50);
    }

    // The map position of the pixel that gets clicked, converted by the engine. Tests compare with
    // this and not with the point they asked for, since the two can differ by rounding.
    Point2<double> CentreIn(CoordType type) const {
        uint32_t code = Result::General;
        // The code starts as a failure, so a conversion that left it unset would not pass for a
        // success.
        const Point2<double> point =
            Framework().ConvertPoint(Point2<double>(320, 240), CoordType::DisplayPixels, type, code);
        EXPECT_EQ(code, Result::Success);
        return point;
    }

    // Right-clicks the display centre; the dialog that opens goes to act,
    // which leaves it open, then to the answer (accept or reject).
    void RightClickCentre(const std::function<void(RouteDialog&)>& act, const char* answer = "accept") {
        // The handler runs while the dialog is open. The dialog's text is read before act can
        // change any control. The answer is queued, so it is carried out after the handler has
        // returned, once act has set its choices. A modal of another class gets the answer too,
        // without act, so that it does not hold up the test.
        ModalScript script({[&](QWidget& modal) {
            auto* dialog = qobject_cast<RouteDialog*>(&modal);
            if (dialog) {
                m_text = dialog->Form().address->toPlainText();
                act(*dialog);
            }
            QMetaObject::invokeMethod(&modal, answer, Qt::QueuedConnection);
        }});
        // Centre() is in device pixels and Qt's mouse events are in logical ones. At a ratio of 2,
        // (320, 240) becomes (160, 120), which the view sees as the same spot.
        const QPointF at(Centre().x() / m_view->devicePixelRatioF(), Centre().y() / m_view->devicePixelRatioF());
        // A press and then a release, as a real click gives them. The buttons argument is the
        // state after the event, so it holds the right button for the press and none for the
        // release.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, m_view->mapToGlobal(at), Qt::RightButton,
                              type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_view, &event);
        }
        // Checked after both events were sent: the modal must have come up during them, and no
        // second one may have followed.
        EXPECT_TRUE(script.Finished()) << "the dialog opened";
        EXPECT_TRUE(script.Unexpected().empty());
    }

    // Drops a pushpin at the display centre with the dialog's controls set so.
    void AddPushpin(const QString& name, const QString& description, int glyphRow, bool waypoint = false) {
        // Accepts the dialog with the pushpin choice made. click() is used because it also sends
        // the clicked signal, which setChecked() does not; on a pushpin that is already there the
        // choice is checked beforehand and stays so.
        RightClickCentre([&](RouteDialog& dialog) {
            Ui::RouteDialog& form = dialog.Form();
            form.addPushPin->click();
            form.pushPinName->setText(name);
            form.pushPinDesc->setPlainText(description);
            form.pushPinGlyph->setCurrentRow(glyphRow);
            form.useAsWayPoint->setChecked(waypoint);
        });
    }

    // Searches the map by layer and not the view's own records, so the tests see what was really
    // stored or removed.
    ZandrivelCore::MapObjectList Pushpins() const {
        ZandrivelCore::FindParam param;
        param.layers = String("pushpin");
        ZandrivelCore::MapObjectList found;
        EXPECT_EQ(Framework().Find(found, param), Result::Success);
        return found;
    }

    // The address text of the last routing dialog that opened; empty before the first right click.
    QString m_text;
};

TEST_F(MapViewPointTest, AddressAndPositionAsTheEngineGivesThemAgreeingWithCs2cs) {
    const Cs2csPoint fixture = FirstPointOfTheFixture();
    CentreOn(Point2<double>(fixture.x, fixture.y), CoordType::MapUnits);
    // Just the text is wanted here, so the dialog is rejected and no route point or pushpin comes
    // of it.
    RightClickCentre([](RouteDialog&) {}, "reject");

    ZandrivelCore::Address address;
    ASSERT_EQ(Framework().GetAddressAtPoint(address, Point2<double>(320, 240), CoordType::DisplayPixels, true),
              Result::Success);
    // The same pixel as the click, so the address, the position and the altitude below belong to
    // the point the dialog described.
    const Point2<double> degrees = CentreIn(CoordType::Degrees);
    uint32_t code = Result::General;
    // The coordinates go in as two pointers with a stride: sizeof degrees is the step from one
    // point to the next, and the count is 1.
    const std::vector<double> heights =
        Framework().Heights(&degrees.x, &degrees.y, sizeof degrees, 1, CoordType::Degrees, code);
    ASSERT_EQ(code, Result::Success);
    // Builds the expected beginning from the engine's own answers: the address with its position,
    // a blank line, the short address in brackets with the rounded altitude, and the heading of
    // the object list. What follows the heading is left to the test of nearby objects.
    const std::string head = address.ToStringWithPosition(false, &degrees).ToUtf8() + "\n\n[" +
                             address.ToString().ToUtf8() + "] (altitude = " + std::to_string(std::lround(heights[0])) +
                             "m)\n\nNearby objects:\n";
    EXPECT_TRUE(m_text.startsWith(FromUtf8Text(head))) << m_text.toStdString() << "\nnot starting with\n" << head;
    EXPECT_FALSE(m_text.contains("grid reference")) << "Göteborg lies outside the national grid";

    // Six decimals of the position, each within half their last digit of
    // cs2cs; the fixture's map units are rounded too, by less than 3e-7 degree here.
    const QRegularExpressionMatch match = QRegularExpression(R"(\((\d+\.\d{6})E,(\d+\.\d{6})N\))").match(m_text);
    ASSERT_TRUE(match.hasMatch()) << m_text.toStdString();
    // 8e-7 is the sum of both roundings: 5e-7 for half of the sixth decimal and 3e-7 for the
    // fixture's map units.
    EXPECT_NEAR(match.captured(1).toDouble(), fixture.longitude, 8e-7);
    EXPECT_NEAR(match.captured(2).toDouble(), fixture.latitude, 8e-7);
}

TEST_F(MapViewPointTest, AltitudeIsTheTerrainHeightRoundedWithinTheToleranceOfGdal) {
    const auto reference = ZandrivelCore::Testing::SrtmGdalHeights(ZC_SOURCE_DIR);
    // Picks the reference row by its kind. The assertion after it stops the test before the end
    // iterator could be read.
    const auto start =
        std::find_if(reference.begin(), reference.end(),
                     [](const ZandrivelCore::Testing::TSrtmReference& row) { return row.kind == "route-start"; });
    ASSERT_NE(start, reference.end());
    CentreOn(Point2<double>(start->longitude, start->latitude), CoordType::Degrees);
    RightClickCentre([](RouteDialog&) {}, "reject");
    const QRegularExpressionMatch match = QRegularExpression(R"( \(altitude = (-?\d+)m\))").match(m_text);
    ASSERT_TRUE(match.hasMatch()) << m_text.toStdString();
    const Point2<double> degrees = CentreIn(CoordType::Degrees);
    uint32_t code = Result::General;
    const std::vector<double> heights =
        Framework().Heights(&degrees.x, &degrees.y, sizeof degrees, 1, CoordType::Degrees, code);
    // Two checks of one number: it must equal the engine's height at the clicked pixel after
    // rounding, and it must lie near the height GDAL gives. The second allows 4 m, which is 3.5
    // for the terrain map and 0.5 for the rounding.
    EXPECT_EQ(match.captured(1).toLong(), std::lround(heights.at(0)));
    EXPECT_LE(std::fabs(match.captured(1).toDouble() - start->Blend()), KAltitudeTolerance);
}

TEST(AltitudeText, MetresOrFeetRoundedHalfAwayFromZero) {
    // 100 m is 328.08 ft and gives 328. The halves show the direction of rounding: 12.5 becomes 13
    // and -0.5 becomes -1, where rounding half up would give 0.
    const struct {
        double metres;
        bool metric;
        const char* text;
    } cases[] = {
        {100, false, " (altitude = 328ft)"}, {100, true, " (altitude = 100m)"}, {12.5, true, " (altitude = 13m)"},
        {-0.5, true, " (altitude = -1m)"},   {0, false, " (altitude = 0ft)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AltitudeText(c.metres, c.metric), c.text);
    }
}

// Objects of the view's own map around the point, styled so that the view
// draws and finds them: a country and a district boundary, a postcode and
// an address, and outline and map-extent areas with and without names.
TEST_F(MapViewPointTest, NearbyObjectsBySortKeyWithoutCountriesAndUnnamedOutlines) {
    static const char KSheet[] =
        "<ZandrivelStyleSheet><layer name='map-extent'><shape fill='#00000010'/></layer>"
        "<layer name='nearby'><shape fill='#00000010'/></layer>"
        "<layer name='postcode'><icon width='6' height='6'><svg width='6' height='6'><rect width='6' height='6'/>"
        "</svg></icon></layer></ZandrivelStyleSheet>";
    // The size leaves out the literal's closing zero byte, so the engine is given the XML text
    // alone.
    ASSERT_EQ(Framework().AppendStyleSheet(KSheet, sizeof KSheet - 1), Result::Success);
    const Point2<double> centre = CentreIn(CoordType::MapUnits);
    // A square with the clicked point in its middle. All the areas share it, so each of them
    // covers the click and position cannot be why one is missing from the list.
    const ZandrivelCore::MapGeometry square(
        ZandrivelCore::RectFP(centre.x - 3200, centre.y - 3200, centre.x + 3200, centre.y + 3200), CoordType::MapUnits);
    const uint16_t boundary = ZandrivelCore::FeatureType::FromLetters("bou");
    const auto boundaryOf = [boundary](uint32_t level) {
        // Shifts bind tighter than the or: the boundary type goes in from bit 6 and the
        // administrative level from bit 21. Level 2 makes the country and level 8 the district.
        return ZandrivelCore::FeatureInfo::FromWord(uint32_t(boundary) << 6 | level << 21);
    };
    // The last field tells whether the dialog should list the object. The rows come in contrasts:
    // the country is left out and the district listed; an unnamed outline is left out and a named
    // one listed; an unnamed area in the layer nearby is listed, so a missing name alone does not
    // drop an object.
    const struct {
        const char* layer;
        const char* label;
        ZandrivelCore::FeatureInfo info;
        bool listed;
    } objects[] = {
        {"nearby", "Sverige", boundaryOf(2), false},
        {"nearby", "Centrum", boundaryOf(8), true},
        {"outline", "", ZandrivelCore::FeatureInfo(), false},
        {"outline", "Named outline", ZandrivelCore::FeatureInfo(), true},
        {"map-extent", "", ZandrivelCore::FeatureInfo(), false},
        {"nearby", "", ZandrivelCore::FeatureInfo(), true},
        {"postcode", "411 03", ZandrivelCore::FeatureInfo(), true},
    };
    // Filled in the order of objects, so ids[i] belongs to objects[i] in the last loop.
    std::vector<uint64_t> ids;
    for (const auto& object : objects) {
        uint64_t id = 0;
        const String layer(object.layer), label(object.label);
        // The postcode is the one row that goes in as a point; the others use the square.
        if (std::string(object.layer) == "postcode") {
            ASSERT_EQ(Framework().InsertPointMapObject(m_view->WritableMapHandle(), layer, centre.x, centre.y,
                                                       CoordType::MapUnits, label, object.info, id,
                                                       ZandrivelCore::ExistingObject::Replace),
                      Result::Success);
        } else {
            ASSERT_EQ(Framework().InsertLineOrPolygon(m_view->WritableMapHandle(), layer, square, label, object.info,
                                                      id, ZandrivelCore::ExistingObject::Replace),
                      Result::Success);
        }
        ids.push_back(id);
    }
    // The new objects have to be drawn before the click, as the list is made from what the display
    // shows.
    m_view->update();
    Settle(100);
    RightClickCentre([](RouteDialog&) {}, "reject");
    const qsizetype start = m_text.indexOf("Nearby objects:\n");
    ASSERT_GE(start, 0) << m_text.toStdString();
    // Takes the text from the heading on, drops blank lines and then the heading itself, which
    // leaves one string for each listed object.
    const QStringList lines = m_text.mid(start).split('\n', Qt::SkipEmptyParts).mid(1);

    ZandrivelCore::MapObjectList found;
    // The same point searched directly. It gives the full set, including the objects the dialog
    // leaves out, and so the yardstick for the lines and their order.
    ASSERT_EQ(Framework().FindInDisplay(found, 100, 320, 240, 8), Result::Success);
    std::vector<int32_t> listedLevels;
    // Finds the object behind each line by its description, to collect the address levels in the
    // order shown. A line that matches no found object fails the test.
    for (const QString& line : lines) {
        const auto object = std::find_if(found.begin(), found.end(), [&](const auto& candidate) {
            return FromUtf8Text(candidate->DescriptionText()) == line;
        });
        ASSERT_NE(object, found.end()) << "a found object: " << line.toStdString();
        listedLevels.push_back((*object)->AddressLevel());
        EXPECT_LE((*object)->AddressLevel(), 37);
    }
    // Equal levels may stand next to each other in either order; just a step down counts as wrong.
    EXPECT_TRUE(std::is_sorted(listedLevels.begin(), listedLevels.end())) << "by address level";
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(std::string(objects[i].layer) + " " + objects[i].label);
        const auto object = std::find_if(found.begin(), found.end(),
                                         [&](const auto& candidate) { return candidate->Identifier() == ids[i]; });
        // An object must be in the search result before its absence from the dialog means
        // anything; otherwise a row marked false would pass for an object that was not drawn at
        // all.
        ASSERT_NE(object, found.end()) << "drawn and found there";
        EXPECT_EQ(lines.contains(FromUtf8Text((*object)->DescriptionText())), objects[i].listed);
    }
}

TEST(MapViewPointInGrid, TheGridReferenceOfThePointOnAMapOfLondon) {
    // Declared before the window, so it is destroyed after it: the window is gone when the folder
    // with its map file is removed.
    QTemporaryDir folder;
    const QString path =
        WriteRoadMap(folder, "london.zrm1", "London", DegreeExtent(-0.18, 51.47, -0.08, 51.54), KLondonPlace);
    MainWindow window(QStringList{KProgram, path}, nullptr);
    window.show();
    // The map given as an argument is not relied on to be open when show() returns, so the test
    // waits for a view before it uses one.
    ASSERT_TRUE(WaitUntil([&] { return window.ActiveMapView() != nullptr; }));
    MapForm& view = *window.ActiveMapView();
    // cs2cs: 0.12750 W 51.50713 N is easting 530050.3, northing 180350.9, in square TQ 300 803.
    ASSERT_EQ(view.Framework()->SetViewCentre(Point2<double>(-0.12750, 51.50713), CoordType::Degrees), Result::Success);
    QString text;
    ModalScript script({[&](QWidget& modal) {
        if (auto* dialog = qobject_cast<RouteDialog*>(&modal))
            text = dialog->Form().address->toPlainText();
        QMetaObject::invokeMethod(&modal, "reject", Qt::QueuedConnection);
    }});
    // This window keeps its own size, so the middle is worked out from the view. Its width and
    // height are logical, while RightButtonReleased is called directly here with device pixels.
    const double ratio = view.devicePixelRatioF();
    view.RightButtonReleased(QPoint(int(view.width() * ratio / 2), int(view.height() * ratio / 2)));
    EXPECT_TRUE(script.Finished());
    // TQ begins at easting 500000 and northing 100000. That leaves 30050.3 and 80350.9 metres, or
    // 300 and 803 in whole hundreds. The point lies about 50 m from the edges of its 100 m square,
    // so rounding the click to a pixel does not change the digits.
    EXPECT_TRUE(text.contains("\n\nOrdnance Survey of Great Britain grid reference: TQ 300 803")) << text.toStdString();
}

TEST_F(MapViewPointTest, OffAPushpinTheStartIsPreselectedUntilSetThenTheEnd) {
    CentreOn(Point2<double>(11.9707326, 57.6990142), CoordType::Degrees);
    // The passes depend on each other. The first accepts the dialog with the start preselected,
    // which sets the start; so the second finds it set and must offer the end.
    for (const char* expected : {"setStartOfRoute", "setEndOfRoute"}) {
        SCOPED_TRACE(expected);
        bool cutVisible = true;
        QString checked;
        RightClickCentre([&](RouteDialog& dialog) {
            Ui::RouteDialog& form = dialog.Form();
            // Asks whether the button would show within the dialog, whatever the dialog's own
            // state. The variable starts as true, so a handler that did not run fails the check
            // below.
            cutVisible = form.cutPushPin->isVisibleTo(&dialog);
            for (QRadioButton* choice : {form.setStartOfRoute, form.setEndOfRoute, form.addPushPin, form.cutPushPin})
                if (choice->isChecked())
                    checked = choice->objectName();
        });
        EXPECT_FALSE(cutVisible);
        EXPECT_EQ(checked, expected);
    }
}

TEST_F(MapViewPointTest, StartAndEndTakeTheHeadingOfARoadWithin10Metres) {
    const Cs2csPoint onRoad = FirstPointOfTheFixture();
    // Points of the river and the harbour, the first of them that lies more than 10 m from every road.
    const Point2<double> water[] = {{11.9550, 57.7080}, {11.9480, 57.7020}, {11.9400, 57.7000}, {11.9650, 57.7120}};
    // Takes the first candidate with no road found or with the nearest one more than 20 away. That
    // is twice the limit of 10 tested below, so the small shift from centring on a pixel cannot
    // bring a road within it. Without such a candidate the test stops.
    std::optional<Point2<double>> offRoad;
    for (const Point2<double>& candidate : water) {
        ZandrivelCore::NearestRoadInfo road;
        if (Framework().FindNearestRoad(road, candidate.x, candidate.y, CoordType::Degrees, -1,
                                        ZandrivelCore::RoadDisplay::None) != Result::Success ||
            road.Distance > 20) {
            offRoad = candidate;
            break;
        }
    }
    ASSERT_TRUE(offRoad);
    const struct {
        const char* name;
        Point2<double> point;
        CoordType type;
        size_t entry;
        bool headingKnown;
    } cases[] = {
        {"start on a road", {onRoad.x, onRoad.y}, CoordType::MapUnits, 0, true},
        {"end off the roads", *offRoad, CoordType::Degrees, 1, false},
    };
    // The start is set in the first pass and the end in the second, on the same view.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CentreOn(c.point, c.type);
        const Point2<double> mapPoint = CentreIn(CoordType::MapUnits);
        ZandrivelCore::NearestRoadInfo road;
        // The distance is read just when a road was found. The check after it makes sure that the
        // place is what its row says, before the view is judged by it.
        const bool nearRoad = Framework().FindNearestRoad(road, mapPoint.x, mapPoint.y, CoordType::MapUnits, -1,
                                                          ZandrivelCore::RoadDisplay::None) == Result::Success &&
                              road.Distance < 10;
        EXPECT_EQ(nearRoad, c.headingKnown);
        // Sets the choice outright, so the case does not rest on which one the dialog preselects.
        RightClickCentre([&](RouteDialog& dialog) {
            (c.entry == 0 ? dialog.Form().setStartOfRoute : dialog.Form().setEndOfRoute)->setChecked(true);
        });
        // There are two entries from the first pass on: setting the start alone already gives the
        // list a place for the end.
        ASSERT_EQ(m_view->RoutePoints().size(), 2u);
        const RoutePointEntry& point = m_view->RoutePoints()[c.entry];
        // Compared exactly, as both sides are conversions of the same pixel.
        EXPECT_EQ(point.x, mapPoint.x);
        EXPECT_EQ(point.y, mapPoint.y);
        EXPECT_EQ(point.headingKnown, c.headingKnown);
        // Off the roads the heading is 0 and headingKnown tells that it does not count.
        EXPECT_EQ(point.heading, c.headingKnown ? road.Heading : 0);
    }
}

TEST_F(MapViewPointTest, APushpinHasItsLabelDescriptionColourAndGlyphAndIsEditedInPlace) {
    CentreOn(Point2<double>(11.9707326, 57.6990142), CoordType::Degrees);
    // The view's colour of a first pushpin.
    AddPushpin("Kiosk", "Open late", 14);
    ZandrivelCore::MapObjectList pins = Pushpins();
    ASSERT_EQ(pins.size(), 1u);
    // Kept to show after the edit that the object is the same one and stands at the same place.
    const uint64_t id = pins[0]->Identifier();
    const ZandrivelCore::Rect box = pins[0]->BoundingBox();
    EXPECT_EQ(String(pins[0]->Label()).ToUtf8(), "Kiosk");
    // Row 14 of the glyph list adds an _iconText attribute after the colour. Row 0, chosen in the
    // edit below, adds none.
    EXPECT_EQ(AttributesOf(*pins[0]),
              (PushpinAttributes{{"desc", "Open late"}, {"_color", "ncsred"}, {"_iconText", "\xEE\x80\x90"}}));
    EXPECT_TRUE(m_view->HasUnsavedAddedData());
    EXPECT_TRUE(Action(*m_window, "actionDelete_Pushpins")->isEnabled());

    // Clicked again a little away, the pushpin is edited where it stands.
    ASSERT_EQ(Framework().PanDisplay(ZandrivelCore::Point(320, 240), ZandrivelCore::Point(318, 241)), Result::Success);
    // Copies of what the dialog showed, as the dialog is closed by the time RightClickCentre
    // returns. They are taken before the handler types the new name and picks another glyph.
    struct {
        QString addText, name, description, color;
        bool addChecked = false, controlsEnabled = false;
        int glyphRow = -1;
    } shown;
    RightClickCentre([&](RouteDialog& dialog) {
        Ui::RouteDialog& form = dialog.Form();
        shown = {form.addPushPin->text(),          form.pushPinName->text(),     form.pushPinDesc->toPlainText(),
                 FromUtf8Text(dialog.ColorText()), form.addPushPin->isChecked(), form.pushPinName->isEnabled(),
                 form.pushPinGlyph->currentRow()};
        form.pushPinName->setText("Kiosk 2");
        form.pushPinGlyph->setCurrentRow(0);
    });
    EXPECT_EQ(shown.addText, "Edit pushpin");
    EXPECT_TRUE(shown.addChecked);
    EXPECT_TRUE(shown.controlsEnabled);
    EXPECT_EQ(shown.name, "Kiosk");
    EXPECT_EQ(shown.description, "Open late");
    EXPECT_EQ(shown.color, "ncsred");
    EXPECT_EQ(shown.glyphRow, 14);
    pins = Pushpins();
    ASSERT_EQ(pins.size(), 1u) << "one object, not two";
    EXPECT_EQ(pins[0]->Identifier(), id);
    // The click was two pixels across and one down from the pushpin, so an unchanged box shows
    // that the edit did not move it there. The description and colour, which the handler left
    // alone, must survive as well.
    EXPECT_EQ(pins[0]->BoundingBox(), box);
    EXPECT_EQ(String(pins[0]->Label()).ToUtf8(), "Kiosk 2");
    EXPECT_EQ(AttributesOf(*pins[0]), (PushpinAttributes{{"desc", "Open late"}, {"_color", "ncsred"}}));
}

// A typed U+0000 used to end the label and start an attribute of the user's making.
TEST_F(MapViewPointTest, AZeroUnitInTheNameOrDescriptionMakesNoAttribute) {
    CentreOn(Point2<double>(11.9707326, 57.6990142), CoordType::Degrees);
    // Made from a QChar, because a zero inside a string literal would end the text there.
    const QString zero(QChar(0));
    AddPushpin("Pin" + zero + "_border_color=#00FF00", "Note" + zero + "_route:travelled=true", 0);
    const ZandrivelCore::MapObjectList pins = Pushpins();
    ASSERT_EQ(pins.size(), 1u);
    // Just the zero unit is dropped. What followed it stays as plain text in the label or the
    // description, and the attributes are the usual two.
    EXPECT_EQ(String(pins[0]->Label()).ToUtf8(), "Pin_border_color=#00FF00");
    EXPECT_EQ(AttributesOf(*pins[0]), (PushpinAttributes{{"desc", "Note_route:travelled=true"}, {"_color", "ncsred"}}));
}

TEST_F(MapViewPointTest, APushpinShowsInItsColourAtItsPoint) {
    CentreOn(Point2<double>(11.9707326, 57.6990142), CoordType::Degrees);
    const auto pinPixel = [this] {
        // Inside the pin's head, 17 pixels above its tip, which is the point.
        return CaptureFromScreen(*m_view).pixel(Centre().x() + 4, Centre().y() - 17);
    };
    // The view's colour of a first pushpin.
    const uint32_t red = ZandrivelCore::Color(String("ncsred")).Word();
    // ZandrivelCore::Color keeps red in the lowest byte, then green, then blue, so the channels
    // are taken out one by one and not compared as a QRgb. Each may differ by up to 7.
    const auto isPinColour = [red](QRgb pixel) {
        return std::abs(qRed(pixel) - int(red & 0xFF)) < 8 && std::abs(qGreen(pixel) - int(red >> 8 & 0xFF)) < 8 &&
               std::abs(qBlue(pixel) - int(red >> 16 & 0xFF)) < 8;
    };
    // The map must not have this colour there beforehand, or the wait below would succeed without
    // a pushpin.
    ASSERT_FALSE(isPinColour(pinPixel()));
    AddPushpin("", "", 0);
    ASSERT_EQ(Pushpins().size(), 1u);
    // Captures the screen again on each try, as the pushpin is drawn some time after the dialog is
    // accepted.
    EXPECT_TRUE(WaitUntil([&] { return isPinColour(pinPixel()); }, 3000))
        << std::hex << pinPixel() << " is not the pushpin's colour";
}

TEST_F(MapViewPointTest, AWaypointPushpinIsAddedBeforeTheEndMovedWhenAddedAgainAndRoutesWhenCut) {
    // Shared between the test and each fake router the maker creates, so the count of routes made
    // goes on when the view asks for a new router.
    auto state = std::make_shared<ZandrivelCore::Testing::TFakeRouterState>();
    state->addsSegments = true;
    Framework().SetRouterMaker(
        [state](const ZandrivelCore::RouteDataSelection&, const std::shared_ptr<ZandrivelCore::CMap>& data) {
            return std::make_unique<ZandrivelCore::Testing::TFakeRouter>(data, state);
        });
    const auto routesMade = [&] {
        // The count is read under the state's own mutex, as a router may be at work on another
        // thread.
        std::lock_guard lock(state->mutex);
        return state->makeRoutes;
    };
    // Waits first, so routes still under way from earlier steps are in the count and are not taken
    // for the effect of the next one.
    const auto settledRoutes = [&] {
        Settle(300);
        return routesMade();
    };
    // A start and an end come first, so that the waypoint has a place between them.
    std::vector<RoutePointEntry> ends(2);
    ends[0].x = 21663438, ends[0].y = 204787490;
    ends[1].x = 21677223, ends[1].y = 204800440;
    m_view->SetRoutePoints(ends);

    CentreOn(Point2<double>(11.9707326, 57.6990142), CoordType::Degrees);
    int before = settledRoutes();
    AddPushpin("Via", "", 0, true);
    ZandrivelCore::MapObjectList pins = Pushpins();
    ASSERT_EQ(pins.size(), 1u);
    const uint64_t via = pins[0]->Identifier();
    ASSERT_EQ(m_view->RoutePoints().size(), 3u);
    // The new entry carries the pushpin's identifier. This link is what lets the later steps move
    // and remove the waypoint along with its pushpin.
    EXPECT_EQ(m_view->RoutePoints()[1].pushpinId, via);
    EXPECT_EQ(m_view->RoutePoints()[2].x, ends[1].x) << "the end stays last";
    EXPECT_GT(settledRoutes(), before);

    // Its waypoint moved away, the pushpin added again as a waypoint moves it back.
    std::vector<RoutePointEntry> moved = m_view->RoutePoints();
    // Changed on a copy and handed back. The entry keeps its pushpinId, so it still belongs to the
    // pushpin although it no longer lies on it.
    moved[1].x += 640;
    m_view->SetRoutePoints(moved);
    AddPushpin("Via", "", 0, true);
    ASSERT_EQ(m_view->RoutePoints().size(), 3u) << "moved, not added again";
    // The pushpin itself was not moved, so the left edge of its box from before is still its x.
    EXPECT_EQ(m_view->RoutePoints()[1].x, pins[0]->BoundingBox().minX);

    CentreOn(Point2<double>(11.9738215, 57.7024548), CoordType::Degrees);
    AddPushpin("Other", "", 0, false);
    ASSERT_EQ(Pushpins().size(), 2u);
    // Counted again here, after the second pushpin was added, so that nothing but the cut can
    // raise it.
    before = settledRoutes();
    // The map is still centred on the second pushpin, so that is the one the dialog cuts.
    RightClickCentre([](RouteDialog& dialog) { dialog.Form().cutPushPin->click(); });
    EXPECT_EQ(Pushpins().size(), 1u);
    EXPECT_EQ(settledRoutes(), before) << "cutting a pushpin that is no waypoint routes nothing";

    CentreOn(Point2<double>(11.9707326, 57.6990142), CoordType::Degrees);
    RightClickCentre([](RouteDialog& dialog) { dialog.Form().cutPushPin->click(); });
    EXPECT_TRUE(Pushpins().empty());
    ASSERT_EQ(m_view->RoutePoints().size(), 2u) << "the waypoint went with its pushpin";
    // before still holds, as the last cut made no route. A higher count is therefore due to this
    // one.
    EXPECT_GT(settledRoutes(), before);
    EXPECT_FALSE(Action(*m_window, "actionDelete_Pushpins")->isEnabled());
}

TEST_F(MapViewPointTest, DeletePushpinsRemovesEveryPushpinAndKeepsTheRoutePoints) {
    CentreOn(Point2<double>(11.9707326, 57.6990142), CoordType::Degrees);
    // Added as a waypoint, so that there is a route point tied to a pushpin when the command runs.
    AddPushpin("One", "", 0, true);
    CentreOn(Point2<double>(11.9738215, 57.7024548), CoordType::Degrees);
    AddPushpin("Two", "", 3);
    ASSERT_EQ(Pushpins().size(), 2u);
    // A copy, since the view's own list is to be compared with it after the command.
    const std::vector<RoutePointEntry> points = m_view->RoutePoints();
    QAction* command = Action(*m_window, "actionDelete_Pushpins");
    ASSERT_TRUE(command->isEnabled());
    command->trigger();
    EXPECT_TRUE(Pushpins().empty());
    EXPECT_FALSE(command->isEnabled());
    ASSERT_EQ(m_view->RoutePoints().size(), points.size());
    // Even the identifier of the deleted pushpin stays in the entry. This differs from cutting a
    // pushpin in the dialog, which takes its waypoint along.
    EXPECT_EQ(m_view->RoutePoints()[1].pushpinId, points[1].pushpinId);
}

} // namespace
} // namespace ShellTesting
