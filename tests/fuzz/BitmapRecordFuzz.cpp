// Bitmap records, and what drawing does with a bitmap read from one: the
// first byte picks the blur kernel and radius, the next four a crop rectangle
// and the trimmed edges; the rest is the record.

#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "fuzz/FuzzSupport.h"
#include "geometry/shapes/Rect.h"
#include "graphics/bitmap/Bitmap.h"

#include <cstddef>
#include <cstdint>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 64 * 1024;

// Adding up all StorageBytes() bytes makes each result's whole storage be read, not just its size.
// The unsigned total may wrap without harm, and an empty storage adds nothing beyond the width and
// height.
uint64_t Sum(const Bitmap& bitmap) {
    uint64_t sum = uint64_t(bitmap.Width()) + uint64_t(bitmap.Height());
    const uint8_t* pixels = bitmap.Pixels();
    for (size_t i = 0; i < bitmap.StorageBytes(); ++i)
        sum += pixels[i];
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    Fuzz::TInput input(data, size);
    const uint8_t blur = input.Byte();
    // Bit 0 is the kernel, bits 1 to 3 the whole pixels of the radius and bit 4 a half pixel: 0x15
    // gives Gaussian with radius 2 + 0.5 = 2.5.
    const auto kernel = blur & 1 ? BlurKernel::Gaussian : BlurKernel::Box;
    // Radii up to 7.5 pixels: larger ones only grow the output.
    const double radius = ((blur >> 1) & 7) + ((blur >> 4) & 1) * 0.5;
    // Signed bytes let the crop start anywhere from -128 to 127, so also left of or above the
    // bitmap.
    const int8_t cropX = int8_t(input.Byte()), cropY = int8_t(input.Byte());
    const uint8_t cropSize = input.Byte();
    const uint8_t edges = input.Byte();
    size_t recordLength = input.Left();
    const uint8_t* record = input.Bytes(recordLength);

    MemoryInputStream stream(record, recordLength);
    uint32_t code = 0;
    const Bitmap bitmap = Bitmap::Read(stream, code);
    // A refusal must leave no storage behind, and the run ends here because there are no pixels to
    // draw with.
    if (code != 0) {
        Fuzz::Require(bitmap.Empty() && bitmap.StorageBytes() == 0, "a refused record gives the empty bitmap");
        return 0;
    }
    Fuzz::Require(bitmap.StorageBytes() == size_t(bitmap.RowBytes()) * size_t(bitmap.Height()),
                  "the storage is row bytes times height");

    uint64_t sum = Sum(bitmap.Quantize()) + Sum(bitmap.Blur(kernel, radius)) + Sum(bitmap.ExpandPaletteToRgba());
    // The low four bits are the width and the high four the height, each 0 to 15: 0x25 gives 5 by
    // 2, and 0 an empty rectangle.
    Rect crop(cropX, cropY, cropX + (cropSize & 15), cropY + (cropSize >> 4));
    sum += Sum(bitmap.Crop(crop));
    Rect kept;
    sum += Sum(bitmap.Trimmed(edges & TrimAllEdges, kept));
    // The coordinates are not reduced to the bitmap's size: they start at (0, 0) and reach
    // (118785, 1570935) at i = 15, so the reader has to cope with positions outside. An empty
    // bitmap has no pixel to give and is skipped.
    if (!bitmap.Empty()) {
        const PixelReadFunction read = bitmap.PixelReader();
        for (uint32_t i = 0; i < 16; ++i)
            sum += read(bitmap, i * 7919u, i * 104729u).Word();
    }

    MemoryOutputStream written;
    // Whatever Read accepted must survive a round trip: Serialize has to return 0, and its bytes
    // must read back with the same type, dimensions, row bytes and sum.
    Fuzz::Require(bitmap.Serialize(written) == 0, "a bitmap read writes");
    MemoryInputStream again(written.Bytes().data(), written.Bytes().size());
    const Bitmap reread = Bitmap::Read(again, code);
    Fuzz::Require(code == 0, "a written record reads back");
    Fuzz::Require(reread.Type() == bitmap.Type() && reread.Width() == bitmap.Width() &&
                      reread.Height() == bitmap.Height() && reread.RowBytes() == bitmap.RowBytes() &&
                      Sum(reread) == Sum(bitmap),
                  "a written record reads back the same");
    Fuzz::Keep(sum);
    return 0;
}
