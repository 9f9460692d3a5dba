#pragma once

// One table of typed contours for every consumer of the contour walker. Each
// row gives the walk it must decode to, written out by hand; every consumer
// (flattener, rectangle clipper, stroker, scan converter) must then treat the
// row exactly as it treats that walk spelled out as a contour that cannot be
// read two ways: starting on the curve, every piece naming its end, no point
// implied, the closing segment written out. A consumer that decodes a row in
// its own way (another rounding of implied points, another start, another
// reading of a malformed sequence) gives a different result for it.

#include "geometry/shapes/Contour.h"
#include "geometry/shapes/ContourWalker.h"
#include "geometry/shapes/Path.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace ZandrivelCore::Testing {

// One call a walk makes: its letter (M, L, Q, C) and its points, end last.
struct WalkStep {
    char kind = 'M';
    std::vector<Point> points;
};

// A sink that records the walk.
struct TWalkRecorder {
    std::vector<WalkStep> steps;

    void MoveTo(const Point& p) { steps.push_back({'M', {p}}); }
    void LineTo(const Point& p) { steps.push_back({'L', {p}}); }
    void QuadTo(const Point& control, const Point& p) { steps.push_back({'Q', {control, p}}); }
    void CubicTo(const Point& control1, const Point& control2, const Point& p) {
        steps.push_back({'C', {control1, control2, p}});
    }
};

inline std::vector<WalkStep> Walk(const ContourView& contour) {
    TWalkRecorder recorder;
    WalkContour(contour, recorder);
    return recorder.steps;
}

// The walk as text: "M 0,0 L 10,0 Q 10,10 0,10".
inline std::string Describe(const std::vector<WalkStep>& steps) {
    std::string text;
    for (const WalkStep& step : steps) {
        if (!text.empty())
            text += ' ';
        text += step.kind;
        for (const Point& p : step.points)
            text += ' ' + std::to_string(p.x) + ',' + std::to_string(p.y);
    }
    return text;
}

// Every contour of a shape as text: its closed flag, then x,y,type per point.
inline std::string Describe(const MPath& path) {
    std::string text;
    for (size_t i = 0; i < path.ContourCount(); ++i) {
        const ContourView contour = path.Contour(i);
        text += contour.IsClosed() ? "closed:" : "open:";
        for (size_t k = 0; k < contour.PointCount(); ++k) {
            const OutlinePoint p = contour.At(k);
            text += ' ' + std::to_string(p.x) + ',' + std::to_string(p.y) + ',' + std::to_string(p.type);
        }
        text += '\n';
    }
    return text;
}

// The walk spelled out as a contour with the given closed flag.
inline Contour Spelled(const std::vector<WalkStep>& steps, bool closed) {
    Contour contour;
    contour.SetClosed(closed);
    for (const WalkStep& step : steps) {
        const int32_t controlType = step.kind == 'Q' ? OutlinePoint::QuadraticControl : OutlinePoint::CubicControl;
        for (size_t i = 0; i + 1 < step.points.size(); ++i)
            contour.Points().push_back(OutlinePoint(step.points[i], controlType));
        contour.Points().push_back(OutlinePoint(step.points.back(), OutlinePoint::OnCurve));
    }
    return contour;
}

struct TypedContourCase {
    const char* name;
    Contour contour;
    // The walk the row decodes to, as Describe writes it.
    const char* walk;
    // A closed contour FreeType's FT_Outline_Decompose accepts and reads the same way.
    bool freeTypeReadsAlike;

    // Spelled through MPath: inside Contour the name Contour is the class.
    ContourView View() const { return static_cast<const MPath&>(contour).Contour(0); }
};

inline Contour TypedContour(std::initializer_list<OutlinePoint> points, bool closed) {
    Contour contour;
    contour.Points().assign(points);
    contour.SetClosed(closed);
    return contour;
}

