/*
 * Copies, moves and fills the owned list of contours. Both assignments and Assign leave the
 * outline alone when given itself, and Assign swaps in its copies only once all are built.
 */
#include "geometry/shapes/Outline.h"

namespace ZandrivelCore {

Outline& Outline::operator=(const Outline& other) {
    if (&other != this)
        m_contours = other.m_contours;
    return *this;
}

Outline& Outline::operator=(Outline&& other) noexcept {
    if (&other != this) {
        m_contours = std::move(other.m_contours);
        // A moved-from vector has no promised content, so clearing it is what makes the other
        // outline empty.
        other.m_contours.clear();
    }
    return *this;
}

// Goes through the MPath base because within the contour class its own name means the class,
// hiding the inherited method.
ContourView Outline::Contour(size_t index) const { return static_cast<const MPath&>(m_contours[index]).Contour(0); }

void Outline::Assign(const MPath& path) {
    if (&path == this)
        return;
    // Built aside first: the path may be a view of one of this outline's contours.
    std::vector<ZandrivelCore::Contour> contours(path.ContourCount());
    for (size_t i = 0; i < contours.size(); i++) {
        const ContourView source = path.Contour(i);
        contours[i].SetClosed(source.IsClosed());
        contours[i].AppendContour(source);
    }
    m_contours = std::move(contours);
}

void Outline::SetRect(const Rect& rect) {
    m_contours.clear();
    ZandrivelCore::Contour& contour = AppendContour();
    contour.SetClosed(true);
    // Runs the opposite way round from MapGeometry's rectangle constructor.
    contour.AppendPoint(OutlinePoint(rect.minX, rect.minY));
    contour.AppendPoint(OutlinePoint(rect.maxX, rect.minY));
    contour.AppendPoint(OutlinePoint(rect.maxX, rect.maxY));
    contour.AppendPoint(OutlinePoint(rect.minX, rect.maxY));
}

ZandrivelCore::Contour& Outline::AppendContour() { return m_contours.emplace_back(); }

} // namespace ZandrivelCore
