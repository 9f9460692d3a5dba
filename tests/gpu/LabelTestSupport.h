#pragma once

#include "geometry/shapes/Rect.h"
#include "gpu/labels/LabelSet.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/LabelHandler.h"
#include "graphics/paint/Color.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace ZandrivelCore::Testing {

// A 32-bit label bitmap of one colour (bytes alpha, blue, green, red, as given).
inline Bitmap SolidLabelBitmap(int32_t width, int32_t height, Color color) {
    Bitmap bitmap(BitmapType::Color32, width, height);
    for (int32_t row = 0; row < height; row++) {
        uint8_t* pixel = bitmap.Row(row);
        for (int32_t column = 0; column < width; column++, pixel += 4) {
            pixel[0] = uint8_t(color.Alpha());
            pixel[1] = uint8_t(color.Blue());
            pixel[2] = uint8_t(color.Green());
            pixel[3] = uint8_t(color.Red());
        }
    }
    return bitmap;
}

inline TPlacedLabel SolidPlacedLabel(int32_t x, int32_t y, int32_t width, int32_t height, Color color) {
    return TPlacedLabel{SolidLabelBitmap(width, height, color), x, y};
}

// The labels in a vector: they move only, which an initializer list cannot.
template <typename... TLabels>
std::vector<TPlacedLabel> PlacedLabels(TLabels&&... labels) {
    std::vector<TPlacedLabel> list;
    (list.push_back(std::forward<TLabels>(labels)), ...);
    return list;
}

// Keeps what the engine's label placement hands over, as the label thread
// does: a copy of each bitmap and its top left corner.
class CLabelTestCollector final : public MLabelHandler {
public:
    void HandleLabel(const Bitmap& bitmap, const Rect& rect) override {
        labels.push_back(TPlacedLabel{bitmap.Clone(), rect.minX, rect.minY});
    }
    std::vector<TPlacedLabel> labels;
};

} // namespace ZandrivelCore::Testing
