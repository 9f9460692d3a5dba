#pragma once

namespace ZandrivelCore {

class CDrawGroup;
class MapObject;
struct TVectorObjectGroup;

// Whether a line group strokes the object: not a polygon whose border the
// store split off, nor the polygon the store derived from a border.
bool LineGroupStrokesObject(const MapObject& object);
// For a polygon object group, makes the group draw the border alone, in the
// border colour and width, in its second pass.
void SubstituteLineGroupBorder(CDrawGroup& group, const TVectorObjectGroup& objectGroup);
// Pixels: the larger of the centre and the border width, which is how wide
// the line is drawn.
float LineGroupFullWidth(const CDrawGroup& group) noexcept;

} // namespace ZandrivelCore
