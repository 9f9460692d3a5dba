/*
 * Builds a notice position from defaults that the caller's values replace one by one, the unit
 * text deciding whether its value counts.
 */
#include "rendering/notices/NoticePosition.h"

#include <cstring>

namespace ZandrivelCore {

namespace {

// Units are stored in two bytes.
constexpr size_t KUnitLength = 2;

// Takes the value and its unit when a unit is given.
void Replace(double& value, std::string& unit, double givenValue, const char* givenUnit) {
    // An inset of 10 with a null unit is ignored, leaving 3 mm, or 0 mm along a centred direction.
    if (!givenUnit || givenUnit[0] == '\0')
        return;
    value = givenValue;
    // The length is bounded by the terminator as well as by two characters, so "inch" is kept as
    // "in" and "m" as "m".
    unit.assign(givenUnit, strnlen(givenUnit, KUnitLength));
}

bool CentredAcross(NoticeAnchor anchor) {
    return anchor == NoticeAnchor::Top || anchor == NoticeAnchor::Bottom || anchor == NoticeAnchor::Centre;
}

bool CentredUpDown(NoticeAnchor anchor) {
    return anchor == NoticeAnchor::Right || anchor == NoticeAnchor::Left || anchor == NoticeAnchor::Centre;
}

} // namespace

NoticePosition::NoticePosition(NoticeAnchor anchor_, double width_, const char* widthUnit_, double xInset_,
                               const char* xInsetUnit_, double yInset_, const char* yInsetUnit_)
    : anchor(anchor_), widthUnit(KDefaultUnit), xInset(CentredAcross(anchor_) ? 0 : KDefaultInset),
      xInsetUnit(KDefaultUnit), yInset(CentredUpDown(anchor_) ? 0 : KDefaultInset), yInsetUnit(KDefaultUnit) {
    Replace(width, widthUnit, width_, widthUnit_);
    Replace(xInset, xInsetUnit, xInset_, xInsetUnit_);
    Replace(yInset, yInsetUnit, yInset_, yInsetUnit_);
}

} // namespace ZandrivelCore
