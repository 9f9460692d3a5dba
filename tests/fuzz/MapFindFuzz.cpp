// Find and address query texts on a small map: the streets of the address test
// map that carry numbered buildings, with its places, boundaries, postcode
// area and buildings. The first byte picks the match flags of the free-text
// find and of the address find (bits 0-5), fuzzy structured address matching
// (bit 6) and UTF-16 texts (bit 7; else UTF-8); the second the maximum count
// (1 to 16). Then come texts, each ended by a zero byte (a zero unit in
// UTF-16): the find's text,
// layers and attributes, then the ten parts of an address (building, feature,
// street, sub-locality, locality, island, sub-administrative area,
// administrative area, country, postcode).
//
// Promises checked: a query text fails, if at all, with a Result and never with
// a crash, a hang or another exception; every find gives owned objects, at
// most the maximum count of them.

#include "foundation/core/Result.h"
#include "fuzz/FuzzSupport.h"
#include "mapdata/addresses/Address.h"
#include "mapdata/addresses/AddressFindParam.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/find/FoundObject.h"
#include "mapdata/objects/FeatureInfo.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/queries/MapAddress.h"
#include "rendering/view/Map.h"
#include "support/AddressTestMap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

constexpr size_t KMaxInput = 4096;

// The ways of the streets with houses and every object that is no way: the
// whole map's eight hundred ways would slow each run down without reaching
// more of the code.
std::unique_ptr<CMemoryMapDataBase> SmallAddressMap() {
    std::set<std::string> streets;
    for (const TAddressTestHouse& house : KAddressTestHouses)
        streets.insert(house.street);
    MapDataBaseSpec spec;
    spec.projection = AddressTestMapProjection();
    auto map = std::make_unique<CMemoryMapDataBase>(spec);
    for (const TAddressMapObject& object : AddressTestMapObjects()) {
        const std::string label = object.attributes.substr(0, object.attributes.find('\0'));
        if (object.type == MapObjectType::Line && !streets.count(label))
            continue;
        Contour contour;
        for (const Point& point : object.points)
            contour.Points().push_back(OutlinePoint(point));
        contour.SetClosed(object.type == MapObjectType::Polygon);
        map->AddObject(object.type, String(object.layer), contour, String(object.attributes),
                       FeatureInfo::FromWord(object.featureWord));
    }
    return map;
}

const CMap& SmallMap() {
    static const std::unique_ptr<CMap> map = std::make_unique<CMap>(
        std::make_shared<FrameworkMapDataSet>(std::make_shared<FrameworkEngine>(), SmallAddressMap()), 800, 600);
    return *map;
}

void RequireOwned(const MapObjectList& found, uint64_t maxCount, const char* promise) {
    Fuzz::Require(found.size() <= maxCount, promise);
    for (const MapObjectPointer& object : found)
        Fuzz::Require(object != nullptr, "a find gives objects");
}

void FindText(const CMap& map, String text, String layers, String attributes, StringMatchFlags flags,
              uint64_t maxCount) {
    FindParam param;
    param.text = std::move(text);
    param.layers = std::move(layers);
    param.attributes = std::move(attributes);
    param.flags = flags;
    param.maxObjectCount = maxCount;
    // No deadline, so that a run does the same on every machine.
    param.timeOut = 0;
    RequireOwned(map.Find(param, nullptr), maxCount, "the find gives at most the maximum count");
}

void FindAddressInDataBases(const CMap& map, const Address& address, StringMatchFlags flags) {
    AddressFindParam request;
    request.building = address.building;
    request.street = address.street;
    request.locality = address.locality;
    request.postcode = address.postCode;
    request.flags = flags;
    for (const TFoundObject& found : map.FindAddress(request))
        Fuzz::Require(found.object != nullptr && found.dataBase != nullptr,
                      "the address find gives objects with their data base");
}

enum class Encoding {
    Utf8,
    Utf16,
};

// The next text: UTF-8 bytes up to a zero byte, or UTF-16 units (least
// significant byte first) up to a zero unit.
String NextText(Fuzz::TInput& input, Encoding encoding) {
    if (encoding == Encoding::Utf8)
        return String(input.Line());
    std::u16string units;
    while (input.Left() >= 2) {
        const uint16_t unit = input.Uint16();
        if (unit == 0)
            break;
        units += char16_t(unit);
    }
    return String(std::u16string_view(units));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    const CMap& map = SmallMap();
    Fuzz::TInput input(data, size);
    const uint8_t choice = input.Byte();
    const uint64_t maxCount = 1 + input.Byte() % 16;
    const StringMatchFlags flags(uint16_t(choice & 63));
    const AddressMatching matching = choice & 64 ? AddressMatching::Fuzzy : AddressMatching::Loose;
    const auto next = [&] { return NextText(input, choice & 128 ? Encoding::Utf16 : Encoding::Utf8); };
    String text = next();
    String layers = next();
    String attributes = next();
    Address address;
    for (String* part :
         {&address.building, &address.feature, &address.street, &address.subLocality, &address.locality,
          &address.island, &address.subAdminArea, &address.adminArea, &address.country, &address.postCode})
        *part = next();
    // Each search on its own: a Result of one is no reason to skip the others.
    try {
        FindText(map, std::move(text), std::move(layers), std::move(attributes), flags, maxCount);
    } catch (const Result&) {
    }
    try {
        FindAddressInDataBases(map, address, flags);
    } catch (const Result&) {
    }
    try {
        RequireOwned(FindStructuredAddress(map, address, maxCount, matching), maxCount,
                     "the structured address search gives at most the maximum count");
    } catch (const Result&) {
    }
    return 0;
}
