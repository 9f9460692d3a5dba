// The default address find of every map data base, and the building search
// along one street with its house-number estimate, which other kinds of data
// base share.

#include "foundation/core/Saturate.h"
#include "foundation/core/String.h"
#include "foundation/text/StringMatchFlags.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/shapes/Path.h"
#include "geometry/shapes/Point.h"
#include "mapdata/addresses/AddressFindParam.h"
#include "mapdata/addresses/AddressQuery.h"
#include "mapdata/addresses/HouseNumbers.h"
#include "mapdata/db/LayerRequest.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/find/FindPlaces.h"
#include "mapdata/find/FindRequest.h"
#include "mapdata/find/MergeFoundObjects.h"
#include "mapdata/find/PlaceArea.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/objects/MapObject.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>

namespace ZandrivelCore {

namespace {

// The direct street find ends after this; it searches the whole data base.
constexpr std::chrono::seconds KStreetFindBudget{2};
// No building search starts this long after the streets were merged.
constexpr std::chrono::seconds KBuildingSearchBudget{1};
// Buildings are looked for this far around a street's box: 100 m at 32 units a metre.
constexpr int64_t KBuildingReachUnits = 3200;
// A numbered building farther from the street than this (20 m) that names
// another street belongs to that one.
constexpr double KOtherStreetReachUnits = 640;
// An estimate lies this far to the side of its street (5 m).
constexpr double KEstimateOffsetUnits = 160;

// The reach is 64-bit, so the sums cannot overflow before they are clamped: maxX 2147483000
// widened by 3200 gives 2147486200, which is held at 2147483647 instead of wrapping to a negative
// edge.
Rect Widened(const Rect& box, int64_t by) {
    return Rect(ClampToInt32(box.minX - by), ClampToInt32(box.minY - by), ClampToInt32(box.maxX + by),
                ClampToInt32(box.maxY + by));
}

// Where a candidate building stands for the interpolation: a point object's
// point, the middle of a line, else the centroid.
Point2<double> ReferencePoint(const MapObject& candidate) {
    if (candidate.ObjectType() == MapObjectType::Point && candidate.ContourCount() > 0 &&
        candidate.Contour(0).PointCount() > 0)
        return Point2<double>(candidate.Contour(0).At(0));
    if (candidate.ObjectType() == MapObjectType::Line)
        return candidate.PointAtDistance(candidate.Length() / 2);
    return candidate.Centroid();
}

// Whether a sample list may place the estimate on its own side.
struct TSampleSides {
    bool left = false;
    bool right = false;
};

size_t CountWithParity(const HouseNumberSamples& samples, int32_t number) {
    return size_t(std::count_if(samples.begin(), samples.end(), [number](const THouseNumberSample& sample) {
        return sample.number % 2 == number % 2;
    }));
}

// A side of two or more samples is trusted when two or more of them share the
// number's parity; a side that alone has two or more is trusted regardless.
TSampleSides UsedSides(const HouseNumberSamples& left, const HouseNumberSamples& right, int32_t number) {
    // With 2, 4, 6 on the left and 1, 3, 5 on the right, number 8 finds three of its parity on the
    // left and none on the right, so only the left is used. Where both sides mix odd and even,
    // both can be used.
    const bool leftMany = left.size() >= 2;
    const bool rightMany = right.size() >= 2;
    TSampleSides used;
    if (leftMany && rightMany) {
        used.left = CountWithParity(left, number) > 1;
        used.right = CountWithParity(right, number) > 1;
    } else if (leftMany) {
        used.left = true;
        used.right = CountWithParity(right, number) > 1;
    } else if (rightMany) {
        used.right = true;
    }
    return used;
}

void SortByPosition(HouseNumberSamples& samples) {
    std::stable_sort(samples.begin(), samples.end(),
                     [](const THouseNumberSample& a, const THouseNumberSample& b) { return a.position < b.position; });
}

// Interpolation alone names a layer, so an estimate placed beyond the samples keeps this empty
// name rather than a null pointer.
std::shared_ptr<const String> EmptyLayerName() { return std::make_shared<const String>(); }

// The attribute block of an estimated address: no label, the number in
// brackets (which mark it as estimated) and the street.
String EstimateAttributes(int32_t number, const MString& street) {
    // The lengths are given because the text holds zero characters, at which a plain literal would
    // end. The first zero closes the empty label; number 12 in Elm Road gives
    // addr:housenumber=[12], a zero, then addr:street=Elm Road.
    String attributes(u"\0addr:housenumber=[", 19);
    attributes.Append(String(std::to_string(number)));
    attributes.Append(String(u"]\0addr:street=", 14));
    attributes.Append(street);
    return attributes;
}

} // namespace

// Works in narrowing stages that share one query: places and postcode areas, then streets inside
// them, then buildings along each street. Buildings or estimates are handed over in place of the
// streets; the streets themselves go out only when no building was asked for or none was found. An
// address without a street yields nothing.
void CMapDataBase::FindAddress(MapObjectCallback callback, const AddressFindParam& param,
                               const AbbreviationDictionary* abbreviations) {
    if (param.street.Empty())
        return;
    const DataBaseList dataBases{this};
    MapObjectList places;
    MapObjectList postcodeAreas;
    if (!param.locality.Empty())
        places = FindPlaces(dataBases, param.flags, param.locality, param.clip, abbreviations);
    if (!param.postcode.Empty())
        postcodeAreas = FindPostcodes(dataBases, param.postcode, param.clip);

    TAddressQuery query(abbreviations, param.locality, param.street, param.building, param.postcode);
    MapObjectList streets;
    // Makes a receiver bound to the area being searched, so that a street is scored against the
    // place or postcode area it was found in. The receivers hold plain pointers to objects of the
    // two lists above, which must stay alive while the finds run. A rejected street is dropped
    // without ending the find.
    const auto collector = [&](const MapObject* place, const MapObject* postcodeArea) {
        return [&streets, &query, place, postcodeArea](TFoundObject found) {
            if (query.ScoreStreet(*found.object, place, postcodeArea))
                streets.push_back(std::move(found.object));
            return true;
        };
    };
    for (const MapObjectPointer& place : places)
        FindInPlaceArea(dataBases, collector(place.get(), nullptr), *place, param.flags, param.street,
                        param.clip.Bounds());
    for (const MapObjectPointer& area : postcodeAreas)
        FindInPlaceArea(dataBases, collector(nullptr, area.get()), *area, param.flags, param.street,
                        param.clip.Bounds());
    // A locality or postcode that was given but not found also leads here; when an area was found
    // but holds no such street, the whole data base is not searched.
    if (places.empty() && postcodeAreas.empty()) {
        TFindRequest request;
        request.text = param.street;
        request.layers = {String("road/")};
        request.flags = param.flags;
        const auto collect = collector(nullptr, nullptr);
        Find(
            [&collect](MapObjectPointer street) {
                return collect(TFoundObject{std::move(street), nullptr});
            },
            request, std::chrono::steady_clock::now() + KStreetFindBudget);
    }
    // With a building wanted, pieces are linked at their ends only; the estimate further down
    // refuses a street of more than one contour.
    MergeFoundObjects(streets, 0, param.building.Empty() ? LineLinks::AnyPoint : LineLinks::EndsOnly);

    bool handedBuilding = false;
    if (!param.building.Empty()) {
        const FindDeadline deadline = std::chrono::steady_clock::now() + KBuildingSearchBudget;
        const MapObjectCallback handOver = [&callback](MapObjectPointer building) {
            callback(std::move(building));
            return true;
        };
        for (const MapObjectPointer& street : streets) {
            // Checked between streets only: a search already begun runs to its end even past the
            // deadline, and the streets after it are left unsearched.
            if (std::chrono::steady_clock::now() > deadline)
                break;
            if (FindAddressBuildings(handOver, *street, param.building, StringMatchFlags::None,
                                     AddressBuildingLayers::Any, abbreviations, query))
                handedBuilding = true;
        }
    }
    if (handedBuilding)
        return;
    // Reached also when a building was asked for and none turned up, so that the caller still gets
    // the street.
    for (MapObjectPointer& street : streets)
        if (!callback(std::move(street)))
            return;
}

// Loads what stands near the street and hands over each object that the query accepts as the
// building; only when it accepts none are the rejected ones used to estimate a position. What
// counts as a match comes from the query, while the building text is read just for the number of
// the estimate. Returns whether anything was handed over.
bool CMapDataBase::FindAddressBuildings(const MapObjectCallback& callback, const MapObject& street,
                                        const MString& building, StringMatchFlags buildingFlags,
                                        AddressBuildingLayers layers, const AbbreviationDictionary*,
                                        TAddressQuery& query) {
    const ClipRegion region(Widened(street.BoundingBox(), KBuildingReachUnits));
    std::vector<const char*> patterns{"building/"};
    if (layers == AddressBuildingLayers::Any)
        patterns.insert(patterns.end(), {"amenity/", "tourism/", "address/"});
    std::vector<TLayerRequest> requests;
    for (const char* pattern : patterns) {
        TLayerRequest request;
        request.layerName = String(pattern);
        request.region = region;
        // A building cut at the region's edge would have another centroid, and so another position
        // along the street.
        request.clipMode = ClipMode::Whole;
        request.scaleDenominator = 0;
        request.selector = RequestSelector::FindByLayer;
        requests.push_back(std::move(request));
    }

    const BuildingMatch match =
        buildingFlags.TestAny(StringMatchFlags::AllowEdits) ? BuildingMatch::Loose : BuildingMatch::Strict;
    bool found = false;
    MapObjectList candidates;
    LoadObjects(
        [&](MapObjectPointer candidate) {
            if (query.ScoreBuilding(*candidate, street, match, BuildingPlace::Measured)) {
                found = true;
                callback(std::move(candidate));
            } else {
                // Kept although rejected: its own number can still show where the wanted one lies.
                candidates.push_back(std::move(candidate));
            }
            return true;
        },
        requests, nullptr, nullptr);
    if (found || candidates.empty())
        return found;
    // The text 12a is estimated as 12; a house name such as Rose Cottage has no number and ends
    // the search here.
    const std::optional<int32_t> number = ReadHouseNumber(building);
    if (!number)
        return false;
    MapObjectPointer estimate = InterpolateHouseNumber(street, candidates, *number, query);
    if (!estimate)
        return false;
    callback(std::move(estimate));
    return true;
}

// Splits the candidates' numbers by side of the street, places the wanted number on each side
// separately and makes a point object from one of the two results. Null means that no estimate can
// be made.
MapObjectPointer CMapDataBase::InterpolateHouseNumber(const MapObject& street,
                                                      const std::vector<MapObjectPointer>& candidates, int32_t number,
                                                      TAddressQuery& query) const {
    // Positions are measured along a single contour, and the label becomes the street of the
    // estimate.
    if (street.ContourCount() != 1 || street.Label().Empty())
        return nullptr;
    const ContourView line = street.Contour(0);
    HouseNumberSamples left;
    HouseNumberSamples right;
    for (const MapObjectPointer& candidate : candidates) {
        const std::optional<int32_t> candidateNumber =
            ReadHouseNumber(candidate->StringAttribute(Text(u"addr:housenumber")));
        if (!candidateNumber)
            continue;
        PointToContour details;
        const double distance = line.DistanceFromPoint(ReferencePoint(*candidate), &details);
        // Within 640 units a building counts whatever street it names. At 700 units one naming
        // another street is skipped, while one naming none, or this street in other letter case,
        // still counts.
        if (distance > KOtherStreetReachUnits) {
            const Text named = candidate->StringAttribute(Text(u"addr:street"));
            if (!named.Empty() && named.Compare(street.Label(), StringMatchFlags::FoldCase) != 0)
                continue;
        }
        (details.left ? left : right).push_back({candidate->LayerName(), details.along, *candidateNumber});
    }
    if (left.empty() && right.empty())
        return nullptr;

    const TSampleSides used = UsedSides(left, right, number);
    if (used.left)
        SortByPosition(left);
    if (used.right)
        SortByPosition(right);
    std::shared_ptr<const String> leftLayer = EmptyLayerName();
    std::shared_ptr<const String> rightLayer = EmptyLayerName();
    const double leftPosition = EstimateHouseNumberPosition(left, number, leftLayer);
    const double rightPosition = EstimateHouseNumberPosition(right, number, rightLayer);
    // Positions are never negative, so -1 can be compared exactly as the sign of no estimate.
    if (leftPosition == -1 && rightPosition == -1)
        return nullptr;

    double position = 0;
    double offset = 0;
    std::shared_ptr<const String> layer;
    // The left side is tried first and wins when both are used and give a position. Its estimate
    // is offset by +160 units and the right side's by -160, so that each lands on the side of the
    // buildings that placed it.
    if (used.left && leftPosition != -1) {
        position = leftPosition, offset = KEstimateOffsetUnits, layer = leftLayer;
    } else if (used.right && rightPosition != -1) {
        position = rightPosition, offset = -KEstimateOffsetUnits, layer = rightLayer;
    } else if (rightPosition != -1) {
        // Neither side is trusted for the number's parity, so the number
        // belongs across the street from the samples that placed it.
        position = rightPosition, offset = KEstimateOffsetUnits, layer = rightLayer;
    } else {
        position = leftPosition, offset = -KEstimateOffsetUnits, layer = leftLayer;
    }

    const Point2<double> at = line.OffsetPointAtDistance(position, offset);
    auto estimate = NewBasicMapObject(layer, MapObjectType::Point, GetProjection(), 0, 0);
    estimate->AppendContour().Points().push_back(OutlinePoint(RoundHalfAway(at.x), RoundHalfAway(at.y)));
    estimate->SetFeatureInfo(FeatureInfo(FeatureType::FromLetters("bui")));
    estimate->SetStringAttributes(EstimateAttributes(number, street.Label()));
    // Scored as Assumed, because the place was computed and not loaded. The result is not tested:
    // the estimate is returned either way.
    query.ScoreBuilding(*estimate, street, BuildingMatch::Loose, BuildingPlace::Assumed);
    return estimate;
}

} // namespace ZandrivelCore
