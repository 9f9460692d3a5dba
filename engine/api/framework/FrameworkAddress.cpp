/*
 * Answers address questions from the map: the address of an object, the address at a point,
 * objects matching an address, and an address as text. Each method empties its output first and
 * does the lookup inside ResultOf, so a failed call returns a code and leaves no result from an
 * earlier call.
 */
#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "mapdata/addresses/Address.h"
#include "mapdata/addresses/AddressAtPoint.h"
#include "rendering/queries/MapAddress.h"
#include "rendering/view/Map.h"

namespace ZandrivelCore {

uint32_t Framework::GetAddress(Address& address, const MapObject& object) {
    address.Clear();
    return ResultOf([&] { m_map->GetAddress(address, object, m_map->Locale()); });
}

uint32_t Framework::GetAddressDetailed(Address& address, const MapObject& object) {
    address.Clear();
    bool complete = false;
    const uint32_t code = ResultOf([&] { address = m_map->GetAddressForObject(object, m_map->Locale(), complete); });
    if (code != Result::Success)
        return code;
    // A partial address still reaches the caller: NotFound here means incomplete, and address
    // keeps whatever parts were found.
    return complete ? Result::Success : Result::NotFound;
}

uint32_t Framework::GetAddressAtPoint(Address& address, const Point2<double>& point, CoordType type, bool complete) {
    address.Clear();
    return ResultOf([&] {
        address =
            BuildAddressAtPoint(*m_map, point.x, point.y, type, PerspectiveContext(), m_locale.c_str(),
                                complete ? AddressCompleteness::Complete : AddressCompleteness::BuildingAndStreet);
    });
}

uint32_t Framework::FindAddress(std::vector<std::unique_ptr<MapObject>>& objects, uint64_t maxCount,
                                const Address& address, bool fuzzy) {
    objects.clear();
    return ResultOf([&] {
        // Without fuzzy the match is still Loose, not exact.
        objects =
            FindStructuredAddress(*m_map, address, maxCount, fuzzy ? AddressMatching::Fuzzy : AddressMatching::Loose);
    });
}

uint32_t Framework::GetAddressText(String& text, const MapObject& object) {
    text.Clear();
    return ResultOf([&] {
        // The lookup fills a local address, so text stays empty if it throws.
        Address address;
        m_map->GetAddress(address, object, m_map->Locale());
        text = address.ToStringWithPosition(true, nullptr);
    });
}

} // namespace ZandrivelCore
