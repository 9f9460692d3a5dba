#pragma once

#include "geometry/shapes/Point.h"
#include "mapdata/objects/AddressPart.h"
#include "mapdata/objects/MapObject.h"

#include <cstdint>

namespace ZandrivelCore {

class Address;
struct TitleCaseExceptions;

// What CAddressBuilder::Build describes.
enum class AddressBuildMode {
    // A map object with its own attributes.
    Object,
    // A point the user chose, which the object stands for.
    Point,
};

// Whether CAddressBuilder::SetPart remembers the member it set, so that later
// parts do not overwrite it.
enum class MarkMember {
    No,
    Yes,
};

// Fills an address for one map object from its own attributes and from the
// objects gathered around it (each with its TNearbyKey), deciding part by part
// which object's text wins. Holds none of what it is given.
class CAddressBuilder {
public:
    // Empties the address and describes the object (may be null); the nearby
    // objects may be null; the exceptions are used to title-case a country.
    CAddressBuilder(const MapObjectList* nearby, const MapObject* object, Address& address, const char* language,
                    const TitleCaseExceptions* titleCaseExceptions);

    // Describes another object (may be null), reading its address part.
    void SetObject(const MapObject* object);
    // Sets the member the part's level selects when the member's rule allows,
    // and the postcode when the part's is better.
    void SetPart(const TAddressPart& part, double distance, MarkMember mark);
    // Sets the parts of an object's own attributes as a part of the level.
    void AddObjectParts(const MapObject& object, int32_t level, double distance);
    // Sets the object's address part; a postcode object's name also serves
    // as a locality of the lowest rank.
    void AddPart(const MapObject& object, double distance);
    // Sets the street from the road (nothing when null); an unnamed road is
    // described by its kind and the named road near it.
    void AddStreet(const MapObject* road, const MapObject* namedRoad, double distance);
    // Sets the postcode, and the country and places it carries, of the nearest
    // postcode object.
    void AddPostcode();
    // Fills country, post town and administrative areas from a postcode
    // point's attributes, for the locality rank given.
    void ApplyPostcodeAttributes(const MapObject& object, int32_t localityRank);
    // For a building described: its name, number and postcode from the
    // address or building point inside it nearest the point (map units; its
    // centre when null), then from its own attributes.
    void AddBuildingParts(const Point2<double>* mapPoint, double distance);
    // Builds the whole address of the object; nothing without an object.
    void Build(AddressBuildMode mode);
    // Empties the address and returns every choice to its start.
    void Restart();

    // The address part of the object described.
    const TAddressPart& ObjectPart() const noexcept { return m_objectPart; }
    // The rank of the part that set the locality: 0 town, 1 village, 2 city,
    // 4 municipality, 5 district; the largest value while none did.
    int32_t LocalityRank() const noexcept { return m_localityRank; }

private:
    void ResetBookkeeping();
    String* TargetForPart(int32_t level, double distance);
    String* LocalityTarget(int32_t rank, double distance);
    const MapObject* AddContainingAreas(AddressBuildMode mode, const MapObject* building, const MapObject*& region);
    void AddNearestStreet(int32_t level, const MapObject* building);
    void AddPlaces(int32_t level, const MapObject* region);
    bool StreetSearchSkipped() const;

    const MapObjectList* m_nearby;
    const MapObject* m_object = nullptr;
    TAddressPart m_objectPart;
    bool m_objectIsSmall = false;
    Address* m_address;
    const char* m_language;
    int32_t m_featureLevel = 0;
    int32_t m_streetLevel = 0;
    double m_streetDistance = 0;
    int32_t m_localityRank = 0;
    int32_t m_subLocalityLevel = 0;
    int32_t m_postcodeLevel = 0;
    double m_buildingDistance = 0;
    double m_postcodeDistance = 0;
    double m_localityDistance = 0;
    String* m_lastMember = nullptr;
    const TitleCaseExceptions* m_titleCaseExceptions;
};

// The address of an object from its own attributes alone; complete when it
// names a street (or the object is larger than a road), a locality (or the
// object is larger than a city) and an island or area or country.
Address AddressForObject(const MapObject& object, const char* language, const TitleCaseExceptions* titleCaseExceptions,
                         bool& complete);

} // namespace ZandrivelCore
