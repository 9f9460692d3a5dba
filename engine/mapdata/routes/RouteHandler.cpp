/*
 * Fills a route from the SAX events of a route document. Flags for the open root, segment, turn
 * and point decide whether a known element may start where it stands; unknown elements are passed
 * over. While an embedded profile is open, start and end events go to the profile handler instead.
 * A segment joins the route as soon as it opens, so the turns and points inside it are written to
 * the route's last segment.
 */
#include "mapdata/routes/RouteHandler.h"

#include "foundation/core/Result.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Point.h"
#include "mapdata/routes/Route.h"

#include <optional>
#include <utility>

namespace ZandrivelCore {

namespace {

[[noreturn]] void Misplaced() { throw Result(Result::Corrupt); }

// A map-unit coordinate rounded half away from zero. A position beyond the
// 32-bit range is not a place on this map: clamping or wrapping it would put
// the route somewhere it never went.
int32_t MapUnitCoordinate(double mapUnits) {
    // The bounds lie half a unit outside the 32-bit range to match the rounding: 2147483647.4
    // still becomes 2147483647, while 2147483647.5 would round past it. The negated test also
    // refuses NaN, for which both comparisons are false.
    if (!(mapUnits > -2147483648.5 && mapUnits < 2147483647.5))
        throw Result(Result::Corrupt);
    return RoundHalfAway(mapUnits);
}

} // namespace

// Keeps a plain pointer to the route, which must outlive the handler.
RouteHandler::RouteHandler(Route& route, std::shared_ptr<const Projection> projection) noexcept
    : m_route(&route), m_profileHandler(route.Profile), m_projection(std::move(projection)) {}

void RouteHandler::StartElement(const Text& uri, const Text& localName, const Text& qName,
                                const Sax::MAttributes& attributes) {
    // Tested before the names, so that an element inside the profile is not checked against the
    // route's own placement rules.
    if (m_profile) {
        m_profileHandler.StartElement(uri, localName, qName, attributes);
        return;
    }
    if (qName.Equals("ZandrivelRoute")) {
        if (m_root || m_segment || m_point)
            Misplaced();
        m_root = true;
        StartRoot(attributes);
    } else if (qName.Equals("ZandrivelRouteProfile")) {
        if (!m_root || m_segment || m_point)
            Misplaced();
        StartProfile(uri, localName, qName, attributes);
    } else if (qName.Equals("segment")) {
        if (!m_root || m_segment || m_point)
            Misplaced();
        m_segment = true;
        StartSegment(attributes);
    } else if (qName.Equals("turn")) {
        // The open segment required here and for points is what lets StartTurn and StartPoint call
        // back() on the segments. Turns cannot nest, but a point may stand inside a turn.
        if (!m_segment || m_turn || m_point)
            Misplaced();
        m_turn = true;
        StartTurn(attributes);
    } else if (qName.Equals("point")) {
        if (!m_segment || m_point)
            Misplaced();
        m_point = true;
        StartPoint(attributes);
    }
}

void RouteHandler::EndElement(const Text& uri, const Text& localName, const Text& qName) {
    if (m_profile) {
        m_profileHandler.EndElement(uri, localName, qName);
        // The profile's own end tag still goes to the profile handler; only then do events return
        // to the route, and the name is filled in last, when the whole profile has been read.
        if (qName.Equals("ZandrivelRouteProfile")) {
            m_profile = false;
            m_profileHandler.NameUnnamedProfile();
        }
        return;
    }
    if (qName.Equals("ZandrivelRoute"))
        m_root = false;
    else if (qName.Equals("segment"))
        m_segment = false;
    else if (qName.Equals("turn"))
        m_turn = false;
    else if (qName.Equals("point"))
        m_point = false;
}

// The totals are taken as the document states them, not added up from the segments; a missing one
// leaves the route's value as it was.
void RouteHandler::StartRoot(const Sax::MAttributes& attributes) {
    for (int i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QName(i);
        if (name.Equals("distance"))
            m_route->Distance = attributes.Value(i).ToDouble();
        else if (name.Equals("time"))
            m_route->Time = attributes.Value(i).ToDouble();
    }
}

void RouteHandler::StartProfile(const Text& uri, const Text& localName, const Text& qName,
                                const Sax::MAttributes& attributes) {
    // The writer leaves out road types and gradient classes whose values are
    // 0, so the embedded profile starts where a profile document starts: read
    // on top of the car profile, a walking route would allow motorways.
    m_route->Profile = RouteProfile();
    m_profile = true;
    m_profileHandler.StartElement(uri, localName, qName, attributes);
}

void RouteHandler::StartSegment(const Sax::MAttributes& attributes) {
    auto segment = std::make_shared<RouteSegment>();
    for (int i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QName(i);
        const Text value = attributes.Value(i);
        if (name.Equals("name"))
            segment->Name = value;
        else if (name.Equals("ref"))
            segment->Ref = value;
        else if (name.Equals("featureinfo"))
            segment->FeatureInfo = value.ToUint32();
        else if (name.Equals("distance"))
            segment->Distance = value.ToDouble();
        else if (name.Equals("time"))
            segment->Time = value.ToDouble();
        else if (name.Equals("turntime"))
            segment->TurnTime = value.ToDouble();
        else if (name.Equals("section"))
            segment->Section = value.ToInt32();
    }
    // Appended before its content is read, as the turn and point events that follow reach it
    // through back().
    m_route->Segments.push_back(std::move(segment));
}

void RouteHandler::StartTurn(const Sax::MAttributes& attributes) {
    Turn& turn = m_route->Segments.back()->Turn;
    // Only an explicit "yes" sets this again, so a turn without the attribute does not continue
    // the road.
    turn.IsContinue = false;
    for (int i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QName(i);
        const Text value = attributes.Value(i);
        if (name.Equals("type")) {
            // Compares the value with the word of each type from Ahead to BearLeft; a text that
            // matches none leaves the type unchanged.
            for (uint32_t type = uint32_t(TurnType::Ahead); type <= uint32_t(TurnType::BearLeft); ++type)
                if (value.Equals(TurnTypeWord(TurnType(type))))
                    turn.Type = TurnType(type);
        } else if (name.Equals("continue")) {
            if (value.Equals("yes"))
                turn.IsContinue = true;
        } else if (name.Equals("roundabout")) {
            for (uint32_t state = uint32_t(RoundaboutState::Enter); state <= uint32_t(RoundaboutState::Exit); ++state)
                if (value.Equals(RoundaboutStateWord(RoundaboutState(state))))
                    turn.Roundabout = RoundaboutState(state);
        } else if (name.Equals("angle")) {
            turn.TurnAngle = value.ToDouble();
        } else if (name.Equals("exit")) {
            turn.ExitNumber = value.ToInt32();
        }
    }
}

void RouteHandler::StartPoint(const Sax::MAttributes& attributes) {
    // Optionals tell a missing attribute from a true 0, as lat='0' is a valid place on the
    // equator.
    std::optional<double> latitude;
    std::optional<double> longitude;
    for (int i = 0; i < attributes.Count(); ++i) {
        const Text name = attributes.QName(i);
        if (name.Equals("lat"))
            latitude = attributes.Value(i).ToDouble();
        else if (name.Equals("lon"))
            longitude = attributes.Value(i).ToDouble();
    }
    if (!latitude || !longitude)
        throw Result(Result::Corrupt);
    if (!m_projection)
        throw Result(Result::NoProjection);
    // The projection takes x before y, so longitude goes first.
    const Point2<double> mapUnits = m_projection->DegreesToMapUnits(Point2<double>(*longitude, *latitude));
    // Both coordinates are converted before either path is touched, so a point out of range is
    // added to neither.
    const Point point(MapUnitCoordinate(mapUnits.x), MapUnitCoordinate(mapUnits.y));
    m_route->Segments.back()->Path.Points().push_back(point);
    // The segment keeps its every point, while the route's path skips a repeated one: segments A-B
    // and B-C give the path A, B, C.
    m_route->Path.AppendPointUnlessRepeated(point);
}

} // namespace ZandrivelCore
