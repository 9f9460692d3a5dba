#include "foundation/core/Result.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/context/LabelHandler.h"
#include "graphics/context/PerspectiveGraphicsContext.h"
#include "graphics/icons/TextIcon.h"
#include "rendering/draw/StripWorkers.h"
#include "rendering/draw/internal/MapDrawer.h"
#include "rendering/labels/Label.h"
#include "rendering/labels/LabelTestContexts.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/LayerStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

namespace ZandrivelCore {

namespace {

// Strips per drawing thread: more balance the threads' work (the labelling
// thread joins late, and some rows hold more of the map than others), fewer
// repeat less work: every strip walks all the frame's objects, and outlines
// again those that cross it.
constexpr size_t KStripsPerThread = 2;
// Strips lower than this outline too much twice for what they share out.
constexpr int32_t KLeastStripRows = 32;
// Frames smaller than this are drawn on the calling thread alone.
constexpr int64_t KLeastStripPixels = 256 * 256;

bool IsTextIcon(const std::shared_ptr<CIcon>& icon) { return dynamic_cast<const CTextIcon*>(icon.get()) != nullptr; }

// A line style whose drawing needs the text or the target of the labelling
// thread: a text symbol drawn with the objects, or end symbols drawn into the
// target while labels are placed.
bool NeedsLabellingThread(const TLineStyle& line) {
    if (line.symbolFlags & SymbolInLabelPass)
        return line.startSymbol || line.endSymbol;
    return IsTextIcon(line.symbol) || IsTextIcon(line.startSymbol) || IsTextIcon(line.endSymbol);
}

bool StyleNeedsLabellingThread(const TDrawingStyle& style) {
    for (const TLineStyle* line : {&style.line, &style.bridge.line, &style.tunnel.line}) {
        if (NeedsLabellingThread(*line))
            return true;
        for (const THighlightStyle* highlight = line->highlights.get(); highlight; highlight = highlight->next.get()) {
            if (NeedsLabellingThread(highlight->line))
                return true;
        }
    }
    return IsTextIcon(style.bridge.endIcon);
}

// The 32-bit colour bitmap context the target draws into, itself or through a perspective.
C32BitColorBitmapGraphicsContext* FrameContextOf(GraphicsContext& target) {
    if (auto* bitmap = dynamic_cast<C32BitColorBitmapGraphicsContext*>(&target))
        return bitmap;
    if (auto* perspective = dynamic_cast<CPerspectiveGraphicsContext*>(&target))
        return dynamic_cast<C32BitColorBitmapGraphicsContext*>(&perspective->Wrapped());
    return nullptr;
}

// Clears the pixels of the boxes and forgets them.
void ClearMarks(C32BitColorBitmapGraphicsContext& scratch, std::vector<Rect>& marks) {
    Bitmap& bitmap = *scratch.GetBitmap();
    for (Rect box : marks) {
        box.Intersect(Rect(0, 0, bitmap.Width(), bitmap.Height()));
        if (box.IsEmpty())
            continue;
        for (int32_t y = box.minY; y < box.maxY; ++y)
            std::memset(bitmap.Row(y) + size_t(box.minX) * 4, 0, size_t(box.maxX - box.minX) * 4);
    }
    marks.clear();
}

} // namespace

// What every strip of a frame starts from: contexts holding the draw state
// of the frame's target, made on the labelling thread before the strips start
// (the target itself is that thread's while labels are placed).
struct CMapDrawer::TStripFrame {
    TStripFrame(C32BitColorBitmapGraphicsContext& frame, CPerspectiveGraphicsContext* framePerspective)
        : bitmap(*frame.GetBitmap()), bitmapState(frame.Engine(), bitmap) {
        bitmapState.CopyDrawState(frame);
        frame.GetShadow(shadow, shadowRadius, shadowOffset);
        bitmapState.SetDrawMode(frame.DrawMode());
        if (framePerspective) {
            perspectiveState.emplace(bitmapState, framePerspective->Matrices());
            perspectiveState->CopyDrawState(*framePerspective);
            perspectiveState->SetDrawMode(framePerspective->DrawMode());
            perspectiveOn = framePerspective->EnablePerspective(true);
            framePerspective->EnablePerspective(perspectiveOn);
        }
    }

