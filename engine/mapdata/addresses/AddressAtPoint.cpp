/*
 * Finds the address of a map point by choosing one object to describe it. One pass over the
 * gathered objects keeps the nearest of each kind; the building gives its parts first, and the
 * choice then falls on it, a small area, a path or road, a larger area or, failing these, a
 * position object made on the spot. One CAddressBuilder carries the address through these steps
 * and holds bare pointers to the objects, which must stay alive until it is done.
 */
#include "mapdata/addresses/AddressAtPoint.h"

#include "foundation/core/Result.h"
#include "geometry/ops/PathQueries.h"
#include "mapdata/addresses/AddressBuilder.h"
#include "mapdata/addresses/GatherAddressParts.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FeatureInfo.h"

#include <cmath>
#include <limits>
#include <memory>

namespace ZandrivelCore {

namespace {

constexpr int32_t KFarthest = std::numeric_limits<int32_t>::max();
// Areas up to this many square metres compete as small areas (a park, a
// square), larger ones (a forest, a lake) only when nothing else is near.
constexpr double KLargestSmallArea = 100000;
// The size of an area that is not a polygon.
constexpr double KPointAreaSize = 10000;

// The nearest candidate of one kind.
struct TNearest {
    const MapObject* object = nullptr;
    int32_t distance = KFarthest;

    bool Offer(const MapObject& candidate, int32_t candidateDistance) {
        // The comparison is strict, so the first one offered stays at equal distance; the result
        // tells the caller whether the distance fell.
        if (candidateDistance >= distance)
            return false;
        object = &candidate;
        distance = candidateDistance;
        return true;
    }
};

// The nearest area, the smaller one at equal distance.
struct TNearestArea {
    const MapObject* object = nullptr;
    int32_t distance = KFarthest;
    double size = 0;

    void Offer(const MapObject& candidate, int32_t candidateDistance, double candidateSize) {
        // At equal distance only a smaller area replaces the one held: with a size of 9000 held at
        // distance 0, one of 4000 at 0 wins and another of 9000 does not.
        if (candidateDistance > distance || (candidateDistance == distance && object && candidateSize >= size))
            return;
        object = &candidate;
        distance = candidateDistance;
        size = candidateSize;
    }
};

struct TCandidates {
    TNearest nearObject;
    TNearest road;
    // The road distance before its last decrease: a building nearer than the
    // second road is taken as the point's own.
    int32_t roadDistanceBefore = KFarthest;
    TNearest namedRoad;
    TNearest path;
    TNearestArea smallArea;
    TNearestArea largeArea;
};

// The size of an area on the Earth. Polygons digitised clockwise have a
// negative signed area, and a large one must not pass for a small area.
double AreaSize(const MapObject& object) {
    if (object.ObjectType() != MapObjectType::Polygon)
        return KPointAreaSize;
    uint32_t error = 0;
    const double area = object.AreaInSquareMetres(error);
    if (error != Result::Success)
        throw Result(error);
    return std::fabs(area);
}

bool IsTunnel(const MapObject& object) { return object.GetFeatureInfo().GetRouteStatus() == RouteStatus::Tunnel; }

TCandidates FindCandidates(const MapObjectList& gathered) {
    TCandidates found;
    for (const MapObjectPointer& object : gathered) {
        const TNearbyKey key = TNearbyKey::Of(*object);
        const int32_t d = key.distance;
        const int32_t level = key.level;
        if (level == 3 || (level == 2 && object->ObjectType() == MapObjectType::Point)) {
            found.nearObject.Offer(*object, d);
        } else if (level >= 11 && level <= 20) {
            if (IsTunnel(*object))
                continue;
            // Saved before Offer overwrites it. Roads met at 40 and then 15 leave 40 in
            // roadDistanceBefore, so a building at 30 still counts; after a single road the value
            // is KFarthest and sets no bound on the building.
            const int32_t before = found.road.distance;
            if (found.road.Offer(*object, d))
                found.roadDistanceBefore = before;
            if (key.named)
                found.namedRoad.Offer(*object, d);
        } else if (level == 5) {
            found.path.Offer(*object, d);
        } else if (level == 4 || level == 23 || level == 24) {
            const double size = AreaSize(*object);
            (size <= KLargestSmallArea ? found.smallArea : found.largeArea).Offer(*object, d, size);
        }
    }
    return found;
}

// True when the building's street is the named road: by its name, or else by
// the named road being the nearest named way to the building.
bool BelongsToRoad(const MapObject& building, const MapObject& namedRoad, const MString& street,
                   const MapObjectList& gathered) {
    if (namedRoad.Label() == street)
        return true;
    const MapObject* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::max();
    for (const MapObjectPointer& object : gathered) {
        const TNearbyKey key = TNearbyKey::Of(*object);
        if (!key.named || key.level < 5 || key.level > 20)
            continue;
        // Measured to the building, not to the queried point; the ways of level 5 to 20 compete,
        // paths included, and the first wins a tie.
        const double distance = PathDistance(*object, building);
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = object.get();
        }
    }
    return nearest == &namedRoad;
}

MapObjectPointer PositionObject(const Point& mapPoint) {
    auto position = NewBasicMapObject(std::make_shared<const String>("_position"), MapObjectType::Point, nullptr, 0, 0);
    position->SetFeatureInfo(FeatureInfo(FeatureType::FromLetters("pos")));
    position->AppendContour().Points().push_back(OutlinePoint(mapPoint));
    return position;
}

} // namespace

