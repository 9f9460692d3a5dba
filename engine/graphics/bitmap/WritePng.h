#pragma once

#include <cstdint>

namespace ZandrivelCore {

class Bitmap;
class OutputStream;

// Whether a 32-bit colour bitmap is reduced to a palette before writing.
enum class PngPalette {
    Off,
    On
};

// Writes the bitmap as a whole PNG stream (types 96 and 136 only; a bitmap
// without pixels fails as Result::PngWriteFailed) without flushing or closing
// the stream; sets code to Result::Success or the failure and returns it.
uint32_t WritePng(const Bitmap& bitmap, uint32_t& code, OutputStream& stream, PngPalette palette);

} // namespace ZandrivelCore
