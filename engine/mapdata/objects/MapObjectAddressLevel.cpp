#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/objects/MapObject.h"

#include <cstdint>
#include <iterator>

namespace ZandrivelCore {

namespace {

const uint16_t KBoundary = FeatureType::FromLetters("bou");

// The address level of a boundary polygon by its administrative level (the
// sub-type): level 1 is the coarsest division below a continent, level 10 the
// finest above a postcode.
int32_t BoundaryLevel(uint32_t administrativeLevel) {
    constexpr int32_t KLevels[] = {0, 44, 42, 41, 40, 39, 38, 29, 28, 27, 26};
    return administrativeLevel < std::size(KLevels) ? KLevels[administrativeLevel] : 0;
}

// Objects of a few layers supply an address part whatever their feature type.
int32_t LayerLevel(const String* layer) {
    if (!layer)
        return 0;
    if (layer->Equals("postcode"))
        return 25;
    if (layer->Equals("address"))
        return 2;
    if (layer->Equals("_position"))
        return 1;
    return 0;
}

} // namespace

int32_t MapObject::AddressLevel() const {
    const FeatureInfo info = GetFeatureInfo();
    const uint16_t type = info.GetFeatureType();
    if (const int32_t rank = FeatureTypeRank(type))
        return rank;
    if (!info.IsRoute() && type == KBoundary)
        return ObjectType() == MapObjectType::Polygon ? BoundaryLevel(info.SubType()) : 0;
    return LayerLevel(LayerName().get());
}

} // namespace ZandrivelCore
