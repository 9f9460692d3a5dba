#pragma once

#include "api/framework/FrameworkObserver.h"
#include "geometry/shapes/Point.h"
#include "support/zrm1/Zrm1RoadMap.h"
#include "support/zrm1/Zrm1Writer.h"

#include <array>
#include <cstdint>

namespace ZandrivelCore::Testing {

// Counts what a framework tells its observers, one count per kind of change.
class TCountingObserver final : public MFrameworkObserver {
public:
    void OnViewChange() override { ++views; }
    void OnMapDataChange() override { ++mapData; }
    void OnStyleChange() override { ++styles; }
    void OnLayerChange() override { ++layers; }
    void OnNoticeChange() override { ++notices; }
    void OnFrameworkDestruction() override { ++destructions; }

    int views = 0;
    int mapData = 0;
    int styles = 0;
    int layers = 0;
    int notices = 0;
    int destructions = 0;
};

// A pixel of the strong red that the framework tests draw their roads in
// (0xAABBGGRR words), anti-aliased edges aside.
inline bool IsRoadRed(uint32_t word) {
    const uint32_t red = word & 0xFF, green = (word >> 8) & 0xFF, blue = (word >> 16) & 0xFF;
    return red > 200 && green < 60 && blue < 60;
}

// The framework tests' road: Storgatan, a primary road 200 m due east from
// (320 km, 6400 km) in map units of UTM zone 32 north.
constexpr int32_t KRoadX = 32 * 320000;
constexpr int32_t KRoadY = 32 * 6400000;
constexpr int32_t KRoadStep = 32 * 20;
inline const Point2<double> KRoadMiddle(KRoadX + 5 * KRoadStep, KRoadY);

// A map file of the road with the stored extent (min x, min y, max x, max y in
// map units) and extent in degrees (in 2^-21 degree; all zero for none).
inline Bytes OneRoadMap(const std::array<int32_t, 4>& extent, const std::array<int32_t, 4>& degreeExtent = {}) {
    Zrm1RoadMapOptions options;
    options.degreeExtent = degreeExtent;
    Zrm1RoadMap roadMap = BuildZrm1RoadMap(
        {{"Storgatan", {{"highway", "primary"}}, {{KRoadX, KRoadY}, {KRoadX + 10 * KRoadStep, KRoadY}}}}, options);
    roadMap.spec.extent = {extent[0], extent[1], extent[2], extent[3]};
    return WriteZrm1(roadMap.spec).bytes;
}

// Two kilometres around the road's start, and longitude 5 to 7, latitude 57 to 58.5.
constexpr std::array<int32_t, 4> KRoadMapExtent = {KRoadX - 32 * 1000, KRoadY - 32 * 1000, KRoadX + 32 * 1000,
                                                   KRoadY + 32 * 1000};
constexpr std::array<int32_t, 4> KRoadMapDegrees = {5 << 21, 57 << 21, 7 << 21, (58 << 21) + (1 << 20)};

} // namespace ZandrivelCore::Testing
