#include "api/framework/Framework.h"
#include "api/tiles/TileGrid.h"
#include "api/view/FrameworkView.h"
#include "foundation/core/Result.h"
#include "foundation/io/OutputStream.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/bitmap/WritePng.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/PerspectiveGraphicsContext.h"
#include "graphics/svg/SvgXmlHandler.h"
#include "graphics/text/Font.h"
#include "mapdata/db/TileCoord.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/notices/Notice.h"
#include "rendering/view/Map.h"

namespace ZandrivelCore {

C32BitColorBitmapGraphicsContext& Framework::MapBitmapContext() { return m_view->BitmapContext(); }

std::shared_ptr<C32BitColorBitmapGraphicsContext> Framework::SharedMapBitmapContext() {
    return m_view->SharedBitmapContext();
}

std::unique_ptr<C32BitColorBitmapGraphicsContext> Framework::CreateBitmapContext(int32_t width, int32_t height) const {
    return std::make_unique<C32BitColorBitmapGraphicsContext>(m_engine->Engine(), width, height);
}

const Bitmap* Framework::GetMapBitmap(uint32_t& code, bool* redrawn) {
    if (redrawn)
        *redrawn = false;
    const Bitmap* bitmap = nullptr;
    code = ResultOf([&] { bitmap = &MapBitmapSteps(redrawn); });
    return bitmap;
}

const Bitmap& Framework::MapBitmapSteps(bool* redrawn) {
    UpdateTiles();
    if (!m_mapImageValid) {
        if (redrawn)
            *redrawn = true;
        // The bitmap context first: making it drops a perspective context
        // made over an older one.
        C32BitColorBitmapGraphicsContext& bitmap = m_view->BitmapContext();
        GraphicsContext* perspective = m_view->PerspectiveContext();
        // The drawing pass clears only where it draws the background: without
        // one (a legend's samples) the last picture would show through this one.
        if (!m_drawParam->drawBackground && m_drawParam->clearFirst)
            bitmap.Clear();
        m_map->Draw(perspective ? *perspective : static_cast<GraphicsContext&>(bitmap), m_drawParam);
        m_mapImageValid = true;
    }
    return *m_view->BitmapContext().GetBitmap();
}

void Framework::DrawNotices(GraphicsContext& context) { m_map->DrawNotices(context, Point(0, 0)); }

TNoticeImage Framework::DrawNoticesToBitmap() { return m_map->DrawNoticesToBitmap(); }

uint32_t Framework::CollectLabels(MLabelHandler* handler) {
    CLabelGraphicsContext& labels = m_map->LabelTestContext();
    CMapDrawParam& param = *m_drawParam;
    // Restored on every way out: this framework is the label thread's own
    // copy, which draws the map itself again later.
    struct TRestore {
        CLabelGraphicsContext& labels;
        MLabelHandler* handler;
        CMapDrawParam& param;
        bool drawObjects;
        bool drawBackground;
        bool clearFirst;
        ~TRestore() {
            labels.SetLabelHandler(handler);
            param.drawObjects = drawObjects;
            param.drawBackground = drawBackground;
            param.clearFirst = clearFirst;
        }
    } restore{labels, labels.LabelHandler(), param, param.drawObjects, param.drawBackground, param.clearFirst};

    return ResultOf([&] {
        labels.SetLabelHandler(handler);
        param.drawObjects = false;
        param.drawBackground = false;
        param.clearFirst = handler == nullptr;
        // Labels follow the style of a whole zoom level.
        const double resolution = m_map->Resolution();
        const int32_t zoom = TileGrid::ViewZoom(TileGridZoomFromScale(m_map->ScaleDenominator(), resolution));
        m_map->SetStyleScale(TileGridScaleFromZoom(zoom, resolution));
        C32BitColorBitmapGraphicsContext& bitmap = m_view->BitmapContext();
        GraphicsContext* perspective = m_view->PerspectiveContext();
        // The drawing pass clears only where it draws the background, which it
        // does not here: without a handler the labels go into a cleared bitmap.
        if (!handler)
            bitmap.Clear();
        m_map->Draw(perspective ? *perspective : static_cast<GraphicsContext&>(bitmap), m_drawParam);
    });
}

uint32_t Framework::SaveMapAsPng(const std::string& fileName, int32_t fileType, PngPalette palette) {
    if (fileType != 0)
        return Result::Unimplemented;
    return ResultOf([&] {
        const Bitmap& bitmap = MapBitmapSteps(nullptr);
        FileOutputStream stream(fileName);
        uint32_t written = Result::Success;
        // Thrown while the stream is open, so that it removes its temporary
        // file and the old file stays as it was.
        if (WritePng(bitmap, written, stream, palette) != Result::Success)
            throw Result(written);
        stream.Finish();
    });
}

std::unique_ptr<Bitmap> Framework::SvgToBitmap(InputStream& stream, int32_t scaleSixtyFourths) {
    std::unique_ptr<Bitmap> bitmap;
    static_cast<void>(ResultOf([&] {
        CSvgXmlHandler handler(m_engine->Engine(), 0, 0);
        handler.SetScale(scaleSixtyFourths / 64.0);
        bitmap = handler.RenderSvgToBitmap(stream, nullptr, nullptr);
    }));
    return bitmap;
}

std::unique_ptr<Bitmap> Framework::SvgToBitmap(InputStream& stream, XmlErrorLocation* location, int32_t widthPixels) {
    std::unique_ptr<Bitmap> bitmap;
    static_cast<void>(ResultOf([&] {
        CSvgXmlHandler handler(m_engine->Engine(), widthPixels, 0);
        bitmap = handler.RenderSvgToBitmap(stream, nullptr, location);
    }));
    return bitmap;
}

Font Framework::MakeFont(const FontSpec& spec) const { return Font(m_engine->Engine(), spec); }

Color Framework::MapBorderColor() {
    Color color(CMap::KDefaultMapBorderColor);
    static_cast<void>(ResultOf([&] { color = m_map->MapBorderColor(); }));
    return color;
}

Color Framework::OutlineColor() {
    Color color(CMap::KDefaultOutlineColor);
    static_cast<void>(ResultOf([&] { color = m_map->OutlineColor(); }));
    return color;
}

void Framework::EnableLegend(bool on) {
    m_map->EnableLegend(on);
    NotifyObservers([](MFrameworkObserver& observer) { observer.OnNoticeChange(); });
}

void Framework::EnableTurnInstructions(bool on) {
    m_map->EnableTurnInstructions(on);
    NotifyObservers([](MFrameworkObserver& observer) { observer.OnNoticeChange(); });
}

} // namespace ZandrivelCore
