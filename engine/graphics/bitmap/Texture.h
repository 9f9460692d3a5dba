#pragma once

#include "geometry/shapes/Rect.h"

#include <memory>

namespace ZandrivelCore {

class Bitmap;

// Something drawn as a transformed image: a bitmap and its pixel rectangle.
class Texture {
public:
    virtual ~Texture() = default;
    // The bitmap shown, or null.
    virtual const Bitmap* GetBitmap() const = 0;
    // Its rectangle in pixels.
    virtual Rect Bounds() const = 0;
    // True when there is nothing to draw.
    virtual bool IsEmpty() const = 0;

protected:
    Texture() = default;
    Texture(const Texture&) = default;
    Texture& operator=(const Texture&) = default;
};

// The texture over one shared bitmap, placed at the origin.
class BitmapTexture final : public Texture {
public:
    // Shows the bitmap (may be null: then the texture is empty).
    explicit BitmapTexture(std::shared_ptr<const Bitmap> bitmap) noexcept : m_bitmap(std::move(bitmap)) {}

    const Bitmap* GetBitmap() const override { return m_bitmap.get(); }
    // (0, 0, width, height) of the bitmap; all zero without one.
    Rect Bounds() const override;
    // True when it has no bitmap.
    bool IsEmpty() const override { return !m_bitmap; }

private:
    std::shared_ptr<const Bitmap> m_bitmap;
};

} // namespace ZandrivelCore
