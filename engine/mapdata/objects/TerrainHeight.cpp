#include "geometry/transform/AffineTransform.h"
#include "graphics/bitmap/Bitmap.h"
#include "mapdata/objects/MapObject.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

namespace {

// The height of no sample.
constexpr double KNoHeight = -32768;

// A finite grid coordinate held to the cells 0 to count - 1.
double ClampToCells(double value, int32_t count) { return std::clamp(value, 0.0, double(count - 1)); }

// Reads the big-endian signed 16-bit samples of a type-16 bitmap.
class TSampleGrid {
public:
    explicit TSampleGrid(const Bitmap& bitmap) noexcept : m_bitmap(bitmap), m_samplesPerRow(bitmap.RowBytes() / 2) {}

    double At(int32_t column, int32_t row) const noexcept {
        const uint8_t* sample = m_bitmap.Pixels() + (size_t(row) * m_samplesPerRow + size_t(column)) * 2;
        return double(int16_t(uint16_t(sample[0] << 8 | sample[1])));
    }

    // The value between two samples of a row, weight wx on the first; a
    // missing sample gives way to the other unblended.
    double AlongRow(int32_t column, int32_t row, double wx) const noexcept {
        const double a = At(column, row);
        if (wx >= 1)
            return a;
        const double b = At(column + 1, row);
        return Blend(a, b, wx);
    }

    static double Blend(double a, double b, double weightOfA) noexcept {
        if (a == KNoHeight)
            return b;
        if (b == KNoHeight)
            return a;
        return weightOfA * a + (1 - weightOfA) * b;
    }

private:
    const Bitmap& m_bitmap;
    size_t m_samplesPerRow;
};

// Bilinear interpolation of 16-bit heights at a grid position inside the grid.
double InterpolatedHeight(const Bitmap& bitmap, double gx, double gy) {
    const TSampleGrid grid(bitmap);
    const int32_t column = int32_t(gx);
    const int32_t row = int32_t(gy);
    const double wx = column == bitmap.Width() - 1 ? 1 : 1 - (gx - std::floor(gx));
    const double wy = row == bitmap.Height() - 1 ? 1 : 1 - (gy - std::floor(gy));
    const double first = grid.AlongRow(column, row, wx);
    if (wy >= 1)
        return first;
    return TSampleGrid::Blend(first, grid.AlongRow(column, row + 1, wx), wy);
}

// The nearest coded byte: 0 no data, then 100 ft steps from -1400 ft up to
// 18000 ft at 195, and 200 ft steps above, to 30000 ft at 255.
double CodedHeight(const Bitmap& bitmap, double gx, double gy) {
    const int32_t column = RoundHalfAway(gx);
    const int32_t row = RoundHalfAway(gy);
    const int32_t code = bitmap.Row(row)[column];
    if (code == 0)
        return KNoHeight;
    const int32_t feet = code <= 195 ? 100 * code - 1500 : 200 * code - 21000;
    return feet * 0.3048;
}

} // namespace

bool MapObject::TerrainHeight(const Point2<double>& mapPoint, TerrainSamples samples, const AffineTransform* mapToGrid,
                              double& height) const {
    height = KNoHeight;
    const Bitmap* array = ArrayData();
    const BitmapType wanted = samples == TerrainSamples::Signed16Bit ? BitmapType::Alpha16 : BitmapType::Alpha8;
    // A grid without cells has no place to clamp a position to.
    if (!array || array->Type() != wanted || array->Empty())
        return false;
    AffineTransform inverse;
    if (!mapToGrid) {
        const AffineTransform* transform = ArrayTransform();
        if (!transform)
            return false;
        inverse = *transform;
        inverse.Invert();
        mapToGrid = &inverse;
    }
    Point2<double> grid = mapPoint;
    mapToGrid->Transform(grid);
    // A transform holding infinities or NaN puts the point nowhere on the
    // grid; clamping such a position would invent a sample for it.
    if (!std::isfinite(grid.x) || !std::isfinite(grid.y))
        return false;
    const double gx = ClampToCells(grid.x, array->Width());
    const double gy = ClampToCells(grid.y, array->Height());
    height = samples == TerrainSamples::Signed16Bit ? InterpolatedHeight(*array, gx, gy) : CodedHeight(*array, gx, gy);
    return height != KNoHeight;
}

} // namespace ZandrivelCore
