#pragma once

#include "foundation/xml/Sax.h"
#include "mapdata/routes/RouteProfileHandler.h"

#include <memory>

namespace ZandrivelCore {

class Projection;
class Route;

// Reads the elements of a route document into a route; the embedded profile
// goes to a profile handler of its own. Names and words compare
// case-sensitively, unknown elements and attributes are ignored, and a known
// element in the wrong place throws Result::Corrupt.
class RouteHandler final : public Sax::TDefaultHandler {
public:
    // Fills the route, which must outlive the handler; points are converted
    // from degrees through the projection (none: Result::NoProjection at the
    // first point).
    RouteHandler(Route& route, std::shared_ptr<const Projection> projection) noexcept;

    void StartElement(const Text& uri, const Text& localName, const Text& qName,
                      const Sax::MAttributes& attributes) override;
    void EndElement(const Text& uri, const Text& localName, const Text& qName) override;

private:
    void StartRoot(const Sax::MAttributes& attributes);
    void StartProfile(const Text& uri, const Text& localName, const Text& qName, const Sax::MAttributes& attributes);
    void StartSegment(const Sax::MAttributes& attributes);
    void StartTurn(const Sax::MAttributes& attributes);
    void StartPoint(const Sax::MAttributes& attributes);

    Route* m_route;
    CRouteProfileHandler m_profileHandler;
    std::shared_ptr<const Projection> m_projection;
    bool m_root = false;
    bool m_profile = false;
    bool m_segment = false;
    bool m_turn = false;
    bool m_point = false;
};

} // namespace ZandrivelCore
