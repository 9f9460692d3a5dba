/*
 * Runs least-cost searches over the road nodes and turns, and builds four results from them: a
 * table of time and length between many points, the outline reachable within a cost limit,
 * numbered groups of connected nodes, and a test whether route points share a group. The Range
 * methods are the common search core: a start is seeded, then the cheapest node is taken and
 * settled or expanded until the heap is empty or the caller stops. They share the labels, the heap
 * and a generation number that tells current labels from old ones. Costs must be brought up to
 * date before a search begins.
 */
#include "foundation/core/Result.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Outline.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/turnexpanded/TurnExpandedRouter.h"
#include "routing/junctions/JunctionInfo.h"
#include "routing/profiles/CompiledRouteProfile.h"
#include "routing/range/RangeOutline.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace ZandrivelCore::TurnExpanded {

namespace {

// Stands for a position that matched no road, and is also what RangeTop returns once the heap is
// exhausted.
constexpr uint32_t KNoTableNode = UINT32_MAX;
// Ceiling for summed costs. A sum that reaches it counts as unreachable and is not searched
// further.
constexpr uint32_t KTableMaxCost = 0xFFFFFFFF;
// Each thread computes at least this many values (two a cell).
constexpr uint64_t KValuesPerThread = 2500;
// The first estimate, before any row is done: cells a second.
constexpr double KCellsPerSecondGuess = 8800;

// A label's Cost covers the way up to the beginning of its node, so the node's own cost is added
// here. The sum is made in 64 bits and capped, as a wrapped sum would look like a very cheap
// route.
uint32_t EndCostOf(const CRoadNodeLabel& label, const CRoadNode& node) noexcept {
    return uint32_t(std::min<uint64_t>(uint64_t(label.Cost) + node.Cost, KTableMaxCost));
}

// Reports a cost table's progress once a second on a thread of its own until
// stopped; its destructor stops and joins the thread.
class TCostTableReporter {
public:
    TCostTableReporter(TCostTableProgress progress, double total, const std::atomic<int32_t>& done)
        : m_progress(std::move(progress)), m_total(total), m_done(done), m_started(std::chrono::steady_clock::now()) {
        // Without a callback no thread is started, which is why the destructor has to test
        // joinable.
        if (!m_progress)
            return;
        m_thread = std::thread([this] { Run(); });
        // The work waits for the first report, so that it always tells of
        // nothing done and gives the first estimate.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_firstReported; });
    }
    ~TCostTableReporter() {
        {
            // The flag is set under the mutex so that the wake-up cannot fall between the thread's
            // test of it and its going to sleep.
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    // The running thread holds this object's address, so a copy could not take it over.
    TCostTableReporter(const TCostTableReporter&) = delete;
    TCostTableReporter& operator=(const TCostTableReporter&) = delete;

private:
    // The mutex is held except during the callback. The loop ends on a stop, a throwing callback,
    // or a report that already counted every cell; stopping does not trigger a last report.
    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            const auto now = std::chrono::steady_clock::now();
            const double done = double(m_done.load());
            const double fraction = m_total > 0 ? done / m_total : 0;
            const double elapsed = std::chrono::duration<double>(now - m_started).count();
            // Assumes the rest goes at the average pace so far: 2500 of 10000 cells after one
            // second leaves 7500 * 1 / 2500 = 3 seconds. With nothing done the guessed rate stands
            // in, which also avoids dividing by zero.
            const double left = done > 0 ? (m_total - done) * elapsed / done : m_total / KCellsPerSecondGuess;
            lock.unlock();
            // The callback is the caller's: nothing of ours is held while it
            // runs, and a failure of its own ends the reports, not the table.
            bool failed = false;
            try {
                m_progress(fraction, left);
            } catch (...) {
                failed = true;
            }
            lock.lock();
            // Set even when the callback threw, because the constructor stays blocked until it
            // sees this flag.
            if (!m_firstReported) {
                m_firstReported = true;
                m_wake.notify_all();
            }
            if (failed || done >= m_total)
                return;
            // The second is counted from the beginning of this pass, so time spent in the callback
            // does not stretch the interval.
            m_wake.wait_until(lock, now + std::chrono::seconds(1), [this] { return m_stop; });
        }
    }

    TCostTableProgress m_progress;
    double m_total;
    // Refers to the caller's counter, which must outlive this object; CostTable declares the
    // counter first for that reason.
    const std::atomic<int32_t>& m_done;
    std::chrono::steady_clock::time_point m_started;
    // Guards m_stop and m_firstReported, the two flags both threads touch.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_firstReported = false;
    std::thread m_thread;
};

} // namespace

