/*
 * Prepares bitmaps for use as tile textures: works out which pixels of an image fall inside a
 * tile, and rewrites colours from the engine's byte order to red, green, blue, alpha. Both texture
 * makers first bring their input to 32-bit pixels through one shared helper, then write into a new
 * bitmap, so the input stays as it was. A texel they do not write keeps the zeros of the new
 * bitmap.
 */
#include "gpu/groups/TextureImages.h"

#include "geometry/shapes/Point.h"
#include "gpu/drawdata/TileUnits.h"
#include "graphics/paint/Color.h"

#include <cmath>

namespace ZandrivelCore {

namespace {

// Any bitmap as 32-bit colour pixels in the engine's byte order (alpha, blue,
// green, red): palette images through their palette, others through their
// pixel reader, so that no later pass reads a narrower pixel as four bytes.
Bitmap TextureColourPixels(const Bitmap& image) {
    if (image.Empty())
        return Bitmap(BitmapType::Color32, 0, 0);
    if (image.Type() == BitmapType::Color32)
        return image.Clone();
    // An 8-bit image with a palette, its own or the style's colour table for
    // terrain heights, reads its bytes as indices.
    if (image.BitsPerPixel() == 8 && image.Palette())
        return image.ExpandPaletteToRgba();
    Bitmap colours(BitmapType::Color32, image.Width(), image.Height());
    const PixelReadFunction read = image.PixelReader();
    for (int32_t row = 0; row < image.Height(); row++) {
        uint8_t* out = colours.Row(row);
        for (int32_t column = 0; column < image.Width(); column++) {
            const Color colour = read(image, uint32_t(column), uint32_t(row));
            out[column * 4] = uint8_t(colour.Alpha());
            out[column * 4 + 1] = uint8_t(colour.Blue());
            out[column * 4 + 2] = uint8_t(colour.Green());
            out[column * 4 + 3] = uint8_t(colour.Red());
        }
    }
    return colours;
}

// Reverses the byte order and drops the alpha: 128, 10, 20, 30 becomes 30, 20, 10, 255.
void WriteOpaqueTexel(uint8_t* out, const uint8_t* engineOrder) {
    out[0] = engineOrder[3];
    out[1] = engineOrder[2];
    out[2] = engineOrder[1];
    out[3] = 255;
}

} // namespace

TTileImagePlace PlaceImageInTile(const Rect& boundsUnits, int32_t widthPixels, int32_t heightPixels) {
    TTileImagePlace place;
    const double x0 = boundsUnits.minX, y0 = boundsUnits.minY, x1 = boundsUnits.maxX, y1 = boundsUnits.maxY;
    // A box without width or height, or turned inside out, gets the default place, which is empty;
    // this also keeps the divisions below from dividing by zero.
    if (!(x1 > x0) || !(y1 > y0) || widthPixels <= 0 || heightPixels <= 0)
        return place;
    // With H for the tile's half width, a box from -1.5 H to 0.5 H gives left 0.25 and right 1, so
    // an image 100 pixels wide keeps columns 25 to 99. A box wholly outside gives a left of 1 or
    // more, or a right of 0 or less.
    const double left = x0 < -KTileHalfWidthUnits ? (-KTileHalfWidthUnits - x0) / (x1 - x0) : 0;
    const double right = x1 > KTileHalfWidthUnits ? 1 - (x1 - KTileHalfWidthUnits) / (x1 - x0) : 1;
    const double top = y0 < -KTileHalfWidthUnits ? (-KTileHalfWidthUnits - y0) / (y1 - y0) : 0;
    const double bottom = y1 > KTileHalfWidthUnits ? 1 - (y1 - KTileHalfWidthUnits) / (y1 - y0) : 1;
    place.x0 = std::max(x0, -KTileHalfWidthUnits);
    place.x1 = std::min(x1, KTileHalfWidthUnits);
    place.y0 = std::max(y0, -KTileHalfWidthUnits);
    place.y1 = std::min(y1, KTileHalfWidthUnits);
    place.pixels = Rect(RoundHalfAway(widthPixels * left), RoundHalfAway(heightPixels * top),
                        RoundHalfAway(widthPixels * right), RoundHalfAway(heightPixels * bottom));
    // Catches boxes outside the tile, and slivers: 10 columns times a share of 0.04 round to 0.
    place.empty = place.pixels.maxX <= place.pixels.minX || place.pixels.maxY <= place.pixels.minY;
    return place;
}

Bitmap OpaqueColourTexture(const Bitmap& image) {
    const Bitmap source = TextureColourPixels(image);
    Bitmap texture(BitmapType::Color32, source.Width(), source.Height());
    const int32_t width = source.Width(), height = source.Height();
    for (int32_t row = 0; row < height; row++) {
        const uint8_t* in = source.Row(row);
        uint8_t* out = texture.Row(row);
        for (int32_t column = 0; column < width; column++) {
            const uint8_t* pixel = in + column * 4;
            uint8_t* texel = out + column * 4;
            // Byte 0 is alpha in the engine's order, and pixel[4] is the alpha of the pixel to the
            // right. Neighbours are read from the source, so colour spreads by one texel, to the
            // left and upwards.
            if (pixel[0] != 0) {
                WriteOpaqueTexel(texel, pixel);
            } else if (column + 1 < width && pixel[4] != 0) {
                WriteOpaqueTexel(texel, pixel + 4);
            } else if (row + 1 < height && source.Row(row + 1)[column * 4] != 0) {
                WriteOpaqueTexel(texel, source.Row(row + 1) + column * 4);
            }
            // Any other pixel stays 0, 0, 0, 0 as the new bitmap was made:
            // its bytes in the engine's order would read as a colour.
        }
    }
    return texture;
}

Bitmap PatternTexture(const Bitmap& pattern, uint32_t fillAlpha) {
    const Bitmap source = TextureColourPixels(pattern);
    Bitmap texture(BitmapType::Color32, source.Width(), source.Height());
    const bool scaled = fillAlpha < 255;
    // An alpha of 255 or more changes nothing; at 128 a byte of 200 becomes 100 (100.39 rounded).
    const auto scale = [&](uint8_t byte) {
        return scaled ? uint8_t(std::lround(double(byte) * double(fillAlpha) / 255.0)) : byte;
    };
    for (int32_t row = 0; row < source.Height(); row++) {
        const uint8_t* in = source.Row(row);
        uint8_t* out = texture.Row(row);
        for (int32_t column = 0; column < source.Width(); column++) {
            const uint8_t* pixel = in + column * 4;
            // Skipped so that colour bytes under zero alpha do not reach the texture, where
            // premultiplied blending would add them.
            if (pixel[0] == 0)
                continue;
            uint8_t* texel = out + column * 4;
            texel[0] = scale(pixel[3]);
            texel[1] = scale(pixel[2]);
            texel[2] = scale(pixel[1]);
            texel[3] = scale(pixel[0]);
        }
    }
    return texture;
}

} // namespace ZandrivelCore