    Bitmap& bitmap;
    C32BitColorBitmapGraphicsContext bitmapState;
    Color shadow;
    double shadowRadius = 0;
    Point2<double> shadowOffset;
    std::optional<CPerspectiveGraphicsContext> perspectiveState;
    bool perspectiveOn = false;
};

// One strip's work: its rows, and what to draw into them.
struct CMapDrawer::TStrip {
    size_t slot = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    // Layers first up to end (excluded) of the objects; none when first == end.
    size_t first = 0;
    size_t end = 0;
    bool background = false;
    // The label bitmaps to draw into the strip before the objects, in order;
    // the strip clears its rows of them after.
    const std::vector<Bitmap*>* labels = nullptr;
    CStripWorkers* workers = nullptr;
    const TStripFrame* frame = nullptr;
};

CMapDrawer::CMapDrawer(const CMapDrawer& frame, GraphicsContext& target, TLabelTestContexts& scratch,
                       std::vector<Rect>& marks)
    : m_map(frame.m_map), m_style(frame.m_style), m_engine(frame.m_engine), m_store(frame.m_store), m_target(&target),
      m_labelBitmap(scratch.bitmap.get()), m_labelTest(scratch.labelTest.get()), m_zTest(scratch.zTest.get()),
      m_displayRect(frame.m_displayRect), m_drawingRect(frame.m_drawingRect), m_clip(frame.m_clip),
      m_drawObjects(frame.m_drawObjects), m_drawLabels(frame.m_drawLabels), m_drawParam(frame.m_drawParam),
      m_mode(frame.m_mode), m_scratchMarks(&marks) {}

bool CMapDrawer::CanDrawInStrips() {
    // Without layers there are no strips to share the background out in.
    if (m_mode != MapDrawerMode::Drawing || !m_target || !m_drawObjects || m_labelBitmap->LabelHandler() ||
        m_style->layers.empty())
        return false;
    C32BitColorBitmapGraphicsContext* frame = FrameContextOf(*m_target);
    if (!frame)
        return false;
    // The strips clear the label bitmaps, of the display's size, row by row as they draw them.
    const Bitmap& bitmap = *frame->GetBitmap();
    if (bitmap.Width() != m_map.DisplayWidth() || bitmap.Height() != m_map.DisplayHeight() ||
        bitmap.Height() < 2 * KLeastStripRows || int64_t(bitmap.Width()) * bitmap.Height() < KLeastStripPixels)
        return false;
    for (const std::shared_ptr<CLayerStyle>& layer : m_style->layers) {
        for (const TConditionalStyle& conditional : layer->styles) {
            if (StyleNeedsLabellingThread(conditional.style))
                return false;
        }
    }
    return true;
}

std::vector<std::pair<size_t, size_t>> CMapDrawer::LabelPasses(size_t first, size_t end) const {
    std::vector<std::pair<size_t, size_t>> passes;
    for (size_t i = first; i < end;) {
        size_t k = i;
        while (k + 1 < end && m_style->layers[k]->type == LayerStyleType::Ordinary)
            ++k;
        passes.emplace_back(i, k);
        i = k + 1;
    }
    return passes;
}

void CMapDrawer::DrawRangeObjects(size_t first, size_t end) {
    const size_t layerCount = m_style->layers.size();
    const size_t split = m_style->splitIndex < 0 ? layerCount : std::min(size_t(m_style->splitIndex), layerCount);
    // A drawing group spanning the split index is drawn in two parts.
    DrawObjects(first, std::min(split, end));
    DrawObjects(std::max(first, split), end);
}

void CMapDrawer::DrawLabelBitmap(const Bitmap& labels) {
    m_target->SetAlpha(255);
    const bool perspective = m_target->EnablePerspective(false);
    // Drawn as it is: blending would tint every label with the target's last colour.
    m_target->DrawBitmap(labels, Point(0, 0));
    m_target->EnablePerspective(perspective);
}

void CMapDrawer::NoteScratchMark(const MPath& path, double widthPixels) {
    const Rect box = path.BoundingBox();
    if (box.minX > box.maxX || box.minY > box.maxY)
        return;
    // Round caps reach half the width beyond the path; a pixel more for coverage.
    const int64_t reach = int64_t(std::ceil(std::min(std::abs(widthPixels), 1e6))) + 2;
    const auto held = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, Rect::Lowest, Rect::Highest)); };
    m_scratchMarks->push_back(Rect(held((int64_t(box.minX) >> 6) - reach), held((int64_t(box.minY) >> 6) - reach),
                                   held((int64_t(box.maxX) >> 6) + reach + 1),
                                   held((int64_t(box.maxY) >> 6) + reach + 1)));
}

