#pragma once

#include "geometry/Point.h"
#include "geometry/Rect.h"

#include <cstddef>
#include <cstdint>

namespace ZandrivelCore {

class ContourView;
class InputStream;
class MContour;
class MPointTransformer;
class Outline;
class OutputStream;
struct AffineTransform;

// Every shape: a sequence of contours, each a sequence of points with a closed
// flag. Indices are the caller's to keep in range; nothing checks them.
//
// The member functions MPath::Contour and MContour::Point hide the types of
// the same names inside derived classes; spell those types ZandrivelCore::X there.
class MPath {
public:
    virtual ~MPath() = default;

    // Number of contours.
    virtual size_t ContourCount() const = 0;
    // A view of the contour at the index, valid while the shape is unchanged.
    virtual ContourView Contour(size_t index) const = 0;
    // False only when the shape is known to hold no control points.
    virtual bool MayHaveCurves() const = 0;

    // -- Contour queries --
    // The area centroid of all contours of more than two points, relative to the
    // first point of the shape; that point when the area is zero, (0, 0) for no points.
    Point2<double> Centroid() const;

    // -- Measurement and queries --

    // -- Operations and clipping --
    // A copy with every contour left open, empty ones included.
    Outline OpenOutlineCopy() const;
    // The contours that have points, passed through the transform and rounded.
    Outline Transformed(const AffineTransform& transform) const;
    // The contours that have points, passed point by point through the
    // transformer with the coordinate-type code; its first failure gives an
    // empty outline with the code in the result.
    Outline TransformedOutline(MPointTransformer& transformer, int coordType, uint32_t& result) const;
    // Each contour's side line at |distance|: the right one (y up; outside an
    // anticlockwise contour, reversed) for a positive distance, the left one for
    // a negative distance; open copies for 0.
    Outline EnvelopeOutline(double distance) const;
    // Grown (positive distance) or shrunk by the polygon offsetter with round
    // joins; open contours get butt (0), round (1) or square (2) ends, or are
    // offset as closed lines when asked. A distance that is not finite gives
    // nothing.
    Outline Offset(double distance, int endStyle, bool closeOpenLines) const;

    // -- Flattening --

    // -- Encoding --
    // Writes the shape in the binary path encoding.
    void Serialize(OutputStream& stream) const;

protected:
    MPath() = default;
    MPath(const MPath&) = default;
    MPath(MPath&&) = default;
    MPath& operator=(const MPath&) = default;
    MPath& operator=(MPath&&) = default;
};

// What MContour::DistanceFromPoint reports beside the distance.
struct PointToContour {
    Point2<double> nearest;
    // Length along the contour from its start to the nearest point.
    double along = 0;
    // Index of the nearest segment's first point, -1 when there is no segment.
    int64_t segment = -1;
    // The nearest point as segment index plus the fraction of that segment.
    double position = 0;
    // True when the point lies to the left of the nearest segment (y up).
    bool left = false;
};

// How MContour::DistanceFromPoint treats a closed contour.
enum class ClosedContourAs { Area, Line };

// How two contours lie, as MContour::DistanceToContour finds them.
enum class ContourRelation : int32_t {
    Apart = 1,
    TouchingOrCrossing = 2,
    OtherInsideThis = 3,
    ThisInsideOther = 4,
};

// Read access to one contour.
class MContour : public MPath {
public:
    // Number of points.
    virtual size_t PointCount() const = 0;
    // The point at the index; type 0 when the storage holds plain points.
    virtual OutlinePoint Point(size_t index) const = 0;
    // The closed flag.
    virtual bool IsClosed() const = 0;

    // -- Contour queries --
    // True when the contour turns clockwise on a display whose y axis points down.
    bool IsClockwise() const;
    // True when (x, y) is inside by the even-odd rule, the contour taken as closed.
    bool Contains(double x, double y) const;
    // True when any point, edge or the enclosed area meets the rectangle.
    bool IntersectsRect(const Rect& rect) const;
    // True when the contour is an axis-aligned rectangle; gives it when asked.
    bool IsRectangle(Rect* rect = nullptr) const;
    // The centroid and the unit direction of the main axis, turned a quarter for
    // contours that are not clockwise.
    void CentroidAndOrientation(Point2<double>& centroid, Point2<double>& direction) const;
    // The main axis as an integer vector (components within -2047..2047) about the centre.
    ZandrivelCore::Point PrincipalDirection(const ZandrivelCore::Point& centre) const;

