#pragma once

#include "geometry/shapes/Rect.h"
#include "graphics/bitmap/Bitmap.h"

#include <cstdint>

namespace ZandrivelCore {

// Where an image object's bitmap goes in a tile: its quad in tile units,
// clipped to the tile square, and the pixels of the bitmap under that quad.
struct TTileImagePlace {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Columns and rows of the bitmap, right and bottom exclusive.
    Rect pixels;
    // No pixel falls inside the tile: the object is skipped.
    bool empty = true;
};

// The place of a bitmap of the size over a bounding box in tile units: the
// box clipped to the tile square, and the fractions it keeps taken of the
// bitmap's columns and rows (rounded half away from zero).
TTileImagePlace PlaceImageInTile(const Rect& boundsUnits, int32_t widthPixels, int32_t heightPixels);

// A palette image as an opaque texture (bytes red, green, blue, alpha): every
// pixel with some alpha becomes opaque, a transparent pixel whose right, else
// lower, neighbour has alpha becomes an opaque copy of it (so that linear
// filtering does not darken the image's edges), and any other pixel becomes
// 0, 0, 0, 0. An 8-bit bitmap with a palette reads its bytes as indices into
// it; other bitmaps are read through their pixel reader.
Bitmap OpaqueColourTexture(const Bitmap& image);

// A pattern bitmap as a texture (bytes red, green, blue, alpha) with the fill
// colour's alpha taken on by every byte (premultiplied); transparent pixels
// become 0, 0, 0, 0.
Bitmap PatternTexture(const Bitmap& pattern, uint32_t fillAlpha);

} // namespace ZandrivelCore
