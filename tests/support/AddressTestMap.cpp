/*
 * Builds the address test map by laying places, boundaries, a postcode area and numbered buildings
 * over the road fixture's ways. AddressTestMapObjects makes the plain object list, placing each
 * house by walking along its street's chained line, and MakeAddressTestMap turns that list into an
 * in-memory data base. The chaining used for the houses is also what AddressTestStreetLine
 * returns, so tests measure against the same line the buildings were placed on.
 */
#include "support/AddressTestMap.h"

#include "foundation/core/String.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"
#include "support/GoteborgRoadMap.h"
#include "support/zrm1/Zrm1RoadMap.h"

#include <cmath>
#include <stdexcept>

namespace ZandrivelCore::Testing {

namespace {

// Map units per metre: the fixture's UTM scale factor here (about 0.99998) is
// left out, which moves nothing by a whole metre over a street's length.
constexpr double KUnitsPerMetre = 32;
// Half the side of a building.
constexpr int32_t KHalfHouse = 5 * 32;

// Where the Östra Hamngatan of the house table starts (Brunnsparken); the
// street has many parallel ways, the others carry no numbers.
constexpr Point KOstraHamngatanStart{21658924, 204796803};

// The array of four takes exactly three letters and the closing zero, so a literal of another
// length does not compile. The subtype is put in from bit 21 up: for "bou" with level 7 that is 7
// << 21.
uint32_t Word(const char (&letters)[4], uint32_t subType = 0) {
    return FeatureInfo(FeatureType::FromLetters(letters)).Word() | subType << 21;
}

// Gives four corners without repeating the first; the outline is closed later by SetClosed,
// according to the object type.
std::vector<Point> Rectangle(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY) {
    return {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
}

std::vector<Point> PointsOf(const GoteborgFixtureWay& way) {
    std::vector<Point> points;
    for (const Zrm1Point& point : way.road.points)
        points.push_back({point.x, point.y});
    return points;
}

// The point at the station along the line with the sideways offset (map
// units, positive to the left), rounded to whole units.
Point AlongLine(const std::vector<Point>& line, double station, double offset) {
    // Walks the segments, taking each passed length off the station. On the line (0,0), (100,0),
    // (100,50), station 130 with offset 10 leaves 30 on the second segment, whose direction is
    // (0,1), and gives (90,30).
    for (size_t i = 1; i < line.size(); ++i) {
        const double dx = double(line[i].x) - line[i - 1].x;
        const double dy = double(line[i].y) - line[i - 1].y;
        const double length = std::hypot(dx, dy);
        // The last segment is never skipped, so a station beyond the end of the line is placed on
        // that segment's extension instead of failing.
        if (station > length && i + 1 < line.size()) {
            station -= length;
            continue;
        }
        // The unit direction (ux, uy) turned a quarter left is (-uy, ux), which is why a positive
        // offset moves the point to the left of the line.
        const double ux = dx / length, uy = dy / length;
        return Point(int32_t(std::lround(line[i - 1].x + ux * station - uy * offset)),
                     int32_t(std::lround(line[i - 1].y + uy * station + ux * offset)));
    }
    // Reached only with fewer than two points, since the last segment of a longer line always
    // returns.
    throw std::invalid_argument("a street line needs two points");
}

TAddressMapObject House(const TAddressTestHouse& house, const std::vector<Point>& line) {
    // Kungsgatan 10, at 100 m and 15 m to the left, becomes station 3200 and offset 480 in map
    // units.
    const Point centre = AlongLine(line, house.stationMetres * KUnitsPerMetre, house.offsetMetres * KUnitsPerMetre);
    // A building has no label, so its attributes begin with the zero byte that ends the empty
    // label. The byte is added as a one-character string because a zero inside a literal would end
    // it when converted to std::string.
    std::string attributes = std::string(1, '\0') + "addr:housenumber=" + house.number;
    if (house.namesStreet)
        attributes += std::string(1, '\0') + "addr:street=" + house.street;
    return {"building", MapObjectType::Polygon, Word("bui"), attributes,
            Rectangle(centre.x - KHalfHouse, centre.y - KHalfHouse, centre.x + KHalfHouse, centre.y + KHalfHouse)};
}

// The extra attributes are a run of zero-terminated parts ended by an empty one. A caller must
// therefore write a \0 at the end of its literal: together with the literal's own terminator it
// forms the empty part. Without it the loop would read past the literal.
std::string Label(const char* label, const char* more = "") {
    std::string attributes = label;
    for (const char* part = more; *part; part += std::char_traits<char>::length(part) + 1)
        attributes += std::string(1, '\0') + part;
    return attributes;
}

} // namespace

// The rows of a street stand together because the street's line is worked out again whenever the
// name changes from one row to the next.
const std::vector<TAddressTestHouse> KAddressTestHouses = {
    {"Kungsgatan", "10", 100, 15, true},
    {"Kungsgatan", "11", 110, -15, true},
    {"Kungsgatan", "12", 140, 15, true},
    {"Kungsgatan", "13", 150, -15, true},
    {"Kungsgatan", "16", 220, 15, true},
    {"Kungsgatan", "17", 230, -15, true},
    {"Kungsgatan", "18", 260, 15, true},
    {"Östra Hamngatan", "8", 40, -20, true},
    {"Östra Hamngatan", "10", 60, -20, true},
    {"Östra Hamngatan", "12", 80, -20, true},
    {"Östra Hamngatan", "14", 100, -20, true},
    {"Lorensbergsgatan", "10", 40, 15, true},
    {"Lorensbergsgatan", "11", 50, -15, true},
    {"Lorensbergsgatan", "12", 80, 15, true},
    {"Lorensbergsgatan", "13", 90, -15, true},
    {"Lorensbergsgatan", "14", 120, 15, true},
    {"Lorensbergsgatan", "15", 130, -15, true},
    {"Lorensbergsgatan", "18", 200, 15, true},
    {"Erik Dahlbergsgatan", "10", 40, 15, true},
    {"Erik Dahlbergsgatan", "11", 50, -15, true},
    {"Erik Dahlbergsgatan", "12", 80, 15, true},
    {"Erik Dahlbergsgatan", "14", 120, 60, false},
    {"Erik Dahlbergsgatan", "15", 130, -15, true},
    {"Smålandsgatan", "3", 40, 15, true},
    {"Smålandsgatan", "5", 80, 15, true},
    {"Smålandsgatan", "6", 100, 15, true},
    {"Smålandsgatan", "7", 60, -15, true},
    {"Torggatan", "2", 40, 15, true},
    {"Torggatan", "4", 80, -15, true},
    {"Torggatan", "6", 120, 15, true},
    {"Torggatan", "8", 160, -15, true},
};

namespace {

// Goes through the ways once, in fixture order. The first way of the name starts the line, and a
// later one is added only if it begins exactly where the line ends; parallel, reversed or detached
// ways are left out. The order of the fixture thus decides the result.
std::vector<Point> StreetLine(const std::vector<GoteborgFixtureWay>& ways, const std::string& street) {
    std::vector<Point> line;
    for (const GoteborgFixtureWay& way : ways) {
        if (way.road.name != street)
            continue;
        const std::vector<Point> points = PointsOf(way);
        if (line.empty()) {
            // This street must not start with just any way of its name, or the house stations
            // would be measured along a parallel one.
            if (street == "Östra Hamngatan" && points.front() != KOstraHamngatanStart)
                continue;
            line = points;
        } else if (points.front() == line.back()) {
            // The first point is left out because it equals the line's last; a repeated point
            // would make a segment of length zero.
            line.insert(line.end(), points.begin() + 1, points.end());
        }
    }
    // An unknown name leaves the line empty and ends here, so a misspelt street in the house table
    // stops the map from being built.
    if (line.size() < 2)
        throw std::invalid_argument("no such street in the fixture: " + street);
    return line;
}

} // namespace

std::vector<Point> AddressTestStreetLine(const std::string& street) {
    return StreetLine(GoteborgFixtureWays(), street);
}

std::vector<TAddressMapObject> AddressTestMapObjects() {
    // Loaded once and used both for the road objects and for the street lines of the houses.
    const std::vector<GoteborgFixtureWay> ways = GoteborgFixtureWays();
    std::vector<TAddressMapObject> objects;
    for (const GoteborgFixtureWay& way : ways)
        objects.push_back({way.layer, MapObjectType::Line, Zrm1RoadFeatureInfo(way.road.tags),
                           Zrm1RoadAttributes(way.road), PointsOf(way)});

    // Brunnsparken; the suburbs south and north of Stora Hamnkanalen.
    objects.push_back({"place/major",
                       MapObjectType::Point,
                       Word("cit"),
                       Label("Göteborg", "name:en=Gothenburg\0"),
                       {{21659500, 204796500}}});
    // The two suburbs share the edge at y = 204794000 and do not overlap, so a point inside one of
    // them is never inside the other.
    objects.push_back({"place/minor", MapObjectType::Polygon, Word("sub"), Label("Inom Vallgraven"),
                       Rectangle(21645000, 204783000, 21666000, 204794000)});
    objects.push_back({"place/minor", MapObjectType::Polygon, Word("sub"), Label("Nordstaden"),
                       Rectangle(21652000, 204794000, 21666000, 204806000)});
    // The city's municipality (administrative level 7): the streets of a
    // place given as a point are looked for within the boundary of its name.
    objects.push_back({"boundary/minor", MapObjectType::Polygon, Word("bou", 7), Label("Göteborg"),
                       Rectangle(21610000, 204745000, 21710000, 204835000)});
    // Administrative level 2: a country.
    objects.push_back({"boundary/major", MapObjectType::Polygon, Word("bou", 2), Label("Sverige", "name:en=Sweden\0"),
                       Rectangle(21600000, 204740000, 21720000, 204840000)});
    objects.push_back({"boundary/major", MapObjectType::Polygon, Word("bou", 2), Label("Danmark", "name:en=Denmark\0"),
                       Rectangle(21450000, 204600000, 21550000, 204700000)});
    // The label is empty, so the postcode is found only in the attribute.
    objects.push_back({"postcode", MapObjectType::Polygon, Word("pco"), Label("", "pco=411 38\0"),
                       Rectangle(21647000, 204784000, 21656000, 204792000)});

    std::string street;
    std::vector<Point> line;
    for (const TAddressTestHouse& house : KAddressTestHouses) {
        // No house has an empty street name, so the first row always builds a line.
        if (house.street != street) {
            street = house.street;
            line = StreetLine(ways, street);
        }
        objects.push_back(House(house, line));
    }
    return objects;
}

std::shared_ptr<const Projection> AddressTestMapProjection() {
    // Created on the first call and shared by all later ones, so every map built here refers to
    // the same projection object.
    static const std::shared_ptr<const Projection> projection = MakeUtmProjection({32, true, 0});
    return projection;
}

std::unique_ptr<CMemoryMapDataBase> MakeAddressTestMap() {
    MapDataBaseSpec spec;
    spec.projection = AddressTestMapProjection();
    auto map = std::make_unique<CMemoryMapDataBase>(spec);
    for (const TAddressMapObject& object : AddressTestMapObjects()) {
        Contour contour;
        for (const Point& point : object.points)
            contour.Points().push_back(OutlinePoint(point));
        // Lines and points stay open; a polygon needs this because its point list does not repeat
        // the first corner.
        contour.SetClosed(object.type == MapObjectType::Polygon);
        map->AddObject(object.type, String(object.layer), contour, String(object.attributes),
                       FeatureInfo::FromWord(object.featureWord));
    }
    return map;
}

} // namespace ZandrivelCore::Testing
