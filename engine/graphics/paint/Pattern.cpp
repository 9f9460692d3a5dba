/*
 * Reads pixels through a function chosen once from the bitmap's format, so ColorAt need not
 * examine the format each time. A null bitmap is replaced by one shared empty bitmap, which gives
 * the reader a valid object.
 */
#include "graphics/paint/Pattern.h"

namespace ZandrivelCore {

namespace {

const Bitmap& EmptyBitmap() {
    static const Bitmap empty;
    return empty;
}

} // namespace

Pattern::Pattern(std::shared_ptr<const Bitmap> bitmap, Point origin) noexcept
    : m_bitmap(std::move(bitmap)), m_reader(m_bitmap ? m_bitmap->PixelReader() : EmptyBitmap().PixelReader()),
      m_origin(origin) {}

Color Pattern::ColorAt(int32_t column, int32_t row) const {
    const Bitmap& bitmap = m_bitmap ? *m_bitmap : EmptyBitmap();
    // Unsigned sums may wrap, where signed overflow would be undefined.
    return m_reader(bitmap, uint32_t(column) + uint32_t(m_origin.x), uint32_t(row) + uint32_t(m_origin.y));
}

std::shared_ptr<PaintServer> Pattern::CopyBlended(Color color) const {
    // Without pixels there is nothing to blend, so a plain copy will do.
    if (!m_bitmap || m_bitmap->Empty())
        return std::make_shared<Pattern>(*this);
    const Bitmap& source = *m_bitmap;
    auto blended = std::make_shared<Bitmap>(BitmapType::Color32, source.Width(), source.Height());
    for (int32_t y = 0; y < source.Height(); ++y) {
        uint8_t* pixel = blended->Row(y);
        for (int32_t x = 0; x < source.Width(); ++x, pixel += 4) {
            Color value = m_reader(source, uint32_t(x), uint32_t(y));
            value.Blend(color);
            uint32_t word = value.Word();
            pixel[0] = uint8_t(word >> 24);
            pixel[1] = uint8_t(word >> 16);
            pixel[2] = uint8_t(word >> 8);
            pixel[3] = uint8_t(word);
        }
    }
    auto copy = std::make_shared<Pattern>(std::move(blended), m_origin);
    // This pattern is built anew and not copied, so the name has to be carried over.
    copy->SetName(Name());
    return copy;
}

} // namespace ZandrivelCore
