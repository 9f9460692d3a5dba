// The bitmap and GPU drawing paths of the map view and the engine display's size.

#include "api/framework/Framework.h"
#include "dialogs/AppHelpers.h"
#include "foundation/core/Result.h"
#include "gpu/server/MapRenderer.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "shell/ErrorBox.h"
#include "shell/MainWindow.h"
#include "shell/MapForm.h"

#include <algorithm>
#include <cstring>

#include <QPainter>
#include <QResizeEvent>
#include <QWindow>

using ZandrivelCore::Result;

void MapForm::paintEvent(QPaintEvent* event) {
    if (m_graphicsAcceleration) {
        QOpenGLWidget::paintEvent(event);
        return;
    }
    uint32_t code = Result::Success;
    const ZandrivelCore::Bitmap* bitmap = ComposeMapBitmap(code);
    if (!bitmap || code != Result::Success)
        return;
    CopyBitmapToImage(*bitmap, *m_mapImage);
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), *m_mapImage);
}

const ZandrivelCore::Bitmap* MapForm::ComposeMapBitmap(uint32_t& code) {
    code = Result::Success;
    if (!m_framework)
        return nullptr;
    const ZandrivelCore::Bitmap* map = m_framework->GetMapBitmap(code);
    if (code != Result::Success || !map)
        return nullptr;
    // The legend and scale notice, and the turn panel that simulated routing
    // and the height profile show.
    const bool notices = m_drawLegend || m_drawScale || m_simulateRouting || m_showHeightProfile;
    // Most frames need nothing over the map: it goes to the screen as it is.
    if ((!notices && m_dragOffsetX == 0 && m_dragOffsetY == 0) || map->Empty())
        return map;
    code = ZandrivelCore::ResultOf([&] {
        const ZandrivelCore::Rect bounds(0, 0, map->Width(), map->Height());
        if (!m_overlayContext || m_overlayContext->Bounds() != bounds)
            m_overlayContext = m_framework->CreateBitmapContext(map->Width(), map->Height());
        ZandrivelCore::Bitmap& overlay = *m_overlayContext->GetBitmap();
        if (m_dragOffsetX != 0 || m_dragOffsetY != 0) {
            // While the user drags, the map follows the pointer; where it moved
            // away from, the view shows white until the pan is applied on release.
            std::memset(overlay.Pixels(), 0xFF, overlay.StorageBytes());
            m_overlayContext->DrawBitmap(*map, ZandrivelCore::Point(m_dragOffsetX, m_dragOffsetY));
        } else {
            const size_t rowBytes = std::min(overlay.RowBytes(), map->RowBytes());
            for (int32_t row = 0; row < map->Height(); ++row)
                std::memcpy(overlay.Row(row), map->Row(row), rowBytes);
        }
        // The notices stay where they are over a map being dragged.
        if (notices)
            m_framework->DrawNotices(*m_overlayContext);
    });
    if (code != Result::Success)
        return nullptr;
    return m_overlayContext->GetBitmap();
}

void MapForm::resizeEvent(QResizeEvent* event) {
    if (!m_screenChangeConnected) {
        if (QWindow* handle = window()->windowHandle()) {
            connect(handle, &QWindow::screenChanged, this, [this] { OnScreenChanged(); });
            m_screenChangeConnected = true;
        }
    }
    QOpenGLWidget::resizeEvent(event);
    if (!m_framework || event->size().width() <= 0 || event->size().height() <= 0)
        return;
    // A view made inside a window not yet shown reads the ratio before it has a
    // screen, and no screen change follows when the window then opens on a
    // screen of another ratio: the first resize brings the true one.
    m_devicePixelRatio = devicePixelRatioF();
    QSize deviceSize = DeviceSize();
    m_framework->Resize(deviceSize.width(), deviceSize.height());
    MakeMapImage(deviceSize);
    // The base class painted while the engine still had the old size, so the
    // area the view gained would stay black until the next change of view.
    update();
}

void MapForm::OnScreenChanged() {
    double ratio = devicePixelRatioF();
    if (ratio == m_devicePixelRatio)
        return;
    m_devicePixelRatio = ratio;
    if (!m_framework)
        return;
    QSize deviceSize = DeviceSize();
    m_framework->Resize(deviceSize.width(), deviceSize.height());
    MakeMapImage(deviceSize);
}

// The renderer of the GPU path comes with graphics acceleration; until then
// the view draws on the bitmap path only and these have nothing to do.
void MapForm::initializeGL() {
    if (!m_framework)
        return;
    uint32_t code = Result::Success;
    // The previous renderer, if any, goes with this context current.
    m_mapRenderer.reset();
    m_mapRenderer = ZandrivelCore::CreateMapRenderer(*m_framework, *context(), code);
    if (code != Result::Success)
        ShowError(this, "cannot create map renderer: graphics acceleration not available", code);
    if (m_mapRenderer && !m_graphicsAcceleration)
        SetGraphicsAcceleration(true);
}

void MapForm::paintGL() {
    if (!m_mapRenderer)
        return;
    // No exception may cross Qt's frame; a frame that fails draws nothing new.
    (void)ZandrivelCore::ResultOf([&] { m_mapRenderer->DrawFrame(); });
}

void MapForm::SetGraphicsAcceleration(bool on) {
    if (on == m_graphicsAcceleration || (on && !m_mapRenderer))
        return;
    m_graphicsAcceleration = on;
    if (m_mainWindow)
        m_mainWindow->UpdateGraphicsAccelerationAction();
    if (on) {
        if (!m_frameTimerConnected) {
            connect(&m_frameTimer, SIGNAL(timeout()), this, SLOT(update()));
            m_frameTimerConnected = true;
        }
        m_frameTimer.start(33);
    } else {
        m_frameTimer.stop();
    }
    update();
}
