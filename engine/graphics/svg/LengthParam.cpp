/*
 * Reads SVG lengths and opacities from UTF-16 text. ParseNumberWithUnit does the reading and moves
 * the caller's position, which lets ParseSvgLength go on from there to the bounds that may follow.
 * ParseSvgLength and ParseOpacity apply the limits themselves, since ParseNumberWithUnit does not
 * look at the minimum and maximum.
 */
#include "graphics/svg/LengthParam.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/Point.h"

#include <string_view>

namespace ZandrivelCore {

namespace {

// Points per unit of the printing units; an inch is 72 points.
constexpr double KPointsPerPica = 12;
// This is 72 / 2.54, an inch being 2.54 centimetres; the millimetre factor is a tenth of it.
constexpr double KPointsPerCentimetre = 28.346456692913385;
constexpr double KPointsPerMillimetre = 2.834645669291339;
constexpr double KPointsPerInch = 72;

// The two-unit units; false for any other text.
bool ConvertKnownUnit(const TLengthParam& param, std::u16string_view unit, double& value) {
    if (unit == u"px")
        return true;
    double factor;
    if (unit == u"pt")
        factor = param.pointsFactor;
    else if (unit == u"pc")
        factor = KPointsPerPica * param.pointsFactor;
    else if (unit == u"cm")
        factor = KPointsPerCentimetre * param.pointsFactor;
    else if (unit == u"mm")
        factor = KPointsPerMillimetre * param.pointsFactor;
    else if (unit == u"in")
        factor = KPointsPerInch * param.pointsFactor;
    else if (unit == u"em")
        factor = param.emSize;
    else if (unit == u"ex")
        factor = param.exSize;
    else
        return false;
    value *= factor;
    return true;
}

// Written so that a NaN stays NaN instead of taking either limit.
double Limited(double value, double minimum, double maximum) noexcept {
    if (value < minimum)
        return minimum;
    if (value > maximum)
        return maximum;
    return value;
}

const char16_t* SkipSpaces(const char16_t* position, const char16_t* end) noexcept {
    while (position < end && *position == u' ')
        ++position;
    return position;
}

} // namespace

double ParseNumberWithUnit(const TLengthParam& param, const char16_t*& position, const char16_t* end, bool& negative) {
    size_t used = 0;
    double value = Text(position, size_t(end - position)).ToDouble(&used);
    // The sign is taken from the number before any unit is applied; "-0" does not count as
    // negative.
    negative = value < 0;
    position = SkipSpaces(position + used, end);
    const char16_t* unitStart = position;
    while (position < end && *position != u' ' && *position != u',')
        ++position;
    const std::u16string_view unit(unitStart, size_t(position - unitStart));

    // The position has already passed the unit here, so a caller finds a following comma even when
    // the unit is ignored.
    if (!param.unitsAccepted && !param.percentagesAccepted)
        return value;
    // Either flag opens the known units, so with percentages alone "0.5px" still reads as 0.5.
    if (unit.size() == 2 && ConvertKnownUnit(param, unit, value))
        return value;
    if (unit.empty())
        return value;
    if (unit == u"%") {
        if (!param.percentagesAccepted)
            throw Result(Result::Corrupt);
        // "50%" with a base of 200 gives 50 * (200 / 100) = 100.
        return value * (param.percentageBase / 100);
    }
    if (!param.unitConverter)
        throw Result(Result::Corrupt);
    param.unitConverter->Convert(Text(unit), value);
    return value;
}

double ParseSvgLength(const TLengthParam& param, const MString& text, size_t* unitsUsed) {
    const char16_t* const start = text.Data();
    const char16_t* const end = start + text.Length();
    const char16_t* position = start;
    bool negative = false;
    double value = ParseNumberWithUnit(param, position, end, negative);

    if (param.valueListsAccepted) {
        // The bounds limit the magnitude; the sign is put back afterwards.
        if (negative)
            value = -value;
        // The first bound is the lower and the second the upper one, so the upper wins if they
        // cross. For "-5,10,20" the magnitude 5 is raised to 10, passes 20 and comes back as -10.
        for (int bound = 0; bound < 2; ++bound) {
            const char16_t* comma = SkipSpaces(position, end);
            // A comma that ends the text is no bound; it stays unread and is not counted in
            // unitsUsed.
            if (comma == end || *comma != u',' || comma + 1 == end)
                break;
            position = comma + 1;
            bool boundNegative = false;
            const double limit = ParseNumberWithUnit(param, position, end, boundNegative);
            if (boundNegative)
                throw Result(Result::Corrupt);
            value = bound == 0 ? (value < limit ? limit : value) : (value > limit ? limit : value);
        }
        if (negative)
            value = -value;
    }
    if (unitsUsed)
        *unitsUsed = size_t(position - start);
    return Limited(value, param.minimum, param.maximum);
}

int ParseOpacity(const MString& text) {
    TLengthParam param;
    param.unitsAccepted = false;
    param.percentagesAccepted = true;
    param.minimum = 0;
    param.maximum = 1;
    param.percentageBase = 1;
    const char16_t* position = text.Data();
    bool negative = false;
    // The limits are passed explicitly because nothing reads those in the parameters on this path.
    // "0.5" and "50%" both give 127.5, rounded to 128, and "150%" is cut to 1 and gives 255.
    const double value = Limited(ParseNumberWithUnit(param, position, position + text.Length(), negative), 0, 1);
    return RoundHalfAway(value * 255);
}

} // namespace ZandrivelCore
