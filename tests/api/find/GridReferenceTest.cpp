// British National Grid references: formatting, parsing, and the way from
// degrees and back, against the eastings and northings PROJ's cs2cs gives.

#include "api/find/GridReference.h"

#include "api/framework/Framework.h"
#include "foundation/core/String.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// NaN compares false with every number, so a range check that only asks whether a value is too
// small or too large lets it through. The tables below give it rows of its own, one coordinate at
// a time.
constexpr double KNaN = std::numeric_limits<double>::quiet_NaN();

// Takes metres on the grid and involves no conversion from degrees, so a failure here lies in the
// lettering or the cutting of digits. The result is UTF-8 so that it compares with plain literals.
std::string Format(double easting, double northing, int32_t digits) {
    return FormatGridReference(easting, northing, digits).ToUtf8();
}

// The grid calls use no state of a framework; one that was never set up will do.
std::string Reference(double longitude, double latitude, int32_t digits) {
    const Framework framework;
    return framework.GridReference(longitude, latitude, digits).ToUtf8();
}

// The digit count holds for each axis. 530000, 180000 lies in the 100 km square TQ, whose corner
// is 500000, 100000. The rest, 30000 and 80000, is written whole with five digits and cut to 300
// and 800 with three. Eastings run from 0 to 699999 and northings to 1299999; anything else gives
// an empty string.
TEST(GridReference, FormattingCases) {
    struct Case {
        const char* name;
        double easting;
        double northing;
        int32_t digits;
        const char* expected;
    } cases[] = {
        {"five digits", 530000, 180000, 5, "TQ 30000 80000"},
        {"three digits", 530000, 180000, 3, "TQ 300 800"},
        {"no digits", 530000, 180000, 0, "TQ"},
        {"digits above 5 give 5", 530000, 180000, 9, "TQ 30000 80000"},
        {"fractions are cut to whole metres", 530000.9, 180000.9, 5, "TQ 30000 80000"},
        {"easting 700000 is beyond the grid", 700000, 100000, 5, ""},
        {"one metre less is inside", 699999, 100000, 5, "TR 99999 00000"},
        {"northing 1300000 is beyond the grid", 400000, 1300000, 5, ""},
        {"a negative easting is beyond the grid", -1, 100000, 5, ""},
        {"an easting that is no number", KNaN, 100000, 5, ""},
        {"a northing that is no number", 530000, KNaN, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Format(c.easting, c.northing, c.digits), c.expected);
    }
}

// Goes through the framework, so the points are in degrees and are converted first. An empty
// string is the only sign of failure that the caller gets.
TEST(GridReference, PointsOutsideTheAreaOrNoNumbersGiveNothing) {
    struct Case {
        const char* name;
        double longitude;
        double latitude;
    } cases[] = {
        {"11 W", -11, 52},
        {"48.9 N", -2, 48.9},
        {"a longitude that is no number", KNaN, 52},
        {"a latitude that is no number", -2, KNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Reference(c.longitude, c.latitude, 5), "");
    }
}

TEST(GridReference, EverySquareButTheEightOfOpenSeaIsProduced) {
    const std::set<std::string> excluded = {"NQ", "NV", "SA", "SB", "SF", "SG", "SL", "TW"};
    std::set<std::string> produced;
    for (int column = 0; column < 7; ++column)
        for (int row = 0; row < 13; ++row) {
            // The centre of each 100 km square, away from edges where rounding could matter.
            // Column 5, row 1 gives 550000, 150000 and so "TQ"; with 0 digits only the letters
            // remain.
            const std::string letters = Format(column * 100000 + 50000, row * 100000 + 50000, 0);
            if (!letters.empty()) {
                // The set would swallow a second insert silently; the flag that insert returns
                // names the letters given to two squares.
                EXPECT_TRUE(produced.insert(letters).second) << letters << " made twice";
            }
        }
    for (const std::string& letters : excluded)
        EXPECT_EQ(produced.count(letters), 0u) << letters;
    // 91 squares less 8 leave 83. This catches a square wrongly left empty, which the checks above
    // would pass over.
    EXPECT_EQ(produced.size(), 7u * 13u - excluded.size());
}

