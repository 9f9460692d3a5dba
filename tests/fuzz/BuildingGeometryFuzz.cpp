// Building footprints with the attribute texts a map gives them, through the
// GPU renderer's building builders: heights, colours, roof shapes and
// directions come from outside data and must give bounded, finite geometry.
//
// Input: nine lines of text (top, bottom, roof height, building colour, roof
// colour, roof shape, roof direction, roof slope direction, roof orientation),
// then the footprint: 16-bit x, y pairs (least significant byte first) in
// tile units scaled by 8, a pair with x = 0x7FFF ending a contour.

#include "fuzz/FuzzSupport.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Outline.h"
#include "gpu/groups/BuildingGeometry.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 4096;
constexpr size_t KAttributeTexts = 9;
constexpr size_t KMaxContours = 8;
constexpr size_t KMaxPoints = 64;
constexpr int16_t KContourEnd = 0x7FFF;
// 64 rings × 6 vertices for every point of every contour, walls and a
// triangulated roof besides: nothing reaches this bound.
constexpr size_t KMaxVertices = KMaxContours * KMaxPoints * (64 * 6 + 64);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    std::vector<String> texts;
    size_t position = 0;
    while (texts.size() < KAttributeTexts) {
        size_t end = position;
        while (end < size && data[end] != '\n')
            end++;
        texts.emplace_back(reinterpret_cast<const char*>(data + position), end - position);
        position = end < size ? end + 1 : end;
    }
    Outline footprint;
    Contour* contour = nullptr;
    for (; position + 3 < size; position += 4) {
        const int16_t x = int16_t(data[position] | data[position + 1] << 8);
        const int16_t y = int16_t(data[position + 2] | data[position + 3] << 8);
        if (x == KContourEnd || !contour) {
            if (footprint.ContourCount() == KMaxContours)
                break;
            contour = &footprint.AppendContour();
            contour->SetClosed(true);
            if (x == KContourEnd)
                continue;
        }
        if (contour->Points().size() < KMaxPoints)
            contour->Points().emplace_back(int32_t(x) * 8, int32_t(y) * 8);
    }
    TBuildingAttributes attributes;
    Text* fields[KAttributeTexts] = {&attributes.top,
                                     &attributes.bottom,
                                     &attributes.roofHeight,
                                     &attributes.buildingColour,
                                     &attributes.roofColour,
                                     &attributes.roofShape,
                                     &attributes.roofDirection,
                                     &attributes.roofSlopeDirection,
                                     &attributes.roofOrientation};
    for (size_t i = 0; i < KAttributeTexts; i++)
        *fields[i] = Text(texts[i]);
    std::vector<float> positions;
    std::vector<uint8_t> colours;
    TBuildingGeometry geometry(TBuildingTarget{&positions, &colours, 8.0, 12.5});
    geometry.AddBuilding(footprint, attributes, Color(0x80C0A080), Color(0xFF336699));
    Fuzz::Require(positions.size() == colours.size(), "one colour a vertex");
    Fuzz::Require(positions.size() % 9 == 0, "whole triangles");
    Fuzz::Require(positions.size() / 3 <= KMaxVertices, "bounded output");
    for (float value : positions)
        Fuzz::Require(std::isfinite(value), "finite vertices");
    Fuzz::Keep(positions.size());
    return 0;
}
