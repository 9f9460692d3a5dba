#pragma once

#include <cstddef>

namespace ZandrivelCore {

class MString;

namespace Svg {

// Converts the units a length parse does not know itself (style sheets' map
// units, ramp heights in feet).
class MUnitConverter {
public:
    virtual ~MUnitConverter() = default;
    // Converts the value given with the unit text in place; throws a Result for a unit it refuses.
    virtual void Convert(const MString& unit, double& value) = 0;
};

} // namespace Svg

// How a length is read. The defaults are those of an outermost SVG element:
// units on, no value lists, no percentages, the 32-bit range, one user unit per
// point, 16 per em and 4 per ex.
struct TLengthParam {
    // Unit texts are interpreted; with neither this nor percentages, a unit is ignored.
    bool unitsAccepted = true;
    // A length may be followed by ",lower" and ",upper" bounds of its magnitude.
    bool valueListsAccepted = false;
    bool percentagesAccepted = false;
    double minimum = -2147483648.0;
    double maximum = 2147483647.0;
    // User units per point: pt, pc, cm, mm and in go through it.
    double pointsFactor = 1;
    double emSize = 16;
    double exSize = 4;
    // The value of 100%.
    double percentageBase = 0;
    // Takes every unit not known here; null refuses them.
    Svg::MUnitConverter* unitConverter = nullptr;
};

// Reads a number and its unit from position up to end and moves position past
// the unit (which runs to the next space, comma or the end); negative tells
// whether the number was below 0. No number reads as 0. Throws Result::Corrupt for a
// unit that is neither known nor accepted.
double ParseNumberWithUnit(const TLengthParam& param, const char16_t*& position, const char16_t* end, bool& negative);

// Reads a length (with its bounds when value lists are accepted), limited to the
// parameters' range; unitsUsed receives how far it read. Text after that is not
// looked at. Throws Result::Corrupt as ParseNumberWithUnit does, and for a negative bound.
double ParseSvgLength(const TLengthParam& param, const MString& text, size_t* unitsUsed = nullptr);

// Reads an opacity (a number or a percentage) as 0-255, limited to 0..1 first.
// Throws Result::Corrupt for an unknown unit.
int ParseOpacity(const MString& text);

} // namespace ZandrivelCore
