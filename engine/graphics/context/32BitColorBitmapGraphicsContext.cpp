/*
 * Fills paths and rectangles in a bitmap of four-byte pixels and tests whether shapes meet pixels
 * already drawn there. The fills first run UpdateDrawState, which turns changed settings into
 * ready pixel bytes, then take a target from Target and write rows directly or send the path
 * through Render to a raster. Fills and marks also report their area to NoteDrawn, so that
 * ClearDrawn can wipe just the tiles touched. The tests share Target but note nothing, as they
 * change no pixels. An empty m_drawnTiles means that tracking is off, and several methods branch
 * on that.
 */
#include "graphics/context/32BitColorBitmapGraphicsContext.h"

#include "foundation/core/Result.h"
#include "geometry/shapes/FixedSizeContour.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/bitmap/Texture.h"
#include "graphics/context/Engine.h"
#include "graphics/internal/ScanLineRasterizer.h"
#include "graphics/paint/PaintServer.h"
#include "graphics/raster/32BitRasters.h"
#include "graphics/raster/32BitRowBlends.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ZandrivelCore {

namespace {

// Keeps sizes positive, so that neither the bounds nor an owned bitmap is built with a zero or
// negative side.
int32_t AtLeastOne(int32_t v) { return v < 1 ? 1 : v; }

// Only the upper limit throws; small values are raised instead. So 32767 passes, 32768 throws, and
// 0 or -5 becomes 1.
int32_t CheckedWidth(int32_t width) {
    if (width > C32BitColorBitmapGraphicsContext::KMaxWidth)
        throw Result(Result::InvalidArgument);
    return AtLeastOne(width);
}

// Writes the word into count pixels from the first.
void FillWords(uint8_t* pixel, int64_t count, uint32_t word) noexcept {
    // Copying with memcpy asks no alignment of the pixel pointer and breaks no aliasing rule. A
    // count of zero or less writes nothing.
    for (int64_t i = 0; i < count; i++, pixel += 4)
        std::memcpy(pixel, &word, 4);
}

} // namespace

// Passes spans on to the raster that writes them and notes the rows and
// columns they reach.
class C32BitColorBitmapGraphicsContext::TTrackingRaster final : public MRaster {
public:
    // Both references are borrowed, so the raster and the context must outlive this object;
    // RenderWriting keeps it on the stack for one path.
    TTrackingRaster(MRaster& writer, C32BitColorBitmapGraphicsContext& context) noexcept
        : m_writer(writer), m_context(context) {}

    void DrawSpans(int32_t y, int32_t n, const RasterSpan* spans) override {
        int32_t minX = INT32_MAX;
        int32_t maxX = INT32_MIN;
        // Reduces the row to one range from the leftmost start to the furthest end, gaps included.
        // Spans at 5 of length 10 and at 200 of length 4 give 5 to 204. Noting too much only makes
        // a later clear wipe more; noting too little would leave pixels behind.
        for (int32_t i = 0; i < n; i++) {
            minX = std::min<int32_t>(minX, spans[i].x);
            maxX = std::max<int32_t>(maxX, spans[i].x + int32_t(spans[i].length));
        }
        m_context.NoteDrawnRow(y, minX, maxX);
        m_writer.DrawSpans(y, n, spans);
    }
    // Hands on the writer's own clip, so the scan converter sees the same limits with or without
    // tracking.
    const Rect& ClipRect() const override { return m_writer.ClipRect(); }

private:
    MRaster& m_writer;
    C32BitColorBitmapGraphicsContext& m_context;
};

// The width check runs in the arguments of make_unique, so a width that is too large throws before
// the bitmap is allocated. A row takes four bytes per pixel: width 100 gives 400 bytes.
C32BitColorBitmapGraphicsContext::C32BitColorBitmapGraphicsContext(std::shared_ptr<CEngine> engine, int32_t width,
                                                                   int32_t height)
    : CLabelGraphicsContext(std::move(engine), Rect(0, 0, CheckedWidth(width), AtLeastOne(height)),
                            std::make_unique<Bitmap>(BitmapType::Color32, CheckedWidth(width), AtLeastOne(height),
                                                     uint32_t(CheckedWidth(width)) * 4)) {}

