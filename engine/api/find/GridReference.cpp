/*
 * Converts between longitude and latitude and the lettered references of the British National
 * Grid. One way, a point is projected to metres and the metres are written as two letters and
 * digits; the other way, the text is read as a square in metres whose centre is projected back to
 * degrees. Both ways share the letter table, whose rows run from north to south while northings
 * grow northwards, so each has to flip the row. Failures come back as an empty text or as {0, 0},
 * not as exceptions.
 */
#include "api/find/GridReference.h"

#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "geometry/projection/BritishNationalGrid.h"
#include "geometry/projection/Projection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace ZandrivelCore {

namespace {

// The 25 letters of the 100 km squares, five rows of five from the top left.
constexpr const char* KSquareLetters = "ABCDEFGHJKLMNOPQRSTUVWXYZ";
constexpr double KGridWidthMetres = 700000;
constexpr double KGridHeightMetres = 1300000;
constexpr double KSquareMetres = 100000;
constexpr int32_t KMaxDigits = 5;
// Squares of the grid's area that hold only sea.
constexpr const char* KEmptySquares[] = {"NQ", "NV", "SA", "SB", "SF", "SG", "SL", "TW"};

// The grid's own area in degrees; points outside it give no reference.
constexpr double KMinLongitude = -10;
constexpr double KMaxLongitude = 4;
constexpr double KMinLatitude = 49;
constexpr double KMaxLatitude = 62;

// Picks the 500 km square. Expects whole metres already inside the grid: 530123, 180456 gives T.
char FirstLetter(int64_t easting, int64_t northing) {
    if (easting > 499999)
        return northing > 999999 ? 'J' : northing > 499999 ? 'O' : 'T';
    return northing > 999999 ? 'H' : northing > 499999 ? 'N' : 'S';
}

// The index of the letter in KSquareLetters, or -1.
int32_t SquareLetterIndex(char16_t letter) {
    // The table has no I, so that letter gives -1 like any other character outside it.
    for (int32_t i = 0; KSquareLetters[i] != 0; ++i)
        if (letter == char16_t(KSquareLetters[i]))
            return i;
    return -1;
}

// Cuts digits off instead of rounding, so the reference names the square that holds the point:
// 530123 with 3 digits gives 30123, then 301. The zero padding keeps leading zeros, without which
// 1234 m would read as 12 km.
std::string DigitsWithin(int64_t metres, int32_t digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%05lld", static_cast<long long>(metres % int64_t(KSquareMetres)));
    return std::string(text, size_t(digits));
}

} // namespace

String FormatGridReference(double eastingMetres, double northingMetres, int32_t digits) {
    // Written so that a value that is not a number fails the test too.
    if (!(eastingMetres >= 0 && eastingMetres < KGridWidthMetres && northingMetres >= 0 &&
          northingMetres < KGridHeightMetres))
        return String();
    const int64_t easting = int64_t(std::floor(eastingMetres));
    const int64_t northing = int64_t(std::floor(northingMetres));
    digits = std::clamp(digits, 0, KMaxDigits);
    const int64_t column = (easting % 500000) / 100000;
    const int64_t row = (northing % 500000) / 100000;
    std::string text;
    text += FirstLetter(easting, northing);
    // For 530123, 180456 the column is 0 and the row 1, so the index is 0 + (4 - 1) * 5 = 15, the
    // letter Q, and the text so far TQ. The empty squares are compared next, while the text is
    // still just the two letters.
    text += KSquareLetters[column + (4 - row) * 5];
    for (const char* empty : KEmptySquares)
        if (text == empty)
            return String();
    if (digits > 0) {
        text += ' ';
        text += DigitsWithin(easting, digits);
        text += ' ';
        text += DigitsWithin(northing, digits);
    }
    return String(text.c_str());
}

GridSquare ParseGridReference(const MString& text) {
    std::u16string units;
    for (const char16_t unit : text) {
        if (unit == u' ')
            continue;
        units += (unit >= u'a' && unit <= u'z') ? char16_t(unit - u'a' + u'A') : unit;
    }
    const GridSquare invalid;
    // What follows the letters must split evenly into easting and northing digits. Two letters
    // alone are valid and name the whole 100 km square.
    if (units.size() < 2 || units.size() % 2 != 0)
        return invalid;
    double easting = 0;
    double northing = 0;
    switch (units[0]) {
        case u'H':
            northing = 1000000;
            break;
        case u'J':
            easting = 500000;
            northing = 1000000;
            break;
        case u'N':
            northing = 500000;
            break;
        case u'O':
            easting = 500000;
            northing = 500000;
            break;
        case u'S':
            break;
        case u'T':
            easting = 500000;
            break;
        default:
            return invalid;
    }
    const int32_t k = SquareLetterIndex(units[1]);
    if (k < 0)
        return invalid;
    easting += (k % 5) * KSquareMetres;
    northing += 400000 - (k / 5) * KSquareMetres;
    const size_t half = (units.size() - 2) / 2;
    double size = KSquareMetres;
    for (size_t i = 0; i < half; ++i) {
        const char16_t e = units[2 + i];
        const char16_t n = units[2 + half + i];
        if (e < u'0' || e > u'9' || n < u'0' || n > u'9')
            return invalid;
        // Each pair of digits narrows the square tenfold. TQ 301 804 starts at 500000, 100000 and
        // ends at 530100, 180400 with a size of 100 m. The digit count is not capped here, so a
        // sixth pair gives 0.1 m.
        size /= 10;
        easting += (e - u'0') * size;
        northing += (n - u'0') * size;
    }
    return {easting, northing, easting + size, northing + size};
}

String Framework::GridReference(double longitude, double latitude, int32_t digits) const {
    // Written so that a coordinate that is not a number fails the test too.
    if (!(longitude >= KMinLongitude && longitude <= KMaxLongitude && latitude >= KMinLatitude &&
          latitude <= KMaxLatitude))
        return String();
    // A projection failure, like any failure here, is only a point without a reference.
    String reference;
    ResultOf([&] {
        const Point2<double> metres = BritishNationalGridProjection().Forward({longitude, latitude});
        reference = FormatGridReference(metres.x, metres.y, digits);
    });
    return reference;
}

Point2<double> Framework::GridReferenceToPoint(const MString& text) const {
    const GridSquare square = ParseGridReference(text);
    // A parsed square never starts below zero, so a negative easting can only be the invalid mark.
    if (square.minEasting < 0)
        return {0, 0};
    // The centre stands for the whole square: TQ 301 804 gives 530150, 180450, so a point turned
    // into a reference and back can move by up to half a square along each axis.
    const Point2<double> centre{(square.minEasting + square.maxEasting) / 2,
                                (square.minNorthing + square.maxNorthing) / 2};
    Point2<double> degrees{0, 0};
    if (ResultOf([&] { degrees = BritishNationalGridProjection().Inverse(centre); }) != Result::Success)
        return {0, 0};
    return degrees;
}

} // namespace ZandrivelCore
