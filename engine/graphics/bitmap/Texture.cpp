/*
 * Measures the bitmap here because the header only declares its type.
 */
#include "graphics/bitmap/Texture.h"

#include "graphics/bitmap/Bitmap.h"

namespace ZandrivelCore {

Rect BitmapTexture::Bounds() const {
    if (!m_bitmap)
        return Rect();
    return Rect(0, 0, m_bitmap->Width(), m_bitmap->Height());
}

} // namespace ZandrivelCore
