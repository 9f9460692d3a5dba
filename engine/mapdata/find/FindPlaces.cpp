/*
 * Runs three finds for address searches: places, postcode areas and whole addresses, each walking
 * the data bases in list order. The first two build a fixed one-layer request and compute one
 * deadline before the walk, so a slow data base leaves less time for those after it. Their
 * callbacks accept every object, so no count limit stops a search early. Only places are graded,
 * sorted and cut; the other two keep the order of delivery.
 */
#include "mapdata/find/FindPlaces.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/addresses/MatchAddressText.h"
#include "mapdata/find/FindRequest.h"

#include <algorithm>
#include <chrono>

namespace ZandrivelCore {

namespace {

// The budget the data bases share in the fixed finds of address searches.
constexpr std::chrono::seconds KFixedFindBudget{2};
// The number of places kept when none matches better than with edits.
constexpr size_t KWeakPlacesKept = 4;

void RequireText(const MString& text) {
    if (text.Empty())
        throw Result(Result::InvalidArgument);
}

// Leaves the attribute list empty, which means every attribute and the label; a caller wanting
// fewer sets it afterwards.
TFindRequest FixedRequest(const MString& text, const char* layer, StringMatchFlags flags, const ClipRegion& region) {
    TFindRequest request;
    request.text = text;
    request.layers = {String(layer)};
    request.region = region;
    request.flags = flags;
    return request;
}

} // namespace

MapObjectList FindPlaces(const DataBaseList& dataBases, StringMatchFlags flags, const MString& text,
                         const ClipRegion& region, const AbbreviationDictionary* dictionary) {
    RequireText(text);
    const TFindRequest request = FixedRequest(text, "place/", flags, region);
    const FindDeadline deadline = std::chrono::steady_clock::now() + KFixedFindBudget;
    MapObjectList places;
    for (CMapDataBase* dataBase : dataBases) {
        dataBase->Find(
            [&](MapObjectPointer place) {
                // The grade is stored in the object itself, where the sort and the count below
                // read it back.
                place->SetIndices(MatchAddressText(*place, text, dictionary));
                places.push_back(std::move(place));
                return true;
            },
            request, deadline);
    }
    if (places.empty())
        return places;
    // Stable, so places of equal grade stay in data base order.
    std::stable_sort(places.begin(), places.end(),
                     [](const auto& a, const auto& b) { return a->Indices() > b->Indices(); });
    const size_t good = size_t(std::count_if(places.begin(), places.end(),
                                             [](const auto& place) { return place->Indices() > MatchWithEdits; }));
    // The sort put the good places in front, so cutting the tail keeps just those. With six
    // places, two of them good, two stay; with none good, four stay. The minimum matters for three
    // weak places: resizing to four would append an empty pointer.
    places.resize(std::min(good != 0 ? good : KWeakPlacesKept, places.size()));
    return places;
}

MapObjectList FindPostcodes(const DataBaseList& dataBases, const MString& text, const ClipRegion& region) {
    RequireText(text);
    TFindRequest request = FixedRequest(text, "postcode/", StringMatchFlags::None, region);
    request.attributes = {String(u"pco")};
    const FindDeadline deadline = std::chrono::steady_clock::now() + KFixedFindBudget;
    MapObjectList areas;
    for (CMapDataBase* dataBase : dataBases) {
        dataBase->Find(
            [&](MapObjectPointer area) {
                areas.push_back(std::move(area));
                return true;
            },
            request, deadline);
    }
    return areas;
}

FoundObjectList FindAddressInDataBases(const DataBaseList& dataBases, const AddressFindParam& request,
                                       const AbbreviationDictionary* dictionary) {
    FoundObjectList found;
    for (CMapDataBase* dataBase : dataBases) {
        // Gathered per data base, as the callback receives only the object and the data base must
        // be added afterwards.
        MapObjectList objects;
        dataBase->FindAddress(
            [&](MapObjectPointer object) {
                objects.push_back(std::move(object));
                return true;
            },
            request, dictionary);
        for (MapObjectPointer& object : objects)
            found.push_back(TFoundObject{std::move(object), dataBase});
    }
    return found;
}

} // namespace ZandrivelCore
