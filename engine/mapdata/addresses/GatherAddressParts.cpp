/*
 * Collects the map objects around a point that could supply part of its address. A fixed table is
 * turned into one layer request per row, each covering a square centred on the point, and every
 * data base is loaded with the same requests. Objects that pass the level and name tests are kept,
 * with distance, level and whether they are named packed into their indices, from which
 * TNearbyKey::Of reads them back.
 */
#include "mapdata/addresses/GatherAddressParts.h"

#include "geometry/ops/ClipRegion.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/db/MapDataBase.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace ZandrivelCore {

namespace {

constexpr double KMetresPerMapUnit = 0.03125;
// The largest int32_t, used to cap a distance before it is converted.
constexpr double KLargestDistance = 2147483647.0;

// The half width is in map units, 32 to the metre, so 3200 reaches 100 m to each side of the point
// and 480000 reaches 15 km.
struct TRequestRow {
    int32_t halfWidth;
    int32_t scaleDenominator;
    const char* layerPattern;
};

// The larger the kind of part, the farther it is looked for, and at a coarser
// scale so that sources with levels of detail return coarse data.
constexpr TRequestRow KRequestRows[] = {
    {3200, 2500, "address/"},        {3200, 2500, "building/"},    {8000, 2500, "amenity/"},
    {8000, 2500, "tourism/"},        {8000, 2500, "road/"},        {8000, 2500, "railway/"},
    {8000, 2500, "path/"},           {32000, 25000, "land/"},      {32000, 25000, "waterway/"},
    {96000, 25000, "place/minor"},   {480000, 250000, "outline/"}, {480000, 250000, "boundary/"},
    {480000, 250000, "place/major"}, {480000, 250000, "postcode"},
};

// A point near the edge of the coordinate range keeps the part of its square
// that lies inside the range.
int32_t Saturated(int64_t value) {
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The sums are made in 64 bits so they cannot overflow before clamping: x = 2147483000 plus 3200
// is 2147486200, which becomes 2147483647.
Rect SquareAround(const Point& point, int32_t halfWidth) {
    return Rect(Saturated(int64_t(point.x) - halfWidth), Saturated(int64_t(point.y) - halfWidth),
                Saturated(int64_t(point.x) + halfWidth), Saturated(int64_t(point.y) + halfWidth));
}

bool IsNameAttribute(const Text& name) {
    static const String KRef("ref");
    static const String KHouseName("addr:housename");
    static const String KHouseNumber("addr:housenumber");
    return name == KRef || name == KHouseName || name == KHouseNumber ||
           (name.Length() >= 5 && name.First(5) == "name:");
}

// Buildings, roads and postcodes are parts of an address even without a name.
bool KeptUnnamed(int32_t level) { return level == 3 || (level >= 11 && level <= 20) || level == 25; }

// No projection scale is applied, so these are projected metres. The fraction is dropped: 3199 map
// units are 99.97 m and give 99.
int32_t DistanceInMetres(const MapObject& object, const Point& mapPoint) {
    const double distance =
        object.DistanceFromPoint(Point2<double>{double(mapPoint.x), double(mapPoint.y)}) * KMetresPerMapUnit;
    return int32_t(std::min(distance, KLargestDistance));
}

} // namespace

// The level takes the low 8 bits and the named flag bit 8, so a named object of level 25 gives
// 0x119. Of must mirror any change to this layout.
int64_t TNearbyKey::Packed() const noexcept {
    const uint32_t high = uint32_t(level & 0xFF) | (named ? 0x100u : 0u);
    return MapObject::PackIndices(distance, int32_t(high));
}

// Meaningful only for an object whose indices were set from Packed, as GatherAddressParts does.
TNearbyKey TNearbyKey::Of(const MapObject& object) noexcept {
    const uint32_t high = uint32_t(object.RequestIndex());
    return TNearbyKey{object.ConditionIndex(), int32_t(high & 0xFF), (high & 0x100u) != 0};
}

std::vector<TLayerRequest> AddressPartRequests(const Point& mapPoint) {
    std::vector<TLayerRequest> requests;
    for (const TRequestRow& row : KRequestRows) {
        // The reference is used only within this pass, since the next emplace_back may move the
        // elements.
        TLayerRequest& request = requests.emplace_back();
        request.layerName.Set(row.layerPattern);
        request.region = ClipRegion(SquareAround(mapPoint, row.halfWidth));
        request.clipMode = ClipMode::Clip;
        request.scaleDenominator = row.scaleDenominator;
        request.selector = RequestSelector::Normal;
    }
    return requests;
}

bool HasAddressName(const MapObject& object) {
    size_t position = 0;
    Text name;
    Text value;
    while (object.NextStringAttribute(position, name, value)) {
        // An attribute without a name counts only when its value has text, while a recognised name
        // counts even if its value is empty.
        if (name.Empty() ? !value.Empty() : IsNameAttribute(name))
            return true;
    }
    return false;
}

MapObjectList GatherAddressParts(const CMapDataBaseArray& dataBases, const Point& mapPoint) {
    const std::vector<TLayerRequest> requests = AddressPartRequests(mapPoint);
    MapObjectList kept;
    // Returns true for skipped objects too, so the result does not tell whether the object was
    // kept.
    const auto keep = [&](MapObjectPointer object) {
        if (object->ObjectType() == MapObjectType::Array)
            return true;
        const int32_t level = object->AddressLevel();
        if (level == 0 || level == 1)
            return true;
        const bool named = HasAddressName(*object);
        // An unnamed object of level 12 stays, for example, while an unnamed one of level 7 is
        // dropped.
        if (!named && !KeptUnnamed(level))
            return true;
        // The key replaces the object's previous indices and has to be set before the pointer is
        // moved into the list.
        object->SetIndices(TNearbyKey{DistanceInMetres(*object, mapPoint), level, named}.Packed());
        kept.push_back(std::move(object));
        return true;
    };
    // Null entries are passed over. Results are appended in load order, neither sorted nor checked
    // for duplicates, so a caller after the nearest object must compare the keys.
    for (const std::shared_ptr<CMapDataBase>& dataBase : dataBases)
        if (dataBase)
            dataBase->LoadObjects(keep, requests, nullptr, nullptr);
    return kept;
}

} // namespace ZandrivelCore
