#pragma once

#include "api/framework/FrameworkObserver.h"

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

} // namespace ZandrivelCore::Testing
