// A right click on the map: what lies at the point, and the routing and
// pushpin dialog that acts on it.

#include "api/framework/Framework.h"
#include "api/route/RouteCoordSet.h"
#include "dialogs/RouteDialog.h"
#include "dialogs/TextConversion.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "mapdata/addresses/Address.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/NearestRoadInfo.h"
#include "shell/MainWindow.h"
#include "shell/MapForm.h"
#include "ui_RouteDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using ZandrivelCore::CoordType;
using ZandrivelCore::Point2;
using ZandrivelCore::Result;
using ZandrivelCore::String;

namespace {

// The layer and attribute names below are written by PlacePushpin and read back by
// RightButtonReleased. Pushpins stored under a changed name would no longer be recognised, or
// would lose their description, colour or glyph in the dialog.
const char KPushpinLayer[] = "pushpin";
const char KDescriptionAttribute[] = "desc";
const char KColorAttribute[] = "_color";
const char KGlyphAttribute[] = "_iconText";
constexpr double KMetresPerFoot = 0.3048;
// Digits of the easting and of the northing in the grid reference: a 100-metre square.
constexpr int32_t KGridReferenceDigits = 3;
// Objects drawn this near the point are listed, at most this many.
constexpr double KNearbyMillimetres = 2;
constexpr uint64_t KMaxNearbyObjects = 100;
// Objects that stand for a whole county or more say nothing about the point.
constexpr int32_t KMaxListedAddressLevel = 37;
// A route point takes the direction of a road this near.
constexpr double KHeadingRoadMetres = 10;
const char KParagraph[] = "\n\n";

using ObjectList = std::vector<std::unique_ptr<ZandrivelCore::MapObject>>;

// An object without a layer name belongs to no layer, so the pointer is tested before it is used.
bool InLayer(const ZandrivelCore::MapObject& object, const char* layer) {
    return object.LayerName() && object.LayerName()->Equals(layer);
}

// The text without U+0000: a pushpin's name is the leading part of its
// attribute text, whose parts a zero unit separates, so a typed zero would
// start attributes of the user's making ("_color" and the like).
String WithoutZeroUnits(const QString& text) {
    // Works on a copy, so the remembered name and description keep the text as the user entered
    // it.
    QString kept = text;
    kept.remove(QChar(0));
    return ToEngineText(kept);
}

// Appends the objects listed as near the point: by rising address level, none
// that covers a county or more, and no outline or map extent without a name.
void AppendNearbyObjects(std::string& text, const ObjectList& objects) {
    // The pairs borrow the objects; the list passed in keeps ownership and must outlive this
    // function's use of them.
    std::vector<std::pair<int32_t, const ZandrivelCore::MapObject*>> sorted;
    for (const auto& object : objects)
        sorted.emplace_back(object->AddressLevel(), object.get());
    // The stable sort keeps objects of equal level in the order the search gave them: levels 5, 2,
    // 5 for A, B, C come out as B, A, C.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    bool first = true;
    for (const auto& [level, object] : sorted) {
        if (level > KMaxListedAddressLevel)
            continue;
        if (object->Label().Empty() && (InLayer(*object, "outline") || InLayer(*object, "map-extent")))
            continue;
        // The heading waits for the first object that passes both filters, so a list whose objects
        // are all left out adds nothing to the text.
        if (first)
            text += std::string(KParagraph) + "Nearby objects:\n";
        first = false;
        text += object->DescriptionText() + "\n";
    }
}

} // namespace

// The height always comes in metres and is converted only for display, then rounded to a whole
// unit: 100 metres give " (altitude = 100m)" or " (altitude = 328ft)". The leading space lets the
// caller append it straight to other text.
std::string AltitudeText(double heightMetres, bool metric) {
    const double shown = metric ? heightMetres : heightMetres / KMetresPerFoot;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, metric ? " (altitude = %ldm)" : " (altitude = %ldft)", std::lround(shown));
    return buffer;
}

