#pragma once

#include "rendering/style/BlendStyle.h"
#include "rendering/style/VariableDictionary.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class CEngine;
class StyleSheetData;

// Web Mercator tiles of 256 pixels set the zoom numbers of style sheets.
inline constexpr int32_t KStyleZoomTileSize = 256;

// What a style compile takes from a map view, so that it does not touch the view.
struct TStyleSheetContext {
    // Map-unit distances per display pixel relate through this many points per metre.
    static constexpr double KPointsPerMetre = 2834.6456692913384;

    std::shared_ptr<CEngine> engine;
    // Compiled in this order.
    std::vector<std::shared_ptr<const StyleSheetData>> styleSheets;
    VariableDictionary variables;
    std::vector<BlendStyle> blendStyles;
    // Decides scale-dependent choices in place of the scale when above 0.
    double styleScale = 0;
    // Display points per pixel.
    double resolution = 0.5;
    bool night = false;
    // Set only during a validating compile: no section is skipped.
    bool validateAll = false;
    // The scale dimensions are converted at.
    double scale = 0;

    // Stores the scale and sets the variables "scale" and "zoom" from it.
    void SetScale(double newScale);
    // Sets "night" to "1" when night is on, else removes it.
    void SetNightVariable();
};

} // namespace ZandrivelCore
