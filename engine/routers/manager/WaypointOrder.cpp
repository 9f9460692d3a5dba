#include "mapdata/routes/Route.h"
#include "routers/manager/RouteManager.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ZandrivelCore {

namespace {

constexpr uint64_t KNotRouted = UINT64_MAX;

// One digit of the mixed-radix counter that picks the choice at each step.
struct TDigit {
    size_t value = 0;
    size_t base = 0;
};

// The state of the search for the best order of n points.
struct TOrderSearch {
    size_t n;
    bool startFixed;
    bool endFixed;
    // Straight-line distances in map units, only to order the candidates.
    std::vector<double> distances;
    // Leg costs routed so far, KNotRouted for legs not yet needed.
    std::vector<uint64_t> costs;
    std::vector<TDigit> digits;
    std::vector<size_t> order;
    std::vector<size_t> best;
    std::vector<bool> visited;
    uint64_t bestTotal = KNotRouted;

    TOrderSearch(const std::vector<RoutePoint>& points, bool fixedStart, bool fixedEnd)
        : n(points.size()), startFixed(fixedStart), endFixed(fixedEnd), distances(n * n), costs(n * n, KNotRouted),
          digits(n), order(n), visited(n) {
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) {
                const double dx = double(points[i].Position.x) - double(points[j].Position.x);
                const double dy = double(points[i].Position.y) - double(points[j].Position.y);
                distances[i * n + j] = std::sqrt(dx * dx + dy * dy);
            }
        const size_t fixedEndCount = endFixed ? 1 : 0;
        // Digit k chooses among the points left at step k; with the end fixed
        // the highest digit has base 0 and so never ends the search.
        for (size_t k = 0; k < n; ++k)
            digits[k].base = n >= fixedEndCount + k ? n - fixedEndCount - k : 0;
        if (startFixed)
            digits[0].base = 1;
    }

    // Builds the order the counter names: the digit's choice among the
    // unvisited points by distance from the last placed one.
    void BuildOrder() {
        std::fill(visited.begin(), visited.end(), false);
        order[0] = digits[0].value;
        visited[order[0]] = true;
        size_t placed = 1;
        if (endFixed) {
            order[n - 1] = n - 1;
            visited[n - 1] = true;
        }
        const size_t free = endFixed ? n - 1 : n;
        std::vector<std::pair<size_t, double>> candidates;
        for (size_t step = 1; placed < free; ++step) {
            candidates.clear();
            const size_t from = order[placed - 1];
            for (size_t j = 0; j < n; ++j)
                if (!visited[j])
                    candidates.emplace_back(j, distances[from * n + j]);
            std::stable_sort(candidates.begin(), candidates.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
            const size_t choice = std::min(digits[step].value, candidates.size() - 1);
            order[placed++] = candidates[choice].first;
            visited[candidates[choice].first] = true;
        }
    }

    // False when the highest digit wrapped: every order was tried.
    bool Advance() {
        for (size_t k = 0; k < n; ++k) {
            if (++digits[k].value < digits[k].base)
                return true;
            if (k + 1 == n)
                return false;
            digits[k].value = 0;
        }
        return false;
    }
};

} // namespace

std::unique_ptr<Route> CRouteManager::OptimizeWaypointOrder(const RouteJob& job, RouteStatistics* statistics) {
    const size_t n = job.Points.size();
    if (n < 2)
        throw Result(Result::InvalidArgument);
    uint32_t budget = job.Iterations;
    if (!job.StartFixed && budget < n)
        budget = uint32_t(n);
    if (budget < 1)
        budget = 1;
    const size_t fixedCount = size_t(job.StartFixed) + size_t(job.EndFixed);
    if (n < fixedCount + 2)
        return RouteThroughPoints(job, statistics);

    const Router::LegAttachment attachment =
        job.RouterOption ? Router::LegAttachment::Nodes : Router::LegAttachment::NearestPoint;
    TOrderSearch search(job.Points, job.StartFixed, job.EndFixed);
    for (uint32_t iteration = 0; iteration < budget; ++iteration) {
        search.BuildOrder();
        uint64_t total = 0;
        size_t k = 1;
        // An order is dropped as soon as its partial cost reaches the best, so
        // that its later legs are never routed.
        for (; k < n && total < search.bestTotal; ++k) {
            uint64_t& cell = search.costs[search.order[k - 1] * n + search.order[k]];
            if (cell == KNotRouted)
                m_router->CreateRoute(job.Points[search.order[k - 1]], job.Points[search.order[k]], attachment, &cell,
                                      nullptr);
            total = total + cell < total ? KNotRouted : total + cell;
        }
        if (k == n && total < search.bestTotal) {
            search.bestTotal = total;
            search.best = search.order;
        }
        if (!search.Advance())
            break;
    }

    RouteJob ordered;
    static_cast<RouteRequest&>(ordered) = job;
    ordered.Points.clear();
    for (const size_t index : search.best)
        ordered.Points.push_back(job.Points[index]);
    return RouteThroughPoints(ordered, statistics);
}

} // namespace ZandrivelCore
