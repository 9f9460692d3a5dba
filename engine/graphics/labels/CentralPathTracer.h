#pragma once

#include "geometry/shapes/Contour.h"
#include "geometry/transform/AffineTransform.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class Bitmap;
class C8BitMonoBitmapGraphicsContext;

// One chain of skeleton pixels from a node to the node at its far end.
struct TSkeletonBranch {
    // The traced positions in mask pixels, straight runs merged; only the
    // node that traced the chain holds them.
    std::unique_ptr<Contour> points;
    // Pixels traced along the chain.
    int32_t traced = 0;
    // The length of the longest walk that starts along this branch; -1 until known.
    int32_t value = -1;
    // The node at the far end; -1 while none.
    int32_t farNode = -1;

    // Counts a traced pixel and keeps it, merging it into the last point when
    // it continues the same straight step pattern.
    void AddPoint(const Point& position);
};

// A skeleton pixel where chains meet or end.
struct TSkeletonNode {
    static constexpr int32_t KMaxBranches = 8;

    Point position;
    TSkeletonBranch branches[KMaxBranches];
    int32_t branchCount = 0;
    // Branches whose value is known.
    int32_t knownCount = 0;
    bool handledInwards = false;
    bool handledOutwards = false;

    bool Complete() const noexcept { return knownCount >= branchCount; }
};

// Traces the centre line of the shape drawn into an 8-bit mask: a straight
// horizontal corridor when the middle rows share one, otherwise the longest
// path through the graph of the mask's one-pixel skeleton. Positions come
// back through the inverse of the transform that drew the shape into the mask.
// The mask is thinned in place.
class TCentralPathTracer {
public:
    // Works on the context's bitmap; mask positions (x, y) come back as
    // (x + 1, y + 1) through the inverse transform, rounded.
    TCentralPathTracer(C8BitMonoBitmapGraphicsContext& mask, const AffineTransform& inverse);

    // The centre line as an open contour in the inverse transform's units;
    // empty when the mask holds none. Throws Result::Corrupt when the graph
    // lacks the way back from a node to the node it came from.
    const Contour& Trace();

    // The steps of Trace.
    // Appends the ends of a straight horizontal run through the middle rows
    // that is at least the percentage of the mask's width; false when there is none.
    bool FindStraightCorridor(int32_t percentage);
    // One Zhang-Suen thinning iteration over the interior; true when it removed a pixel.
    bool ThinOnce();
    // Clears the corner pixels of one-pixel staircases.
    void RemoveStaircases();
    // Turns the skeleton into nodes joined by branches, clearing it.
    void BuildGraph();
    // Gives every branch the length of the longest walk that starts along it.
    void MeasureBranches();
    // Appends the longest walk through the graph, from its best leaf.
    void AppendLongestPath();
    // Drops the points that bend the line least sharply, looking up to four points ahead.
    void SimplifyPath();

    const std::vector<TSkeletonNode>& Nodes() const noexcept { return m_nodes; }
    // The line traced so far.
    const Contour& Line() const noexcept { return m_result; }

private:
    uint8_t& At(int32_t x, int32_t y) noexcept;
    bool Foreground(int32_t x, int32_t y) const noexcept;
    // The mask position mapped back.
    Point MapBack(int32_t x, int32_t y) const noexcept;
    // Clears the interior foreground neighbours of the pixel and lists them, in
    // the order NW, N, NE, W, E, SW, S, SE.
    int32_t TakeNeighbours(const Point& pixel, Point (&found)[8]);
    // The far node's branch back to the node; Result::Corrupt when it has none.
    TSkeletonBranch& BranchBack(int32_t node, const TSkeletonBranch& branch);
    int32_t AddNode(const Point& position);

    Bitmap& m_mask;
    AffineTransform m_inverse;
    int32_t m_width;
    int32_t m_height;
    Contour m_result;
    std::vector<TSkeletonNode> m_nodes;
};

} // namespace ZandrivelCore
