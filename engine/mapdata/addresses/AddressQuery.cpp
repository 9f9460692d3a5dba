/*
 * Grades the candidates of an address search against the wanted texts and packs each accepted
 * match into the candidate's own ranking key. Scoring a building or street in a place first loads
 * that place's level, grade, centre and scale into the query, and later candidates of the same
 * place reuse them. Streets must be scored before their buildings, because ScoreBuilding starts
 * from the key left on the street and replaces just the building grade and house distance.
 */
#include "mapdata/addresses/AddressQuery.h"

#include "foundation/text/AbbreviationDictionary.h"
#include "foundation/text/StringCompare.h"
#include "geometry/projection/Projection.h"
#include "mapdata/addresses/AddressMatch.h"
#include "mapdata/addresses/MatchAddressText.h"
#include "mapdata/objects/MapObject.h"

#include <algorithm>
#include <memory>

namespace ZandrivelCore {

namespace {

// Buildings farther from a street than this must name the street to belong to it.
constexpr double KUnnamedStreetReach = 50;
// Where an estimated address is taken to lie from its street, in metres.
constexpr int32_t KAssumedHouseDistance = 25;

// Projected units per metre at a point (map units) of the object: the mean of
// the two scale factors there; 1 for an object without a projection, whose
// units are then taken as metres.
double UnitsPerMetreAt(const MapObject& object, const Point2<double>& mapPoint) {
    const std::shared_ptr<const Projection> projection = object.SharedComponent();
    if (!projection)
        return 1.0;
    // ScaleAt takes degrees, so the map point is converted first; factors of 1.5 and 1.7 give 1.6
    // units per metre.
    const Point2<double> scale = projection->ScaleAt(projection->MapUnitsToDegrees(mapPoint));
    return (scale.x + scale.y) / 2;
}

// The object's name or "addr:street" as compared between building and street.
String StreetName(const MString& name, const AbbreviationDictionary* dictionary) {
    String result(name);
    if (dictionary)
        result.Abbreviate(*dictionary, AbbreviationMode::Delete);
    return result;
}

// Whether a building's "addr:street" names the street.
enum class StreetNaming {
    // The street or the building has no name to compare.
    Unknown,
    Same,
    Other,
};

StreetNaming NamedStreet(const MapObject& candidate, const MapObject& street,
                         const AbbreviationDictionary* dictionary) {
    const String streetName = StreetName(street.Label(), dictionary);
    // Emptiness is tested after abbreviation, so a name that abbreviation leaves with no text
    // counts as Unknown, not as a mismatch.
    if (streetName.Empty())
        return StreetNaming::Unknown;
    const String given = StreetName(candidate.StringAttribute(Text(u"addr:street")), dictionary);
    if (given.Empty())
        return StreetNaming::Unknown;
    // Compared both ways round, so either name may play the searched text; it takes a failure in
    // both directions to rule the street out.
    if (GetMatchType(streetName, given) == NoMatch && GetMatchType(given, streetName) == NoMatch)
        return StreetNaming::Other;
    return StreetNaming::Same;
}

// Clears the key as well as returning false, so a candidate loaded with some other index value
// does not carry it into the ranking.
bool Reject(MapObject& candidate) {
    candidate.SetIndices(0);
    return false;
}

} // namespace

TAddressQuery::TAddressQuery(const AbbreviationDictionary* dictionaryIn, const MString& localityIn,
                             const MString& streetIn, const MString& buildingIn, const MString& postcodeIn) noexcept
    : dictionary(dictionaryIn), locality(localityIn), street(streetIn), building(buildingIn), postcode(postcodeIn) {}

int32_t TAddressQuery::Metres(const MapObject& shape, const Point2<double>& point, double unitsPerMetre) {
    // Dividing by 32 turns map units into projected units and the scale turns those into metres:
    // 3200 map units at 2 units per metre give 3200 / 32 / 2 = 50.
    const double metres = shape.DistanceFromPoint(point) / 32 / unitsPerMetre;
    // Negated so that a NaN, which fails every ordered comparison, also ends as KFarthest instead
    // of reaching the rounding.
    if (!(metres < double(TAddressMatch::KFarthest)))
        return int32_t(TAddressMatch::KFarthest);
    return RoundHalfAway(metres);
}

void TAddressQuery::SetPlace(const MapObject& place) {
    // The identifier alone decides whether the cache is reused, so the locality text and
    // dictionary must not change while a place is cached, or its old grade stays in use.
    if (place.Identifier() == placeId)
        return;
    placeId = place.Identifier();
    placeLevel = place.AddressLevel();
    placeGrade = MatchAddressText(place, locality, dictionary);
    placeCentre = place.Centroid();
    unitsPerMetre = UnitsPerMetreAt(place, placeCentre);
}

bool TAddressQuery::ScoreInPlace(MapObject& candidate, const MapObject& place) {
    const MatchType grade = MatchAddressText(candidate, building, dictionary);
    if (grade == NoMatch)
        return Reject(candidate);
    // Must precede the reads below, which take their values from the cache; a rejected candidate
    // returns earlier and leaves the cache alone.
    SetPlace(place);
    TAddressMatch match;
    match.buildingGrade = grade;
    match.placeGrade = placeGrade;
    match.placeLevel = placeLevel;
    match.placeDistance = Metres(candidate, placeCentre, unitsPerMetre);
    candidate.SetIndices(match.Key());
    return true;
}

bool TAddressQuery::ScoreStreet(MapObject& candidate, const MapObject* place, const MapObject* postcodeArea) {
    const MatchType grade = MatchAddressText(candidate, street, dictionary);
    if (grade == NoMatch)
        return Reject(candidate);
    TAddressMatch match;
    match.streetGrade = grade;
    // Without a place its grade, level and distance stay 0 in the key.
    if (place) {
        SetPlace(*place);
        match.placeGrade = placeGrade;
        match.placeLevel = placeLevel;
        match.placeDistance = Metres(candidate, placeCentre, unitsPerMetre);
    }
    if (postcodeArea && !postcode.Empty())
        match.postcodeGrade = GetMatchType(postcodeArea->StringAttribute(Text(u"pco")), postcode);
    candidate.SetIndices(match.Key());
    return true;
}

bool TAddressQuery::ScoreBuilding(MapObject& candidate, const MapObject& streetObject, BuildingMatch buildingMatch,
                                  BuildingPlace buildingPlace) {
    const bool assumed = buildingPlace == BuildingPlace::Assumed;
    const int grade = assumed ? MatchWithEdits : MatchAddressText(candidate, building, dictionary);
    // An assumed address has the fixed grade MatchWithEdits, so it passes under Loose but falls
    // short of the MatchWords that Strict asks for.
    if (grade < (buildingMatch == BuildingMatch::Loose ? MatchWithEdits : MatchWords))
        return Reject(candidate);
    const StreetNaming naming = NamedStreet(candidate, streetObject, dictionary);
    if (naming == StreetNaming::Other)
        return Reject(candidate);
    int32_t houseDistance = KAssumedHouseDistance;
    if (!assumed) {
        const Point2<double> centre = candidate.Centroid();
        // Measured from the building's centre to the street's shape, with the cached place's scale
        // if there is one, which saves a projection lookup for each building.
        houseDistance = Metres(streetObject, centre, placeId != 0 ? unitsPerMetre : UnitsPerMetreAt(candidate, centre));
    }
    // A building that names this street is kept at whatever distance. The assumed 25 m lies within
    // the reach of 50, so an estimated address is not dropped here.
    if (naming == StreetNaming::Unknown && houseDistance > KUnnamedStreetReach)
        return Reject(candidate);
    // Needs the key ScoreStreet stored on the street. The place distance carried over is therefore
    // the street's, not the building's own.
    TAddressMatch match = TAddressMatch::FromKey(streetObject.Indices());
    match.buildingGrade = grade;
    match.houseDistance = houseDistance;
    candidate.SetIndices(match.Key());
    return true;
}

} // namespace ZandrivelCore
