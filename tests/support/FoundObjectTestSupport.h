#pragma once

// Map objects built from a short description, for the tests of finding,
// ranking and address matching.

#include "foundation/core/String.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Point.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "support/FeatureWordTestSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZandrivelCore::Testing {

// The word of a three-letter non-route type with a sub-type, at level 0.
inline uint32_t LetterTypeWord(const char (&letters)[4], uint32_t subType = 0) {
    return Test::NonRouteWord(0, FeatureType::FromLetters(letters), subType);
}

// The word of a plain route of the route type, at level 0.
inline uint32_t RouteTypeWord(uint16_t type) { return Test::RouteWord(uint32_t(RouteStatus::Route), 0, type); }

// The words of the places and roads the find and address tests build.
inline const uint32_t KBuildingWord = LetterTypeWord("bui");
inline const uint32_t KParkWord = LetterTypeWord("par");
inline const uint32_t KPositionWord = LetterTypeWord("pos");
inline const uint32_t KPostcodeWord = LetterTypeWord("pco");
inline const uint32_t KTownWord = LetterTypeWord("tow");
inline const uint32_t KCityWord = LetterTypeWord("cit");
inline const uint32_t KResidentialWord = RouteTypeWord(FeatureType::ResidentialRoad);
inline const uint32_t KServiceWord = RouteTypeWord(FeatureType::ServiceRoad);
inline const uint32_t KPathWord = RouteTypeWord(FeatureType::Path);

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