// Coordinates in 1/64 pixel, within 32 pixels of the origin except for the row
// at the ends of the 32-bit range. Odd sums of two controls make the rounding
// of implied points show.
inline std::vector<TypedContourCase> TypedContourCases() {
    constexpr int32_t Q = OutlinePoint::QuadraticControl;
    constexpr int32_t C = OutlinePoint::CubicControl;
    constexpr bool Closed = true;
    constexpr bool Open = false;
    std::vector<TypedContourCase> cases;
    cases.push_back({"implied on-curve points between quadratic controls, odd positive sums",
                     TypedContour({{0, 0}, {1001, 0, Q}, {2001, 1001, Q}, {2001, 2001}, {0, 2001}}, Closed),
                     "M 0,0 Q 1001,0 1501,500 Q 2001,1001 2001,2001 L 0,2001 L 0,0", true});
    // A y-flipped glyph: rounding down would give -1501,-501 and follow another curve.
    cases.push_back({"negative odd sums round toward zero",
                     TypedContour({{0, 0}, {-1001, 0, Q}, {-2000, -1001, Q}, {-2001, -2001}, {0, -2001}}, Closed),
                     "M 0,0 Q -1001,0 -1500,-500 Q -2000,-1001 -2001,-2001 L 0,-2001 L 0,0", true});
    cases.push_back({"only quadratic controls: the walk starts at the point implied between the last and the first",
                     TypedContour({{-1001, -1000, Q}, {1000, -1001, Q}, {1001, 1000, Q}, {-1000, 1001, Q}}, Closed),
                     "M -1000,0 Q -1001,-1000 0,-1000 Q 1000,-1001 1000,0 Q 1001,1000 0,1000 Q -1000,1001 -1000,0",
                     true});
    cases.push_back({"a quadratic control first starts at the on-curve last point and closes from the one before",
                     TypedContour({{1001, -1001, Q}, {2001, 0}, {2001, 2001}, {0, 2001}, {0, 0}}, Closed),
                     "M 0,0 Q 1001,-1001 2001,0 L 2001,2001 L 0,2001 L 0,0", true});
    cases.push_back(
        {"cubic pairs, the last one curving back to the start",
         TypedContour({{0, 0}, {700, -500, C}, {1500, -500, C}, {2000, 0}, {2500, 1000, C}, {500, 2500, C}}, Closed),
         "M 0,0 C 700,-500 1500,-500 2000,0 C 2500,1000 500,2500 0,0", true});
    cases.push_back({"a cubic pair first starts at the on-curve last point",
                     TypedContour({{500, -700, C}, {1500, -700, C}, {2000, 0}, {2000, 2000}, {0, 0}}, Closed),
                     "M 0,0 C 500,-700 1500,-700 2000,0 L 2000,2000 L 0,0", false});
    cases.push_back({"a cubic control first and an off-curve last point leave no start: nothing",
                     TypedContour({{500, -700, C}, {1500, -700, C}, {2000, 0}, {2000, 2000}, {0, 2000, Q}}, Closed), "",
                     false});
    cases.push_back({"an open contour gets no closing segment",
                     TypedContour({{0, 0}, {1001, 0, Q}, {2001, 1001, Q}, {2001, 2001}, {0, 2001}}, Open),
                     "M 0,0 Q 1001,0 1501,500 Q 2001,1001 2001,2001 L 0,2001", false});
    cases.push_back({"quadratic controls ending an open contour curve back to its start",
                     TypedContour({{0, 0}, {2001, 0}, {2001, 2001, Q}, {1, 2001, Q}}, Open),
                     "M 0,0 L 2001,0 Q 2001,2001 1001,2001 Q 1,2001 0,0", false});
    cases.push_back({"a closed contour already back at its start gets no closing segment",
                     TypedContour({{0, 0}, {2000, 0}, {2000, 2000}, {0, 0}}, Closed),
                     "M 0,0 L 2000,0 L 2000,2000 L 0,0", true});
    cases.push_back({"a lone cubic control ends the walk, and the closed contour is closed",
                     TypedContour({{0, 0}, {2000, 0}, {2000, 2000}, {1000, 3000, C}}, Closed),
                     "M 0,0 L 2000,0 L 2000,2000 L 0,0", false});
    cases.push_back({"a cubic control followed by a quadratic control ends the walk",
                     TypedContour({{0, 0}, {2000, 0}, {2000, 2000}, {1000, 3000, C}, {0, 2000, Q}, {0, 1000}}, Closed),
                     "M 0,0 L 2000,0 L 2000,2000 L 0,0", false});
    cases.push_back(
        {"a run of quadratic controls meeting a cubic control ends the walk",
         TypedContour({{0, 0}, {1000, -1000, Q}, {2000, 0, Q}, {2000, 1000, C}, {2000, 2000, C}, {0, 2000}}, Closed),
         "M 0,0 Q 1000,-1000 1500,-500 L 0,0", false});
    cases.push_back({"a point of unknown type ends the walk",
                     TypedContour({{0, 0}, {2000, 0}, {2000, 2000, 7}, {0, 2000}}, Closed), "M 0,0 L 2000,0 L 0,0",
                     false});
    cases.push_back({"the point after a cubic pair ends it whatever its type",
                     TypedContour({{0, 0}, {500, 1000, C}, {1500, 1000, C}, {2000, 0, C}, {2000, -1000}}, Closed),
                     "M 0,0 C 500,1000 1500,1000 2000,0 L 2000,-1000 L 0,0", true});
    cases.push_back({"controls at the end of the 32-bit range imply their point in 64 bits",
                     TypedContour({{0, 0}, {INT32_MIN, -1, Q}, {-2147483647, -2000, Q}, {0, -2001}}, Closed),
                     "M 0,0 Q -2147483648,-1 -2147483647,-1000 Q -2147483647,-2000 0,-2001 L 0,0", true});
    cases.push_back({"one point gives nothing", TypedContour({{5, 5, Q}}, Closed), "", false});
    return cases;
}

} // namespace ZandrivelCore::Testing
