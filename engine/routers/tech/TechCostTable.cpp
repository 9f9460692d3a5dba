/*
 * Fills a table of travel times and distances between two lists of points by joining search spaces
 * read for each point, instead of running a route search per pair. SnapCostTablePoint does the
 * work that depends on one point: it finds the road, splits the road's time and length at the
 * point and reads the spaces of both directions. RouteCostTable keeps those records by position,
 * so a point that has snapped is not snapped again, and then combines a source record with a
 * destination record for a cell.
 */
#include "foundation/core/Result.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "routers/tech/TechRouterForProfile.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace ZandrivelCore::Router {

namespace {

constexpr uint16_t KTechTableConnectionRoad = 9;
constexpr double KTechNoTime = 2147483647.0;

struct TTechPointLess {
    bool operator()(const Point& a, const Point& b) const noexcept { return a.x != b.x ? a.x < b.x : a.y < b.y; }
};

// Rounds half up to a whole number and keeps it within 0 to 2147483647: 12.5 gives 13. The negated
// test also sends NaN to 0, which a plain comparison with 0 would let through.
uint32_t TechRoundedMeasure(double value) {
    if (!(value > 0))
        return 0;
    return value >= KTechNoTime ? uint32_t(KTechNoTime) : uint32_t(std::llround(value));
}

} // namespace

struct CTECHRouterForProfile::TCostTablePoint {
    // One node standing for the whole road, so two records with equal values lie on the same road
    // whichever directions it allows.
    uint64_t Primary = 0;
    std::vector<TechSearchSpaceEntry> FirstForward, FirstBackward, SecondForward, SecondBackward;
    // Where the point meets its road, as a share of the road's length: the
    // order of two points on one road, which whole seconds cannot tell.
    double Fraction = 0;
    uint32_t TimeFromStart = 0;
    uint32_t TimeToEnd = 0;
    uint32_t DistanceFromStart = 0;
    uint32_t DistanceToEnd = 0;
    uint32_t ConnectionTime = 0;
    uint32_t ConnectionDistance = 0;
};

// The search asks as for a start, so a destination without a road fails with NoRoadNearStart as
// well; RouteCostTable catches both alike.
CTECHRouterForProfile::TCostTablePoint CTECHRouterForProfile::SnapCostTablePoint(const RoutePoint& point) {
    const TRoadMatch match = FindRouteLayerRoad(point, true);
    TCostTablePoint out;
    const Contour road(match.Road->Contour(0));
    const double a = RoadMetres(road);
    // The cap at the full length keeps the share at most 1 and the rest of the road from going
    // below 0 when the two measurements differ by rounding.
    const double b = match.Position <= 0 ? 0 : std::min(a, RoadMetres(road.SectionBetween(0, match.Position)));
    out.Fraction = a > 0 ? b / a : 0;
    TExtendedRoadType type = TExtendedRoadType::FromMapObject(*match.Road);
    type.FeatureInfo = match.Road->GetFeatureInfo().Word();
    // The road is timed once as a whole and the time shared out by length: 60 seconds over 1000
    // metres, met at 250, gives 15 from the start and 45 to the end. A road without length puts it
    // all after the point.
    const double whole = Compiled().ArcTime(nullptr, type, std::round(a), TravelDirection::Forward);
    const double before = a > 0 ? whole * b / a : 0;
    out.TimeFromStart = TechRoundedMeasure(before);
    out.TimeToEnd = TechRoundedMeasure(whole - before);
    out.DistanceFromStart = TechRoundedMeasure(b);
    out.DistanceToEnd = TechRoundedMeasure(a - b);

    Contour leg;
    leg.Points() = {OutlinePoint(point.Position),
                    OutlinePoint(RoundHalfAway(match.Nearest.x), RoundHalfAway(match.Nearest.y))};
    out.ConnectionDistance = TechRoundedMeasure(RoadMetres(leg));
    TExtendedRoadType connection;
    connection.FeatureInfo = FeatureInfo(KTechTableConnectionRoad).Word();
    // A leg that rounds to 0 metres takes no time and is not put to the profile.
    out.ConnectionTime = out.ConnectionDistance == 0
                             ? 0
                             : TechRoundedMeasure(Compiled().ArcTime(nullptr, connection, out.ConnectionDistance,
                                                                     TravelDirection::Forward));
    out.Primary = match.First != 0 ? match.First : match.Second;
    std::tie(out.FirstForward, out.FirstBackward) = ReadSearchSpaces(match.First);
    std::tie(out.SecondForward, out.SecondBackward) = ReadSearchSpaces(match.Second);
    return out;
}