// Collects what is known of the point into one text, finds a pushpin there, fills the dialog from
// both and hands over to ActOnRouteDialog only if the user accepts.
void MapForm::RightButtonReleased(QPoint devicePoint) {
    if (!m_framework)
        return;
    const Point2<double> display(devicePoint.x(), devicePoint.y());
    ZandrivelCore::Address address;
    if (m_framework->GetAddressAtPoint(address, display, CoordType::DisplayPixels, true) != Result::Success)
        address = ZandrivelCore::Address();
    uint32_t code = Result::Success;
    const Point2<double> degrees =
        m_framework->ConvertPoint(display, CoordType::DisplayPixels, CoordType::Degrees, code);
    // The outcome is kept apart because code is used again for the heights. Without a position in
    // degrees the heights and the grid reference are skipped, but the dialog still opens with the
    // rest.
    const bool placed = code == Result::Success;

    std::string text = address.ToStringWithPosition(false, placed ? &degrees : nullptr).ToUtf8();
    text += std::string(KParagraph) + "[" + address.ToString().ToUtf8() + "]";
    if (placed) {
        const std::vector<double> heights =
            m_framework->Heights(&degrees.x, &degrees.y, sizeof degrees, 1, CoordType::Degrees, code);
        // The code is Result::NotFound where no terrain gives a height.
        if (code == Result::Success && !heights.empty())
            text += AltitudeText(heights.front(), m_framework->MetricUnits());
        // An empty reference means there is none for this position, and its paragraph is then left
        // out.
        const String reference = m_framework->GridReference(degrees.x, degrees.y, KGridReferenceDigits);
        if (!reference.Empty())
            text += std::string(KParagraph) + "Ordnance Survey of Great Britain grid reference: " + reference.ToUtf8();
    }
    // Turns the distance on screen into pixels, rounded up: at 96 dots per inch, 2 millimetres are
    // 7.56 pixels, so 8 are searched.
    const double radiusPixels = std::ceil(m_framework->ResolutionDpi() / 25.4 * KNearbyMillimetres);
    ObjectList nearby;
    m_framework->FindInDisplay(nearby, KMaxNearbyObjects, display.x, display.y, radiusPixels);
    // The last pushpin found is the one clicked.
    const ZandrivelCore::MapObject* pushpin = nullptr;
    // The pushpin pointer borrows from nearby, which therefore has to live until ActOnRouteDialog
    // has returned.
    for (const auto& object : nearby) {
        if (object->ObjectType() == ZandrivelCore::MapObjectType::Point && InLayer(*object, KPushpinLayer))
            pushpin = object.get();
    }
    AppendNearbyObjects(text, nearby);

    // Starts from the colour and glyph of the pushpin placed last; a clicked pushpin's own values
    // replace them. These are local copies, so a cancelled dialog leaves the remembered choice
    // unchanged.
    std::string color = m_pushpinColor;
    char16_t glyph = m_pushpinGlyph;
    if (pushpin) {
        const ZandrivelCore::Text ownColor = pushpin->StringAttribute(String(KColorAttribute));
        if (!ownColor.Empty())
            color = String(ownColor).ToUtf8();
        const ZandrivelCore::Text ownGlyph = pushpin->StringAttribute(String(KGlyphAttribute));
        // The glyph is a single UTF-16 unit, so a text of another length cannot be taken as one.
        if (ownGlyph.Length() == 1)
            glyph = ownGlyph[0];
    }
    RouteDialog dialog(this, *m_framework, color, glyph);
    Ui::RouteDialog& form = dialog.Form();
    if (pushpin) {
        form.addPushPin->setText(QStringLiteral("Edit pushpin"));
        form.addPushPin->setChecked(true);
        dialog.UpdatePushPinControls();
    } else {
        form.cutPushPin->hide();
        // A start at (0, 0) counts as not yet set. The first click thus offers to set the start of
        // the route, and later ones offer its end.
        const RoutePointEntry& start = m_routePoints.front();
        (start.x == 0 && start.y == 0 ? form.setStartOfRoute : form.setEndOfRoute)->setChecked(true);
    }
    form.visitWayPointsInAnyOrder->setChecked(m_bestOrder);
    form.address->setPlainText(FromUtf8Text(text));
    // An existing pushpin brings its own name and description; for a new one the address at the
    // point is suggested, in two different forms.
    if (pushpin) {
        m_pushpinName = FromEngineText(pushpin->Label());
        m_pushpinDescription = FromEngineText(pushpin->StringAttribute(String(KDescriptionAttribute)));
    } else {
        m_pushpinName = FromEngineText(address.ToStringWithPosition(false, nullptr));
        m_pushpinDescription = FromEngineText(address.ToStringWithPosition(true, nullptr));
    }
    form.pushPinName->setText(m_pushpinName);
    form.pushPinDesc->setPlainText(m_pushpinDescription);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ActOnRouteDialog(dialog, devicePoint, pushpin);
    update();
}

// Carries out the single choice made in the dialog. Positions are converted to map units first,
// because route points and pushpins are stored in them and so do not depend on the current view.
void MapForm::ActOnRouteDialog(const RouteDialog& dialog, QPoint devicePoint, const ZandrivelCore::MapObject* pushpin) {
    const Ui::RouteDialog& form = dialog.Form();
    m_bestOrder = form.visitWayPointsInAnyOrder->isChecked();
    uint32_t code = Result::Success;
    const Point2<double> mapPoint = m_framework->ConvertPoint(Point2<double>(devicePoint.x(), devicePoint.y()),
                                                              CoordType::DisplayPixels, CoordType::MapUnits, code);
    ZandrivelCore::NearestRoadInfo road;
    // A negative heading asks for none: the road's own direction is wanted.
    const bool nearRoad = m_framework->FindNearestRoad(road, mapPoint.x, mapPoint.y, CoordType::MapUnits, -1,
                                                       ZandrivelCore::RoadDisplay::None) == Result::Success &&
                          road.Distance < KHeadingRoadMetres;
    // Overwrites the position, heading and accuracies of a start or end point, so that no value of
    // its former place remains. Without a road close enough the heading is 0 and marked as
    // unknown, which tells it from a real heading of 0.
    const auto setRoutePoint = [&](RoutePointEntry& point) {
        point.x = mapPoint.x;
        point.y = mapPoint.y;
        point.heading = nearRoad ? road.Heading : 0;
        point.headingKnown = nearRoad;
        point.locationMatchAccuracy = point.headingAccuracy = point.maxRoadDistance = 0;
    };
    // Identifier 0 stands for the case where no pushpin was clicked.
    const uint64_t pinId = pushpin ? pushpin->Identifier() : 0;
    if (form.setStartOfRoute->isChecked()) {
        setRoutePoint(m_routePoints.front());
        CalculateAndDisplayRoute();
    } else if (form.setEndOfRoute->isChecked()) {
        setRoutePoint(m_routePoints.back());
        CalculateAndDisplayRoute();
    } else if (form.addPushPin->isChecked()) {
        PlacePushpin(dialog, mapPoint, pushpin, pinId);
    } else if (form.cutPushPin->isChecked() && pushpin) {
        CutPushpin(pinId);
    }
}

