// British National Grid reference texts, read once as UTF-8 and once as UTF-16
// units, as the go-to dialog passes them to the engine.
//
// Promises checked: a text names a square of the grid's letters, or none (all
// four values -1); a square is at most 100 km wide, as wide as high, and lies
// in the 1000 km by 1500 km the letters H, J, N, O, S and T cover; a square of
// whole metres that the grid can name is named again by the reference written
// for its corner with as many digits; the point of a reference is (0, 0) or a
// longitude and latitude.

#include "api/find/GridReference.h"
#include "api/framework/Framework.h"
#include "foundation/core/String.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 4096;

bool IsNone(const GridSquare& square) {
    return square.minEasting == -1 && square.minNorthing == -1 && square.maxEasting == -1 && square.maxNorthing == -1;
}

bool SameSquare(const GridSquare& a, const GridSquare& b) {
    return a.minEasting == b.minEasting && a.minNorthing == b.minNorthing && a.maxEasting == b.maxEasting &&
           a.maxNorthing == b.maxNorthing;
}

// The number of digit pairs of a reference that parsed: the units that are
// not spaces, less the two letters, halved.
size_t DigitPairs(const String& text) {
    size_t units = 0;
    for (const char16_t unit : text)
        units += unit == u' ' ? 0 : 1;
    return (units - 2) / 2;
}

void RequireSquare(const GridSquare& square) {
    // Sides below a metre are differences of sums of small and large doubles,
    // which round differently in easting and northing.
    const double width = square.maxEasting - square.minEasting;
    const double height = square.maxNorthing - square.minNorthing;
    Fuzz::Require(width >= 0 && width <= 100000 && std::fabs(width - height) <= 1e-6,
                  "a square is at most 100 km wide and as wide as high");
    // Digits of many pairs sum to the far edge of their 100 km square, and
    // rounding may carry a sum of them a little beyond it.
    const double slack = 1e-6;
    Fuzz::Require(square.minEasting >= 0 && square.maxEasting <= 1000000 + slack && square.minNorthing >= 0 &&
                      square.maxNorthing <= 1500000 + slack,
                  "a square lies within the area of the grid's letters");
}

// The two letters of a reference that parsed, in upper case.
std::string Letters(const String& text) {
    std::string letters;
    for (const char16_t unit : text)
        if (unit != u' ' && letters.size() < 2)
            letters += char(unit >= u'a' && unit <= u'z' ? unit - u'a' + u'A' : unit);
    return letters;
}

void RequireWrittenBack(const GridSquare& square, const String& text) {
    const size_t digits = DigitPairs(text);
    if (digits > 5)
        return;
    const String written = FormatGridReference(square.minEasting, square.minNorthing, int32_t(digits));
    if (written.Empty()) {
        const std::string letters = Letters(text);
        bool sea = false;
        for (const char* empty : {"NQ", "NV", "SA", "SB", "SF", "SG", "SL", "TW"})
            sea = sea || letters == empty;
        Fuzz::Require(sea || square.minEasting >= 700000 || square.minNorthing >= 1300000,
                      "only squares outside the grid or of open sea go unnamed");
        return;
    }
    Fuzz::Require(SameSquare(ParseGridReference(written), square),
                  "the reference written for a square's corner names the square");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    static const Framework framework;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const String& text : {String(bytes), Fuzz::Utf16Of(bytes)}) {
        const GridSquare square = ParseGridReference(text);
        const Point2<double> point = framework.GridReferenceToPoint(text);
        Fuzz::Require(std::isfinite(point.x) && std::isfinite(point.y), "the point of a text is finite");
        if (IsNone(square)) {
            Fuzz::Require(point.x == 0 && point.y == 0, "a text that names no square has the point (0, 0)");
            continue;
        }
        RequireSquare(square);
        Fuzz::Require(std::fabs(point.x) <= 180 && std::fabs(point.y) <= 90, "the point of a square is a position");
        RequireWrittenBack(square, text);
    }
    return 0;
}
