#pragma once

#include <vector>

namespace ZandrivelCore {

class MString;
class MWritableContour;
struct AffineTransform;

// Appends the numbers of a list separated by white space, each optionally
// followed by one comma. Throws Result::Corrupt for a token that is not wholly a
// number, a leading comma or two commas in a row.
void ParseNumberList(const MString& text, std::vector<double>& list);

// Appends the x,y pairs of a point list to the contour as on-curve points in
// 1/64 user unit. A comma may join the two numbers of a pair, not two pairs.
// Throws Result::Corrupt for anything else and for an odd count of numbers.
void ParseSvgPoints(MWritableContour& contour, const MString& text);

// Puts the transforms of a transform list before the transform, so the last
// listed acts first. rotate() with one number turns about the default centre.
// Throws Result::Corrupt for an unknown name, a wrong count of numbers, a missing
// parenthesis and a comma between two transforms.
void ParseSvgTransform(AffineTransform& transform, const MString& text, double centreX, double centreY);

} // namespace ZandrivelCore