void MapForm::PlacePushpin(const RouteDialog& dialog, const Point2<double>& mapPoint,
                           const ZandrivelCore::MapObject* pushpin, uint64_t pinId) {
    const Ui::RouteDialog& form = dialog.Form();
    m_pushpinName = form.pushPinName->text();
    m_pushpinDescription = form.pushPinDesc->toPlainText();
    m_pushpinColor = dialog.ColorText();
    m_pushpinGlyph = dialog.Glyph();
    // The name has to come first, as the leading part of the attribute text; the attributes are
    // then set on that same string.
    String attributes = WithoutZeroUnits(m_pushpinName);
    const String description = WithoutZeroUnits(m_pushpinDescription);
    // An empty description adds no attribute at all, and likewise a glyph of 0 below.
    if (!description.Empty())
        attributes.SetAttribute(String(KDescriptionAttribute), description);
    attributes.SetAttribute(String(KColorAttribute), String(m_pushpinColor));
    if (m_pushpinGlyph != 0)
        attributes.SetAttribute(String(KGlyphAttribute), String(&m_pushpinGlyph, 1));
    // An edited pushpin stays where it is.
    Point2<double> position = mapPoint;
    if (pushpin) {
        // A point object's bounding box has no extent, so its minimum corner is the pushpin's
        // position.
        const ZandrivelCore::Rect box = pushpin->BoundingBox();
        position = Point2<double>(box.minX, box.minY);
    }
    m_framework->InsertPointMapObject(m_writableMapHandle, String(KPushpinLayer), position.x, position.y,
                                      CoordType::MapUnits, attributes, ZandrivelCore::FeatureInfo(), pinId,
                                      ZandrivelCore::ExistingObject::Replace);
    m_mainWindow->UpdateAddedDataActions();
    m_mainWindow->UpdatePushpinActions();
    bool routeChanged = false;
    if (form.useAsWayPoint->isChecked()) {
        // The first entry is the start and the last the end, so only the entries between them are
        // searched: of start, A, B, end that is A and B. The list must always hold at least two
        // entries.
        const auto waypoints = m_routePoints.begin() + 1;
        const auto end = m_routePoints.end() - 1;
        auto waypoint =
            std::find_if(waypoints, end, [pinId](const RoutePointEntry& p) { return p.pushpinId == pinId; });
        if (waypoint == end) {
            // A new waypoint goes in just before the end of the route. The insertion invalidates
            // the older iterators, so only the one it returns is used from here on.
            waypoint = m_routePoints.insert(end, RoutePointEntry());
            waypoint->pushpinId = pinId;
        }
        waypoint->x = position.x;
        waypoint->y = position.y;
        routeChanged = true;
    }
    MarkUnsaved();
    // The route is calculated last, once the pushpin and the waypoint are both in place.
    if (routeChanged)
        CalculateAndDisplayRoute();
}

// Removes the pushpin from the map and, if the route passed through it, its waypoint too, so that
// the route does not keep a stop whose pushpin is gone.
void MapForm::CutPushpin(uint64_t pinId) {
    uint64_t deleted = 0;
    m_framework->DeleteMapObjects(m_writableMapHandle, pinId, pinId, deleted, String());
    const auto end = m_routePoints.end() - 1;
    const auto waypoint = std::find_if(m_routePoints.begin() + 1, end,
                                       [pinId](const RoutePointEntry& p) { return p.pushpinId == pinId; });
    // Must be settled before the erase, which invalidates both iterators. It also decides below
    // whether a new route is needed; cutting a pushpin that was no waypoint leaves the route as it
    // is.
    const bool wasWaypoint = waypoint != end;
    if (wasWaypoint)
        m_routePoints.erase(waypoint);
    MarkUnsaved();
    m_mainWindow->UpdateAddedDataActions();
    m_mainWindow->UpdatePushpinActions();
    if (wasWaypoint)
        CalculateAndDisplayRoute();
}
