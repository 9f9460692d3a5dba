#pragma once

namespace ZandrivelCore {

class MString;
class Outline;

// Appends the contours of SVG path data to the outline, in units of 1/scale
// user unit (arcs become cubic curves); a scale of 0 adds nothing. Throws
// Result::Corrupt for data that does not start with a command, numbers after Z, a
// command short of numbers and an unknown command letter; contours finished
// before the error stay in the outline.
void ParseSvgPathData(Outline& outline, const MString& text, double scale);

} // namespace ZandrivelCore