// The base class gets no bitmap, so GetBitmap must answer with m_shared. The base is built before
// the body can look at the bitmap, which is why the height is raised to 1 there first and a height
// below 1 is refused only afterwards.
C32BitColorBitmapGraphicsContext::C32BitColorBitmapGraphicsContext(std::shared_ptr<CEngine> engine, Bitmap& shared)
    : CLabelGraphicsContext(std::move(engine), Rect(0, 0, CheckedWidth(shared.Width()), AtLeastOne(shared.Height())),
                            nullptr),
      m_shared(&shared) {
    if (shared.Type() != BitmapType::Color32 || shared.Height() < 1 || !shared.Pixels())
        throw Result(Result::InvalidArgument);
}

Bitmap* C32BitColorBitmapGraphicsContext::GetBitmap() { return m_shared ? m_shared : GraphicsContext::GetBitmap(); }

// RowBottom is exclusive, like maxY. A clip of rows 0 to 100 with rows limited to 40 and 60 gives
// 40 to 60. When the two do not meet, the result has minY at or above maxY, so callers must cope
// with an empty clip.
Rect C32BitColorBitmapGraphicsContext::DrawClip() const noexcept {
    Rect clip = Clip();
    if (RowsLimited()) {
        clip.minY = std::max(clip.minY, RowTop());
        clip.maxY = std::min(clip.maxY, RowBottom());
    }
    return clip;
}

T32BitTarget C32BitColorBitmapGraphicsContext::Target() {
    Bitmap* bitmap = GetBitmap();
    // Refreshed at each call, because the clip or the row limits may have changed since the last
    // one. The target points at this member, so a further call to Target also changes the clip
    // seen through targets handed out before.
    m_drawClip = DrawClip();
    return T32BitTarget{bitmap->Pixels(), bitmap->RowBytes(), &m_drawClip};
}

// Recomputes only what the change mask names. The order matters: the paint comes before the
// shadow, because the shadow bytes are premultiplied by the drawing alpha that the paint step
// stores.
void C32BitColorBitmapGraphicsContext::UpdateDrawState() {
    uint32_t mask = ChangeMask();
    if (mask == 0)
        return;
    if (mask & PaintChanged) {
        const Color color = GetPaint().color;
        m_derived.straightRed = uint8_t(color.Red());
        m_derived.straightGreen = uint8_t(color.Green());
        m_derived.straightBlue = uint8_t(color.Blue());
        const uint32_t alpha = color.Alpha();
        // Compared before the new alpha is stored below. A new alpha makes the shadow bytes stale
        // even if the shadow colour stayed the same, so the shadow step is switched on for this
        // run.
        if (alpha != m_derived.alpha)
            mask |= ShadowChanged;
        m_derived.alpha = uint8_t(alpha);
        // Alpha 0 and 255 bypass Mul8, so they give exactly 0 and the unchanged channel.
        const auto premultiplied = [alpha](uint32_t c) {
            return uint8_t(alpha == 0 ? 0 : alpha == 255 ? c : Mul8(c, alpha));
        };
        m_derived.red = premultiplied(color.Red());
        m_derived.green = premultiplied(color.Green());
        m_derived.blue = premultiplied(color.Blue());
        m_derived.opaqueWord = PixelWord(255, m_derived.blue, m_derived.green, m_derived.red);
    }
    if (mask & ShadowChanged) {
        const Color color = m_shadow.color;
        m_shadow.straightRed = uint8_t(color.Red());
        m_shadow.straightGreen = uint8_t(color.Green());
        m_shadow.straightBlue = uint8_t(color.Blue());
        // Uses the alpha of the paint, not that of the shadow colour, so the shadow fades together
        // with what is drawn.
        const uint32_t alpha = m_derived.alpha;
        const auto premultiplied = [alpha](uint32_t c) {
            return uint8_t(alpha == 0 ? 0 : alpha == 255 ? c : Mul8(c, alpha));
        };
        m_shadow.red = premultiplied(color.Red());
        m_shadow.green = premultiplied(color.Green());
        m_shadow.blue = premultiplied(color.Blue());
        m_shadow.white = alpha != 0 && m_shadow.red == 255 && m_shadow.green == 255 && m_shadow.blue == 255;
        m_shadow.pixelWord = PixelWord(255, m_shadow.blue, m_shadow.green, m_shadow.red);
    }
    if (mask & DrawModeChanged) {
        // The draw mode value is read as a colour and put in the same byte order as the pixels:
        // alpha, blue, green, red.
        Color key(DrawMode());
        key.Premultiply();
        m_derived.keyWord = PixelWord(key.Alpha(), key.Blue(), key.Green(), key.Red());
    }
    // Reached only after the changed groups were rebuilt; clearing the flags earlier would lose
    // them if a step threw.
    ClearChanges();
}