    // -- Distances and positions along the contour --
    // Distance from the point; a closed contour counts as an area unless asked otherwise.
    double DistanceFromPoint(const Point2<double>& point, PointToContour* details = nullptr,
                             ClosedContourAs closed = ClosedContourAs::Area) const;
    // Distance between the contours, with the nearest points and how they lie.
    double DistanceToContour(const MContour& other, Point2<double>* nearestHere = nullptr,
                             Point2<double>* nearestOther = nullptr, ContourRelation* relation = nullptr) const;
    // The point at a fractional point index; the caller keeps it within the contour.
    OutlinePoint InterpolatedPoint(double position) const;
    // The point at a distance along the contour moved left (y up) by the offset;
    // gives the index of the segment reached when asked.
    Point2<double> OffsetPointAtDistance(double distance, double offset, int64_t* segmentIndex = nullptr) const;

    // -- Measurement and queries --

    // -- Operations and clipping --
};

// Editing access to one contour.
class MWritableContour : public MContour {
public:
    // Replaces the point at the index (plain-point storage drops the type).
    virtual void SetPoint(size_t index, const OutlinePoint& point) = 0;
    // Shortens the contour to n points.
    virtual void ReduceSize(size_t count) = 0;
    // Makes the contour n points long; new points are on-curve (0, 0).
    virtual void SetSize(size_t count) = 0;
    // Sets the closed flag.
    virtual void SetClosed(bool closed) = 0;
    // Appends a point; each kind decides whether a repeated point is kept.
    virtual void AppendPoint(const OutlinePoint& point) = 0;
    // The contiguous typed points, or null when the storage is of another kind.
    virtual OutlinePoint* OutlinePointData() = 0;
    // The contiguous plain points, or null when the storage is of another kind.
    virtual ZandrivelCore::Point* PointData() = 0;

    // Appends all points of the source; a contour that cannot grow is left as it is.
    void AppendContour(const ContourView& source);

    // -- Operations and clipping --
};

// A non-owning window onto one contour's points, typed or plain. Valid only
// while the shape it was taken from is alive and unchanged. Algorithms read it
// directly through Typed(), Data() and At() to avoid a virtual call per point.
class ContourView final : public MContour {
public:
    constexpr ContourView() noexcept = default;
    constexpr ContourView(const OutlinePoint* points, size_t count, bool closed) noexcept
        : m_points(points), m_count(count), m_closed(closed), m_typed(true) {}
    constexpr ContourView(const ZandrivelCore::Point* points, size_t count, bool closed) noexcept
        : m_points(points), m_count(count), m_closed(closed), m_typed(false) {}
    ContourView(const ContourView&) = default;
    ContourView& operator=(const ContourView&) = default;

    size_t ContourCount() const override { return 1; }
    // A copy of this view; the index is ignored.
    ContourView Contour(size_t) const override { return *this; }
    bool MayHaveCurves() const override { return m_typed; }
    size_t PointCount() const override { return m_count; }
    OutlinePoint Point(size_t index) const override { return At(index); }
    bool IsClosed() const override { return m_closed; }

    // True when Data() addresses OutlinePoints, false for plain Points.
    bool Typed() const noexcept { return m_typed; }
    // The first point, of the kind Typed() tells.
    const void* Data() const noexcept { return m_points; }
    // The point at the index without a virtual call.
    OutlinePoint At(size_t index) const noexcept {
        return m_typed ? static_cast<const OutlinePoint*>(m_points)[index]
                       : OutlinePoint(static_cast<const ZandrivelCore::Point*>(m_points)[index]);
    }

private:
    const void* m_points = nullptr;
    size_t m_count = 0;
    bool m_closed = false;
    bool m_typed = true;
};

} // namespace ZandrivelCore
