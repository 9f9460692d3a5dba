/*
 * Works out the area that belongs to a place and finds the named streets in it. The PlaceArea
 * constructor turns the address level into a radius, converts that to map units through the
 * place's projection, and takes an outline from the place itself or from a settlement boundary
 * looked up in the databases. FindInPlaceArea reads the road layers within the area's rectangle,
 * then narrows the streets by type and label, by PlaceArea::Holds and by text. The rectangle is
 * only a coarse bound; outline and radius decide.
 */
#include "mapdata/find/PlaceArea.h"

#include "foundation/core/String.h"
#include "foundation/text/StringMatchFlags.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/projection/Projection.h"
#include "mapdata/addresses/MatchAddressText.h"
#include "mapdata/db/LayerRequest.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/objects/MapObject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ZandrivelCore {

namespace {

// Address levels with radii of their own.
constexpr int32_t KPostcodeLevel = 25;
constexpr int32_t KTownLevel = 36;
constexpr int32_t KCityLevel = 37;
// Polygons of more points are smoothed first, which keeps the tests of many
// streets against a detailed boundary cheap.
constexpr uint64_t KMostOutlinePoints = 512;
// The boundaries of settlements are of these sub-types (administrative levels).
constexpr uint32_t KFirstSettlementBoundary = 6;
constexpr uint32_t KLastSettlementBoundary = 99;

// Level 25 gives 50, 36 gives 5000, 37 and above 10000, and the rest, such as 30 or 0, fall
// through to 1000.
double RadiusMetres(int32_t level) {
    if (level == KPostcodeLevel)
        return 50;
    if (level == KTownLevel)
        return 5000;
    if (level >= KCityLevel)
        return 10000;
    return 1000;
}

Point IntegerCentre(const Rect& box) {
    // The sums are made in 64 bits so that two large coordinates cannot overflow. The division
    // truncates toward zero: 3 and 6 give 4, -6 and -3 give -4.
    return Point(int32_t((int64_t(box.minX) + box.maxX) / 2), int32_t((int64_t(box.minY) + box.maxY) / 2));
}

// Projected units per metre along x and y at the point (map units); 1 for a
// place without a projection.
Point2<double> ScaleAt(const MapObject& place, const Point& mapPoint) {
    const std::shared_ptr<const Projection> projection = place.SharedComponent();
    if (!projection)
        return {1, 1};
    return projection->ScaleAt(projection->MapUnitsToDegrees(Point2<double>(mapPoint.x, mapPoint.y)));
}

Rect Around(const Point& centre, int32_t halfWidth, int32_t halfHeight) {
    return Rect(RoundHalfAway(double(centre.x) - halfWidth), RoundHalfAway(double(centre.y) - halfHeight),
                RoundHalfAway(double(centre.x) + halfWidth), RoundHalfAway(double(centre.y) + halfHeight));
}

// The boundary polygon of a settlement point: of the "boundary/minor" polygons
// named as the place that hold its point, the first of the finest level.
MapObjectPointer SettlementBoundary(const MapObject& place, const Rect& bounds, const DataBaseList& dataBases) {
    FindParam param;
    param.layers = String(u"boundary/minor");
    param.attributes = String(u"$,name:*,int_name,alt_name");
    param.text = place.Label();
    param.condition = String(u"@=2 and @sub_type>=6");
    // A box whose minimum and maximum are equal, as for a single point, has no extent, so the
    // maximum sides move out by one: a point at (10, 20) searches 10 to 11 by 20 to 21.
    const ClipRegion clip(Rect(bounds.minX, bounds.minY, bounds.maxX + 1, bounds.maxY + 1));
    MapObjectList found = FindInDataBaseList(dataBases, param, clip, ClipRegion(Rect()));
    MapObjectPointer* best = nullptr;
    for (MapObjectPointer& candidate : found) {
        const uint32_t subType = candidate->GetFeatureInfo().SubType();
        // The condition above sets only the lower limit; the upper one is applied here.
        if (subType < KFirstSettlementBoundary || subType > KLastSettlementBoundary)
            continue;
        // Only a strictly lower sub-type replaces the best, so of 8, 7 and 7 the first 7 is kept.
        if (!best || subType < (*best)->GetFeatureInfo().SubType())
            best = &candidate;
    }
    return best ? std::move(*best) : nullptr;
}

// Trunk roads down to pedestrian roads, living streets, plain and unpaved roads.
bool IsStreetType(uint16_t type) {
    // The range test relies on the numeric order of the FeatureType values: whatever lies between
    // the two ends counts as a street.
    return (type >= FeatureType::TrunkRoad && type <= FeatureType::PedestrianRoad) ||
           type == FeatureType::LivingStreet || type == FeatureType::Road || type == FeatureType::UnpavedRoad;
}

bool TextAccepts(const MapObject& street, StringMatchFlags flags, const MString& text) {
    if (text.Empty())
        return true;
    const MatchType grade = MatchAddressText(street, text, nullptr);
    return grade != NoMatch && (grade != MatchWithEdits || flags.TestAny(StringMatchFlags::AllowEdits));
}

} // namespace

