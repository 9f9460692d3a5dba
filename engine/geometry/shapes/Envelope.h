#pragma once

#include "geometry/shapes/FastPath.h"

namespace ZandrivelCore {

// The two sides that the stroke outliner fills for one contour. As a shape it
// shows the first side only; the second is the outliner's working store. For a
// closed contour the first side holds the left offset line (y up) and then the
// right one reversed; for an open contour, one closed outline of the stroke.
class CEnvelope final : public MPath {
public:
    size_t ContourCount() const override { return m_first.ContourCount(); }
    ContourView Contour(size_t index) const override { return m_first.Contour(index); }
    bool MayHaveCurves() const override { return true; }

    // The side that the shape shows.
    CFastPath& First() noexcept { return m_first; }
    const CFastPath& First() const noexcept { return m_first; }
    // The outliner's working store.
    CFastPath& Second() noexcept { return m_second; }
    const CFastPath& Second() const noexcept { return m_second; }

private:
    CFastPath m_first;
    CFastPath m_second;
};

} // namespace ZandrivelCore