// The drawing scope lasts for the whole conversion and also ends when an exception leaves. Only
// the cell overflow is translated here; other exceptions pass through unchanged.
void C32BitColorBitmapGraphicsContext::Render(const MPath& path, MRaster& raster) {
    CEngine::TDrawingScope drawing(*Engine());
    try {
        Engine()->Rasterizer().Render(path, raster);
    } catch (const CScanLineRasterizer::TCellOverflow&) {
        throw Result(Result::General);
    }
}

void C32BitColorBitmapGraphicsContext::RenderWriting(const MPath& path, MRaster& raster) {
    // Without tracking the raster is called directly, which saves the extra pass over the spans.
    if (m_drawnTiles.empty()) {
        Render(path, raster);
        return;
    }
    TTrackingRaster tracking(raster, *this);
    Render(path, tracking);
}

void C32BitColorBitmapGraphicsContext::NoteDrawnRow(int32_t y, int32_t minX, int32_t maxX) {
    NoteDrawn(Rect(minX, y, maxX, y + 1));
}

// Sets the bytes of the tiles that the box touches. The box is cut to the bounds first, so the
// indices below stay inside the vector and the divisions never see a negative number.
void C32BitColorBitmapGraphicsContext::NoteDrawn(const Rect& box) {
    if (m_drawnTiles.empty())
        return;
    Rect r = box;
    r.Intersect(Bounds());
    if (r.IsEmpty())
        return;
    // The maximum sides are exclusive, hence the - 1 before dividing. A box of x 60 to 130 and y
    // 10 to 20 touches columns 0 to 2 and rows 0 to 1, so six tiles are set; one ending at x 64
    // does not reach column 1.
    const int32_t firstColumn = r.minX / KDrawnTileWidth;
    const int32_t columns = (r.maxX - 1) / KDrawnTileWidth - firstColumn + 1;
    for (int32_t row = r.minY / KDrawnTileHeight; row <= (r.maxY - 1) / KDrawnTileHeight; row++)
        std::memset(m_drawnTiles.data() + size_t(row) * size_t(m_tileColumns) + size_t(firstColumn), 1,
                    size_t(columns));
}

void C32BitColorBitmapGraphicsContext::TrackDrawnArea() {
    // Starting over would set all tiles again and lose what has been learned since the last clear.
    if (!m_drawnTiles.empty())
        return;
    const Rect bounds = Bounds();
    // Rounds up so that partial tiles at the right and bottom edges get a byte too: 100 x 40
    // pixels need 2 columns and 3 rows.
    m_tileColumns = (bounds.maxX + KDrawnTileWidth - 1) / KDrawnTileWidth;
    const int32_t tileRows = (bounds.maxY + KDrawnTileHeight - 1) / KDrawnTileHeight;
    // Starts with 1 rather than 0 because writes made before tracking were not noted.
    m_drawnTiles.assign(size_t(m_tileColumns) * size_t(tileRows), 1);
}

// Joins neighbouring set tiles of one tile row into a single rectangle; runs in different rows
// stay separate. With a width of 150 and tiles 0, 1, 1 in the top row, the result there is x 64 to
// 150, cut from 192 at the bitmap's edge.
std::vector<Rect> C32BitColorBitmapGraphicsContext::DrawnRects() const {
    const Rect bounds = Bounds();
    if (m_drawnTiles.empty())
        return {bounds};
    std::vector<Rect> rects;
    const size_t tileRows = m_drawnTiles.size() / size_t(m_tileColumns);
    for (size_t row = 0; row < tileRows; row++) {
        const uint8_t* tiles = m_drawnTiles.data() + row * size_t(m_tileColumns);
        const int32_t top = int32_t(row) * KDrawnTileHeight;
        const int32_t bottom = std::min(top + KDrawnTileHeight, bounds.maxY);
        for (int32_t column = 0; column < m_tileColumns;) {
            if (!tiles[column]) {
                column++;
                continue;
            }
            int32_t end = column + 1;
            while (end < m_tileColumns && tiles[end])
                end++;
            rects.emplace_back(column * KDrawnTileWidth, top, std::min(end * KDrawnTileWidth, bounds.maxX), bottom);
            column = end;
        }
    }
    return rects;
}

