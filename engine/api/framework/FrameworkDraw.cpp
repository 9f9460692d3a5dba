#include "api/framework/Framework.h"
#include "api/framework/FrameworkView.h"
#include "foundation/core/Result.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/PerspectiveGraphicsContext.h"
#include "rendering/map/Map.h"
#include "rendering/map/MapDrawParam.h"

namespace ZandrivelCore {

C32BitColorBitmapGraphicsContext& Framework::MapBitmapContext() { return m_view->BitmapContext(); }

const Bitmap* Framework::GetMapBitmap(uint32_t& code, bool* redrawn) {
    if (redrawn)
        *redrawn = false;
    code = ResultOf([&] {
        UpdateTiles();
        if (m_mapImageValid)
            return;
        if (redrawn)
            *redrawn = true;
        m_mapImageValid = false;
        // The bitmap context first: making it drops a perspective context
        // made over an older one.
        C32BitColorBitmapGraphicsContext& bitmap = m_view->BitmapContext();
        GraphicsContext* perspective = m_view->PerspectiveContext();
        m_map->Draw(perspective ? *perspective : static_cast<GraphicsContext&>(bitmap), m_drawParam);
        m_mapImageValid = true;
    });
    if (code != Result::Success)
        return nullptr;
    return m_view->BitmapContext().GetBitmap();
}

} // namespace ZandrivelCore
