#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace ZandrivelCore {

class Contour;
class ContourView;
class InputStream;
class MContour;
class MPointTransformer;
class Outline;
class OutputStream;
class Projection;
struct AffineTransform;
enum class ClosedContourAs : int;
enum class ContourRelation : int32_t;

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
    // Where MPath::DistanceFromPoint found the nearest point.
    struct NearestPoint {
        Point2<double> point;
        size_t contour = 0;
        // Index of the nearest segment's first point within its contour.
        int64_t segment = -1;
        // The nearest point as segment index plus the fraction of that segment.
        double position = 0;
    };
    // True when no contour holds a point.
    bool IsEmpty() const;
    // The number of points of all contours.
    uint64_t PointCount() const;
    // True when a typed contour holds a control point.
    bool HasCurves() const;
    // The last point of the last contour that has points; false, and (0, 0), when none has.
    bool LastPoint(OutlinePoint& point) const;
    // The box of all points, control points included; the zero rectangle without
    // contours, the empty bounding box when all contours are empty.
    Rect BoundingBox() const;
    // True for a single contour that is a closed axis-aligned rectangle; gives it when asked.
    bool IsRectangle(Rect* rect = nullptr) const;
    // The area of all contours, each taken as closed: positive anticlockwise (y up).
    double SignedArea() const;
    // True when (x, y) is inside by the even-odd rule over all contours.
    bool Contains(double x, double y) const;
    // 0 inside the clip (or for no clip), 1 when a point lies outside, 2 when a
    // point lies outside and the shape holds curves.
    int ExtendsOutside(const Rect& clip) const;
    // True when ExtendsOutside is not 0.
    bool ExtendsOutsideRect(const Rect& clip) const;
    // True when some contour meets the rectangle.
    bool IntersectsRect(const Rect& rect) const;
    // The distance to the nearest contour (the largest double for no contours);
    // a closed contour counts as an area unless asked otherwise.
    double DistanceFromPoint(const Point2<double>& point, NearestPoint* nearest = nullptr) const;
    double DistanceFromPoint(const Point2<double>& point, NearestPoint* nearest, ClosedContourAs closed) const;
    // How this shape lies relative to the other, with the distance and nearest points when asked.
    ContourRelation DistanceToPath(const MPath& other, double* distance = nullptr,
                                   Point2<double>* nearestHere = nullptr, Point2<double>* nearestOther = nullptr) const;
    // The sum of the segment lengths of all contours; closing segments are not counted.
    double Length() const;
    // The length; with a point asked for, the point at the distance along the
    // contours and the length up to the end of the segment holding it.
    double LengthAndPointAtDistance(double distance, Point2<double>* point) const;
    // The point at the distance along the contours: clamped to the first and last point.
    Point2<double> PointAtDistance(double distance) const;
    // A radius about the origin, 1.42 times the largest coordinate rounded up,
    // that no point lies beyond.
    int64_t RadiusBound() const;
    // The geodesic area (signed, anticlockwise positive) and length on WGS84 of
    // a shape in map units; throws Result::InvalidArgument when neither is asked for.
    void LengthAndAreaInMetres(const Projection& projection, double* area, double* length) const;

    // -- Operations and clipping --
    // Each contour clipped to the rectangle: closed ones as areas, open ones as
    // their visible pieces, curves cut exactly.
    Outline ClipToRect(const Rect& rect) const;
    // A copy with every contour left open, empty ones included.
    Outline OpenOutlineCopy() const;
    // Each contour with its concave notches narrower than the distance removed
    // (orientation mode 0 from the contour, 1 anticlockwise, 2 clockwise);
    // empty results are left out.
    Outline Smoothed(double distance, int orientationMode) const;
    // Each contour shortened at its start and end; results of fewer than two
    // points are left out.
    Outline Trimmed(double startDistance, double endDistance) const;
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
    // Splits the contour along the line through the reference point in the
    // direction (a zero direction is taken as +x): appends to the outline the
    // pieces on the side toward (-direction.y, direction.x), then those on the
    // other side, and returns how many pieces the first side gave. The pieces
    // are closed, in the contour's units, filled by the even-odd rule.
    static size_t TransformedAndClipped(const MContour& contour, Outline& outline, const Point2<double>& reference,
                                        const Point2<double>& direction);
    // Grown (positive distance) or shrunk by the polygon offsetter with round
    // joins; open contours get butt (0), round (1) or square (2) ends, or are
    // offset as closed lines when asked. A distance that is not finite gives
    // nothing.
    Outline Offset(double distance, int endStyle, bool closeOpenLines) const;

    // -- Flattening --
    // A copy with every curve replaced by straight segments within the
    // tolerance (at least 0.001); closed contours keep their flag and end
    // with their start point repeated.
    Outline Flattened(double tolerance) const;

    // -- Encoding --
    // Writes the shape in the binary path encoding. Throws Result::Corrupt,
    // before writing anything, for a shape with consecutive points more than
    // a 32-bit difference apart, which the encoding cannot read back.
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
enum class ClosedContourAs : int {
    Area,
    Line
};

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

    // -- Polygon centre lines --
    // The longest stretch inside the contour of the unbounded line through a
    // and b, as its two ends in order along the line; (a, a) when the line
    // crosses fewer than two edges. The contour is first clipped to the limit
    // when one is given and it reaches outside.
    std::pair<ZandrivelCore::Point, ZandrivelCore::Point>
    LongestChord(const ZandrivelCore::Point& a, const ZandrivelCore::Point& b, const Rect* limit = nullptr) const;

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

    // -- Clipping to rectangles --
    // Appends the parts on the left of the line through the point along the
    // direction (y up), then those on the right; gives how many are on the left.
    size_t SplitAlongLine(Outline& outline, const Point2<double>& point, const Point2<double>& direction) const;

    // -- Derived contours --
    // The open section between two fractional point indices (held within the
    // contour), at least two points; the whole contour when they span it.
    ZandrivelCore::Contour SectionBetween(double start, double end) const;
    // The section between the positions nearest to the points; a missing point
    // stands for that end of the contour.
    ZandrivelCore::Contour SectionBetweenPoints(const Point2<double>* first, const Point2<double>* second) const;
    // The open contour shortened by distances at its start and its end.
    ZandrivelCore::Contour Trimmed(double startDistance, double endDistance) const;
    // A closed contour without collinear points and concave notches narrower
    // than the distance. Orientation: 0 the contour's own, 1 counter-clockwise,
    // 2 clockwise (in the sense of IsClockwise).
    ZandrivelCore::Contour Smoothed(double distance, int orientationMode) const;
    // A copy without the points of little area, for a tolerance (its square is the area threshold).
    ZandrivelCore::Contour SimplifiedContour(double tolerance) const;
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

    // -- Derived contours --
    // Drops points of little area in place, for an area threshold.
    void Simplify(double threshold);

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
    // True when any point is a control point (never for plain Points).
    bool HasControlPoints() const noexcept {
        if (!m_typed)
            return false;
        const auto* points = static_cast<const OutlinePoint*>(m_points);
        for (size_t i = 0; i < m_count; ++i)
            if (points[i].type != OutlinePoint::OnCurve)
                return true;
        return false;
    }

private:
    const void* m_points = nullptr;
    size_t m_count = 0;
    bool m_closed = false;
    bool m_typed = true;
};

} // namespace ZandrivelCore
