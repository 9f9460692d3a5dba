#pragma once

#include "geometry/shapes/Point.h"
#include "mapdata/db/LayerRequest.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "mapdata/objects/MapObject.h"

#include <cstdint>
#include <vector>

namespace ZandrivelCore {

// What GatherAddressParts writes into each object it returns, in the two
// indices after the feature-info word.
struct TNearbyKey {
    // Whole metres from the point; 0 when the point lies inside a closed object.
    int32_t distance = 0;
    int32_t level = 0;
    // The object carries a label, a "ref", a house name or number, or a name:... text.
    bool named = false;

    // The two indices as one value: distance low, level and named flag high.
    int64_t Packed() const noexcept;
    // The key an object carries from GatherAddressParts.
    static TNearbyKey Of(const MapObject& object) noexcept;
};

// The layer requests of the gathering around a point in map units: small
// features from 100 or 250 m around it, places and boundaries from up to
// 15 km. The squares are held to the 32-bit range.
std::vector<TLayerRequest> AddressPartRequests(const Point& mapPoint);

// True when the object carries a name that an address can use.
bool HasAddressName(const MapObject& object);

// The objects of every data base that can supply a part of the address of the
// point (map units), in the order collected, each carrying its TNearbyKey.
// Array objects, objects of level 0 or 1, and unnamed objects other than
// buildings, roads and postcodes are left out.
MapObjectList GatherAddressParts(const CMapDataBaseArray& dataBases, const Point& mapPoint);

} // namespace ZandrivelCore