// Cells run row by row, with the destinations of one source side by side, each holding time and
// then distance. A cell that gets no answer keeps -1 in both.
std::vector<RouteCostCell> CTECHRouterForProfile::RouteCostTable(const std::vector<Point>& from,
                                                                 const std::vector<Point>& to,
                                                                 const LocationMatchParam& toMatch) {
    std::vector<RouteCostCell> table(from.size() * to.size(), RouteCostCell{-1, -1});
    if (table.empty())
        return table;
    // Lengths need the main data base's projection.
    if (!Map())
        throw Result(Result::General);
    // A std::map leaves its elements in place as it grows, so the record pointers in rows and
    // columns stay valid while later points are added.
    std::map<Point, TCostTablePoint, TTechPointLess> records;
    const auto recordOf = [&](const Point& position) -> const TCostTablePoint* {
        if (const auto found = records.find(position); found != records.end())
            return &found->second;
        RoutePoint point;
        point.Position = position;
        point.MatchParam = toMatch;
        try {
            // The point is snapped before anything is inserted, so a failure leaves no half-made
            // record behind.
            return &records.emplace(position, SnapCostTablePoint(point)).first->second;
        } catch (const Result&) {
            // Tried again wherever the point occurs.
            return nullptr;
        }
    };
    std::vector<const TCostTablePoint*> rows, columns;
    for (const Point& point : from)
        rows.push_back(recordOf(point));
    for (const Point& point : to)
        columns.push_back(recordOf(point));
    for (size_t i = 0; i < from.size(); ++i) {
        for (size_t j = 0; j < to.size(); ++j) {
            const TCostTablePoint* c = rows[i] ? rows[i] : recordOf(from[i]);
            const TCostTablePoint* d = columns[j] ? columns[j] : recordOf(to[j]);
            if (!c || !d)
                continue;
            RouteCostCell& cell = table[i * to.size() + j];
            // One shared record means one and the same position, so the connection legs drop out
            // too.
            if (c == d) {
                cell = {0, 0};
                continue;
            }
            const double e = double(c->ConnectionTime) + d->ConnectionTime;
            const double f = double(c->ConnectionDistance) + d->ConnectionDistance;
            // On different roads either direction may leave the source and either may enter the
            // destination, so four pairs of spaces compete and the lowest cost wins.
            if (c->Primary != d->Primary) {
                MeetingNodeEntry best;
                best.Cost = KNoPassage;
                for (const auto* forward : {&c->FirstForward, &c->SecondForward})
                    for (const auto* backward : {&d->FirstBackward, &d->SecondBackward}) {
                        const MeetingNodeEntry met = FindBestMeetingNode(*forward, *backward);
                        if (met.Cost < best.Cost)
                            best = met;
                    }
                if (best.Cost != KNoPassage)
                    cell = {double(best.MeasureA) + e, double(best.MeasureB) + f};
                continue;
            }
            // On one road the difference of the two shares of time is the trip: points at 15 and
            // 45 seconds with connections of 2 and 3 give 30 + 5 = 35. Against the road's points
            // the same is done with the times to its end.
            if (!c->FirstForward.empty() && c->Fraction <= d->Fraction)
                cell = {double(d->TimeFromStart) - c->TimeFromStart + e,
                        double(d->DistanceFromStart) - c->DistanceFromStart + f};
            else if (!c->SecondForward.empty() && c->Fraction >= d->Fraction)
                cell = {double(d->TimeToEnd) - c->TimeToEnd + e, double(d->DistanceToEnd) - c->DistanceToEnd + f};
        }
    }
    return table;
}

} // namespace ZandrivelCore::Router
