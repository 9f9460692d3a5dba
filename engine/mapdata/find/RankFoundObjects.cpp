#include "mapdata/find/RankFoundObjects.h"

#include "foundation/core/String.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Point.h"
#include "mapdata/addresses/AddressMatch.h"
#include "mapdata/addresses/MatchAddressText.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

namespace ZandrivelCore {

namespace {

// The equatorial radius of WGS84 in kilometres: distances are taken on a sphere
// of that radius, close enough to order results by.
constexpr double KEarthRadiusKm = 6378137 * 0.001;
// Address levels from a city up count fully.
constexpr int32_t KFullLevel = 37;

double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

// How much a grade weighs, 0 for no match up to 1 for MatchWhole.
double GradeWeight(int32_t grade) { return grade >= 1 && grade <= 4 ? grade * 0.25 : 0; }

// How much an address level weighs: the larger the place, the more.
double LevelWeight(int32_t level) { return level >= KFullLevel ? 1 : level * (1.0 / KFullLevel); }

int64_t Score(double goodness) { return RoundHalfAway((1 - goodness) * 10000); }

// The object's centroid in degrees, or nothing for an object without a projection.
std::optional<Point2<double>> CentroidInDegrees(const MapObject& object) {
    const std::shared_ptr<const Projection> projection = object.SharedComponent();
    if (!projection)
        return std::nullopt;
    return projection->MapUnitsToDegrees(object.Centroid());
}

// Kilometres on the sphere between the location and the object; 0 without a
// location or a projection.
double DistanceKm(const std::optional<Point2<double>>& location, const MapObject& object) {
    if (!location)
        return 0;
    const std::optional<Point2<double>> degrees = CentroidInDegrees(object);
    if (!degrees || *degrees == *location)
        return 0;
    const double lon = Radians(location->x);
    const double lat = Radians(location->y);
    const double objectLon = Radians(degrees->x);
    const double objectLat = Radians(degrees->y);
    const double x =
        std::cos(lon - objectLon) * std::cos(lat) * std::cos(objectLat) + std::sin(lat) * std::sin(objectLat);
    return x >= 1 ? 0 : std::acos(x) * KEarthRadiusKm;
}

// The location in degrees through the first object's projection; nothing when
// there is no location, the first object has no projection, or the location
// lies on the equator or the prime meridian (which the callers cannot tell
// from no location).
std::optional<Point2<double>> LocationInDegrees(const FoundObjectList& found, const MPath* location) {
    if (!location)
        return std::nullopt;
    const std::shared_ptr<const Projection> projection = found.front().object->SharedComponent();
    if (!projection)
        return std::nullopt;
    const Point2<double> degrees = projection->MapUnitsToDegrees(location->Centroid());
    if (degrees.x == 0 || degrees.y == 0)
        return std::nullopt;
    return degrees;
}

// What sorting and dropping doubles look at, taken once per object.
struct TIdentity {
    size_t index = 0;
    uint64_t identifier = 0;
    const CMapDataBase* dataBase = nullptr;
    int64_t key = 0;
    // Only for identifier 0.
    MapObjectType type = MapObjectType::Point;
    Point2<double> centre;
    Text attributes;
};

// Orders identities so that the doubles of an object follow it, best key first.
bool IdentityBefore(const TIdentity& a, const TIdentity& b) {
    if (a.identifier != b.identifier)
        return a.identifier < b.identifier;
    if (a.identifier != 0) {
        if (a.dataBase != b.dataBase)
            return std::less<const CMapDataBase*>()(a.dataBase, b.dataBase);
    } else {
        if (a.type != b.type)
            return a.type < b.type;
        if (a.centre.x != b.centre.x)
            return a.centre.x < b.centre.x;
        if (a.centre.y != b.centre.y)
            return a.centre.y < b.centre.y;
        if (!a.attributes.Equals(b.attributes))
            return a.attributes.LessThan(b.attributes);
    }
    return a.key < b.key;
}

bool SameObject(const TIdentity& a, const TIdentity& b) {
    if (a.identifier != b.identifier)
        return false;
    if (a.identifier != 0)
        return a.dataBase == b.dataBase;
    return a.type == b.type && a.centre == b.centre && a.attributes.Equals(b.attributes);
}

TIdentity IdentityOf(const TFoundObject& found, size_t index) {
    const MapObject& object = *found.object;
    TIdentity identity;
    identity.index = index;
    identity.identifier = object.Identifier();
    identity.dataBase = found.dataBase;
    identity.key = object.Indices();
    if (identity.identifier == 0) {
        identity.type = object.ObjectType();
        identity.centre = object.Center();
        identity.attributes = object.StringAttributes();
    }
    return identity;
}

} // namespace

MapObjectList TakeFoundObjects(FoundObjectList&& found) {
    MapObjectList objects;
    objects.reserve(found.size());
    for (TFoundObject& entry : found)
        objects.push_back(std::move(entry.object));
    found.clear();
    return objects;
}

void SortAndDeduplicateFound(FoundObjectList& found, uint64_t start) {
    if (start >= found.size())
        return;
    std::vector<TIdentity> identities;
    identities.reserve(found.size() - start);
    for (size_t i = start; i < found.size(); ++i)
        identities.push_back(IdentityOf(found[i], i));
    std::sort(identities.begin(), identities.end(), IdentityBefore);
    identities.erase(std::unique(identities.begin(), identities.end(), SameObject), identities.end());
    std::sort(identities.begin(), identities.end(), [](const TIdentity& a, const TIdentity& b) {
        return a.key != b.key ? a.key < b.key : a.index < b.index;
    });
    FoundObjectList kept;
    kept.reserve(identities.size());
    for (const TIdentity& identity : identities)
        kept.push_back(std::move(found[identity.index]));
    found.resize(start);
    for (TFoundObject& entry : kept)
        found.push_back(std::move(entry));
}

void RankFoundObjects(FoundObjectList& found, const MString& text, uint64_t start, const MPath* location,
                      const AbbreviationDictionary* dictionary) {
    if (start >= found.size() || found.size() - start < 2)
        return;
    const std::optional<Point2<double>> degrees = LocationInDegrees(found, location);
    for (size_t i = start; i < found.size(); ++i) {
        MapObject& object = *found[i].object;
        const double level = LevelWeight(object.AddressLevel());
        const double grade = GradeWeight(MatchAddressText(object, text, dictionary));
        const double distance = DistanceKm(degrees, object);
        object.SetIndices(Score(0.2 / (distance + 1) + 0.3 * grade + 0.5 * level));
    }
    SortAndDeduplicateFound(found, start);
}

void RankAddressMatches(FoundObjectList& found) {
    for (TFoundObject& entry : found) {
        const TAddressMatch match = TAddressMatch::FromKey(entry.object->Indices());
        double house = 0;
        if (match.buildingGrade != 0 && match.streetGrade != 0)
            house = match.houseDistance <= 20 ? 1 : 1.0 / (match.houseDistance - 20);
        double place = 0;
        if (match.placeGrade != 0)
            place = 1 / (match.placeDistance / 1000.0 + 1);
        const double goodness = 0.3 * GradeWeight(match.buildingGrade) + 0.2 * GradeWeight(match.streetGrade) +
                                0.1 * GradeWeight(match.placeGrade) + 0.1 * LevelWeight(match.placeLevel) +
                                0.1 * GradeWeight(match.postcodeGrade) + 0.1 * house + 0.1 * place;
        entry.object->SetIndices(Score(goodness));
    }
    SortAndDeduplicateFound(found, 0);
}

} // namespace ZandrivelCore
