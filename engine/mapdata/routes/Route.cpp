/*
 * Reads a route from its XML document and writes it back. Reading lets the SAX parser drive a
 * RouteHandler, which fills the new route as elements arrive. Writing streams the totals, the
 * profile and the segments in that order and turns a thrown Result into a returned code.
 */
#include "mapdata/routes/Route.h"

#include "foundation/core/Result.h"
#include "foundation/io/OutputStream.h"
#include "foundation/xml/XmlReader.h"
#include "geometry/projection/Projection.h"
#include "mapdata/routes/RouteHandler.h"
#include "mapdata/routes/RouteProfileXml.h"

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace ZandrivelCore {

Route::Route(const RouteProfile& profile, std::shared_ptr<const ZandrivelCore::Projection> projection)
    : Profile(profile), Projection(std::move(projection)) {}

std::unique_ptr<Route> Route::ReadXml(InputStream& stream,
                                      std::shared_ptr<const ZandrivelCore::Projection> projection) {
    // The projection is copied here because the handler takes it by move next; moving it already
    // would leave the handler without one.
    auto route = std::make_unique<Route>(RouteProfile(RouteProfileType::Car), projection);
    RouteHandler handler(*route, std::move(projection));
    Sax::CXmlReader reader;
    reader.SetContentHandler(&handler);
    reader.Parse(stream);
    return route;
}

uint32_t Route::WriteXml(OutputStream& stream) const {
    return ResultOf([&] {
        const std::string root = fmt::format("<ZandrivelRoute distance='{}' time='{}'>\n", Distance, Time);
        stream.Write(root.data(), root.size());
        // The profile writer returns its code, so a nonzero one is thrown to stop before the
        // segments.
        if (const uint32_t code = WriteRouteProfileXml(Profile, stream))
            throw Result(code);
        // Guards the dereference in the loop; a route without segments needs no projection.
        if (!Segments.empty() && !Projection)
            throw Result(Result::NoProjection);
        for (const std::shared_ptr<RouteSegment>& segment : Segments)
            segment->WriteXml(stream, *Projection);
        constexpr std::string_view KEnd = "</ZandrivelRoute>\n";
        stream.Write(KEnd.data(), KEnd.size());
    });
}

void Route::ClearSections() noexcept {
    for (const std::shared_ptr<RouteSegment>& segment : Segments)
        segment->Section = 0;
}

void DeleteRoute::operator()(Route* route) const noexcept { delete route; }

} // namespace ZandrivelCore
