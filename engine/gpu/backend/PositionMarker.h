#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class Bitmap;
class CColorTextureShader;

// The navigation arrow drawn over the map, turned by the marker's heading.
class CPositionMarker {
public:
    // Uploads the bitmap (32-bit colour; its fully transparent pixels become
    // transparent black) as a texture drawn over the rectangle, in display
    // pixels about the marker's point. A bitmap without pixels makes a marker
    // without texture, never drawn. The context must be current.
    CPositionMarker(std::shared_ptr<CColorTextureShader> shader, const Bitmap& bitmap, const RectFP& iconRect);
    CPositionMarker(const CPositionMarker&) = delete;
    CPositionMarker& operator=(const CPositionMarker&) = delete;
    // Deletes the texture and buffers.
    ~CPositionMarker();
    // Draws the marker when it is shown and has a texture.
    void Draw() const;
    // Whether the marker has a texture.
    bool HasTexture() const noexcept { return m_texture != 0; }

    bool shown = false;
    // Display pixels.
    Point2<double> point;
    // Radians.
    double angle = 0;
    int32_t viewportWidth = 256;
    int32_t viewportHeight = 256;

private:
    std::shared_ptr<CColorTextureShader> m_shader;
    RectFP m_iconRect;
    uint32_t m_texture = 0;
    uint32_t m_positionBuffer = 0;
    uint32_t m_cornerBuffer = 0;
};

// The 32-bit colour bitmap's pixels as OpenGL's RGBA bytes, rows without
// padding: alpha, blue, green, red reversed, and every pixel of alpha 0 made
// 0, 0, 0, 0 (left as it was, its red byte would become the alpha of an
// invisible pixel and show).
std::vector<uint8_t> RgbaBytesOf(const Bitmap& bitmap);

} // namespace ZandrivelCore