TEST(GridReference, ParsingCases) {
    // One digit for each axis means a 10 km square: TQ starts at 500000, 100000, and 3 and 8 add
    // 30000 and 80000. The maximum is the minimum plus 10000. Case and spaces make no difference.
    const GridSquare spaced = ParseGridReference(String("tq 3 8"));
    const GridSquare packed = ParseGridReference(String("TQ38"));
    EXPECT_EQ(spaced.minEasting, 530000);
    EXPECT_EQ(spaced.minNorthing, 180000);
    EXPECT_EQ(spaced.maxEasting, 540000);
    EXPECT_EQ(spaced.maxNorthing, 190000);
    EXPECT_EQ(packed.minEasting, spaced.minEasting);
    EXPECT_EQ(packed.minNorthing, spaced.minNorthing);
    EXPECT_EQ(packed.maxEasting, spaced.maxEasting);
    EXPECT_EQ(packed.maxNorthing, spaced.maxNorthing);

    // Each text breaks one rule and keeps the others where it can. "TQ1x", for example, has two
    // characters after the letters, so it can't be turned down for an odd count.
    struct Case {
        const char* name;
        const char* text;
    } invalid[] = {
        {"an odd number of digits", "TQ123"},
        {"I is no square letter", "TI12"},
        {"a first letter outside the grid", "AQ12"},
        {"a digit that is none", "TQ1x"},
        {"one letter", "T"},
    };
    for (const Case& c : invalid) {
        SCOPED_TRACE(c.name);
        const GridSquare square = ParseGridReference(String(c.text));
        // Failure is marked by -1, since 0 is a valid easting and northing: square SV begins
        // there.
        EXPECT_EQ(square.minEasting, -1);
        EXPECT_EQ(square.maxNorthing, -1);
        const Framework framework;
        // The framework's form of the same failure is the point 0, 0. In degrees that lies on the
        // equator, far from the grid, so it can't be mistaken for a result.
        const Point2<double> point = framework.GridReferenceToPoint(String(c.text));
        EXPECT_EQ(point.x, 0);
        EXPECT_EQ(point.y, 0);
    }
}

// The eastings and northings of the committed cs2cs table, where they lie in
// the grid's area, give the letters and digits of those numbers.
TEST(GridReference, PointsOfTheCs2csTableGiveTheirEastingsAndNorthings) {
    // References written out by hand, so that the test does not rest on Format alone. The point at
    // -2, 49 lies outside the area and expects an empty string; "SV 05202 14493" shows that
    // leading zeros are kept.
    struct Expected {
        double longitude;
        double latitude;
        const char* reference;
    } expected[] = {
        {-0.1275, 51.5072, "TQ 30050 80358"},
        {-3.1883, 55.9533, "NT 25897 74001"},
        {-5.715, 50.0657, "SW 34240 25011"},
        {-1.5491, 53.8008, "SE 29795 33927"},
        {1.7521, 52.4773, "TM 54892 93217"},
        {-7.5, 49.9, "SV 05202 14493"},
        {-2, 49, ""},
        {-1.3, 60.8, "HP 38199 13211"},
    };
    std::ifstream file(std::string(ZC_SOURCE_DIR) + "/tests/geometry/data/projection_cases.txt");
    ASSERT_TRUE(file) << "the cs2cs table";
    size_t rows = 0;
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        std::string name;
        double longitude = 0, latitude = 0, easting = 0, northing = 0;
        // Lines that don't parse as a name and four numbers, and rows with another name, are
        // passed over and not counted.
        if (!(fields >> name >> longitude >> latitude >> easting >> northing) || name != "british-national-grid")
            continue;
        SCOPED_TRACE(line);
        ++rows;
        const std::string fromCs2cs = Format(easting, northing, 5);
        // One side converts from degrees, the other formats the table's metres. Outside the area
        // both must be empty.
        EXPECT_EQ(Reference(longitude, latitude, 5), fromCs2cs);
        // Rows are paired by exact equality of doubles, so the coordinates in the list must be the
        // same decimal numbers as in the file.
        for (const Expected& row : expected)
            if (row.longitude == longitude && row.latitude == latitude) {
                EXPECT_EQ(fromCs2cs, row.reference);
            }
    }
    // Without this count a table with no matching rows would pass. A row added to the file needs
    // one in the list as well.
    EXPECT_EQ(rows, std::size(expected));
}

TEST(GridReference, FiveDigitReferencesComeBackWithinAMetre) {
    const Framework framework;
    const Point2<double> points[] = {{-0.1275, 51.5072}, {-3.1883, 55.9533}, {-5.715, 50.0657},
                                     {1.7521, 52.4773},  {-1.3, 60.8},       {-6.2, 57.3}};
    for (const Point2<double>& point : points) {
        SCOPED_TRACE(std::to_string(point.x) + " " + std::to_string(point.y));
        const String reference = framework.GridReference(point.x, point.y, 5);
        // An empty reference would be parsed as a failure and come back as 0, 0, so the test stops
        // here.
        ASSERT_FALSE(reference.Empty());
        const Point2<double> back = framework.GridReferenceToPoint(reference);
        // Metres along the meridian and the parallel; a 1 m square's centre
        // lies at most 0.71 m from any point in it.
        constexpr double KMetresPerDegree = 111320;
        const double north = (back.y - point.y) * KMetresPerDegree;
        // Parallels shrink with the cosine of the latitude: at 60.8 degrees a degree of longitude
        // is only about 54 km.
        const double east = (back.x - point.x) * KMetresPerDegree * std::cos(point.y * M_PI / 180);
        // The limit leaves about 0.29 m for errors of the conversion. A square's corner in place
        // of its centre could be up to 1.41 m off.
        EXPECT_LT(std::hypot(north, east), 1.0);
    }
}

} // namespace
