#pragma once

#include "geometry/projection/Projection.h"
#include "geometry/shapes/Point.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/MapObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZandrivelCore::Testing {

// The address test map: the real named streets of central Göteborg from the
// committed road fixture (GoteborgFixtureWays), with what that data lacks for
// address searches laid over it by this code alone, so that every form of the
// map (in memory here, a map file elsewhere) is written from the same objects:
// - the city "Göteborg" as a point with the boundary of its municipality,
//   its suburbs "Inom Vallgraven" and "Nordstaden" as polygons;
// - the country boundaries of "Sverige" (around every street) and "Danmark"
//   (off to the south-west, meeting nothing);
// - the postcode area "411 38" around the numbered part of Kungsgatan;
// - numbered buildings (KAddressTestHouses) along a few streets.
// Coordinates are map units of UTM zone 32 north, as in the fixture.

// One object of the map.
struct TAddressMapObject {
    std::string layer;
    MapObjectType type = MapObjectType::Point;
    uint32_t featureWord = 0;
    // UTF-8: the label, then a zero byte and name=value per attribute.
    std::string attributes;
    // Map units; a polygon's single contour is closed.
    std::vector<Point> points;
};

// One numbered building, a square 10 m on a side about its centre, which lies
// at the station (metres along the street from its first point) and the
// offset from the street (metres, positive to the left of the street's
// direction of digitisation with north up).
struct TAddressTestHouse {
    const char* street;
    const char* number;
    double stationMetres;
    double offsetMetres;
    // False: the building has no "addr:street".
    bool namesStreet;
};

// The numbered buildings, street by street:
// - Kungsgatan: 10, 12, 16, 18 on the left and 11, 13, 17 on the right (14
//   and 15 missing), all within 15 m and naming the street;
// - Östra Hamngatan: 8, 10, 12, 14 on the right of the way that starts in
//   Brunnsparken, 20 m off;
// - Lorensbergsgatan: 10, 12, 14, 18 on the left, 11, 13, 15 on the right;
// - Erik Dahlbergsgatan: 10, 12 on the left and 14 on the left 60 m off
//   without a street name; 11, 15 on the right;
// - Smålandsgatan: 3, 5, 6 on the left (mixed parity), 7 alone on the right;
// - Torggatan: 2, 6 on the left, 4, 8 on the right (even samples only).
extern const std::vector<TAddressTestHouse> KAddressTestHouses;

// The street line a house table names: the fixture ways of the name chained
// end to start from the first (for Östra Hamngatan, from the way that starts
// in Brunnsparken), in map units.
std::vector<Point> AddressTestStreetLine(const std::string& street);

// Every object of the map: the fixture's ways (layer, feature-info word and
// attributes as the road-map writer makes them), then the places, country
// boundaries, postcode area and buildings. Always the same list.
std::vector<TAddressMapObject> AddressTestMapObjects();

// UTM zone 32 north on WGS84, the projection of the fixture.
std::shared_ptr<const Projection> AddressTestMapProjection();

// The objects in a new in-memory data base on that projection.
std::unique_ptr<CMemoryMapDataBase> MakeAddressTestMap();

} // namespace ZandrivelCore::Testing
