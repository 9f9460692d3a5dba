#include "graphics/bitmap/WritePng.h"

#include "foundation/core/CallbackBarrier.h"
#include "foundation/core/Result.h"
#include "foundation/io/OutputStream.h"
#include "graphics/bitmap/Bitmap.h"

#include <algorithm>
#include <csetjmp>
#include <vector>

#include <png.h>

namespace ZandrivelCore {

namespace {

// Everything libpng reads, prepared before the jump buffer is set so that no
// object with a destructor lives in a frame that libpng may leave by longjmp.
struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    bool indexed = false;
    std::vector<png_color> colors;
    std::vector<png_byte> alphas;
    std::vector<uint8_t> straightPixels;
    std::vector<png_bytep> rows;
};

// Kept by the caller of RunPngWrite, whose frame holds the jump buffer, so the
// longjmp of png_error never passes over the barrier's destructor.
struct PngWriteContext {
    OutputStream* stream = nullptr;
    TCallbackBarrier barrier;
};

// Undoes premultiplication; a channel above its alpha, which premultiplied
// data never holds, saturates instead of overflowing its byte.
uint8_t Unpremultiply(uint32_t channel, uint32_t alpha) {
    double straight = channel / (alpha / 255.0);
    return uint8_t(std::min(straight, 255.0));
}

void StraightChannels(uint32_t alpha, uint32_t& red, uint32_t& green, uint32_t& blue) {
    if (alpha == 255)
        return;
    if (alpha == 0) {
        red = green = blue = 0;
        return;
    }
    red = Unpremultiply(red, alpha);
    green = Unpremultiply(green, alpha);
    blue = Unpremultiply(blue, alpha);
}

void PrepareIndexed(const Bitmap& bitmap, PngImage& image) {
    const Palette& palette = *bitmap.Palette();
    for (size_t i = 0; i < palette.Size(); ++i) {
        Color entry = palette.Entry(i);
        uint32_t red = entry.Red(), green = entry.Green(), blue = entry.Blue(), alpha = entry.Alpha();
        StraightChannels(alpha, red, green, blue);
        image.colors.push_back(png_color{png_byte(red), png_byte(green), png_byte(blue)});
        image.alphas.push_back(png_byte(alpha));
    }
    image.indexed = true;
    image.rows.resize(size_t(bitmap.Height()));
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        image.rows[size_t(y)] = const_cast<png_bytep>(bitmap.Row(y));
}

// Rows stay alpha, blue, green, red; libpng reorders them by its transforms.
void PrepareRgba(const Bitmap& bitmap, PngImage& image) {
    size_t rowBytes = size_t(bitmap.Width()) * 4;
    image.straightPixels.resize(rowBytes * size_t(bitmap.Height()));
    image.rows.resize(size_t(bitmap.Height()));
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* source = bitmap.Row(y);
        uint8_t* target = image.straightPixels.data() + size_t(y) * rowBytes;
        image.rows[size_t(y)] = target;
        for (int32_t x = 0; x < bitmap.Width(); ++x, source += 4, target += 4) {
            uint32_t alpha = source[0], blue = source[1], green = source[2], red = source[3];
            StraightChannels(alpha, red, green, blue);
            target[0] = uint8_t(alpha);
            target[1] = uint8_t(blue);
            target[2] = uint8_t(green);
            target[3] = uint8_t(red);
        }
    }
}

void PngWriteCallback(png_structp png, png_bytep data, size_t length) {
    auto* context = static_cast<PngWriteContext*>(png_get_io_ptr(png));
    if (context->barrier.Run([&] { context->stream->Write(data, length); }))
        return;
    // Leaves by longjmp, so only once Run has returned and its handler has
    // finished: no frame with a destructor lies between here and the setjmp.
    png_error(png, "output stream failed");
}

// True when libpng wrote the image; false when it gave up through its error handler.
bool RunPngWrite(png_structp png, png_infop info, PngImage& image, PngWriteContext& context) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, image.width, image.height, 8,
                 image.indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.indexed) {
        png_set_PLTE(png, info, image.colors.data(), int(image.colors.size()));
        png_set_tRNS(png, info, image.alphas.data(), int(image.alphas.size()), nullptr);
    }
    png_set_rows(png, info, image.rows.data());
    png_set_write_fn(png, &context, PngWriteCallback, nullptr);
    int transforms = image.indexed ? PNG_TRANSFORM_IDENTITY : PNG_TRANSFORM_BGR | PNG_TRANSFORM_SWAP_ALPHA;
    png_write_png(png, info, transforms, nullptr);
    return true;
}

void WritePngImage(PngImage& image, OutputStream& stream) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        throw Result(Result::PngWriteFailed);
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw Result(Result::PngWriteFailed);
    }
    PngWriteContext context;
    context.stream = &stream;
    bool written = RunPngWrite(png, info, image, context);
    png_destroy_write_struct(&png, &info);
    context.barrier.RethrowIfCaught();
    if (!written)
        throw Result(Result::PngWriteFailed);
}

bool HasPalette(const Bitmap& bitmap) { return bitmap.Palette() && bitmap.Palette()->Size() > 0; }

void WritePngOrThrow(const Bitmap& bitmap, OutputStream& stream, PngPalette palette) {
    BitmapType type = bitmap.Type();
    if (type != BitmapType::Color32 && type != BitmapType::Palette8)
        throw Result(Result::Unimplemented);
    // An image without pixels is no PNG (libpng refuses a zero size too); it is
    // refused before a row table is built for the 2^31 - 1 rows a record may give.
    if (bitmap.Empty())
        throw Result(Result::PngWriteFailed);
    PngImage image;
    image.width = uint32_t(bitmap.Width());
    image.height = uint32_t(bitmap.Height());
    if (type == BitmapType::Palette8) {
        // One-byte indices can only be described to libpng as indexed pixels,
        // whatever the palette option says.
        if (!HasPalette(bitmap))
            throw Result(Result::NoPalette);
        PrepareIndexed(bitmap, image);
        WritePngImage(image, stream);
    } else if (palette == PngPalette::On) {
        Bitmap quantized = bitmap.Quantize();
        PrepareIndexed(quantized, image);
        WritePngImage(image, stream);
    } else {
        PrepareRgba(bitmap, image);
        WritePngImage(image, stream);
    }
}

} // namespace

uint32_t WritePng(const Bitmap& bitmap, uint32_t& code, OutputStream& stream, PngPalette palette) {
    code = Result::Success;
    code = ResultOf([&] { WritePngOrThrow(bitmap, stream, palette); });
    return code;
}

} // namespace ZandrivelCore
