#pragma once

// Data bases for the tests of finds across data bases.

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/addresses/AddressFindParam.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/db/WritableMapDataBase.h"
#include "mapdata/find/FindRequest.h"
#include "support/FoundObjectTestSupport.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ZandrivelCore::Testing {

// A transverse Mercator on the prime meridian with scale 1 there: near the
// origin a map unit is 1/32 m on the ground.
inline std::shared_ptr<const Projection> MeridianProjection() {
    static const std::shared_ptr<const Projection> projection =
        MakeProjection(String("+proj=tmerc +lat_0=0 +lon_0=0 +k=1 +x_0=0 +y_0=0 +ellps=WGS84 +units=m +no_defs"));
    return projection;
}

// An in-memory map holding the objects, each under a new identifier of the
// map's own (their identifiers and keys are not used), on the projection
// (none when null).
inline std::unique_ptr<CMemoryMapDataBase> MakeMemoryMap(const std::vector<TObjectSpec>& objects,
                                                         std::shared_ptr<const Projection> projection = nullptr) {
    MapDataBaseSpec spec;
    spec.projection = std::move(projection);
    auto map = std::make_unique<CMemoryMapDataBase>(spec);
    for (const TObjectSpec& object : objects) {
        Contour contour;
        for (const Point& point : object.points)
            contour.Points().push_back(OutlinePoint(point));
        contour.SetClosed(object.type == MapObjectType::Polygon);
        uint64_t identifier = 0;
        map->InsertOrReplace(object.type, String(object.layer), contour, String(object.attributes),
                             FeatureInfo::FromWord(object.word), identifier, ExistingObject::Keep);
    }
    return map;
}

// A data base whose text and address finds hand out copies of prepared
// objects whatever they are asked, and note what they were asked; it has no
// layers to query. Set failure to make every find throw it.
class TPreparedFindDataBase final : public CMapDataBase {
public:
    explicit TPreparedFindDataBase(std::vector<TObjectSpec> objects) : m_objects(std::move(objects)) {}

    std::unique_ptr<CMapDataContext> CreateContext() override { throw Result(Result::Unimplemented); }

    void Find(MapObjectCallback callback, const TFindRequest& request, std::optional<FindDeadline>) override {
        requests.push_back(request);
        Deliver(callback);
    }

    void FindAddress(MapObjectCallback callback, const AddressFindParam&, const AbbreviationDictionary*) override {
        ++addressFinds;
        Deliver(callback);
    }

    std::vector<TFindRequest> requests;
    int addressFinds = 0;
    std::optional<uint32_t> failure;

private:
    void Deliver(const MapObjectCallback& callback) {
        if (failure)
            throw Result(*failure);
        for (const TObjectSpec& object : m_objects)
            if (!callback(MakeObject(object)))
                return;
    }

    std::vector<TObjectSpec> m_objects;
};

} // namespace ZandrivelCore::Testing
