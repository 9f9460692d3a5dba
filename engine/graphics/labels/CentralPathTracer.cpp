/*
 * Reduces the foreground of a mask to one open contour along its middle, given in the coordinates
 * the inverse transform leads to. A wide straight shape is answered at once by a two-point line;
 * anything else is thinned to lines about one pixel wide, turned into a graph of nodes and
 * branches, and measured so that the longest walk between two line ends can be read off and
 * smoothed. The steps share the mask, the node list and the result, and must run in the order
 * Trace gives them. Building the graph clears each pixel it takes, so the mask cannot be traced a
 * second time.
 */
#include "graphics/labels/CentralPathTracer.h"

#include "foundation/core/Result.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/8BitMonoBitmapGraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ZandrivelCore {

namespace {

// Neighbour offsets in the order the thinning reads them: N, NE, E, SE, S, SW, W, NW.
constexpr int32_t KRingX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
// Consecutive entries must stay adjacent on the ring, because ThinOnce counts changes between
// them, and the even indices must stay N, E, S, W, which it reads as p[0], p[2], p[4] and p[6].
constexpr int32_t KRingY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Neighbour offsets in the order the graph takes them: NW, N, NE, W, E, SW, S, SE.
constexpr int32_t KScanX[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int32_t KScanY[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

// A zero vector gives the x axis instead of a division by zero, so callers can rely on a result of
// length 1.
Point2<double> Unit(double x, double y) {
    const double length = std::hypot(x, y);
    if (length == 0)
        return {1, 0};
    return {x / length, y / length};
}

} // namespace

// Counts each pixel in traced but stores only the corners of the walk, so traced, and not the size
// of the list, is the branch's length. The last entry is the pixel added before this one, since it
// is either replaced or followed by each new point.
void TSkeletonBranch::AddPoint(const Point& p) {
    traced++;
    if (!points)
        points = std::make_unique<Contour>();
    std::vector<OutlinePoint>& list = points->Points();
    if (list.size() < 2) {
        list.push_back(OutlinePoint(p));
        return;
    }
    const Point last = list.back();
    const Point before = list[list.size() - 2];
    bool continues = (p.x == last.x && last.x == before.x) || (p.y == last.y && last.y == before.y);
    // A walk moves one pixel at a time, so the divisors are 1 or -1 and the division is exact.
    // From (2,2) over (4,4), the point (5,5) gives 2 == 2 and extends the line, while (5,3) gives
    // 2 against -2 and starts a new one. The test above handles steps with a zero divisor.
    if (!continues && p.x != last.x && p.y != last.y)
        continues = (last.x - before.x) / (p.x - last.x) == (last.y - before.y) / (p.y - last.y);
    if (continues)
        list.back() = OutlinePoint(p);
    else
        list.push_back(OutlinePoint(p));
}

TCentralPathTracer::TCentralPathTracer(C8BitMonoBitmapGraphicsContext& mask, const AffineTransform& inverse)
    : m_mask(*mask.GetBitmap()), m_inverse(inverse), m_width(m_mask.Width()), m_height(m_mask.Height()) {}

uint8_t& TCentralPathTracer::At(int32_t x, int32_t y) noexcept { return m_mask.Row(y)[x]; }

bool TCentralPathTracer::Foreground(int32_t x, int32_t y) const noexcept { return m_mask.Row(y)[x] != 0; }

// The pixel is moved by one in both directions before the transform, so (4,7) is mapped as (5,8).
// All points of the result pass through here, which keeps them in one coordinate system.
Point TCentralPathTracer::MapBack(int32_t x, int32_t y) const noexcept {
    Point p(x + 1, y + 1);
    m_inverse.TransformRounded(p);
    return p;
}

// The returned contour is the member m_result, so the next call overwrites it.
const Contour& TCentralPathTracer::Trace() {
    m_result.Points().clear();
    m_result.SetClosed(false);
    m_nodes.clear();
    // An empty border lets the later steps read all eight neighbours of any foreground pixel
    // without leaving the bitmap.
    for (int32_t x = 0; x < m_width; x++) {
        At(x, 0) = 0;
        At(x, m_height - 1) = 0;
    }
    for (int32_t y = 0; y < m_height; y++) {
        At(0, y) = 0;
        At(m_width - 1, y) = 0;
    }
    // Tried first because it measures the full thickness of the shape, which thinning wears away.
    if (FindStraightCorridor(80))
        return m_result;

    // Each call that returns true has cleared at least one pixel, so the loop ends.
    while (ThinOnce()) {
    }
    // Must come before the graph: at a corner such as (1,1), (2,1), (2,2) a walk from (1,1) sees
    // two neighbours and would record a junction where the line merely bends. Clearing (2,1)
    // leaves a plain diagonal step.
    RemoveStaircases();
    BuildGraph();
    MeasureBranches();
    AppendLongestPath();
    m_nodes.clear();

    const double scale = (m_inverse.a + m_inverse.d) / 2;
    if (m_result.PointCount() < 2 || m_result.Length() / scale < (m_width + m_height) / 10.0)
        FindStraightCorridor(50);
    SimplifyPath();
    return m_result;
}

// Looks for a range of columns that is foreground in the middle row and in the rows from 40 to 70
// percent of the height, and appends its two ends if it covers the given percentage of the width.
// Returns false without touching the result otherwise.
bool TCentralPathTracer::FindStraightCorridor(int32_t percentage) {
    if (2 * m_width < m_height)
        return false;
    const int32_t middle = m_height / 2 - 1;
    if (middle < 0)
        return false;
    // The longest run of foreground within [from, to): start and length, the first of equal runs.
    const auto longestRun = [this](int32_t y, int32_t from, int32_t to, int32_t& start, int32_t& length) {
        start = from;
        length = 0;
        int32_t runStart = from;
        // Runs one step past the range, so that x == to closes a run that reaches the end.
        for (int32_t x = from; x <= to; x++) {
            if (x < to && Foreground(x, y))
                continue;
            if (x - runStart > length) {
                start = runStart;
                length = x - runStart;
            }
            runStart = x + 1;
        }
    };
    int32_t c = 0;
    int32_t n = 0;
    longestRun(middle, 1, m_width - 1, c, n);
    // Narrows the corridor [c, c + n) to the longest run of each row. With c = 10 and n = 80, a
    // row whose run starts at 15 and is 60 long leaves [15, 75), so n becomes 60. Once n is 0 the
    // remaining rows are skipped.
    for (int32_t row = m_height * 40 / 100; row <= m_height * 70 / 100 && row < m_height; row++) {
        if (row == middle || n == 0)
            continue;
        int32_t f = 0;
        int32_t k = 0;
        longestRun(row, c, c + n, f, k);
        if (k == 0) {
            n = 0;
            continue;
        }
        int32_t end = c + n;
        if (f + k < end)
            end = f + k;
        if (c < f)
            c = f;
        n = end - c;
    }
    // The test for 0 is needed on its own, because the integer threshold can itself round down to
    // 0, as 80 * 1 / 100 does.
    if (n == 0 || n < percentage * m_width / 100)
        return false;
    m_result.AppendUniquePoint(OutlinePoint(MapBack(c, middle)));
    m_result.AppendUniquePoint(OutlinePoint(MapBack(c + n - 1, m_height / 2)));
    return true;
}

// One round of Zhang-Suen thinning: two sub-iterations that peel opposite sides of the shape.
// Returns whether either of them cleared a pixel.
bool TCentralPathTracer::ThinOnce() {
    bool changed = false;
    std::vector<Point> marked;
    for (int pass = 0; pass < 2; pass++) {
        marked.clear();
        for (int32_t y = 1; y < m_height - 1; y++) {
            for (int32_t x = 1; x < m_width - 1; x++) {
                if (!Foreground(x, y))
                    continue;
                bool p[8];
                int neighbours = 0;
                for (int i = 0; i < 8; i++) {
                    p[i] = Foreground(x + KRingX[i], y + KRingY[i]);
                    neighbours += p[i] ? 1 : 0;
                }
                // Fewer than two neighbours means a line end or a lone pixel, which must stay or
                // lines would shrink away; more than six means the pixel lies too deep inside the
                // shape.
                if (neighbours < 2 || neighbours > 6)
                    continue;
                // Counts the steps from background to foreground around the ring, with NW wrapping
                // to N. Exactly one means the neighbours form a single arc, so clearing the pixel
                // cannot split them; a pixel inside a vertical line has N and S apart, counts two
                // and stays.
                int transitions = 0;
                for (int i = 0; i < 8; i++)
                    transitions += !p[i] && p[(i + 1) % 8] ? 1 : 0;
                if (transitions != 1)
                    continue;
                const bool n = p[0], e = p[2], s = p[4], w = p[6];
                // Keeps the two sides from being peeled together. In a horizontal bar two pixels
                // thick, the first sub-iteration clears the lower row, whose S is empty, and keeps
                // the upper one, which has E, S and W. The second then finds two transitions in
                // the upper row and leaves it.
                if (pass == 0 ? (n && e && s) || (e && s && w) : (n && e && w) || (n && s && w))
                    continue;
                // Marked pixels stay foreground for the rest of the sub-iteration.
                marked.push_back(Point(x, y));
            }
        }
        for (const Point& m : marked)
            At(m.x, m.y) = 0;
        changed = changed || !marked.empty();
    }
    return changed;
}

void TCentralPathTracer::RemoveStaircases() {
    for (int32_t y = 1; y < m_height - 1; y++) {
        for (int32_t x = 1; x < m_width - 1; x++) {
            if (!Foreground(x, y))
                continue;
            const int32_t north = At(x, y - 1), south = At(x, y + 1), east = At(x + 1, y), west = At(x - 1, y);
            // Holds for exactly one of each opposite pair when foreground pixels are 255, the
            // value this sum relies on.
            if (north + south != 255 || east + west != 255)
                continue;
            const bool n = north != 0, s = south != 0, e = east != 0, w = west != 0;
            const bool nw = Foreground(x - 1, y - 1), ne = Foreground(x + 1, y - 1);
            const bool sw = Foreground(x - 1, y + 1), se = Foreground(x + 1, y + 1);
            // The two set sides touch each other diagonally, so the line stays connected without
            // this pixel. A set pixel at the opposite diagonal, such as SW for N and E, would hang
            // on this one alone, so then it stays. Clearing at once lets the following pixels see
            // the change.
            if ((n && e && !sw) || (n && w && !se) || (e && s && !nw) || (s && w && !ne))
                At(x, y) = 0;
        }
    }
}

// Clears each neighbour as it is found, so a pixel is handed out once only and walks can neither
// turn back nor go round a loop twice.
int32_t TCentralPathTracer::TakeNeighbours(const Point& pixel, Point (&found)[8]) {
    int32_t count = 0;
    for (int i = 0; i < 8; i++) {
        const int32_t x = pixel.x + KScanX[i];
        const int32_t y = pixel.y + KScanY[i];
        if (x < 1 || y < 1 || x > m_width - 2 || y > m_height - 2 || !Foreground(x, y))
            continue;
        At(x, y) = 0;
        found[count++] = Point(x, y);
    }
    return count;
}

// Returns an index, which stays valid while the node list grows.
int32_t TCentralPathTracer::AddNode(const Point& position) {
    m_nodes.emplace_back();
    m_nodes.back().position = position;
    return int32_t(m_nodes.size() - 1);
}

// Turns each connected group of pixels into a tree. A walk follows pixels while there is exactly
// one untaken neighbour; none left makes a line end, several make a junction whose own walks wait
// on the stack.
void TCentralPathTracer::BuildGraph() {
    struct TPending {
        int32_t node;
        int32_t count;
        Point starts[8];
    };
    for (int32_t y = 1; y < m_height - 1; y++) {
        for (int32_t x = 1; x < m_width - 1; x++) {
            if (!Foreground(x, y))
                continue;
            At(x, y) = 0;
            std::vector<TPending> stack(1);
            stack[0].node = AddNode(Point(x, y));
            stack[0].count = TakeNeighbours(Point(x, y), stack[0].starts);
            while (!stack.empty()) {
                // Copied before the pop, since the entry is gone afterwards and pushes may move
                // the others.
                const TPending pending = stack.back();
                stack.pop_back();
                for (int32_t i = 0; i < pending.count; i++) {
                    // Every node has one slot per neighbour pixel, and the pixel a
                    // walk came from is cleared, so the slots suffice.
                    if (m_nodes[size_t(pending.node)].branchCount >= TSkeletonNode::KMaxBranches)
                        break;
                    const int32_t slot = m_nodes[size_t(pending.node)].branchCount++;
                    TSkeletonBranch followed;
                    Point current = pending.starts[i];
                    Point next[8];
                    int32_t count = TakeNeighbours(current, next);
                    while (count == 1) {
                        followed.AddPoint(current);
                        current = next[0];
                        count = TakeNeighbours(current, next);
                    }
                    const int32_t far = AddNode(current);
                    TSkeletonNode& farNode = m_nodes[size_t(far)];
                    farNode.branchCount = 1;
                    // The way back gets neither points nor a length here; the pixels are stored
                    // only on the side the walk started from.
                    farNode.branches[0].farNode = pending.node;
                    followed.farNode = far;
                    TSkeletonNode& origin = m_nodes[size_t(pending.node)];
                    if (count == 0) {
                        // Counts steps to the line end: with pixels a, b and c, where c is the
                        // end, a and b are traced and the value is 3.
                        followed.value = followed.traced + 1;
                        origin.knownCount++;
                    } else {
                        TPending more;
                        more.node = far;
                        more.count = count;
                        std::copy(next, next + count, more.starts);
                        stack.push_back(more);
                    }
                    origin.branches[slot] = std::move(followed);
                }
            }
        }
    }
}

// Finds the same connection seen from its other end. The graph is a tree, so at most one branch of
// the far node leads back; a missing one means the graph is inconsistent and throws.
TSkeletonBranch& TCentralPathTracer::BranchBack(int32_t node, const TSkeletonBranch& branch) {
    if (branch.farNode < 0)
        throw Result(Result::Corrupt);
    TSkeletonNode& far = m_nodes[size_t(branch.farNode)];
    for (int32_t i = 0; i < far.branchCount; i++) {
        if (far.branches[i].farNode == node)
            return far.branches[i];
    }
    throw Result(Result::Corrupt);
}

// Fills in for each branch the length in steps of the longest walk that leaves the node through
// it; a negative value means not yet known. Values flow inwards from the line ends, then outwards
// again, and passes repeat until all is known or nothing changes.
void TCentralPathTracer::MeasureBranches() {
    if (m_nodes.size() <= 1)
        return;
    const int32_t nodeCount = int32_t(m_nodes.size());
    for (;;) {
        bool allComplete = true;
        bool progress = false;
        for (int32_t index = 0; index < nodeCount; index++) {
            if (!m_nodes[size_t(index)].Complete())
                allComplete = false;
            // Inwards: a node that knows all its branches but one tells the
            // node at the end of that one how long the walks back through it are.
            int32_t current = index;
            for (;;) {
                TSkeletonNode& node = m_nodes[size_t(current)];
                // Node 0 is exempt from the two known branches because it is where the first walk
                // began and may itself be a line end with a single, unknown branch.
                if (!(current == 0 || node.knownCount >= 2) || node.branchCount - node.knownCount != 1 ||
                    node.handledInwards)
                    break;
                int32_t unknown = -1;
                int32_t longest = 0;
                for (int32_t i = 0; i < node.branchCount; i++) {
                    if (node.branches[i].value < 0)
                        unknown = i;
                    else
                        longest = std::max(longest, node.branches[i].value);
                }
                if (unknown < 0)
                    break;
                const TSkeletonBranch& branch = node.branches[unknown];
                TSkeletonBranch& back = BranchBack(current, branch);
                const int32_t far = branch.farNode;
                if (back.value < 0) {
                    // Only one side holds the traced count, hence the maximum. With known branches
                    // of 3 and 5 and 4 traced pixels to the far node, the way back is 4 + 5 + 1 =
                    // 10.
                    back.value = std::max(branch.traced, back.traced) + longest + 1;
                    m_nodes[size_t(far)].knownCount++;
                    progress = true;
                }
                node.handledInwards = true;
                current = far;
            }
            // Outwards: a complete node tells each neighbour the longest walk
            // that leaves it by another branch.
            current = index;
            while (current >= 0) {
                TSkeletonNode& node = m_nodes[size_t(current)];
                if (!node.Complete() || node.handledOutwards || node.branchCount == 0)
                    break;
                // The two largest values, which may be equal: 7, 4, 7 gives d = 7 and e = 7.
                int32_t d = 0;
                int32_t e = 0;
                for (int32_t i = 0; i < node.branchCount; i++) {
                    const int32_t v = node.branches[i].value;
                    if (v >= d) {
                        e = d;
                        d = v;
                    } else if (v > e) {
                        e = v;
                    }
                }
                int32_t nextNode = -1;
                for (int32_t i = 0; i < node.branchCount; i++) {
                    const TSkeletonBranch& branch = node.branches[i];
                    TSkeletonBranch& back = BranchBack(current, branch);
                    if (back.value >= 0)
                        continue;
                    // A walk arriving from the neighbour must not return through the same branch.
                    // With values 9, 5 and 3, the neighbour behind the 9 is told 5 plus the
                    // connection, the other two 9 plus the connection.
                    back.value = (branch.value == d ? e : d) + std::max(branch.traced, back.traced) + 1;
                    TSkeletonNode& far = m_nodes[size_t(branch.farNode)];
                    far.knownCount++;
                    progress = true;
                    // Only one neighbour is followed directly; others that are now complete get
                    // their turn in the index loop.
                    if (far.branchCount > 1)
                        nextNode = branch.farNode;
                }
                node.handledOutwards = true;
                current = nextNode;
            }
        }
        // A graph that stops learning would repeat the same pass for ever.
        if (allComplete || !progress)
            return;
    }
}

void TCentralPathTracer::AppendLongestPath() {
    if (m_nodes.empty())
        return;
    if (m_nodes.size() == 1) {
        m_result.AppendUniquePoint(OutlinePoint(MapBack(m_nodes[0].position.x, m_nodes[0].position.y)));
        return;
    }
    // A longest path in a tree starts at a line end, so the single-branch node with the greatest
    // value is one end of it.
    int32_t start = -1;
    for (size_t i = 0; i < m_nodes.size(); i++) {
        const TSkeletonNode& node = m_nodes[i];
        if (node.branchCount == 1 && (start < 0 || node.branches[0].value > m_nodes[size_t(start)].branches[0].value))
            start = int32_t(i);
    }
    if (start < 0)
        return;
    const auto append = [this](const Point& p) { m_result.AppendUniquePoint(OutlinePoint(MapBack(p.x, p.y))); };
    int32_t current = start;
    int32_t previous = -1;
    // A tree walk visits each node once at most.
    for (size_t steps = 0; steps <= m_nodes.size(); steps++) {
        const TSkeletonNode& node = m_nodes[size_t(current)];
        append(node.position);
        int32_t chosen = -1;
        for (int32_t i = 0; i < node.branchCount; i++) {
            // Leaves out the branch the walk came by, which could otherwise be the longest and
            // lead straight back.
            if (node.branches[i].farNode == previous)
                continue;
            if (chosen < 0 || node.branches[i].value > node.branches[chosen].value)
                chosen = i;
        }
        if (chosen < 0 || node.branches[chosen].farNode < 0)
            return;
        const TSkeletonBranch& branch = node.branches[chosen];
        // The pixels between two nodes are stored on one side only: read forwards if this node
        // started the walk, backwards from the far node's branch otherwise.
        if (branch.points) {
            for (const OutlinePoint& p : branch.points->Points())
                append(p);
        }
        const TSkeletonNode& far = m_nodes[size_t(branch.farNode)];
        for (int32_t i = 0; i < far.branchCount; i++) {
            const TSkeletonBranch& back = far.branches[i];
            if (back.farNode != current || !back.points)
                continue;
            const std::vector<OutlinePoint>& points = back.points->Points();
            for (auto p = points.rbegin(); p != points.rend(); ++p)
                append(*p);
            break;
        }
        if (far.branchCount <= 1)
            return;
        previous = current;
        current = branch.farNode;
    }
}

// Smooths the path by looking up to four points ahead and keeping the one that bends least from
// the last kept segment, dropping those before it. The loop ends only after the last point was
// chosen, so the end of the path survives.
void TCentralPathTracer::SimplifyPath() {
    const std::vector<OutlinePoint> points = m_result.Points();
    if (points.size() < 2)
        return;
    Contour simplified;
    simplified.AppendUniquePoint(points[0]);
    simplified.AppendUniquePoint(points[1]);
    size_t i = 2;
    while (i < points.size()) {
        const std::vector<OutlinePoint>& kept = simplified.Points();
        const OutlinePoint& last = kept.back();
        // With fewer than two kept points there is no segment to take a direction from, so the x
        // axis is used.
        const Point2<double> direction =
            kept.size() < 2 ? Point2<double>(1, 0)
                            : Unit(double(last.x) - kept[kept.size() - 2].x, double(last.y) - kept[kept.size() - 2].y);
        size_t best = i;
        double bend = 1;
        for (size_t j = i; j < points.size() && j < i + 4; j++) {
            const Point2<double> step = Unit(double(points[j].x) - last.x, double(points[j].y) - last.y);
            // For unit vectors this is the sine of the turn. After a segment along x that ends at
            // (10,0), the point (11,1) gives about 0.71 and (12,0) gives 0, so (12,0) is kept and
            // (11,1) dropped. A right angle gives 1, which is not below the starting bend, so the
            // nearest point stays the choice.
            const double cross = std::fabs(direction.x * step.y - direction.y * step.x);
            if (cross < bend) {
                bend = cross;
                best = j;
            }
        }
        simplified.AppendUniquePoint(points[best]);
        i = best + 1;
    }
    m_result.Points() = simplified.Points();
}

} // namespace ZandrivelCore
