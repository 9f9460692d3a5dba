// Structured address search over the map data bases of a map.

#include "foundation/core/Saturate.h"
#include "foundation/core/String.h"
#include "foundation/text/StringMatchFlags.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/ops/PathOperations.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/MapGeometry.h"
#include "graphics/context/Engine.h"
#include "mapdata/addresses/Address.h"
#include "mapdata/addresses/AddressFindParam.h"
#include "mapdata/addresses/AddressQuery.h"
#include "mapdata/addresses/MatchAddressText.h"
#include "mapdata/find/FindInDataBases.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/find/FindPlaces.h"
#include "mapdata/find/RankFoundObjects.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/queries/MapAddress.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

namespace ZandrivelCore {

namespace {

// The searches of texts that name no street stop at this many objects.
constexpr uint64_t KMostPartFinds = 100;
// Texts this short are matched without edits inside places.
constexpr size_t KShortestFuzzyText = 4;

StringMatchFlags MatchFlags(AddressMatching matching) {
    return matching == AddressMatching::Fuzzy ? StringMatchFlags(StringMatchFlags::Fuzzy)
                                              : StringMatchFlags(StringMatchFlags::Loose);
}

// Null without an engine; the searches are then given no dictionary.
const AbbreviationDictionary* Abbreviations(const CMap& map) {
    return map.Engine() ? &map.Engine()->Abbreviations() : nullptr;
}

// The radius a point place of the feature type reaches, in 1/32 m.
double PlaceRadius(uint16_t type) {
    // At 32 units to the metre, 192000 is 6000 m; the following types reach 3000, 1500, 1000 and
    // 250 m, and a type not listed 500 m.
    if (type == FeatureType::FromLetters("cit"))
        return 192000;
    if (type == FeatureType::FromLetters("tow"))
        return 96000;
    if (type == FeatureType::FromLetters("sub"))
        return 48000;
    if (type == FeatureType::FromLetters("vil"))
        return 32000;
    if (type == FeatureType::FromLetters("loc"))
        return 8000;
    return 16000;
}

// Projected units per metre along x and y at the map point; 1 without a projection.
Point2<double> ScaleAt(const MapObject& place, const Point2<double>& mapPoint) {
    const std::shared_ptr<const Projection> projection = place.SharedComponent();
    if (!projection)
        return {1, 1};
    // The projection takes its scale at a position in degrees, so the map point is converted
    // first.
    return projection->ScaleAt(projection->MapUnitsToDegrees(mapPoint));
}

// One of the fixed searches of the address parts that name no street.
struct TPartSearch {
    const char* layers;
    const char* attributes;
    const char* condition;
    // False: the text is compared as written.
    bool folded;
};

constexpr const char* KNameAttributes = "$ name:* int_name alt_name";
// Names the same layers and attributes as CMap::FindInPlace, which writes them with commas; change
// both together, or a building would be found by one search and missed by the other.
const TPartSearch KBuildingSearch = {"building/ amenity/ tourism/ address/ land/ waterway/ railway/ aerialway/",
                                     "$ name:* int_name alt_name addr:housename addr:housenumber", "", true};
// Not folded, so fuzzy matching never reaches a postcode and a near miss is not accepted.
const TPartSearch KPostcodeSearch = {"postcode/", "pco", "", false};
const TPartSearch KIslandSearch = {"outline/", KNameAttributes, "@==2", true};
// The sub_type ranges of the three boundary searches do not overlap: 2 for the country, 3 and 4
// for the admin area, 5 to 8 here. A boundary therefore answers for one level only.
const TPartSearch KSubAdminAreaSearch = {"boundary/", KNameAttributes, "@==2 && @sub_type >= 5 && @sub_type <= 8",
                                         true};
const TPartSearch KAdminAreaSearch = {"boundary/", KNameAttributes, "@==2 && (@sub_type==3 || @sub_type==4)", true};
const TPartSearch KCountrySearch = {"boundary/major", KNameAttributes, "@==2 && @sub_type==2", true};

MapObjectList RunPartSearch(const DataBaseList& dataBases, const TPartSearch& search, const MString& text,
                            StringMatchFlags flags, uint64_t maxCount) {
    FindParam param;
    param.maxObjectCount = maxCount;
    param.layers = String(search.layers);
    param.attributes = String(search.attributes);
    param.condition = String(search.condition);
    param.text = text;
    param.flags = search.folded ? flags : StringMatchFlags(StringMatchFlags::None);
    return FindInDataBaseList(dataBases, param, ClipRegion(Rect()), ClipRegion(Rect()));
}

Contour BoxContour(const Rect& box) {
    Contour contour;
    contour.Points() = {OutlinePoint(box.minX, box.minY), OutlinePoint(box.minX, box.maxY),
                        OutlinePoint(box.maxX, box.maxY), OutlinePoint(box.maxX, box.minY)};
    // Closing joins the fourth corner to the first, so four points describe the whole box.
    contour.SetClosed(true);
    return contour;
}

// Drops every found object whose box meets none of the areas; keeps all when
// there are no areas.
void KeepWithin(FoundObjectList& found, const MapObjectList& areas) {
    // An area text that finds nothing therefore narrows nothing, instead of emptying the result.
    if (areas.empty())
        return;
    std::erase_if(found, [&areas](const TFoundObject& entry) {
        const Rect box = entry.object->BoundingBox();
        const Contour boxPath = BoxContour(box);
        // Meeting one area is enough, as several areas may carry the same name.
        return std::none_of(areas.begin(), areas.end(),
                            [&](const MapObjectPointer& area) { return PathsIntersect(boxPath, *area, &box); });
    });
}

void CutTo(FoundObjectList& found, uint64_t maxCount) {
    // The cast loses nothing, since the count is below the list's size here.
    if (found.size() > maxCount)
        found.resize(size_t(maxCount));
}

void Append(FoundObjectList& to, FoundObjectList&& from) {
    for (TFoundObject& entry : from)
        to.push_back(std::move(entry));
}

// Searches once or twice through CMap::FindAddress, then ranks the joined results before cutting
// them, so that a good match from the second search is not lost behind weaker ones from the first.
MapObjectList FindStreetAddress(const CMap& map, const Address& address, uint64_t maxCount, StringMatchFlags flags) {
    AddressFindParam request;
    // The building text wins over the feature; the feature counts only when no building is given.
    request.building = address.building.Empty() ? address.feature : address.building;
    request.street = address.street;
    request.locality = address.locality.Empty() ? address.subLocality : address.locality;
    request.postcode = address.postCode;
    request.flags = flags;
    FoundObjectList found = map.FindAddress(request);
    // With only one of the two texts given, the first search has already used it as the locality.
    // The second search is needed only when both are given, and then repeats the request with the
    // sub-locality.
    if (!address.locality.Empty() && !address.subLocality.Empty()) {
        request.locality = address.subLocality;
        Append(found, map.FindAddress(request));
    }
    RankAddressMatches(found);
    CutTo(found, maxCount);
    return TakeFoundObjects(std::move(found));
}

// The places named the locality or sub-locality text, best first; none for an empty text.
MapObjectList PlacesNamed(const DataBaseList& dataBases, const MString& text, StringMatchFlags flags,
                          const AbbreviationDictionary* dictionary) {
    if (text.Empty())
        return {};
    return FindPlaces(dataBases, flags, text, ClipRegion(Rect()), dictionary);
}

// The objects matching the text inside each place, scored against it and the place's name.
void FindInPlaces(const CMap& map, FoundObjectList& found, const MapObjectList& places, const MString& placeText,
                  const MString& text, StringMatchFlags flags, const AbbreviationDictionary* dictionary) {
    if (text.Empty())
        return;
    const String none;
    for (const MapObjectPointer& place : places) {
        MapObjectList objects = map.FindInPlace(*place, flags, text);
        // The query is made anew for each place, while its texts stay the same; an object that
        // ScoreInPlace refuses is left out of the result.
        TAddressQuery query(dictionary, placeText, none, text, none);
        for (MapObjectPointer& object : objects)
            if (query.ScoreInPlace(*object, *place))
                found.push_back(TFoundObject{std::move(object), nullptr});
    }
}

// The places themselves, each keyed by its grade against the text it was found by.
void AppendPlaces(FoundObjectList& found, MapObjectList& places, const MString& text,
                  const AbbreviationDictionary* dictionary) {
    for (MapObjectPointer& place : places) {
        // The grade must be stored before the next line moves the pointer away.
        place->SetIndices(MatchAddressText(*place, text, dictionary));
        found.push_back(TFoundObject{std::move(place), nullptr});
    }
}

// The first search of an address part that has its text; none when no part has one.
MapObjectList FindFirstPart(const DataBaseList& dataBases, const Address& address, uint64_t maxCount,
                            StringMatchFlags flags) {
    // A caller's limit of 500 becomes 100, while a limit of 20 stays 20.
    const uint64_t count = std::min(maxCount, KMostPartFinds);
    // A building or feature text settles the choice: when its search finds nothing, the postcode
    // and the areas are not tried.
    if (!address.building.Empty() || !address.feature.Empty())
        return RunPartSearch(dataBases, KBuildingSearch, address.building.Empty() ? address.feature : address.building,
                             flags, count);
    // The order is the priority, with the postcode first and then the areas from the island up to
    // the country. Only the first part with a text is searched, even if that finds nothing.
    const std::pair<const String*, const TPartSearch*> parts[] = {
        {&address.postCode, &KPostcodeSearch},         {&address.island, &KIslandSearch},
        {&address.subAdminArea, &KSubAdminAreaSearch}, {&address.adminArea, &KAdminAreaSearch},
        {&address.country, &KCountrySearch},
    };
    for (const auto& [text, search] : parts)
        if (!text->Empty())
            return RunPartSearch(dataBases, *search, *text, flags, count);
    return {};
}

// Finds the named places, then the building and feature texts inside them, and adds the places
// themselves. If this yields nothing, a single search by address part takes over; otherwise the
// named areas narrow the result before it is ranked and cut.
MapObjectList FindPlaceAddress(const CMap& map, const Address& address, uint64_t maxCount, StringMatchFlags flags) {
    // The list below holds plain pointers, so this shared pointer must live until the last search
    // is done.
    const std::shared_ptr<const CMapDataBaseArray> array = map.MapDataBaseArray();
    DataBaseList dataBases;
    if (array)
        for (const std::shared_ptr<CMapDataBase>& dataBase : *array)
            dataBases.push_back(dataBase.get());
    const AbbreviationDictionary* dictionary = Abbreviations(map);
    MapObjectList localities = PlacesNamed(dataBases, address.locality, flags, dictionary);
    MapObjectList subLocalities = PlacesNamed(dataBases, address.subLocality, flags, dictionary);

    FoundObjectList found;
    FindInPlaces(map, found, localities, address.locality, address.building, flags, dictionary);
    FindInPlaces(map, found, subLocalities, address.subLocality, address.building, flags, dictionary);
    FindInPlaces(map, found, localities, address.locality, address.feature, flags, dictionary);
    FindInPlaces(map, found, subLocalities, address.subLocality, address.feature, flags, dictionary);
    // Appending moves the objects out of the place lists, so it must follow the searches above,
    // which still read those lists.
    AppendPlaces(found, localities, address.locality, dictionary);
    AppendPlaces(found, subLocalities, address.subLocality, dictionary);
    // Tested before the areas narrow the list, so a result that the areas empty stays empty and
    // does not start the single search.
    if (found.empty())
        return FindFirstPart(dataBases, address, maxCount, flags);

    // The postcode is missing here: it never narrows found objects and is used only by the single
    // search above.
    const std::pair<const String*, const TPartSearch*> areas[] = {
        {&address.island, &KIslandSearch},
        {&address.subAdminArea, &KSubAdminAreaSearch},
        {&address.adminArea, &KAdminAreaSearch},
        {&address.country, &KCountrySearch},
    };
    // Each pass narrows what the previous one left, so an object must meet an area of every search
    // that found one. The searches run without a limit, since a cut list could lack the very area
    // an object lies in.
    for (const auto& [text, search] : areas)
        if (!text->Empty())
            KeepWithin(found, RunPartSearch(dataBases, *search, *text, flags, FindParam::KNoLimit));
    RankAddressMatches(found);
    CutTo(found, maxCount);
    return TakeFoundObjects(std::move(found));
}

} // namespace

// Without data bases the result is empty. The shared array keeps the data bases behind the plain
// pointers alive during the search.
FoundObjectList CMap::FindAddress(const AddressFindParam& request) const {
    const std::shared_ptr<const CMapDataBaseArray> array = MapDataBaseArray();
    if (!array)
        return {};
    DataBaseList dataBases;
    for (const std::shared_ptr<CMapDataBase>& dataBase : *array)
        dataBases.push_back(dataBase.get());
    return FindAddressInDataBases(dataBases, request, Abbreviations(*this));
}

// Searches for the text within the place's bounding box. A point place has hardly any extent of
// its own, so its box is first grown by the radius of its feature type.
MapObjectList CMap::FindInPlace(const MapObject& place, StringMatchFlags flags, const MString& text) const {
    Rect box = place.BoundingBox();
    if (place.ObjectType() == MapObjectType::Point) {
        const double radius = PlaceRadius(place.GetFeatureInfo().GetFeatureType());
        // The conversion to double comes before the sum, which could overflow for two large
        // coordinates of 32 bits.
        const Point2<double> centre((double(box.minX) + box.maxX) / 2, (double(box.minY) + box.maxY) / 2);
        const Point2<double> scale = ScaleAt(place, centre);
        // Each axis has its own scale: with a scale of 2 along x, a radius of 16000 grows the box
        // by 32000 on both sides.
        const int64_t growX = RoundHalfAway(radius * scale.x);
        const int64_t growY = RoundHalfAway(radius * scale.y);
        // The sums are made in 64 bits and clamped, so a place near the edge of the coordinate
        // range gets a box that stops there and does not wrap round.
        box = Rect(ClampToInt32(box.minX - growX), ClampToInt32(box.minY - growY), ClampToInt32(box.maxX + growX),
                   ClampToInt32(box.maxY + growY));
    }
    FindParam param;
    param.clip = MapGeometry(RectFP(box), CoordType::MapUnits);
    param.text = text;
    param.layers = String("building/,amenity/,tourism/,address/,land/,waterway/,railway/,aerialway/");
    param.attributes = String("$,name:*,alt_name,int_name,addr:housename,addr:housenumber");
    // A text of three characters loses only the permission for edits and keeps its other flags;
    // one of four keeps them all. With so few letters, a few edits would match almost any name.
    param.flags = text.Length() < KShortestFuzzyText
                      ? StringMatchFlags(uint16_t(flags.Bits() & ~unsigned(StringMatchFlags::AllowEdits)))
                      : flags;
    return Find(param, nullptr);
}

MapObjectList FindStructuredAddress(const CMap& map, const Address& address, uint64_t maxCount,
                                    AddressMatching matching) {
    const StringMatchFlags flags = MatchFlags(matching);
    // A street text decides the path for good: when the street search finds nothing, the place
    // search is not tried.
    if (!address.street.Empty())
        return FindStreetAddress(map, address, maxCount, flags);
    return FindPlaceAddress(map, address, maxCount, flags);
}

} // namespace ZandrivelCore
