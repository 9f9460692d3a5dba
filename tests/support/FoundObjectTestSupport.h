#pragma once

// Map objects built from a short description, for the tests of finding,
// ranking and address matching.

#include "foundation/core/String.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Point.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZandrivelCore::Testing {

// The feature-info word of a three-letter non-route type with a sub-type.
inline uint32_t NonRouteWord(const char (&letters)[4], uint32_t subType = 0) {
    return FeatureInfo(FeatureType::FromLetters(letters)).Word() | subType << 21;
}

// The feature-info word of a route type.
inline uint32_t RouteWord(uint16_t type) { return FeatureInfo(type).Word(); }

// What a test object is made of.
struct TObjectSpec {
    const char* layer = "test";
    MapObjectType type = MapObjectType::Point;
    uint32_t word = FeatureInfo::KDefaultWord;
    // The label, then a zero unit and name=value per attribute.
    std::u16string attributes{};
    // Map units; a polygon's single contour is closed.
    std::vector<Point> points{};
    uint64_t identifier = 0;
    int64_t key = 0;
    std::shared_ptr<const Projection> projection{};
};

inline std::unique_ptr<CBasicMapObject> MakeObject(const TObjectSpec& spec) {
    auto object = NewBasicMapObject(std::make_shared<const String>(spec.layer), spec.type, spec.projection,
                                    spec.identifier, spec.key);
    object->SetFeatureInfo(FeatureInfo::FromWord(spec.word));
    object->SetStringAttributes(String(spec.attributes));
    if (!spec.points.empty()) {
        Contour& contour = object->AppendContour();
        for (const Point& point : spec.points)
            contour.Points().push_back(OutlinePoint(point));
        contour.SetClosed(spec.type == MapObjectType::Polygon);
    }
    return object;
}

} // namespace ZandrivelCore::Testing
