#pragma once

#include <cstdint>

#include <QImage>
#include <QSizeF>

namespace ZandrivelCore {
class Framework;
}

// The most device pixels a printed page may have. The page is drawn in one
// piece: a 32-bit map bitmap and an image of the same size, 8 bytes a pixel
// together. A4 at 1200 dpi (139 million pixels, about 1.1 GB in all) fits;
// A3 at that resolution and anything larger does not.
inline constexpr int64_t KMaxPrintPagePixels = 150'000'000;

// One drawn page, or the failure: its code and the message that tells it.
struct TPrintPageImage {
    QImage image;
    uint32_t code = 0;
    const char* failure = nullptr;
};

// Draws the view's centre, scale, rotation and perspective with the print copy
// at the page's size in device pixels, with a footer one eighth of an inch
// from the bottom-right corner. A page beyond KMaxPrintPagePixels fails with
// Result::NoMemory before anything is allocated for it, and so does a page
// whose image cannot be had. A footer that cannot be drawn leaves the page
// without one.
TPrintPageImage DrawPrintPageImage(ZandrivelCore::Framework& printCopy, ZandrivelCore::Framework& view,
                                   QSizeF pagePixels, int printerDpi);
