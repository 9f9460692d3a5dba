/*
 * Draws the current route and the position marker as objects in the built-in writable map, where
 * the style sheet can select them by layer and attributes. A full display deletes the old objects,
 * inserts pins for the route points and then the route itself; later updates only split the route
 * at a position into a travelled and a remaining part. The session keeps the ids of the parts and
 * the marker, and these are passed by reference into the inserts so that an update replaces the
 * earlier object. An id of 0 means none exists, so deleting an object must also reset its id.
 */
#include "api/edit/internal/MapDataEdit.h"
#include "api/framework/Framework.h"
#include "api/route/internal/RouteSession.h"
#include "foundation/core/Result.h"
#include "foundation/core/SharedConstants.h"
#include "foundation/core/String.h"
#include "geometry/shapes/Contour.h"
#include "geometry/stroke/StrokeParam.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/WritableMapDataBase.h"
#include "mapdata/instructions/TurnInstruction.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/Route.h"
#include "rendering/dataset/FrameworkMapDataSet.h"

#include <cstdint>
#include <limits>
#include <string>

namespace ZandrivelCore {

namespace {

// The built-in writable map, where the route objects live.
constexpr int32_t KRouteMap = FrameworkMapDataSet::KWritableMapAlias;
// Half the width of a route's envelope: 10 m.
constexpr int32_t KRouteEnvelopeMapUnits = 320;
constexpr int32_t KPinLevel = 4;
constexpr int32_t KRouteLevel = 7;
// The position marker's word: an unknown non-route object at level 7.
constexpr uint32_t KPositionMarkerWord = 2076;
constexpr const char* KPositionLayer = "route/position";
// Every route object, the pins, the parts and the marker, and nothing else.
constexpr const char* KRouteObjectsCondition = "@layer='route'||@layer eqw 'route/*'";

FeatureInfo PinFeatureInfo(uint32_t subType) {
    FeatureInfo info(FeatureType::FromLetters("wpt"));
    info.SetField(FeatureInfo::Field::Level, KPinLevel);
    info.SetField(FeatureInfo::Field::SubType, subType);
    return info;
}

} // namespace

uint32_t Framework::DisplayRoute(RouteShow show) {
    return ResultOf([&] { DisplayRouteSteps(show); });
}

void Framework::DisplayRouteSteps(RouteShow show) {
    // Cleared before the navigator is read: a route that becomes ready during the drawing sets the
    // flag again and so asks for another display, where clearing it at the end would lose that
    // request.
    m_route->routeChanged.exchange(0);
    // Runs for Hide as well, which therefore also removes the position marker.
    DeleteRouteObjectsSteps();
    if (show == RouteShow::Hide || !m_route->navigator || !m_route->navigator->GetRoute())
        return;
    const std::vector<RoutePoint>& points = m_route->navigator->RoutePoints();
    if (!points.empty()) {
        const String none;
        uint64_t id = 0;
        const Point start = points.front().Position;
        InsertPointObjectSteps(KRouteMap, String(RouteStartLayerName), start.x, start.y, CoordType::MapUnits, none,
                               PinFeatureInfo(0), id, ExistingObject::Replace);
        const Point end = points.back().Position;
        // The insert takes the id by reference in Replace mode, so it is reset before each pin;
        // otherwise the previous pin's id would go into the next insert.
        id = 0;
        InsertPointObjectSteps(KRouteMap, String(RouteEndLayerName), end.x, end.y, CoordType::MapUnits, none,
                               PinFeatureInfo(uint32_t(points.size() - 1)), id, ExistingObject::Replace);
        // Covers the points between first and last, none for a route of two. The sub-type is the
        // point's index: with four points the start has 0, the waypoints 1 and 2 and the end 3.
        for (size_t index = 1; index + 1 < points.size(); ++index) {
            String attributes;
            attributes.SetAttribute(String("_route:waypoint_number"), String(std::to_string(index)));
            const Point at = points[index].Position;
            id = 0;
            InsertPointObjectSteps(KRouteMap, String(RouteWaypointLayerName), at.x, at.y, CoordType::MapUnits,
                                   attributes, PinFeatureInfo(uint32_t(index)), id, ExistingObject::Replace);
        }
    }
    // Without a position the whole route is drawn as remaining.
    UpdateRouteObjectSteps(std::nullopt);
    SetRouteProfileVariable(m_route->routeProfile.Name);
}

uint32_t Framework::DeleteRouteObjects() {
    return ResultOf([&] { DeleteRouteObjectsSteps(); });
}

void Framework::DeleteRouteObjectsSteps() {
    uint64_t count = 0;
    // The id range spans all objects, so the condition alone decides what is deleted.
    DeleteObjectsSteps(KRouteMap, 0, std::numeric_limits<uint64_t>::max(), count, String(KRouteObjectsCondition));
    // The position point went with the rest: an id kept would name nothing.
    m_route->routeObjects = RouteObjectIds();
}

uint32_t Framework::UpdateRouteObject(std::optional<Point> position) {
    return ResultOf([&] { UpdateRouteObjectSteps(position); });
}

// Splits the route at the place on its path nearest to the position. Places are counted in path
// points, from 0 to the point count less one: with 5 points and a nearest place of 2.5, the
// travelled part runs from 0 to 2.5 and the remaining part from 2.5 to 4.
void Framework::UpdateRouteObjectSteps(std::optional<Point> position) {
    const std::shared_ptr<const Route> route = m_route->navigator ? m_route->navigator->GetRoute() : nullptr;
    if (!route || route->Path.PointCount() == 0)
        return;
    const OnCurveContour path = route->Path;
    double at = 0;
    double remainingTime = route->Time;
    double remainingDistance = route->Distance;
    if (position) {
        PointToContour nearest;
        path.DistanceFromPoint({double(position->x), double(position->y)}, &nearest, ClosedContourAs::Line);
        at = nearest.position;
        // The remaining figures come from the navigator, not from the split. The travelled ones
        // are the route's totals less these: 3600 s in total with 1500 s left gives 2100 s.
        remainingTime = m_route->navigator->RemainingTime();
        remainingDistance = m_route->navigator->RemainingDistance();
    }
    const double last = double(path.PointCount() - 1);
    const String layer(RouteLayerName);
    // At either end of the path one part has no length, so its objects are deleted instead of
    // keeping their last shape.
    if (at < last)
        SetRouteAttributes(path.SectionBetween(at, last), layer, route->Profile, 0, remainingTime, remainingDistance,
                           false, m_route->routeObjects.remainingLine, m_route->routeObjects.remainingEnvelope);
    else
        DeleteRouteParts(m_route->routeObjects.remainingLine, m_route->routeObjects.remainingEnvelope);
    if (at > 0)
        SetRouteAttributes(path.SectionBetween(0, at), layer, route->Profile, 0, route->Time - remainingTime,
                           route->Distance - remainingDistance, true, m_route->routeObjects.travelledLine,
                           m_route->routeObjects.travelledEnvelope);
    else
        DeleteRouteParts(m_route->routeObjects.travelledLine, m_route->routeObjects.travelledEnvelope);
}

// Deletes a line and its envelope, each by a range that starts and ends at its id. The ids are
// reset through the references, so the next SetRouteAttributes starts without a former object.
void Framework::DeleteRouteParts(uint64_t& lineId, uint64_t& envelopeId) {
    for (uint64_t* id : {&lineId, &envelopeId}) {
        if (*id == 0)
            continue;
        uint64_t count = 0;
        DeleteObjectsSteps(KRouteMap, *id, *id, count, String());
        *id = 0;
    }
}

String Framework::RouteDistanceText(double metres) const {
    String text;
    AppendDistance(text, metres, Wording::Abbreviated);
    return text;
}

String Framework::RouteTimeText(double seconds) const {
    String text;
    AppendTime(text, seconds);
    return text;
}

// Stores one part of the route twice, as a line and as an envelope around it, with the same layer
// and attributes so that style rules can treat them alike. Time and distance are stored as
// finished text in the current language and units, so a later change of either shows only after
// the next update.
void Framework::SetRouteAttributes(const MPath& path, const MString& layer, const RouteProfile& profile,
                                   int32_t profileNumber, double seconds, double metres, bool travelled,
                                   uint64_t& lineId, uint64_t& envelopeId) {
    String attributes;
    attributes.SetAttribute(String("_route:time"), RouteTimeText(seconds));
    attributes.SetAttribute(String("_route:distance"), RouteDistanceText(metres));
    attributes.SetAttribute(String("_route:profile_number"), String(std::to_string(profileNumber)));
    attributes.SetAttribute(String("_route:profile_name"), String(profile.Name));
    attributes.SetAttribute(String("_route:shortest"), String(profile.Shortest ? "true" : "false"));
    attributes.SetAttribute(String("_route:travelled"), String(travelled ? "true" : "false"));
    FeatureInfo info(FeatureType::FromLetters("rut"));
    info.SetField(FeatureInfo::Field::Level, KRouteLevel);
    EditWritableMap(*m_mapDataSet, KRouteMap, [&](MWritableMapDataBase& writable) {
        writable.InsertOrReplace(MapObjectType::Line, layer, path, attributes, info, lineId, ExistingObject::Replace);
    });
    EditWritableMap(*m_mapDataSet, KRouteMap, [&](MWritableMapDataBase& writable) {
        writable.InsertEnvelope(layer, path, KRouteEnvelopeMapUnits, attributes, info, envelopeId,
                                ExistingObject::Replace, LineCap::Round);
    });
}

uint32_t Framework::SetPositionMarker(const Point& position, const Point& headingVector) {
    return ResultOf([&] { SetPositionMarkerSteps(position, headingVector); });
}

// The marker is a point plus a line from it along the heading vector. Both ids stay in the
// session, so each new position moves the marker and leaves no trail of old ones.
void Framework::SetPositionMarkerSteps(const Point& position, const Point& headingVector) {
    String attributes;
    if (const std::shared_ptr<const Route> route = m_route->navigator ? m_route->navigator->GetRoute() : nullptr)
        attributes.SetAttribute(String("_route:profile_name"), String(route->Profile.Name));
    const FeatureInfo info = FeatureInfo::FromWord(KPositionMarkerWord);
    InsertPointObjectSteps(KRouteMap, String(KPositionLayer), position.x, position.y, CoordType::MapUnits, attributes,
                           info, m_route->routeObjects.positionPoint, ExistingObject::Replace);
    Point vector = headingVector;
    if (vector == Point(0, 0) && m_route->routeObjects.positionVector != 0) {
        // A fix without a course keeps the direction shown before.
        const std::unique_ptr<MapObject> shown =
            m_mapDataSet->LoadObject(KRouteMap, m_route->routeObjects.positionVector);
        // Only a line of exactly two points yields a direction. One shown from (100, 100) to (100,
        // 1100) gives (0, 1000), so a marker now at (300, 200) gets a line to (300, 1200). If
        // nothing usable was shown, the vector stays zero and both ends coincide.
        if (shown && shown->ContourCount() > 0 && shown->Contour(0).PointCount() == 2) {
            const OutlinePoint from = shown->Contour(0).Point(0);
            const OutlinePoint to = shown->Contour(0).Point(1);
            vector = Point(to.x - from.x, to.y - from.y);
        }
    }
    Contour line;
    line.Points().emplace_back(position.x, position.y);
    line.Points().emplace_back(position.x + vector.x, position.y + vector.y);
    EditWritableMap(*m_mapDataSet, KRouteMap, [&](MWritableMapDataBase& writable) {
        writable.InsertOrReplace(MapObjectType::Line, String(RouteVectorLayerName), line, attributes, info,
                                 m_route->routeObjects.positionVector, ExistingObject::Replace);
    });
}

} // namespace ZandrivelCore
