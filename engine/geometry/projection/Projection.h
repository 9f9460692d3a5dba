#pragma once

#include "foundation/core/String.h"
#include "geometry/shapes/CoordType.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "geometry/transform/AffineTransform.h"

#include <memory>

namespace ZandrivelCore {

class CFastProjection;
class MWritableContour;

// Converts between longitude and latitude in degrees (x longitude, y latitude)
// and the projected coordinates of one map, and from there to map units
// (projected units times 32). Either a built-in spherical Mercator or PROJ does
// the work. Immutable after construction and safe to use from several threads:
// the PROJ objects, which must not run on two threads at once, sit behind a
// mutex of their own.
class Projection {
public:
    // The exact text of MakeMercatorProjection(0); without a source text it
    // selects the built-in web Mercator.
    static constexpr const char* WebMercatorText =
        "+proj=merc +lon_0=0 +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs";
    // The geographic system used when no source text is given.
    static constexpr const char* DefaultSourceText = "+proj=latlong +datum=WGS84 +ellps=WGS84";

    // Sets up the projection from PROJ definition texts, with an affine map
    // applied to positions before projecting (and its inverse after the inverse
    // projection); throws Result::Unimplemented when PROJ refuses either text and Result::NoInverse
    // for a singular input transform.
    explicit Projection(const MString& targetText, const MString* sourceText = nullptr,
                        const AffineTransform* inputTransform = nullptr);
    ~Projection();
    Projection(const Projection&) = delete;
    Projection& operator=(const Projection&) = delete;

    // Degrees to projected units; throws Result::ProjectionOverflow for positions PROJ finds
    // invalid (such as latitude 91) and Result::ProjectionError for any other PROJ failure.
    Point2<double> Forward(const Point2<double>& degrees) const;
    // Projected units to degrees, failing as Forward does.
    Point2<double> Inverse(const Point2<double>& projected) const;
    // Forward, then times 32.
    Point2<double> DegreesToMapUnits(const Point2<double>& degrees) const;
    // Divided by 32, then Inverse.
    Point2<double> MapUnitsToDegrees(const Point2<double>& mapUnits) const;
    // MapUnitsToDegrees in units of 2^-21 degree; throws Result::ProjectionOverflow beyond 32 bits.
    Point MapUnitsToFixedDegrees(const Point2<double>& mapUnits) const;
    // The bounding box in degrees of the four converted corners of a map-unit rectangle.
    RectFP MapRectToLatLong(const RectFP& mapUnits) const;
    // Converts every point in place from map units to fixed degrees (types become
    // on-curve); throws Result::ProjectionOverflow at the first point out of range, leaving the
    // earlier points converted.
    void ContourToLatLong(MWritableContour& contour) const;
    // Projected units per metre on the ground along the parallel (x) and the meridian (y).
    Point2<double> ScaleAt(const Point2<double>& degrees) const;
    // A vector of length 1024 in map units pointing along a heading (degrees
    // clockwise from north) at a position in degrees or map units; gives the
    // vector's angle in radians when asked. (0, 0) for other coordinate types
    // and headings beyond +-360.
    Point HeadingVector(double x, double y, CoordType type, double headingDegrees, double* angle = nullptr) const;

    // The source definition text, empty when none was given.
    const String& SourceText() const noexcept { return m_sourceText; }
    // The target definition text.
    const String& TargetText() const noexcept { return m_targetText; }
    // True when the built-in web Mercator does the work instead of PROJ.
    bool IsBuiltIn() const noexcept { return m_fast != nullptr; }

    // The number of live projections that own PROJ objects.
    static int LiveProjCount() noexcept;

private:
    class TProjObjects;

    std::unique_ptr<CFastProjection> m_fast;
    std::unique_ptr<TProjObjects> m_proj;
    String m_sourceText;
    String m_targetText;
    AffineTransform m_inputTransform;
    AffineTransform m_outputTransform;
};

// A new projection from a target definition text alone; throws Result::Unimplemented when PROJ refuses it.
std::unique_ptr<Projection> MakeProjection(const MString& targetText);

} // namespace ZandrivelCore