void CMapDrawer::DrawStrip(const TStrip& strip) {
    CStripWorkers& workers = *strip.workers;
    const TStripFrame& frame = *strip.frame;
    // Fresh contexts, so that each strip starts from the state the frame's target had.
    C32BitColorBitmapGraphicsContext bitmapContext(workers.Engine(strip.slot), frame.bitmap);
    bitmapContext.CopyDrawState(frame.bitmapState);
    bitmapContext.SetShadow(frame.shadow, frame.shadowRadius, frame.shadowOffset);
    bitmapContext.SetDrawMode(frame.bitmapState.DrawMode());
    std::optional<CPerspectiveGraphicsContext> perspective;
    if (frame.perspectiveState) {
        perspective.emplace(bitmapContext, frame.perspectiveState->Matrices());
        perspective->CopyDrawState(*frame.perspectiveState);
        perspective->SetDrawMode(frame.perspectiveState->DrawMode());
        perspective->EnablePerspective(frame.perspectiveOn);
    }
    GraphicsContext& target = perspective ? static_cast<GraphicsContext&>(*perspective) : bitmapContext;
    target.LimitRows(strip.top, strip.bottom);

    TLabelTestContexts& scratch = workers.Scratch(strip.slot, m_map.DisplayWidth(), m_map.DisplayHeight());
    std::vector<Rect> marks;
    CMapDrawer drawer(*this, target, scratch, marks);
    try {
        // The frame's target has the style's draw mode from its background on.
        if (!strip.background)
            target.SetDrawMode(m_style->backgroundPaint.color.Word());
        if (strip.labels) {
            for (Bitmap* labels : *strip.labels) {
                drawer.DrawLabelBitmap(*labels);
                for (int32_t y = strip.top; y < strip.bottom; ++y)
                    std::memset(labels->Row(y), 0, size_t(labels->Width()) * 4);
            }
        }
        if (strip.background)
            drawer.PrepareTarget();
        if (strip.first < strip.end)
            drawer.DrawRangeObjects(strip.first, strip.end);
    } catch (...) {
        ClearMarks(*scratch.bitmap, marks);
        throw;
    }
    ClearMarks(*scratch.bitmap, marks);
}

