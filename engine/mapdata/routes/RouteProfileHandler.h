#pragma once

#include "foundation/xml/Sax.h"

#include <cstdint>

namespace ZandrivelCore {

class RouteProfile;

// Reads the elements of a route-profile document into a profile; the route
// reader hands it the profile embedded in a route document. Names and words
// compare case-sensitively (gradient classes excepted), unknown elements and
// attributes are ignored, and a known element in the wrong place throws
// Result::Corrupt.
class CRouteProfileHandler final : public Sax::TDefaultHandler {
public:
    // Fills the profile, which must outlive the handler.
    explicit CRouteProfileHandler(RouteProfile& profile) noexcept : m_profile(&profile) {}

    void StartElement(const Text& uri, const Text& localName, const Text& qName,
                      const Sax::MAttributes& attributes) override;
    void EndElement(const Text& uri, const Text& localName, const Text& qName) override;

    // Names a profile read without a name after its vehicle; called once the
    // document or the embedded profile has ended.
    void NameUnnamedProfile();

private:
    bool AnyOpen() const noexcept {
        return m_root || m_vehicle || m_road || m_override || m_gradientsApplyTo || m_gradient;
    }
    // Throws Result::Corrupt unless the root alone is open.
    void RequireRootAlone() const;
    void StartRoot(const Sax::MAttributes& attributes);
    void StartVehicle(const Sax::MAttributes& attributes);
    void StartRoad(const Sax::MAttributes& attributes);
    void StartOverride(const Sax::MAttributes& attributes);
    void StartGradientsApplyTo(const Sax::MAttributes& attributes);
    void StartGradient(const Sax::MAttributes& attributes);

    RouteProfile* m_profile;
    bool m_root = false;
    bool m_vehicle = false;
    bool m_road = false;
    bool m_override = false;
    bool m_gradientsApplyTo = false;
    bool m_gradient = false;
    // The road type of the open road element.
    uint32_t m_roadType = 31;
};

} // namespace ZandrivelCore