void C32BitColorBitmapGraphicsContext::ClearDrawn() {
    if (m_drawnTiles.empty()) {
        Clear();
        return;
    }
    Bitmap* bitmap = GetBitmap();
    for (const Rect& r : DrawnRects()) {
        for (int32_t y = r.minY; y < r.maxY; y++)
            std::memset(bitmap->Row(y) + size_t(r.minX) * 4, 0, size_t(r.Width()) * 4);
    }
    // The bytes are set to 0 but the vector keeps its size: emptying it would turn tracking off.
    std::fill(m_drawnTiles.begin(), m_drawnTiles.end(), uint8_t(0));
}

// The draw state must be current before a raster is built, since the colours are passed by value.
// The fast raster takes neither an alpha nor a paint server, so it serves only opaque plain
// colours.
uint32_t C32BitColorBitmapGraphicsContext::FillPath(const MPath& path) {
    UpdateDrawState();
    const T32BitTarget target = Target();
    const PaintServer* server = GetPaint().server.get();
    if (m_derived.alpha == 255 && !server) {
        TFast32BitRaster raster(target, m_derived.straightRed, m_derived.straightGreen, m_derived.straightBlue,
                                m_derived.opaqueWord);
        RenderWriting(path, raster);
    } else {
        T32BitRasterBase<TStandardBlender> raster(target, m_derived.alpha, m_derived.straightRed,
                                                  m_derived.straightGreen, m_derived.straightBlue, m_derived.opaqueWord,
                                                  server);
        RenderWriting(path, raster);
    }
    return 0;
}

uint32_t C32BitColorBitmapGraphicsContext::FillRect(const Rect& rect) {
    UpdateDrawState();
    Rect r = rect;
    r.Intersect(DrawClip());
    if (r.IsEmpty())
        return 0;
    // Noted after cutting to the clip, so tiles that receive no pixels are not set.
    NoteDrawn(r);
    const T32BitTarget target = Target();
    const PaintServer* server = GetPaint().server.get();
    const uint32_t alpha = m_derived.alpha;
    if (!server && alpha == 255) {
        // The map's background: one pass of whole words.
        for (int32_t y = r.minY; y < r.maxY; y++)
            FillWords(target.PixelAt(r.minX, y), r.Width(), m_derived.opaqueWord);
        return 0;
    }
    for (int32_t y = r.minY; y < r.maxY; y++) {
        uint8_t* pixel = target.PixelAt(r.minX, y);
        for (int32_t x = r.minX; x < r.maxX; x++, pixel += 4) {
            if (server) {
                const Color c = server->ColorAt(x, y);
                // The blend expects premultiplied values, so a further alpha has to scale all four
                // channels, not just the alpha channel.
                if (alpha < 255)
                    BlendPremultiplied(pixel, Mul8(c.Alpha(), alpha), Mul8(c.Blue(), alpha), Mul8(c.Green(), alpha),
                                       Mul8(c.Red(), alpha));
                else
                    BlendPremultiplied(pixel, c.Alpha(), c.Blue(), c.Green(), c.Red());
            } else if (alpha == 255) {
                std::memcpy(pixel, &m_derived.opaqueWord, 4);
            } else {
                BlendPremultiplied(pixel, alpha, m_derived.blue, m_derived.green, m_derived.red);
            }
        }
    }
    return 0;
}

void C32BitColorBitmapGraphicsContext::Clear() {
    Bitmap* bitmap = GetBitmap();
    if (!RowsLimited()) {
        std::memset(bitmap->Pixels(), 0, bitmap->StorageBytes());
        // Nothing drawn is left, so tracking starts afresh. When tracking is off the vector is
        // empty and this does nothing.
        std::fill(m_drawnTiles.begin(), m_drawnTiles.end(), uint8_t(0));
        return;
    }
    // The tiles stay noted: a later ClearDrawn clears them once more, which costs
    // a little and loses nothing.
    const int32_t top = std::max(RowTop(), 0), bottom = std::min(RowBottom(), bitmap->Height());
    for (int32_t y = top; y < bottom; y++)
        std::memset(bitmap->Row(y), 0, size_t(bitmap->Width()) * 4);
}

