/*
 * Builds an address part by part from map objects. Each object yields a part with a level;
 * TargetForPart maps the level to a field of the address and SetPart writes it, while ranks,
 * levels and distances kept beside the address decide whether a later part may replace an earlier
 * one. Build runs the whole sequence for the current object: its own parts, the areas around it,
 * the street, the places and last the postcode, and then tidies the fields. The order matters,
 * since each step sees what the earlier ones claimed. AddressForObject is the short way, using
 * only what the object itself carries.
 */
#include "mapdata/addresses/AddressBuilder.h"

#include "foundation/text/TextConversion.h"
#include "geometry/ops/PathQueries.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/addresses/Address.h"
#include "mapdata/addresses/GatherAddressParts.h"
#include "mapdata/objects/FeatureTypes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace ZandrivelCore {

namespace {

constexpr double KFar = std::numeric_limits<double>::max();
constexpr int32_t KWorstLocalityRank = 2147483647;
// Postcodes of parts coarser than a city are never better than one.
constexpr int32_t KStartPostcodeLevel = 37;
// The street of an object larger than this (diagonal, metres) is not looked for.
constexpr double KLargestStreetObject = 1000;
constexpr double KEarthRadius = 6378137;

const uint16_t KAddressType = FeatureType::FromLetters("add");
const uint16_t KPostcodeType = FeatureType::FromLetters("pco");
const uint16_t KCityType = FeatureType::FromLetters("cit");
const uint16_t KTownType = FeatureType::FromLetters("tow");
const uint16_t KVillageType = FeatureType::FromLetters("vil");
const uint16_t KHamletType = FeatureType::FromLetters("ham");
const uint16_t KSuburbType = FeatureType::FromLetters("sub");
const uint16_t KNeighbourhoodType = FeatureType::FromLetters("nei");

// Routes are refused before the type is compared, so a road does not count as a place, postcode or
// address point.
bool HasType(const MapObject& object, uint16_t type) {
    const FeatureInfo info = object.GetFeatureInfo();
    return !info.IsRoute() && info.GetFeatureType() == type;
}

bool IsRoadLevel(int32_t level) { return level >= 11 && level <= 20; }

// The comma is written only between two non-empty texts: "Rose Cottage" and "12" give "Rose
// Cottage, 12", while an empty text on either side leaves the other alone.
String Joined(const MString& first, const MString& second) {
    String text(first);
    if (!second.Empty()) {
        if (!text.Empty())
            text.Append(u", ", 2);
        text.Append(second);
    }
    return text;
}

double KeyDistance(const MapObject& object) { return TNearbyKey::Of(object).distance; }

// The returned pointer serves as a success flag. On null the point has not been set and must not
// be read.
const MapObject* FirstPoint(const MapObject& object, Point2<double>& point) {
    if (object.ContourCount() == 0 || object.Contour(0).PointCount() == 0)
        return nullptr;
    const OutlinePoint first = object.Contour(0).Point(0);
    point = Point2<double>{double(first.x), double(first.y)};
    return &object;
}

// The haversine formula on a sphere, with x as longitude and y as latitude in degrees; one degree
// of latitude gives about 111319 metres. The minimum with 1.0 keeps a rounding excess from
// reaching asin, which would return NaN.
double GreatCircleMetres(const Point2<double>& a, const Point2<double>& b) {
    constexpr double KRadians = std::numbers::pi / 180;
    const double dLatitude = (b.y - a.y) * KRadians;
    const double dLongitude = (b.x - a.x) * KRadians;
    const double h =
        std::sin(dLatitude / 2) * std::sin(dLatitude / 2) +
        std::cos(a.y * KRadians) * std::cos(b.y * KRadians) * std::sin(dLongitude / 2) * std::sin(dLongitude / 2);
    return 2 * KEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

// The lowest score below the limit, with its place.
struct TPlaceChoice {
    const MapObject* place = nullptr;
    double score;

    // The limit is the starting score, so a candidate exactly at it is already too far.
    explicit TPlaceChoice(double limit) : score(limit) {}
    void Offer(const MapObject& candidate, double candidateScore) {
        if (candidateScore < score) {
            place = &candidate;
            score = candidateScore;
        }
    }
    // Without a place this is KFar and not the limit, so that a missing kind loses the comparisons
    // in AddPlaces. With no village, a town at 8000 is compared with KFar and wins; against the
    // village limit of 3000 it would lose.
    double Score() const { return place ? score : KFar; }
};

} // namespace

// The builder keeps pointers to the list, the address and the object without owning them, so all
// must outlive it. Both the list and the object may be null: the steps that search the list then
// do nothing. What the address held before is lost.
CAddressBuilder::CAddressBuilder(const MapObjectList* nearby, const MapObject* object, Address& address,
                                 const char* language, const TitleCaseExceptions* titleCaseExceptions)
    : m_nearby(nearby), m_address(&address), m_language(language), m_titleCaseExceptions(titleCaseExceptions) {
    ResetBookkeeping();
    m_address->Clear();
    SetObject(object);
}

// The starting values let the first part of each kind in. Feature, street and sub-locality prefer
// a higher level and start at 0; the locality rank and the postcode level prefer a lower value and
// start high; distances start at KFar, so a real one is nearer.
void CAddressBuilder::ResetBookkeeping() {
    m_featureLevel = 0;
    m_streetLevel = 0;
    m_streetDistance = KFar;
    m_localityRank = KWorstLocalityRank;
    m_subLocalityLevel = 0;
    m_postcodeLevel = KStartPostcodeLevel;
    m_buildingDistance = KFar;
    m_postcodeDistance = KFar;
    m_localityDistance = KFar;
    m_lastMember = nullptr;
}

// The texts and the bookkeeping have to be reset together, or the distances of dropped parts would
// refuse new ones for fields that are empty. The object and the nearby list stay as they are.
void CAddressBuilder::Restart() {
    m_address->Clear();
    ResetBookkeeping();
}

// Changes only the object, not the address, so a caller can collect parts from one object and
// finish with another. The object's part is read once here; its level decides whether a street may
// be set and steers Build. Null gives a default part.
void CAddressBuilder::SetObject(const MapObject* object) {
    m_object = object;
    m_objectPart = object ? object->AddressPart(m_language) : TAddressPart();
    m_objectIsSmall = m_objectPart.level < 32;
}

// Claims the locality for the caller: rank and distance are recorded before the text is written. A
// lower rank wins at any distance, and an equal rank only when nearer. After rank 2 at 500, rank 0
// at 2000 is taken, then rank 0 at 1500, while rank 1 at 0 is refused.
String* CAddressBuilder::LocalityTarget(int32_t rank, double distance) {
    if (!(m_localityRank > rank || (m_localityRank == rank && distance < m_localityDistance)))
        return nullptr;
    m_localityRank = rank;
    m_localityDistance = distance;
    return &m_address->locality;
}

// Returns the field that a part of this level may write, or null when a better one holds it. The
// call is not a mere query: it updates the level, rank or distance of the field, so it belongs
// right before the write in SetPart.
String* CAddressBuilder::TargetForPart(int32_t level, double distance) {
    Address& address = *m_address;
    switch (level) {
        case 2:
        case 3:
            if (distance >= m_buildingDistance)
                return nullptr;
            m_buildingDistance = distance;
            return &address.building;
        case 4:
            return address.building.Empty() ? &address.building : nullptr;
        case 9:
        case 10:
        case 23:
        case 24:
            // The higher level wins whatever the distance, and the first stays at equal level: 24
            // replaces 23, but a second 23 does not. The sub-locality below follows the same rule.
            if (m_featureLevel >= level)
                return nullptr;
            m_featureLevel = level;
            return &address.feature;
        case 30:
        case 31:
        case 32:
        case 34:
            if (m_subLocalityLevel >= level)
                return nullptr;
            m_subLocalityLevel = level;
            return &address.subLocality;
        case 36:
            // The locality ranks do not follow the order of the levels: 36 comes first, then 33,
            // 37, 28 and 29. Rank 2, from level 37, is tested again in ApplyPostcodeAttributes.
            return LocalityTarget(0, distance);
        case 33:
            return LocalityTarget(1, distance);
        case 37:
            return LocalityTarget(2, distance);
        case 28:
            return LocalityTarget(4, distance);
        case 29:
            return LocalityTarget(5, distance);
        case 35:
            return &address.island;
        case 38:
            return &address.subAdminArea;
        case 39:
            // Level 39 only fills a gap, while 38 overwrites, so the result is the same whichever
            // of them comes first. Levels 41 and 40 share the administrative area in the same way.
            return address.subAdminArea.Empty() ? &address.subAdminArea : nullptr;
        case 40:
            return &address.adminArea;
        case 41:
            return address.adminArea.Empty() ? &address.adminArea : nullptr;
        case 42:
        case 43:
            return &address.country;
        default:
            break;
    }
    const bool street = level == 5 || level == 6 || IsRoadLevel(level);
    // A street needs a small object and a higher level than the one held; distance is not
    // compared, except that a street held at distance 0 is final. With level 14 held at 12, level
    // 11 at 3 is refused and level 16 at 30 is taken.
    if (!street || !m_objectIsSmall || m_streetLevel >= level || m_streetDistance <= 0)
        return nullptr;
    m_streetDistance = distance;
    m_streetLevel = level;
    return &address.street;
}

// Name and postcode are judged apart: a part whose name is refused can still give its postcode,
// and the reverse.
void CAddressBuilder::SetPart(const TAddressPart& part, double distance, MarkMember mark) {
    if (part.name.Empty() && part.postcode.Empty())
        return;
    String* target = TargetForPart(part.level, distance);
    // The field marked last holds the object's own name, which later parts must not overwrite once
    // it has text.
    if (target && !(target == m_lastMember && !target->Empty()))
        *target = part.name;
    if (mark == MarkMember::Yes)
        m_lastMember = target;
    // A lower level is better, and at equal level the nearer one. From the start value 37 with
    // distance KFar, a part of level 37 can still give its postcode, one of level 38 cannot, and a
    // later level 3 replaces either.
    const bool better =
        part.level < m_postcodeLevel || (part.level == m_postcodeLevel && distance < m_postcodeDistance);
    // A list of postcodes is no postcode.
    const bool single = part.postcode.View().find_first_of(u";,") == std::u16string_view::npos;
    if (!part.postcode.Empty() && better && single) {
        m_address->postCode = part.postcode;
        m_postcodeDistance = distance;
        m_postcodeLevel = part.level;
    }
}

void CAddressBuilder::AddObjectParts(const MapObject& object, int32_t level, double distance) {
    TAddressAttributes read;
    object.AddressAttributes(read, m_language, AddressOverwrite::Replace);
    // Kept to find out whether SetPart changed the postcode, which it does not report.
    const String postcodeBefore(m_address->postCode);
    TAddressPart part;
    part.level = level;
    part.name = Joined(read.name, read.houseNumber);
    part.postcode = read.postcode;
    SetPart(part, distance, MarkMember::No);
    // An object whose postcode was just taken also speaks for the street and city: distance 0 lets
    // them replace any that are held at a greater distance.
    if (!(m_address->postCode == postcodeBefore))
        distance = 0;
    if (!read.street.Empty() && distance < m_streetDistance) {
        m_address->street = read.street;
        m_streetDistance = distance;
        // Recorded as a road level, so that TargetForPart lets only level 15 or higher replace
        // this street, and none when its distance is 0.
        m_streetLevel = 14;
    }
    if (!read.city.Empty() && distance < m_localityDistance) {
        m_address->locality = read.city;
        m_localityDistance = distance;
        // Rank 0 is the best one, so only a nearer part of the same rank can take the locality
        // through LocalityTarget afterwards.
        m_localityRank = 0;
    }
}

void CAddressBuilder::AddPart(const MapObject& object, double distance) {
    SetPart(object.AddressPart(m_language), distance, MarkMember::No);
    const String* layer = object.LayerName().get();
    if (!layer || !layer->Equals("postcode"))
        return;
    TAddressPart town;
    // Level 29 has the weakest locality rank, 5, so the town of a postcode object fills an empty
    // locality but does not displace one found by a better rank.
    town.level = 29;
    town.name = object.Label();
    if (town.name.Empty())
        town.name = object.StringAttribute(String("_p"));
    SetPart(town, distance, MarkMember::No);
}

void CAddressBuilder::AddStreet(const MapObject* road, const MapObject* namedRoad, double distance) {
    if (!road)
        return;
    TAddressPart part = road->AddressPart(m_language);
    // Only a road without a name gets the bracketed text, and only if it is not the named road
    // itself. A road whose type name is track, with High Street as the named road, gives "[unnamed
    // track near High Street]"; without a named road the text ends after the type.
    if (road != namedRoad && part.name.Empty() && IsRoadLevel(part.level)) {
        part.name.Set("[unnamed ");
        part.name.Append(road->FeatureTypeName());
        part.name.AppendChar(u']');
        if (namedRoad) {
            part.name.Append(std::string_view(" near "));
            part.name.Append(namedRoad->AddressPart(m_language).name);
        }
    }
    SetPart(part, distance, MarkMember::No);
}

void CAddressBuilder::AddPostcode() {
    if (!m_nearby)
        return;
    const MapObject* postcode = nullptr;
    // The strict comparison keeps the first of several postcode objects at the same distance.
    for (const MapObjectPointer& object : *m_nearby)
        if (HasType(*object, KPostcodeType) && (!postcode || KeyDistance(*object) < KeyDistance(*postcode)))
            postcode = object.get();
    if (!postcode)
        return;
    const double distance = KeyDistance(*postcode);
    // Comes before the attributes, because it may set the locality and its rank, which
    // ApplyPostcodeAttributes then reads.
    AddPart(*postcode, distance);
    if (postcode->ObjectType() == MapObjectType::Point) {
        ApplyPostcodeAttributes(*postcode, m_localityRank);
        return;
    }
    // Past this line the postcode is a polygon at distance 0. It does not give the attributes
    // itself: they come from the first point object that has the same code and lies at path
    // distance 0 from it.
    if (distance != 0 || postcode->ObjectType() != MapObjectType::Polygon)
        return;
    const String code(postcode->StringAttribute(String("pco")));
    for (const MapObjectPointer& object : *m_nearby) {
        if (object->ObjectType() != MapObjectType::Point || !(object->StringAttribute(String("pco")) == code))
            continue;
        if (PathDistance(*object, *postcode) == 0) {
            ApplyPostcodeAttributes(*object, m_localityRank);
            return;
        }
    }
}

void CAddressBuilder::ApplyPostcodeAttributes(const MapObject& object, int32_t localityRank) {
    Address& address = *m_address;
    const Text country = object.StringAttribute(String("_c"));
    const Text postTown = object.StringAttribute(String("_p"));
    const Text adminArea = object.StringAttribute(String("_a1"));
    const Text subAdminArea = object.StringAttribute(String("_a2"));
    // British post towns are not localities, and British counties carry the word.
    const bool british = country.Equals("GB");
    // Only an empty country is filled. CountryNameFromCode returns lower case, so the case is set
    // afterwards: "DE" becomes "germany" and then "Germany".
    if (!country.Empty() && address.country.Empty()) {
        address.country = CountryNameFromCode(country);
        address.country.SetCase(LetterCase::Title, m_titleCaseExceptions);
    }
    // The post town takes the place of the locality, which moves down if the sub-locality is free:
    // locality "Altona" with post town "Hamburg" becomes locality "Hamburg", sub-locality
    // "Altona". A locality of rank 2 is kept.
    if (!postTown.Empty() && !british && localityRank != 2 && !(address.locality == postTown)) {
        if (address.subLocality.Empty())
            address.subLocality = address.locality;
        address.locality = postTown;
    }
    if (address.adminArea.Empty() && !adminArea.Empty())
        address.adminArea = adminArea;
    if (address.subAdminArea.Empty() && !subAdminArea.Empty()) {
        address.subAdminArea = subAdminArea;
        constexpr std::u16string_view KCounty = u" County";
        // The suffix is cut with its leading space: "Kent County" has 11 characters, the suffix 7,
        // and "Kent" remains.
        if (british && address.subAdminArea.View().ends_with(KCounty))
            address.subAdminArea.SetLength(address.subAdminArea.Length() - KCounty.size());
    }
}

// Collects the attributes of the current object, which may be a building outline whose address is
// held by a separate point inside it. The point is read first and the object then fills only what
// is still empty, so the point wins where both have a value.
void CAddressBuilder::AddBuildingParts(const Point2<double>* mapPoint, double distance) {
    if (!m_object)
        return;
    TAddressAttributes read;
    if (m_object->ObjectType() == MapObjectType::Polygon && m_nearby) {
        // When several address points lie in the outline, the one nearest to the given position is
        // used; without a position the centre of the object decides.
        const Point2<double> reference = mapPoint ? *mapPoint : m_object->Center();
        const MapObject* inside = nullptr;
        double nearest = KFar;
        for (const MapObjectPointer& object : *m_nearby) {
            const int32_t level = TNearbyKey::Of(*object).level;
            if (object->ObjectType() != MapObjectType::Point || (level != 2 && level != 3))
                continue;
            Point2<double> point;
            if (!FirstPoint(*object, point) || !m_object->Contains(point.x, point.y))
                continue;
            const double d = object->DistanceFromPoint(reference);
            if (d < nearest) {
                nearest = d;
                inside = object.get();
            }
        }
        if (inside)
            inside->AddressAttributes(read, m_language,
                                      TNearbyKey::Of(*inside).level == 3 ? AddressOverwrite::Replace
                                                                         : AddressOverwrite::FillEmpty);
    }
    m_object->AddressAttributes(read, m_language, AddressOverwrite::FillEmpty);
    TAddressPart part;
    part.level = 3;
    part.name = Joined(read.name, read.houseNumber);
    part.postcode = read.postcode;
    SetPart(part, distance, MarkMember::No);
    // A postcode different from the one just offered means that SetPart kept another or refused a
    // list, and then the street and city of this object are not taken either. Two empty postcodes
    // are equal, so a building without one still gives its street.
    if (!(m_address->postCode == part.postcode))
        return;
    if (!read.street.Empty())
        m_address->street = read.street;
    if (!read.city.Empty()) {
        m_address->locality = read.city;
        // Distance 0 with rank 0 closes the locality to later parts that go through
        // LocalityTarget.
        m_localityDistance = 0;
        m_localityRank = 0;
    }
}

// Adds the names of the polygons that lie at distance 0. It returns the building, which may be
// found here, and sets the region to the finest area of level 38 to 44; the region must be null on
// entry, as its level starts at 0 here.
const MapObject* CAddressBuilder::AddContainingAreas(AddressBuildMode mode, const MapObject* building,
                                                     const MapObject*& region) {
    if (!m_nearby)
        return building;
    const int32_t level = m_objectPart.level;
    int32_t regionLevel = 0;
    for (const MapObjectPointer& object : *m_nearby) {
        if (object->ObjectType() != MapObjectType::Polygon || KeyDistance(*object) != 0)
            continue;
        TAddressPart part = object->AddressPart(m_language);
        // A point object has no outline of its own, so the first polygon of level 3 around it
        // serves as its building. This test comes before the level filter, which could skip that
        // polygon.
        if (mode == AddressBuildMode::Object && m_object->ObjectType() == MapObjectType::Point && !building &&
            part.level == 3)
            building = object.get();
        // Only areas coarser than the object describe where it is; a part of its own level or
        // finer is left out.
        if (part.level <= level || part.name.Empty())
            continue;
        // Cleared so that an area gives only its name, and its postcode cannot end up in the
        // address.
        part.postcode.Clear();
        SetPart(part, 0, MarkMember::No);
        // With areas of level 42 and 38 around the object, the one of level 38 becomes the region,
        // in either order.
        if (part.level >= 38 && part.level <= 44 && (!region || part.level < regionLevel)) {
            region = object.get();
            regionLevel = part.level;
        }
    }
    return building;
}

bool CAddressBuilder::StreetSearchSkipped() const {
    if (m_object->ObjectType() == MapObjectType::Point)
        return false;
    // Without a projection the size in metres cannot be measured, and the search goes ahead.
    const std::shared_ptr<const Projection> projection = m_object->SharedComponent();
    if (!projection)
        return false;
    const Rect box = m_object->BoundingBox();
    const Point2<double> low = projection->MapUnitsToDegrees(Point2<double>{double(box.minX), double(box.minY)});
    const Point2<double> high = projection->MapUnitsToDegrees(Point2<double>{double(box.maxX), double(box.maxY)});
    return GreatCircleMetres(low, high) > KLargestStreetObject;
}

// Finds a road and an address point for the object in one pass. The road goes in first; the
// address point then competes with it through its score, which AddObjectParts takes as a distance.
void CAddressBuilder::AddNearestStreet(int32_t level, const MapObject* building) {
    if (!m_nearby || StreetSearchSkipped())
        return;
    const MapObject* addressPoint = nullptr;
    double addressScore = KFar;
    const MapObject* road = nullptr;
    double roadDistance = KFar;
    const MapObject* namedRoad = nullptr;
    double namedDistance = KFar;
    for (const MapObjectPointer& object : *m_nearby) {
        const TNearbyKey key = TNearbyKey::Of(*object);
        if (!key.named || key.distance > 100)
            continue;
        const FeatureInfo info = object->GetFeatureInfo();
        if (HasType(*object, KAddressType)) {
            // The added million puts every address point that does not touch the building behind
            // those that do: one touching it at 80 scores 80, one 2 away from it scores 1000002.
            // Without a building all get the million, and the nearest wins.
            double score = 1000000.0 + key.distance;
            if (building) {
                const double apart = PathDistance(*object, *building);
                score = apart == 0 ? key.distance : 1000000.0 + apart;
            }
            if (score < addressScore) {
                addressScore = score;
                addressPoint = object.get();
            }
        } else if (info.IsRoute() && info.GetRouteStatus() != RouteStatus::Tunnel) {
            const double distance = PathDistance(*object, *m_object);
            if (distance < roadDistance) {
                roadDistance = distance;
                road = object.get();
            }
            // A reference such as a road number counts as a name here, so a road with only that
            // can be the named one.
            const bool hasName = !object->Label().Empty() || !object->StringAttribute(String("ref")).Empty();
            if (hasName && distance < namedDistance) {
                namedDistance = distance;
                namedRoad = object.get();
            }
        }
    }
    // The named road is used up to 50 away, otherwise the nearest road, which AddStreet may
    // describe as being near the named one. The distance passed is that of the nearest road in
    // both cases.
    AddStreet(namedDistance <= 50 ? namedRoad : road, namedRoad, roadDistance);
    // A score above a million is still below KFar, so a far address point can fill an empty street
    // but does not replace a road found nearby, unless its postcode is taken and the distance
    // becomes 0.
    if (addressPoint)
        AddObjectParts(*addressPoint, level, addressScore);
}

void CAddressBuilder::AddPlaces(int32_t level, const MapObject* region) {
    if (!m_nearby)
        return;
    // The limits are the farthest scores at which a place still counts, so a town may be much
    // farther away than a suburb.
    TPlaceChoice town(15000);
    TPlaceChoice village(3000);
    TPlaceChoice suburb(1500);
    for (const MapObjectPointer& object : *m_nearby) {
        Point2<double> first;
        if (!FirstPoint(*object, first))
            continue;
        if (object->StringAttributeForLanguage(String(), m_language).Empty())
            continue;
        // A place beyond the region's border is left out even when it is the nearest one.
        if (region && !region->Contains(first.x, first.y))
            continue;
        const double d = KeyDistance(*object);
        const bool point = object->ObjectType() == MapObjectType::Point;
        // A place drawn as a point stands for an area around it.
        const auto pointScore = [&](double radius) { return point ? std::max(d - radius, 1.0) : d; };
        // The radius is taken off points only: a city point at 9000 scores 6000 and loses to a
        // town point at 7000 with 5500. The floor of 1 keeps a point behind a polygon at distance
        // 0. The level tests keep an object from being placed in a kind of place no coarser than
        // itself.
        if (HasType(*object, KCityType))
            town.Offer(*object, pointScore(3000));
        else if (HasType(*object, KTownType) && level < 36)
            town.Offer(*object, pointScore(1500));
        else if (HasType(*object, KVillageType) && level < 33)
            village.Offer(*object, pointScore(250));
        else if (HasType(*object, KHamletType) && level < 33)
            village.Offer(*object, d);
        else if ((HasType(*object, KSuburbType) || HasType(*object, KNeighbourhoodType)) && level < 32)
            suburb.Offer(*object, d);
    }
    // A suburb is used only when nearer than the village, and of village and town just one is
    // added, the village at equal score. Suburb 400, village 900 and town 2000 add the suburb and
    // the village.
    if (suburb.place && suburb.Score() < village.Score())
        AddPart(*suburb.place, suburb.score);
    if (village.place && village.Score() <= town.Score())
        AddPart(*village.place, village.score);
    if (town.place && town.Score() < village.Score())
        AddPart(*town.place, town.score);
}

// Completes the address for the current object and does nothing without one. In Point mode the
// caller has already added the building and street; in Object mode both are found here.
void CAddressBuilder::Build(AddressBuildMode mode) {
    if (!m_object)
        return;
    const int32_t level = m_objectPart.level;
    const MapObject* building = nullptr;
    // Objects of these levels are islands or as coarse as a city, so no surrounding city, town or
    // village is looked for.
    bool placesSkipped = level == 35 || level >= 37;
    if (mode == AddressBuildMode::Object) {
        // Written first and marked, so that the areas and places added below cannot overwrite the
        // object's own name.
        if (level > 3)
            SetPart(m_objectPart, 0, MarkMember::Yes);
        // Small places are described as suburbs of their own.
        const int32_t ownLevel = level == 30 || level == 31 || level == 33 ? 34 : level;
        AddObjectParts(*m_object, ownLevel, 0);
        if (level == 3 && m_object->ObjectType() == MapObjectType::Polygon)
            building = m_object;
    } else {
        if (level == 23)
            SetPart(m_objectPart, 0, MarkMember::Yes);
        // A locality that came with the building is more exact than the nearest place, so the
        // search for places is left out.
        if (!m_address->locality.Empty())
            placesSkipped = true;
    }
    const MapObject* region = nullptr;
    // Has to run before the street and the places, which use the building and the region it finds.
    building = AddContainingAreas(mode, building, region);
    // Streets are wanted for fine objects, for areas of level 23 and 24, and for roads of level 11
    // to 16 only when they have no name of their own.
    const bool streetWanted = (level >= 1 && level <= 10) || level == 23 || level == 24 ||
                              (level >= 11 && level <= 16 && m_objectPart.name.Empty());
    if (mode == AddressBuildMode::Object && streetWanted)
        AddNearestStreet(level, building);
    if (!placesSkipped)
        AddPlaces(level, region);
    Address& address = *m_address;
    // A sub-locality without a locality moves up. This happens before AddPostcode, and rank 1
    // keeps the weak rank 5 town of a postcode object from replacing it.
    if (address.locality.Empty() && !address.subLocality.Empty()) {
        address.locality = std::move(address.subLocality);
        // A moved-from text has no promised content, so it is emptied explicitly.
        address.subLocality.Clear();
        m_localityRank = 1;
    }
    AddPostcode();
    if (building && level <= 3) {
        const String KHouseNumber("addr:housenumber");
        const Text number = building->StringAttribute(KHouseNumber);
        // The surrounding building's number is used only if the object has none: "Bakery" in a
        // building numbered 12 becomes "Bakery, 12". If the building is the object itself, the
        // test fails and the number is not written twice.
        if (m_object->StringAttribute(KHouseNumber).Empty() && !number.Empty()) {
            if (!address.building.Empty())
                address.building.Append(u", ", 2);
            address.building.Append(number);
        }
    }
    // With a street, an object of level 3 or less or a way of level 5 to 20 is described without a
    // feature. The building text is dropped for levels above 3, where it can come from an address
    // point nearby.
    if (level <= 3 && !address.street.Empty())
        address.feature.Clear();
    if (level > 3)
        address.building.Clear();
    if (level >= 5 && level <= 20 && !address.street.Empty())
        address.feature.Clear();
}

// Works without a nearby list, so only the object's own attributes count; complete tells the
// caller whether they are enough.
Address AddressForObject(const MapObject& object, const char* language, const TitleCaseExceptions* titleCaseExceptions,
                         bool& complete) {
    Address address;
    CAddressBuilder builder(nullptr, &object, address, language, titleCaseExceptions);
    const int32_t level = builder.ObjectPart().level;
    // The same mapping as in Build, so that small places go to the sub-locality here too and leave
    // the locality to the city attribute.
    const int32_t ownLevel = level == 30 || level == 31 || level == 33 ? 34 : level;
    builder.AddObjectParts(object, ownLevel, 0);
    builder.ApplyPostcodeAttributes(object, builder.LocalityRank());
    // A street is required up to level 20 and a locality up to level 37, and at least one of
    // island, areas and country must be known. A village of level 33 counts as 34: it needs no
    // street but does need a locality.
    complete = (ownLevel > 20 || !address.street.Empty()) && (ownLevel > 37 || !address.locality.Empty()) &&
               !(address.island.Empty() && address.subAdminArea.Empty() && address.adminArea.Empty() &&
                 address.country.Empty());
    return address;
}

} // namespace ZandrivelCore