PlaceArea::PlaceArea(const MapObject& placeObject, const DataBaseList& dataBases)
    : place(&placeObject), radiusMetres(RadiusMetres(placeObject.AddressLevel())) {
    bounds = placeObject.BoundingBox();
    centre = IntegerCentre(bounds);
    const Point2<double> scale = ScaleAt(placeObject, centre);
    // One projected unit is 32 map units. At a scale of 2 projected units per metre, a metre is 64
    // map units, and a radius of 50 metres becomes a half width of 3200.
    metresPerUnitX = 1 / (32 * scale.x);
    metresPerUnitY = 1 / (32 * scale.y);
    const int32_t halfWidth = RoundHalfAway(radiusMetres * 32 * scale.x);
    const int32_t halfHeight = RoundHalfAway(radiusMetres * 32 * scale.y);
    areaRect = Around(centre, halfWidth, halfHeight);

    MapObjectPointer boundary;
    if (placeObject.ObjectType() == MapObjectType::Point &&
        IsSettlementFeatureType(placeObject.GetFeatureInfo().GetFeatureType()))
        boundary = SettlementBoundary(placeObject, bounds, dataBases);
    const MapObject& shape = boundary ? *boundary : placeObject;
    // Without a polygon, the box, centre and square set above stay as the result, and hasOutline
    // remains false.
    if (shape.ObjectType() != MapObjectType::Polygon)
        return;
    outline = Outline(shape);
    if (shape.PointCount() > KMostOutlinePoints)
        outline = outline.Smoothed(double(std::max(bounds.Width(), bounds.Height())) * 0.03125, 0);
    hasOutline = true;
    // The box comes from the outline as it now stands, perhaps smoothed, so the box test in Holds
    // fits the polygon it guards. The centre moves with it, while the half sizes and metres per
    // unit stay those measured at the first centre.
    bounds = outline.BoundingBox();
    centre = IntegerCentre(bounds);
    areaRect = Around(centre, halfWidth, halfHeight);
    areaRect.Combine(bounds);
}

bool PlaceArea::Holds(const Point& point) const {
    // The box test leaves out the maximum edges and spares the polygon test for points outside. A
    // point that fails here can still pass by the radius below.
    if (hasOutline && point.x >= bounds.minX && point.x < bounds.maxX && point.y >= bounds.minY &&
        point.y < bounds.maxY && outline.Contains(point.x, point.y))
        return true;
    // The offsets become metres on each axis before they are combined, since the two scales may
    // differ. At 1/64 metre per unit, offsets of 1920 and 2560 are 30 and 40 metres, so 50 in all,
    // which a radius of 50 still accepts.
    const double dx = (double(point.x) - centre.x) * metresPerUnitX;
    const double dy = (double(point.y) - centre.y) * metresPerUnitY;
    return std::sqrt(dx * dx + dy * dy) <= radiusMetres;
}

void FindInPlaceArea(const DataBaseList& dataBases, const FoundObjectCallback& callback, const MapObject& place,
                     StringMatchFlags flags, const MString& text, const Rect& rect) {
    const PlaceArea area(place, dataBases);
    Rect search = area.areaRect;
    if (!rect.IsEmpty())
        search.Intersect(rect);
    // A caller's rectangle that misses the area ends the find before a layer is read.
    if (search.IsEmpty())
        return;
    TLayerRequest request;
    request.region = ClipRegion(search);
    request.clipMode = ClipMode::Whole;
    request.scaleDenominator = 0;
    request.selector = RequestSelector::FindByLayer;
    for (CMapDataBase* dataBase : dataBases) {
        // Comes before the loop because the index i is used both in the layer list and in
        // LayerMayHaveRoads.
        dataBase->RefreshLayers();
        const auto& layers = dataBase->Layers();
        for (size_t i = 0; i < layers.size(); ++i) {
            if (!dataBase->LayerMayHaveRoads(i))
                continue;
            request.layerName = *layers[i];
            const std::unique_ptr<CMapDataContext> context = dataBase->CreateContext();
            if (!context->Start(request))
                continue;
            while (MapObjectPointer street = context->Next()) {
                if (!IsStreetType(street->GetFeatureInfo().GetFeatureType()) || street->Label().Empty())
                    continue;
                const Rect box = street->BoundingBox();
                // The middle of its box stands for the street, so a long road that crosses the
                // place but is centred outside the area is left out.
                if (!box.Intersects(area.bounds) || !area.Holds(IntegerCentre(box)))
                    continue;
                if (!TextAccepts(*street, flags, text))
                    continue;
                // A false answer ends the find for the remaining databases too, not just this
                // layer. The database travels with the street because SortAndDeduplicateFound
                // compares nonzero identifiers only within one database.
                if (!callback(TFoundObject{std::move(street), dataBase}))
                    return;
            }
        }
    }
}

} // namespace ZandrivelCore