// Only the colour feeds the bytes made in UpdateDrawState, so only a new colour raises the change
// flag. The radius and offset take effect at once, and a negative radius counts as 0.
void C32BitColorBitmapGraphicsContext::SetShadow(Color color, double radius, const Point2<double>& offset) {
    if (!(color == m_shadow.color)) {
        m_shadow.color = color;
        SetChanged(ShadowChanged);
    }
    m_shadow.radius = radius < 0 ? 0 : radius;
    m_shadow.offset = offset;
    // The radius is rounded up to whole pixels and taken off the offset. Radius 2.5 gives a spread
    // of 3, so an offset of 10 becomes 7 and one of -4 becomes -7.
    const int32_t spread = RoundHalfAway(std::ceil(m_shadow.radius));
    // A style may give any radius and offset: the difference is taken in 64
    // bits so that extreme values clamp instead of overflowing.
    const auto pixelOffset = [spread](double v) {
        return int32_t(std::clamp<int64_t>(int64_t(RoundHalfAway(v)) - spread, INT32_MIN, INT32_MAX));
    };
    m_shadow.pixelOffsetX = pixelOffset(offset.x);
    m_shadow.pixelOffsetY = pixelOffset(offset.y);
}

void C32BitColorBitmapGraphicsContext::GetShadow(Color& color, double& radius, Point2<double>& offset) const {
    color = m_shadow.color;
    radius = m_shadow.radius;
    offset = m_shadow.offset;
}

// Goes by the bitmap's bounds, not by the clip. With clip set, the part beyond the bounds is
// ignored; without it, any overhang answers Outside before a pixel is read. An empty rectangle
// within the bounds is Free.
int32_t C32BitColorBitmapGraphicsContext::TestRectOccupied(const Rect& rect, bool clip, uint32_t level) {
    const Rect bounds = Bounds();
    Rect r = rect;
    if (clip) {
        r.Intersect(bounds);
        if (r.IsEmpty())
            return Free;
    } else if (r.minX < 0 || r.minY < 0 || r.maxX > bounds.maxX || r.maxY > bounds.maxY) {
        return Outside;
    }
    const T32BitTarget target = Target();
    for (int32_t y = r.minY; y < r.maxY; y++) {
        const uint8_t* pixel = target.PixelAt(r.minX, y);
        for (int32_t x = r.minX; x < r.maxX; x++, pixel += 4) {
            if (IsOccupied(pixel, level))
                return Occupied;
        }
    }
    return Free;
}

int32_t C32BitColorBitmapGraphicsContext::TestPathOccupied(const MPath& path, uint32_t level) {
    T32BitTestZRaster raster(Target(), level);
    // Uses Render rather than RenderWriting, because a test must not mark tiles as drawn.
    Render(path, raster);
    return raster.Found() ? Occupied : Free;
}

uint32_t C32BitColorBitmapGraphicsContext::MarkRect(const Rect& rect, uint32_t level) {
    Rect r = rect;
    r.Intersect(DrawClip());
    // Marks are pixel changes like any other: if they were not noted, ClearDrawn could leave them
    // behind and later tests would still find them.
    NoteDrawn(r);
    const T32BitTarget target = Target();
    for (int32_t y = r.minY; y < r.maxY; y++) {
        uint8_t* pixel = target.PixelAt(r.minX, y);
        for (int32_t x = r.minX; x < r.maxX; x++, pixel += 4) {
            // Byte 0 is alpha, so drawn pixels are spared. The level goes into byte 3 and only
            // ever rises: over a 3, level 2 changes nothing and level 5 stores 5. One byte holds
            // it, so levels must fit in 0 to 255.
            if (pixel[0] == 0 && pixel[3] < level)
                pixel[3] = uint8_t(level);
        }
    }
    return 0;
}

uint32_t C32BitColorBitmapGraphicsContext::MarkPath(const MPath& path, uint32_t level) {
    T32BitZRaster raster(Target(), level);
    RenderWriting(path, raster);
    return 0;
}

