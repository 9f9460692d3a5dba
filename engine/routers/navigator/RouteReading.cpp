#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/BufferedFileInputStream.h"
#include "foundation/io/InputStream.h"
#include "foundation/xml/Sax.h"
#include "geometry/projection/Projection.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/exchange/GpxData.h"
#include "mapdata/exchange/ReadGpx.h"
#include "mapdata/routes/NearestRoadInfo.h"
#include "mapdata/routes/Route.h"
#include "rendering/view/Map.h"
#include "routers/navigator/Navigator.h"
#include "routing/route/NearestRoad.h"

#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ZandrivelCore {

namespace {

// Each pass routes only the stretches that still stray, at most one per
// recorded point: the bound keeps any file to eight routes a point.
constexpr int KRefinementPasses = 8;
// A recorded point nearer the calculated route than this follows it: GPS
// noise and roads drawn off their true line stay well inside.
constexpr double KOnRouteMetres = 35;
// How far from a straying point a road is looked for.
constexpr double KRoadSearchMetres = 100;

// The recorded line a route is made to follow, map units.
struct TRecordedLine {
    std::vector<Point> points;
    // A track follows roads by distance; a route as the profile says.
    bool track = false;
};

// A stretch of the recorded line between two positions the calculated route
// must pass. The indices are the positions' places in the line; the first
// stretch ends at one past the last point, and the end index is never read.
struct TLineRange {
    Point start;
    Point end;
    size_t startIndex = 0;
    size_t endIndex = 0;
    bool done = false;
};

bool BeforeDocument(char16_t unit) {
    return unit == u'\uFEFF' || unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

// The form ":N" that the engine's file names use for an inherited descriptor.
bool NamesDescriptor(const std::string& name) {
    return name.size() >= 2 && name[0] == ':' && std::isdigit(static_cast<unsigned char>(name[1]));
}

std::shared_ptr<const Projection> MainProjection(const CMap& map) {
    const std::shared_ptr<CMapDataBase> main = map.MainDataBase();
    return main ? main->GetProjection() : nullptr;
}

// The first GPX route of the stream, else its first track. Result::Corrupt
// when the text is not GPX.
TRecordedLine ReadRecordedLine(const CMap& map, InputStream& stream) {
    const std::shared_ptr<const Projection> projection = MainProjection(map);
    if (!projection)
        throw Result(Result::NoProjection);
    GpxData data;
    XmlErrorLocation location;
    ReadGpxStream(data, *projection, stream, location);
    TRecordedLine line;
    if (!data.routes.empty()) {
        line.points = std::move(data.routes.front().points);
    } else if (!data.tracks.empty()) {
        line.points = std::move(data.tracks.front().points);
        line.track = true;
    }
    if (line.points.size() < 2)
        throw Result(Result::NotFound);
    return line;
}

RoutePoint At(const Point& position) {
    RoutePoint point;
    point.Position = position;
    return point;
}

bool OnRoute(const Route& route, const Point& point) {
    const RoutePosition position = route.PositionNearPoint(point, 0, 0);
    return position.SegmentIndex >= 0 && position.DistanceFromRoute < KOnRouteMetres;
}

// What the refinement routes with and finds roads on.
class TLineFollower {
public:
    TLineFollower(CRouteManager& manager, std::shared_ptr<const CMapDataBaseArray> maps, const std::string& locale,
                  const RouteProfile& profile, const TRecordedLine& line)
        : m_manager(manager), m_maps(std::move(maps)), m_locale(locale), m_line(line) {
        m_job.Profile = profile;
        if (line.track)
            m_job.Profile.Shortest = true;
        m_roadSearch.MaxRoadDistance = KRoadSearchMetres;
        m_roadSearch.Normalize();
    }

    std::unique_ptr<Route> Follow() {
        const std::vector<Point>& points = m_line.points;
        std::vector<TLineRange> ranges{{points.front(), points.back(), 0, points.size(), false}};
        for (int pass = 0; pass < KRefinementPasses; ++pass) {
            std::vector<TLineRange> next;
            for (const TLineRange& range : ranges) {
                if (range.done) {
                    next.push_back(range);
                    continue;
                }
                std::unique_ptr<Route> route;
                try {
                    route = RouteThrough({range.start, range.end});
                } catch (const Result&) {
                    // Tried again in the next pass, and passed through as it is at the end.
                    next.push_back(range);
                    continue;
                }
                Split(range, *route, next);
            }
            if (next.size() == ranges.size())
                break;
            ranges = std::move(next);
        }
        std::vector<Point> through{ranges.front().start};
        for (const TLineRange& range : ranges)
            through.push_back(range.end);
        std::unique_ptr<Route> route = RouteThrough(through);
        route->ClearSections();
        return route;
    }

private:
    std::unique_ptr<Route> RouteThrough(const std::vector<Point>& positions) {
        RouteJob job;
        static_cast<RouteRequest&>(job) = m_job;
        for (const Point& position : positions)
            job.Points.push_back(At(position));
        std::unique_ptr<Route> route = m_manager.CreateRoute(job, nullptr);
        if (!route)
            throw Result(Result::NoRoute);
        return route;
    }

    // Cuts the range at the middle of every run of points that stray from its
    // route, each cut moved onto the nearest road.
    void Split(const TLineRange& range, const Route& route, std::vector<TLineRange>& ranges) {
        Point start = range.start;
        size_t startIndex = range.startIndex;
        bool split = false;
        // Where the current straying run began; no run is open at the end of the range.
        size_t runStart = range.endIndex;
        for (size_t i = range.startIndex; i <= range.endIndex; ++i) {
            const bool onRoute = i == range.endIndex || OnRoute(route, m_line.points[i]);
            if (!onRoute) {
                if (runStart == range.endIndex)
                    runStart = i;
                continue;
            }
            if (runStart == range.endIndex)
                continue;
            const size_t middle = (runStart + i) / 2;
            runStart = range.endIndex;
            const std::optional<Point> road = NearestRoad(m_line.points[middle]);
            if (!road)
                continue;
            ranges.push_back({start, *road, startIndex, middle, false});
            start = *road;
            startIndex = middle;
            split = true;
        }
        if (startIndex < range.endIndex)
            ranges.push_back({start, range.end, startIndex, range.endIndex, !split});
    }

    // The nearest point of a road the profile may use; none within the search
    // distance leaves the straying run uncut, since a route cannot pass there.
    std::optional<Point> NearestRoad(const Point& point) {
        NearestRoadInfo info;
        try {
            FindNearestRoad(*m_maps, m_locale, info, m_job.Profile, Point2<double>(point.x, point.y), -1, m_roadSearch);
        } catch (const Result& result) {
            if (result.Code() == Result::NotFound)
                return std::nullopt;
            throw;
        }
        return info.NearestPoint;
    }

    CRouteManager& m_manager;
    std::shared_ptr<const CMapDataBaseArray> m_maps;
    const std::string& m_locale;
    const TRecordedLine& m_line;
    // Profile index 0, the profile and the request defaults.
    RouteRequest m_job;
    LocationMatchParam m_roadSearch;
};

} // namespace

std::unique_ptr<Route> CNavigator::ReadRoute(const RouteProfile& profile, const MString& text) {
    size_t first = 0;
    while (first < text.Length() && BeforeDocument(text[first]))
        ++first;
    if (first == text.Length())
        throw Result(Result::InvalidArgument);
    std::string document;
    std::unique_ptr<InputStream> stream;
    if (text[first] == u'<') {
        // From the document's first '<': an XML declaration must open the text.
        document = text.Mid(first, text.Length() - first).ToUtf8();
        stream = std::make_unique<MemoryInputStream>(document.data(), document.size());
    } else {
        // A route text may come from outside (a drop, a paste): it never reads
        // a descriptor this process inherited.
        if (NamesDescriptor(text.ToUtf8()))
            throw Result(Result::InvalidArgument);
        stream = BufferedFileInputStream::New(nullptr, text, nullptr, FileNameForms::PathsOnly);
    }
    TRecordedLine line;
    try {
        line = ReadRecordedLine(*m_map, *stream);
    } catch (const Result& result) {
        // Only the GPX reading decides that the text is route XML: a failure
        // while routing is reported as it is.
        if (result.Code() != Result::Corrupt)
            throw;
        stream->Seek(0);
        return Route::ReadXml(*stream, MainProjection(*m_map));
    }
    return TLineFollower(*m_routeManager, m_map->MapDataBaseArray(), m_locale, profile, line).Follow();
}

std::unique_ptr<Route> CNavigator::ReadGpxRoute(const RouteProfile& profile, InputStream& stream) {
    const TRecordedLine line = ReadRecordedLine(*m_map, stream);
    return TLineFollower(*m_routeManager, m_map->MapDataBaseArray(), m_locale, profile, line).Follow();
}

} // namespace ZandrivelCore