Point WholeMapPoint(const Point2<double>& mapUnits) {
    const auto whole = [](double value) {
        // Halves go away from zero on both sides: 2.5 gives floor(3.0) = 3 and -2.5 gives
        // ceil(-3.0) = -3. The range is checked on the rounded value before the cast, since
        // casting a double beyond int32_t is undefined.
        const double rounded = value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5);
        // NaN fails both comparisons.
        if (!(rounded >= double(std::numeric_limits<int32_t>::min()) &&
              rounded <= double(std::numeric_limits<int32_t>::max())))
            throw Result(Result::FixedPointOverflow);
        return int32_t(rounded);
    };
    return Point(whole(mapUnits.x), whole(mapUnits.y));
}

Address AddressAtMapPoint(const CMapDataBaseArray& dataBases, const Point2<double>& mapUnits, const char* language,
                          const TitleCaseExceptions* titleCaseExceptions, AddressCompleteness completeness) {
    const Point mapPoint = WholeMapPoint(mapUnits);
    const MapObjectList gathered = GatherAddressParts(dataBases, mapPoint);
    const TCandidates found = FindCandidates(gathered);
    // A named road within 50 is preferred even to a nearer unnamed one: unnamed at 5 and named at
    // 45 gives the named road, but named at 60 gives the one at 5. Without a named road its
    // distance is KFarthest, so the nearest road is used.
    const MapObject* roadChoice = found.namedRoad.distance <= 50 ? found.namedRoad.object : found.road.object;
    const MapObject* nearChoice =
        found.nearObject.distance <= found.roadDistanceBefore ? found.nearObject.object : nullptr;
    Address address;
    CAddressBuilder builder(&gathered, nullptr, address, language, titleCaseExceptions);
    const MapObject* chosen = nullptr;
    const int32_t nearDistance = found.nearObject.distance;
    if (nearChoice) {
        builder.SetObject(nearChoice);
        const Point2<double> point{double(mapPoint.x), double(mapPoint.y)};
        builder.AddBuildingParts(&point, nearDistance);
        if (!address.building.Empty())
            chosen = nearChoice;
    }
    // At distance 0 the building's street is not questioned. Otherwise a building of another
    // street is dropped with all it gave; Restart also resets the ranks and distances that would
    // keep later parts out.
    if (chosen && nearDistance > 0 && found.namedRoad.object &&
        !BelongsToRoad(*chosen, *found.namedRoad.object, address.street, gathered)) {
        builder.Restart();
        chosen = nullptr;
    }
    // The area has to be more than 10 nearer than the named road: at 0 it wins against a road at
    // 30 but not against one at 8. The sum is made in 64 bits because adding 10 to a distance near
    // KFarthest would overflow int32_t.
    if (found.smallArea.object && nearDistance > 10 &&
        int64_t(found.smallArea.distance) + 10 < int64_t(found.namedRoad.distance)) {
        chosen = found.smallArea.object;
        address.building.Clear();
    } else if (!chosen) {
        chosen = found.path.distance < found.road.distance ? found.path.object : roadChoice;
        if (!chosen)
            chosen = found.smallArea.object;
        if (!chosen)
            chosen = found.largeArea.object;
    }
    // Declared outside the branch so that the position object lives until Build has finished with
    // the builder's bare pointer to it.
    MapObjectPointer position;
    if (!chosen) {
        position = PositionObject(mapPoint);
        chosen = position.get();
    }
    // Set before the street is added, because the builder takes a street part only while its
    // object is a small one.
    builder.SetObject(chosen);
    if (address.street.Empty()) {
        // A chosen path gives its own name as the street, and so does a path when there is no
        // road; AddStreet ignores a null path.
        if (roadChoice && chosen != found.path.object)
            builder.AddStreet(roadChoice, found.namedRoad.object, found.road.distance);
        else
            builder.AddStreet(found.path.object, nullptr, found.path.distance);
    }
    if (completeness == AddressCompleteness::Complete)
        builder.Build(AddressBuildMode::Point);
    return address;
}

} // namespace ZandrivelCore
