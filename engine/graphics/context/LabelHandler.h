#pragma once

namespace ZandrivelCore {

class Bitmap;
struct Rect;

// Receives the bitmaps of labels drawn while a label pass collects them.
class MLabelHandler {
public:
    virtual ~MLabelHandler() = default;
    // Takes a label's 32-bit colour bitmap, lent for the call only, and the
    // pixel rectangle it covers on the label context.
    virtual void HandleLabel(const Bitmap& bitmap, const Rect& rect) = 0;
};

} // namespace ZandrivelCore
