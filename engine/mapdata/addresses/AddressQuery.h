#pragma once

#include "foundation/core/String.h"
#include "geometry/shapes/Point.h"

#include <cstdint>

namespace ZandrivelCore {

class AbbreviationDictionary;
class MapObject;

// Whether a building is graded against a looser bar.
enum class BuildingMatch {
    // Only candidates that match the building text in whole words (MatchWords) or better.
    Strict,
    // Candidates that match within a few edits (MatchWithEdits) are taken too.
    Loose,
};

// Whether a building's position along the street is known or assumed.
enum class BuildingPlace {
    // Graded against the building text and measured from the street.
    Measured,
    // An estimated address: taken as a MatchWithEdits grade, 25 m from the street.
    Assumed,
};

// The context in which the candidates of one address-search step are graded:
// the texts of the address and a cache of the enclosing place last scored. The
// scorers store each accepted candidate's match (TAddressMatch) as its ranking
// key and give a rejected one the key 0. Distances are whole metres through the
// projection of the place (or of the building when no place is cached); an
// object without a projection is taken as drawn in projected metres. The texts are views of strings the caller keeps
// alive for the query's life.
struct TAddressQuery {
    // Used to abbreviate names before comparing them; may be null.
    const AbbreviationDictionary* dictionary = nullptr;
    Text locality;
    Text street;
    // The building number or name, or the feature's name.
    Text building;
    Text postcode;

    // The place whose values are cached; 0 for none.
    uint64_t placeId = 0;
    int32_t placeLevel = 0;
    int32_t placeGrade = 0;
    // The place's centroid in map units.
    Point2<double> placeCentre;
    // Projected units per metre at the place centre.
    double unitsPerMetre = 1.0;

    // The texts in this order; the place cache starts empty.
    TAddressQuery(const AbbreviationDictionary* dictionary, const MString& locality, const MString& street,
                  const MString& building, const MString& postcode) noexcept;

    // Caches the place's level, grade against the locality text, centre and
    // scale; nothing changes when its identifier is the cached one (so a place
    // of identifier 0 leaves the cache as it started).
    void SetPlace(const MapObject& place);
    // Grades a building or feature found inside the place against the building
    // text; accepts (true) any match, with the place's values and the
    // candidate's distance from its centre.
    bool ScoreInPlace(MapObject& candidate, const MapObject& place);
    // Grades a street against the street text, with the place (may be null) and
    // the postcode area (may be null) it lies in; accepts any match.
    bool ScoreStreet(MapObject& candidate, const MapObject* place, const MapObject* postcodeArea);
    // Grades a building along a scored street: rejects a weak grade, one whose
    // "addr:street" names another street, and one more than 50 m from the
    // street that names no street at all; takes the street's values over.
    bool ScoreBuilding(MapObject& candidate, const MapObject& street, BuildingMatch match, BuildingPlace place);

private:
    // Whole metres from the shape to the point (map units), at most TAddressMatch::KFarthest.
    static int32_t Metres(const MapObject& shape, const Point2<double>& point, double unitsPerMetre);
};

} // namespace ZandrivelCore