void CMapDrawer::DrawInStrips(CStripWorkers& workers) {
    if (m_map.DisplayWidth() <= 0 || m_map.DisplayHeight() <= 0 || m_clip.IsEmpty())
        return;
    m_engine->ClearInterrupt();
    PrepareStore();

    const TStripFrame frame(*FrameContextOf(*m_target), dynamic_cast<CPerspectiveGraphicsContext*>(m_target));
    const int32_t height = frame.bitmap.Height();
    const size_t strips = std::min(workers.Threads() * KStripsPerThread, size_t(height / KLeastStripRows));
    const auto rowOf = [&](size_t strip) { return int32_t(int64_t(height) * int64_t(strip) / int64_t(strips)); };
    // Runs every strip with the part of the frame the function gives it, on
    // the workers and on this thread once its own work is done.
    const auto runStrips = [&](const std::function<void(TStrip&)>& part, const std::function<void()>& own) {
        std::atomic<size_t> next{0};
        const std::function<void(size_t)> drawStrips = [&](size_t slot) {
            for (size_t s = next++; s < strips; s = next++) {
                TStrip strip;
                strip.slot = slot;
                strip.top = rowOf(s);
                strip.bottom = rowOf(s + 1);
                strip.workers = &workers;
                strip.frame = &frame;
                part(strip);
                DrawStrip(strip);
            }
        };
        workers.Run(drawStrips, [&] {
            own();
            drawStrips(workers.OwnSlot());
        });
    };

    const int32_t width = m_map.DisplayWidth(), displayHeight = m_map.DisplayHeight();
    C32BitColorBitmapGraphicsContext* const viewLabels = m_labelBitmap;
    TTestLabelGraphicsContext* const viewLabelTest = m_labelTest;
    TTestZGraphicsContext* const viewZTest = m_zTest;
    // The label bitmaps holding labels: those of the range before, drawn into
    // (and cleared by) the strips of the next range while this thread places
    // that range's labels into the other half of them.
    std::vector<C32BitColorBitmapGraphicsContext*> pending;
    std::vector<Bitmap*> pendingBitmaps;
    std::vector<C32BitColorBitmapGraphicsContext*> placed;
    const auto clearAll = [](std::vector<C32BitColorBitmapGraphicsContext*>& bitmaps) {
        for (C32BitColorBitmapGraphicsContext* bitmap : bitmaps)
            bitmap->Clear();
        bitmaps.clear();
    };
    const auto placeLabels = [&](size_t first, size_t end, size_t parity) {
        const std::vector<std::pair<size_t, size_t>> passes = LabelPasses(first, end);
        std::vector<CMapStore::TLabelItem> items;
        for (size_t pass = 0; pass < passes.size(); ++pass) {
            // The view's bitmap holds the first pass of every other range.
            const size_t number = 2 * pass + parity;
            TLabelTestContexts* contexts = number == 0 ? nullptr : &workers.LabelPass(number, width, displayHeight);
            m_labelBitmap = contexts ? contexts->bitmap.get() : viewLabels;
            m_labelTest = contexts ? contexts->labelTest.get() : viewLabelTest;
            m_zTest = contexts ? contexts->zTest.get() : viewZTest;
            placed.push_back(m_labelBitmap);
            m_store->LabelList(items, passes[pass].first, passes[pass].second);
            for (const CMapStore::TLabelItem& item : items)
                DrawObjectLabels(item);
        }
    };
    try {
        const size_t layerCount = m_style->layers.size();
        size_t range = 0;
        for (size_t i = 0; i < layerCount; ++range) {
            size_t end = i;
            while (end < layerCount && m_style->layers[end]->type != LayerStyleType::StratumEnd)
                ++end;
            end = std::min(end + 1, layerCount);
            runStrips(
                [&](TStrip& strip) {
                    strip.first = i;
                    strip.end = end;
                    strip.background = range == 0 && (!m_drawParam || m_drawParam->drawBackground);
                    strip.labels = &pendingBitmaps;
                },
                [&] {
                    if (m_drawLabels)
                        placeLabels(i, end, range % 2);
                });
            pending = std::move(placed);
            placed.clear();
            pendingBitmaps.clear();
            for (C32BitColorBitmapGraphicsContext* bitmap : pending)
                pendingBitmaps.push_back(bitmap->GetBitmap());
            i = end;
        }
        if (!pending.empty())
            runStrips([&](TStrip& strip) { strip.labels = &pendingBitmaps; }, [] {});
        pending.clear();
    } catch (...) {
        clearAll(pending);
        clearAll(placed);
        m_labelBitmap = viewLabels;
        m_labelTest = viewLabelTest;
        m_zTest = viewZTest;
        throw;
    }
    clearAll(pending);
    m_labelBitmap = viewLabels;
    m_labelTest = viewLabelTest;
    m_zTest = viewZTest;
}

} // namespace ZandrivelCore
