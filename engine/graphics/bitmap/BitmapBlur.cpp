#include "graphics/bitmap/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace ZandrivelCore {

namespace {

constexpr int GaussianRadiusLimit = 4;
constexpr int BoxRadiusLimit = 32;
constexpr uint32_t MaxKernelSum = 65280;
constexpr size_t StackScratchBytes = 256;

// Gaussian weights for radii 1 to 4; each row sums to 255.
constexpr uint8_t GaussianWeights[GaussianRadiusLimit][2 * GaussianRadiusLimit + 1] = {
    {3, 249, 3},
    {2, 50, 151, 50, 2},
    {1, 14, 62, 101, 62, 14, 1},
    {1, 6, 25, 58, 75, 58, 25, 6, 1},
};

} // namespace

std::vector<uint8_t> Bitmap::BlurWeights(BlurKernel kind, double radius) {
    if (kind == BlurKernel::Box && radius == 1.0)
        return {85, 85, 85};
    int limit = kind == BlurKernel::Gaussian ? GaussianRadiusLimit : BoxRadiusLimit;
    double ceiling = std::ceil(radius);
    // Written so that a NaN radius takes the smallest kernel.
    int r = !(ceiling >= 1) ? 1 : ceiling >= limit ? limit : int(ceiling);
    size_t n = size_t(2 * r + 1);
    if (kind == BlurKernel::Gaussian) {
        const uint8_t* row = GaussianWeights[r - 1];
        return std::vector<uint8_t>(row, row + n);
    }
    double s = radius > 0.5 ? radius : 0.5;
    if (s == std::floor(s))
        return std::vector<uint8_t>(n, uint8_t(255 / n));
    int inner = int(std::floor(255 / (2 * s + 1)));
    int end = ((2 - int(n)) * inner + 255) / 2;
    std::vector<uint8_t> kernel(n, uint8_t(inner));
    kernel.front() = kernel.back() = uint8_t(end);
    return kernel;
}

namespace {

// One pass along a line of count bytes whose elements lie step bytes apart.
void BlurLine(uint8_t* line, size_t count, size_t step, const std::vector<uint8_t>& kernel, uint8_t* scratch) {
    int64_t r = int64_t(kernel.size() / 2);
    for (size_t x = 0; x < count; ++x) {
        uint32_t sum = 0;
        for (size_t k = 0; k < kernel.size(); ++k) {
            int64_t position = int64_t(x) - r + int64_t(k);
            if (position >= 0 && position < int64_t(count))
                sum += uint32_t(kernel[k]) * line[size_t(position) * step];
        }
        scratch[x] = uint8_t(std::min(sum, MaxKernelSum) >> 8);
    }
    for (size_t x = 0; x < count; ++x)
        line[x * step] = scratch[x];
}

} // namespace

Bitmap Bitmap::Blur(BlurKernel kernel, double radius) const {
    if (m_type != BitmapType::Alpha8 || m_palette)
        return Clone();
    // Growing a mask without pixels by the kernel would allocate its rows, up
    // to 2^31 - 1 of them from a record, only to blur zeros.
    if (Empty())
        return Bitmap();
    std::vector<uint8_t> weights = BlurWeights(kernel, radius);
    int32_t r = int32_t(weights.size() / 2);
    // A one-row mask of 2 GB is still a bitmap, and its grown width must fit.
    if (std::max(m_width, m_height) > std::numeric_limits<int32_t>::max() - 2 * r)
        throw std::bad_alloc();
    int32_t width = m_width + 2 * r;
    int32_t height = m_height + 2 * r;
    Bitmap result(BitmapType::Alpha8, width, height);
    for (int32_t y = 0; y < m_height; ++y)
        std::memcpy(result.Row(y + r) + r, Row(y), size_t(m_width));

    size_t scratchSize = size_t(std::max(width, height));
    uint8_t stackScratch[StackScratchBytes];
    std::vector<uint8_t> heapScratch;
    uint8_t* scratch = stackScratch;
    if (scratchSize > StackScratchBytes) {
        heapScratch.resize(scratchSize);
        scratch = heapScratch.data();
    }
    for (int32_t y = r; y < m_height + r; ++y)
        BlurLine(result.Row(y), size_t(width), 1, weights, scratch);
    for (int32_t x = 0; x < width; ++x)
        BlurLine(result.Pixels() + x, size_t(height), result.RowBytes(), weights, scratch);

    uint8_t* bytes = result.Pixels();
    for (size_t i = 0; i < result.StorageBytes(); ++i) {
        if (bytes[i] != 0 && bytes[i] != 255)
            bytes[i] = uint8_t(std::min(6 * uint32_t(bytes[i]), 255u));
    }
    return result;
}

} // namespace ZandrivelCore