int32_t C32BitColorBitmapGraphicsContext::TestBitmapOverlap(const Bitmap& bitmap, const Point& topLeft, bool clip) {
    const Rect bounds = Bounds();
    // Summed in 64 bits, so a position near the end of the int32 range cannot overflow.
    const int64_t right = int64_t(topLeft.x) + bitmap.Width();
    const int64_t bottom = int64_t(topLeft.y) + bitmap.Height();
    const bool outside = topLeft.x < 0 || topLeft.y < 0 || right > bounds.maxX || bottom > bounds.maxY;
    if (outside && !clip)
        return Outside;
    const int32_t x0 = std::max(topLeft.x, 0);
    const int32_t y0 = std::max(topLeft.y, 0);
    const int32_t x1 = int32_t(std::min<int64_t>(right, bounds.maxX));
    const int32_t y1 = int32_t(std::min<int64_t>(bottom, bounds.maxY));

    // Any byte that is not 0 counts, so a pixel marked by MarkRect is met here although its alpha
    // is 0.
    const auto drawn = [](const uint8_t* p) { return (p[0] | p[1] | p[2] | p[3]) != 0; };
    const T32BitTarget target = Target();
    const uint8_t* source = bitmap.Pixels();
    const auto sourceRow = [&](int32_t y) { return source + size_t(y - topLeft.y) * bitmap.RowBytes(); };
    switch (bitmap.Type()) {
        case BitmapType::Color24:
            return y1 > y0 ? Occupied : Free;
        case BitmapType::Mono1:
        case BitmapType::Alpha8:
        case BitmapType::Palette8:
        case BitmapType::Color32:
            break;
        default:
            throw Result(Result::Unimplemented);
    }
    if (!source)
        return Free;
    const BitmapType type = bitmap.Type();
    // The columns of the source that fall inside the bounds. A bitmap 20 wide at x -5 has x0 0 and
    // x1 15, so first is 5 and end is 20. With no overlap end equals first and no column is
    // compared.
    const size_t first = size_t(x0 - topLeft.x);
    const size_t end = x1 > x0 ? first + size_t(x1 - x0) : first;
    for (int32_t y = y0; y < y1; y++) {
        const uint8_t* row = sourceRow(y);
        const uint8_t* pixel = target.PixelAt(x0, y);
        if (type == BitmapType::Alpha8 || type == BitmapType::Palette8) {
            // Glyph coverage, the common case: the label bitmap is larger than
            // the caches, so all the glyph's rows are asked for at the first,
            // and their misses overlap instead of coming one after another.
            if (y == y0 && end > first) {
                for (int32_t ahead = y0 + 1; ahead < y1; ahead++)
                    PrefetchRow(target.PixelAt(x0, ahead), size_t(x1 - x0) * 4);
            }
            if (CoverageMeetsDrawn(pixel, row + first, end - first))
                return Occupied;
            continue;
        }
        for (size_t sx = first; sx < end; sx++, pixel += 4) {
            // One-bit rows hold the leftmost pixel in the highest bit: column 10 is byte 1 under
            // mask 0x20.
            const bool set = type == BitmapType::Mono1 ? (row[sx >> 3] & (0x80 >> (sx & 7))) != 0 : drawn(row + sx * 4);
            if (set && drawn(pixel))
                return Occupied;
        }
    }
    return Free;
}

// Tests the transformed outline of the texture's bounds, not its pixels. The corners may form a
// rotated shape, so they go through the path test instead of the rectangle test.
int32_t C32BitColorBitmapGraphicsContext::TestTextureRect(const Texture& texture, const Point2<double>& position,
                                                          const AffineTransform& transform, bool clip) {
    AffineTransform placed = transform;
    // Added to the translation, so the position moves the texture after scaling and rotation and
    // is not altered by them.
    placed.tx += position.x;
    placed.ty += position.y;
    const Rect r = texture.Bounds();
    Point corners[4] = {Point(r.minX, r.minY), Point(r.maxX, r.minY), Point(r.maxX, r.maxY), Point(r.minX, r.maxY)};
    const Rect bounds = Bounds();
    for (Point& corner : corners) {
        placed.TransformRounded(corner);
        // A corner equal to maxX or maxY is still inside, since these are exclusive edges.
        if (!clip && (corner.x < 0 || corner.y < 0 || corner.x > bounds.maxX || corner.y > bounds.maxY))
            return Outside;
    }
    const auto scaled = [](int32_t v) {
        // Outline coordinates count 64 units to a pixel, so 10 becomes 640. The product is taken
        // in 64 bits and clamped, which keeps far-off corners from wrapping around.
        return int32_t(std::clamp<int64_t>(int64_t(v) * 64, Rect::Lowest, Rect::Highest));
    };
    FixedSizeContour<4> quad;
    for (size_t i = 0; i < 4; i++)
        quad[i] = OutlinePoint(scaled(corners[i].x), scaled(corners[i].y));
    return TestPathOccupied(quad, 1);
}

} // namespace ZandrivelCore