// Seeds the search with a node at cost 0, though its heap key already holds the node's own full
// cost. The target mark survives, while a settled mark from an earlier search is dropped. It may
// be called for several nodes in one search, as LabelComponents does.
void CTurnExpandedRouter::RangeStart(uint32_t node) {
    CRoadNodeLabel& label = m_labels[node];
    label.Generation = m_generation;
    label.Predecessor = UINT32_MAX;
    label.Cost = 0;
    label.Flags = uint8_t((label.Flags & CRoadNodeLabel::KTarget) | CRoadNodeLabel::KReached);
    label.AreaState = (*m_nodes)[node].Restricted ? 0 : 1;
    label.Key = EndCostOf(label, (*m_nodes)[node]);
    m_heap.emplace_back(node, label.Key);
    std::push_heap(m_heap.begin(), m_heap.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
}

// Gives the node with the lowest end cost but leaves its entry at the front of the heap. The
// caller must pass that node to RangeSettle or RangeExpand before asking again, or it gets the
// same node back.
uint32_t CTurnExpandedRouter::RangeTop() {
    const auto later = [](const auto& a, const auto& b) { return a.second > b.second; };
    while (!m_heap.empty()) {
        const auto [node, key] = m_heap.front();
        const CRoadNodeLabel& label = m_labels[node];
        // A cheaper way to a node adds a new entry instead of changing the old one. Outdated
        // entries are recognised here, by a key that no longer fits the label or a node already
        // settled, and thrown away.
        if (label.Generation == m_generation && !(label.Flags & CRoadNodeLabel::KSettled) &&
            key == EndCostOf(label, (*m_nodes)[node]))
            return node;
        std::pop_heap(m_heap.begin(), m_heap.end(), later);
        m_heap.pop_back();
    }
    return KNoTableNode;
}

// Removes the front entry, so the node must be the one RangeTop just returned, with nothing pushed
// in between.
void CTurnExpandedRouter::RangeSettle(uint32_t node) {
    const auto later = [](const auto& a, const auto& b) { return a.second > b.second; };
    std::pop_heap(m_heap.begin(), m_heap.end(), later);
    m_heap.pop_back();
    m_labels[node].Flags |= CRoadNodeLabel::KSettled;
    ++m_settledCount;
}

void CTurnExpandedRouter::RangeExpand(uint32_t node) {
    // Settling comes first, since the pushes below could move another entry to the front.
    RangeSettle(node);
    const CRoadNodeLabel& label = m_labels[node];
    const std::vector<CRoadNode>& nodes = *m_nodes;
    const uint32_t through = EndCostOf(label, nodes[node]);
    if (through == KTableMaxCost)
        return;
    const CRoadNode& road = nodes[node];
    for (size_t i = 0; i < road.Turns.Size(); ++i) {
        const uint32_t turnIndex = road.Turns[i];
        const TTurnArc& turn = m_turns[turnIndex];
        if (turn.TurnCost == KForbiddenTurn)
            continue;
        CRoadNodeLabel& next = m_labels[turn.To];
        const bool current = next.Generation == m_generation;
        // The settled mark only counts in the current generation; an older search may have left it
        // set.
        if (current && (next.Flags & CRoadNodeLabel::KSettled))
            continue;
        // From area state 2 only restricted nodes can be entered.
        if (label.AreaState == 2 && !nodes[turn.To].Restricted)
            continue;
        const uint64_t cost = uint64_t(through) + turn.TurnCost;
        // An equal cost does not replace the label, so the first way found is kept. For example, a
        // node reached at 100 with own cost 40 and a turn of 5 offers 145, which is taken only if
        // the next label holds more.
        if (cost >= KTableMaxCost || (current && cost >= next.Cost))
            continue;
        next.Generation = m_generation;
        next.Flags = uint8_t((next.Flags & CRoadNodeLabel::KTarget) | CRoadNodeLabel::KReached);
        next.AreaState = NextAreaState(turn.To, turnIndex, label.AreaState);
        // Stores the turn, not the node: the way back needs the turn's own time as well as the
        // node it came from.
        next.Predecessor = turnIndex;
        next.Cost = uint32_t(cost);
        next.Key = EndCostOf(next, nodes[turn.To]);
        m_heap.emplace_back(turn.To, next.Key);
        std::push_heap(m_heap.begin(), m_heap.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    }
}

// Splits the starts into consecutive row ranges, one per thread, with the last taking the
// remainder. Ten starts by 1000 ends make 20000 values, enough for 9 threads; with 4 hardware
// threads the ranges are 0-2, 2-4, 4-6 and 6-10, each end excluded.
std::vector<TCostTableRows> CTurnExpandedRouter::CostTableThreads(size_t starts, size_t ends,
                                                                  unsigned hardwareThreads) {
    const uint64_t values = 2 * uint64_t(starts) * ends;
    // Raising the hardware count to 1 covers a system that reports 0, and the added 1 gives a
    // small or empty table one thread.
    const auto count = size_t(std::min<uint64_t>(std::max(hardwareThreads, 1u), values / KValuesPerThread + 1));
    const size_t rows = starts / count;
    std::vector<TCostTableRows> threads(count);
    for (size_t k = 0; k < count; ++k)
        threads[k] = {k * rows, k + 1 == count ? starts : (k + 1) * rows};
    return threads;
}

// Fills the given rows with one search per start, ended early once all targets are settled. Cells
// it cannot reach, and cells whose end is the start itself, are left as the caller set them.
// Several threads may run it on the same values, provided their rows do not overlap and each uses
// its own router.
void CTurnExpandedRouter::CostTableRows(std::vector<int32_t>& values, const std::vector<uint32_t>& starts,
                                        const std::vector<uint32_t>& ends, size_t firstRow, size_t endRow,
                                        std::atomic<int32_t>& done) {
    const std::vector<CRoadNode>& nodes = *m_nodes;
    const size_t width = ends.size();
    for (size_t i = firstRow; i < endRow; ++i) {
        const uint32_t start = starts[i];
        // A row without a target that is not its start needs no search.
        const bool anyTarget = start != KNoTableNode && std::any_of(ends.begin(), ends.end(), [&](uint32_t end) {
                                   return end != KNoTableNode && end != start;
                               });
        if (anyTarget) {
            m_heap.clear();
            // Makes all labels of the previous row outdated at once, without clearing them.
            ++m_generation;
            size_t targets = 0;
            for (uint32_t end : ends) {
                // An end listed twice is marked and counted once, because its node is settled only
                // once; counting it twice would keep the search from ending early.
                if (end == KNoTableNode || end == start || (m_labels[end].Flags & CRoadNodeLabel::KTarget))
                    continue;
                m_labels[end].Flags =
                    uint8_t((m_labels[end].Flags | CRoadNodeLabel::KTarget) & ~CRoadNodeLabel::KReached);
                ++targets;
            }
            RangeStart(start);
            for (uint32_t node = RangeTop(); node != KNoTableNode; node = RangeTop()) {
                CRoadNodeLabel& label = m_labels[node];
                if (label.Flags & CRoadNodeLabel::KTarget) {
                    label.Flags |= CRoadNodeLabel::KReached;
                    if (--targets == 0) {
                        // The last target needs no expansion, as its cheapest way is already
                        // known.
                        RangeSettle(node);
                        break;
                    }
                }
                RangeExpand(node);
            }
            // The marks must go before the next row, which takes a marked node for one it has
            // already counted.
            for (uint32_t end : ends)
                if (end != KNoTableNode)
                    m_labels[end].Flags &= uint8_t(~CRoadNodeLabel::KTarget);
            for (size_t j = 0; j < width; ++j) {
                uint32_t at = ends[j];
                if (at == KNoTableNode || at == start)
                    continue;
                const CRoadNodeLabel& reached = m_labels[at];
                if (reached.Generation != m_generation || !(reached.Flags & CRoadNodeLabel::KReached))
                    continue;
                // The search minimises cost, but the table holds time and length, so both are
                // summed by walking the predecessors back to the start. The full values of the end
                // node and the start node are included.
                int64_t seconds = nodes[at].Time;
                int64_t metres = nodes[at].Length;
                while (at != start) {
                    const TTurnArc& turn = m_turns[m_labels[at].Predecessor];
                    at = turn.From;
                    seconds += int64_t(nodes[at].Time) + turn.TurnTime;
                    metres += nodes[at].Length;
                }
                values[2 * (i * width + j)] = int32_t(std::min<int64_t>(seconds, INT32_MAX));
                values[2 * (i * width + j) + 1] = int32_t(std::min<int64_t>(metres, INT32_MAX));
            }
        }
        // Counts the whole row, searched or not, so that the total reaches starts times ends.
        done.fetch_add(int32_t(width));
    }
}

// Returns two values a cell, time then length, row by row: with 3 ends, start 1 and end 2 make
// cell 5, at indexes 10 and 11. A pair with no route or an unmatched point keeps -1 in both.
std::vector<int32_t> CTurnExpandedRouter::CostTable(const std::vector<Point>& starts, const std::vector<Point>& ends,
                                                    const LocationMatchParam& match, const TCostTableOptions& options) {
    std::atomic<int32_t> done{0};
    const TCostTableReporter reporter(options.progress, double(starts.size()) * double(ends.size()), done);
    ResetSearch();
    // Before the route points come: a full refresh would take the route-point
    // nodes for road nodes and clear their restricted mark.
    RefreshCosts();
    std::vector<int32_t> values(2 * starts.size() * ends.size(), -1);
    std::map<std::pair<int32_t, int32_t>, uint32_t> matched;
    const auto nodeOf = [&](const Point& position) {
        // Starts and ends share this map, so equal positions get the same node, which the zero
        // cells below depend on.
        const auto key = std::pair{position.x, position.y};
        if (const auto found = matched.find(key); found != matched.end())
            return found->second;
        RoutePoint point;
        point.Position = position;
        point.MatchParam = match;
        try {
            const uint32_t node = AddRoutePointNode(point, Router::LegAttachment::NearestPoint, true, false);
            matched.emplace(key, node);
            return node;
        } catch (const Result&) {
            // A point that cannot be matched spoils only its own row or column, not the table.
            return KNoTableNode;
        }
    };
    std::vector<uint32_t> startNodes;
    for (const Point& start : starts)
        startNodes.push_back(nodeOf(start));
    std::vector<uint32_t> endNodes;
    for (const Point& end : ends)
        endNodes.push_back(nodeOf(end));
    // The nodes just added for the points need their costs before any search.
    BringCostsUpToDate();
    // Zeros must be entered here, since the row search skips a cell whose end is its start.
    for (size_t i = 0; i < starts.size(); ++i)
        for (size_t j = 0; j < ends.size(); ++j)
            if (startNodes[i] != KNoTableNode && startNodes[i] == endNodes[j])
                values[2 * (i * ends.size() + j)] = values[2 * (i * ends.size() + j) + 1] = 0;

    const unsigned hardware =
        options.hardwareThreads > 0 ? options.hardwareThreads : std::thread::hardware_concurrency();
    const std::vector<TCostTableRows> threads = CostTableThreads(starts.size(), ends.size(), hardware);
    if (threads.size() == 1) {
        CostTableRows(values, startNodes, endNodes, 0, starts.size(), done);
        return values;
    }
    // Every cost is in place before the copies share the nodes; the workers
    // only read them, each searching with labels, turns and a heap of its own.
    std::vector<std::unique_ptr<CTurnExpandedRouter>> copies;
    for (size_t k = 1; k < threads.size(); ++k)
        copies.push_back(std::make_unique<CTurnExpandedRouter>(*this));
    std::vector<std::thread> workers;
    // Sized beforehand so that each worker writes only its own slot and no lock is needed.
    std::vector<std::exception_ptr> failures(threads.size());
    const auto work = [&](CTurnExpandedRouter& router, size_t k) {
        try {
            router.CostTableRows(values, startNodes, endNodes, threads[k].first, threads[k].end, done);
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is kept for
            // the calling thread.
            failures[k] = std::current_exception();
        }
    };
    try {
        for (size_t k = 0; k < threads.size(); ++k)
            workers.emplace_back(work, std::ref(k == 0 ? *this : *copies[k - 1]), k);
    } catch (...) {
        // If a thread cannot be started, those already running must be joined first: they use
        // locals of this function, and destroying a joinable thread terminates the program.
        for (std::thread& worker : workers)
            worker.join();
        throw;
    }
    for (std::thread& worker : workers)
        worker.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    return values;
}

// Turns the pairs of CostTable into cells; a pair without a route shows as -1 in both. The match
// parameters apply to the starts too, not just to the destinations.
std::vector<Router::RouteCostCell> CTurnExpandedRouter::RouteCostTable(const std::vector<Point>& from,
                                                                       const std::vector<Point>& to,
                                                                       const LocationMatchParam& toMatch) {
    const std::vector<int32_t> values = CostTable(from, to, toMatch);
    std::vector<Router::RouteCostCell> cells(values.size() / 2);
    for (size_t c = 0; c < cells.size(); ++c)
        cells[c] = {double(values[2 * c]), double(values[2 * c + 1])};
    return cells;
}

// Collects the contours of all nodes that end below the limit and the travelled part of those that
// cross it. A Result thrown while matching the start is not caught here, and the outline then
// stays unchanged.
void CTurnExpandedRouter::RangeOutline(Outline& outline, const Point& start, uint32_t limit) {
    ResetSearch();
    RefreshCosts();
    RoutePoint point;
    point.Position = start;
    const uint32_t first = AddRoutePointNode(point, Router::LegAttachment::NearestPoint, true, true);
    BringCostsUpToDate();
    m_heap.clear();
    RangeStart(first);
    Outline reached;
    const std::vector<CRoadNode>& nodes = *m_nodes;
    for (uint32_t node = RangeTop(); node != KNoTableNode; node = RangeTop()) {
        const CRoadNodeLabel& label = m_labels[node];
        const CRoadNode& road = nodes[node];
        if (EndCostOf(label, road) < limit) {
            RangeExpand(node);
            reached.AppendContour() = NodeContour(road);
            continue;
        }
        // Settled without expansion: everything beyond this node lies past the limit, and the
        // entry must still leave the heap for the loop to end.
        RangeSettle(node);
        if (label.Cost >= limit)
            continue;
        // The part of the road travelled within the limit, from where the node starts.
        Contour path = TravelPath(road, nullptr);
        // With a limit of 600, a node begun at 570 and costing 60 adds the part for 30 of its 60.
        reached.AppendContour().AppendPathPart(path, double(road.Cost), double(limit - label.Cost));
    }
    outline = BuildRangeOutline(reached);
}

// Gives each node reached a component number, 1 being the component with the most expanded nodes
// and 0 meaning none. The work is skipped while the compiled profile's nonzero id is the one last
// labelled.
void CTurnExpandedRouter::LabelComponents() {
    if (m_componentProfileId == Compiled().Id && m_componentProfileId != 0)
        return;
    ResetSearch();
    BringCostsUpToDate();
    for (CRoadNodeLabel& label : m_labels)
        label.Component = 0;
    const std::vector<CRoadNode>& nodes = *m_nodes;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    // Nodes are taken in pairs, an even index and the one after it, and both seed the same
    // component. A pair with either node labelled is passed over, so its other node can stay at 0.
    for (size_t a = 0; a + 1 < nodes.size(); a += 2) {
        if (m_labels[a].Component != 0 || m_labels[a + 1].Component != 0)
            continue;
        const auto component = uint32_t(sizes.size() + 1);
        m_heap.clear();
        ++m_generation;
        RangeStart(uint32_t(a));
        RangeStart(uint32_t(a + 1));
        uint32_t expanded = 0;
        for (uint32_t node = RangeTop(); node != KNoTableNode; node = RangeTop()) {
            CRoadNodeLabel& label = m_labels[node];
            if (label.Component == 0 && EndCostOf(label, nodes[node]) < KTableMaxCost) {
                label.Component = component;
                RangeExpand(node);
                ++expanded;
            } else {
                // A node that already has a component is not expanded again, so a later search
                // stops where it meets an earlier component.
                RangeSettle(node);
            }
        }
        sizes.emplace_back(component, expanded);
    }
    // The largest part first; equal sizes in no particular order.
    std::stable_sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // Maps old numbers to ranks: sizes 5, 40 and 12 for components 1, 2 and 3 give them ranks 3, 1
    // and 2. Entry 0 stays 0 for unlabelled nodes.
    std::vector<uint32_t> renumbered(sizes.size() + 1, 0);
    for (size_t i = 0; i < sizes.size(); ++i)
        renumbered[sizes[i].first] = uint32_t(i + 1);
    for (CRoadNodeLabel& label : m_labels)
        label.Component = renumbered[label.Component];
    // Recorded last, so labelling cut short by an exception is done again on the next call.
    m_componentProfileId = Compiled().Id;
}

// True only if every point has the same nonzero component: 1, 1 passes, while 1, 2 and 0, 0 fail.
// No points at all gives false.
bool CTurnExpandedRouter::RoutePointsConnected(const std::vector<RoutePoint>& points, std::vector<int32_t>* groups) {
    std::vector<int32_t> local;
    std::vector<int32_t>& values = groups ? *groups : local;
    values.resize(points.size(), 0);
    if (points.empty())
        return false;
    LabelComponents();
    ResetSearch();
    for (size_t i = 0; i < points.size(); ++i) {
        TNodeMatch match;
        try {
            match = FindRoadNodes(points[i], true, false);
        } catch (const Result& result) {
            // Only a missing road nearby is tolerated for a point; other failures go to the
            // caller.
            if (result.Code() != Result::NoRoadNearStart)
                throw;
            continue;
        }
        // The second matched node is asked when the first has no component, as one node of a pair
        // can be left unlabelled.
        uint32_t component = m_labels[match.A].Component;
        if (component == 0 && match.B != UINT32_MAX)
            component = m_labels[match.B].Component;
        values[i] = int32_t(component);
    }
    return std::all_of(values.begin(), values.end(), [&](int32_t value) { return value != 0 && value == values[0]; });
}

} // namespace ZandrivelCore::TurnExpanded
