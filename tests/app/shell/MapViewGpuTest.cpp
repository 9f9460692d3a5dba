/*
 * Runs the viewer's map window on its OpenGL path and judges it mostly by what the screen shows. A
 * fixture opens the sample map and waits for the switch to that path; the tests then switch paths,
 * drag, add objects or close the window, and compare captures pixel by pixel. Drawing goes on in
 * timed frames and labels come from a thread of their own, so a picture is awaited until it
 * settles before it serves as a reference. The last test replaces the back end with a failing one
 * before any window exists, and needs no fixture.
 */
#include "MapViewSupport.h"
#include "dialogs/AppHelpers.h"
#include "geometry/shapes/CoordType.h"
#include "gpu/server/MapRenderer.h"
#include "gpu/server/VectorTileServer.h"
#include "gpu/shaders/Shader.h"
#include "graphics/bitmap/Bitmap.h"
#include "mapdata/db/ExistingObject.h"
#include "mapdata/objects/FeatureInfo.h"
#include "shell/RecentFiles.h"
#include "support/GoldenImage.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <QAction>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

using namespace ShellTesting;
using ZandrivelCore::CoordType;
using ZandrivelCore::Point2;
using ZandrivelCore::Result;

namespace {

// The sample map's window on the GPU path, as the viewer starts.
class GpuMapView : public SampleMapWindow {
protected:
    GpuMapView() : SampleMapWindow(DrawingPath::Gpu) {}

    void SetUp() override {
        SampleMapWindow::SetUp();
        // A fatal failure in the base set-up ends just that function, so it is asked for here
        // before m_view is used.
        if (HasFatalFailure())
            return;
        // The view starts on the bitmap path and switches later, so the fixture waits up to five
        // seconds for it.
        ASSERT_TRUE(WaitUntil([this] { return m_view->GraphicsAcceleration(); }, 5000))
            << "the view did not switch to the GPU path";
        // Switched off before any capture is taken, so the pictures compared below are without it.
        m_view->SetDrawRotator(false);
    }

    // The share of pixels that differ between two captures of the same size.
    static double DifferingShare(const QImage& a, const QImage& b) {
        // Pictures that cannot be compared count as wholly different, so a missing capture is
        // never taken for a settled view. This also keeps the division below from a size of zero.
        if (a.size() != b.size() || a.isNull())
            return 1;
        // Counts pixels whose red, green or blue differ at all; the mask leaves out alpha, which
        // may differ between capture formats. In a cut-out of 80 by 80 pixels, 128 differing ones
        // give 0.02.
        int64_t differing = 0;
        for (int y = 0; y < a.height(); y++)
            for (int x = 0; x < a.width(); x++)
                differing += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
        return double(differing) / (double(a.width()) * a.height());
    }
};

void GpuSendMouse(QWidget& widget, QEvent::Type type, QPointF position, Qt::MouseButtons buttons) {
    // A move carries no button of its own and tells the held ones through buttons. For a release
    // the caller passes buttons without the one let go, as Qt itself reports it.
    QMouseEvent event(type, position, widget.mapToGlobal(position),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    // Delivered at once, so the effect of the event can be checked on the next line.
    QCoreApplication::sendEvent(&widget, &event);
}

TEST_F(GpuMapView, CommandSwitchesPathsAndTheTimerIsConnectedOnce) {
    QAction* command = Action(*m_window, "actionGraphics_Acceleration");
    ASSERT_TRUE(command->isEnabled());
    EXPECT_TRUE(command->isChecked());
    EXPECT_TRUE(m_view->FrameTimer().isActive());
    EXPECT_EQ(m_view->FrameTimer().interval(), 33);

    command->trigger();
    EXPECT_FALSE(m_view->GraphicsAcceleration());
    EXPECT_FALSE(command->isChecked());
    EXPECT_FALSE(m_view->FrameTimer().isActive());
    // Draws once on the bitmap path before the capture, as the frame timer no longer does it.
    m_view->repaint();
    Settle(300);
    uint32_t code = Result::Success;
    const ZandrivelCore::Bitmap* bitmap = m_view->ComposeMapBitmap(code);
    ASSERT_NE(bitmap, nullptr);
    QImage engine(bitmap->Width(), bitmap->Height(), QImage::Format_ARGB32_Premultiplied);
    CopyBitmapToImage(*bitmap, engine);
    // No tolerance: on the bitmap path the screen has to show the engine's bitmap unchanged.
    EXPECT_EQ(DifferingShare(CaptureFromScreen(*m_view), engine.convertToFormat(QImage::Format_ARGB32)), 0)
        << "the capture is the engine's bitmap";

    command->trigger();
    EXPECT_TRUE(m_view->GraphicsAcceleration());
    EXPECT_TRUE(m_view->FrameTimer().isActive());
    // A connection made anew at each switch would give 2 here and draw twice for each tick.
    EXPECT_EQ(m_view->FrameTimerConnections(), 1) << "on, off and on connect once";
}

TEST_F(GpuMapView, DragPansAtEveryMove) {
    ZandrivelCore::Framework& framework = *m_view->Framework();
    const QPointF press(200, 200);
    GpuSendMouse(*m_view, QEvent::MouseButtonPress, press, Qt::LeftButton);
    const double ratio = m_view->devicePixelRatioF();
    // The map position under one fixed pixel serves as a probe: it changes when the engine's view
    // pans. Mouse positions are in logical pixels and the engine counts device pixels, hence the
    // ratio.
    Point2<double> last = framework.ConvertPointNoError(Point2<double>(200 * ratio, 200 * ratio),
                                                        CoordType::DisplayPixels, CoordType::MapUnits);
    for (int step = 1; step <= 3; step++) {
        SCOPED_TRACE(step);
        // Positions are measured from the press, not from the last move: (220, 210), (240, 220),
        // (260, 230).
        GpuSendMouse(*m_view, QEvent::MouseMove, press + QPointF(20 * step, 10 * step), Qt::LeftButton);
        const Point2<double> now = framework.ConvertPointNoError(Point2<double>(200 * ratio, 200 * ratio),
                                                                 CoordType::DisplayPixels, CoordType::MapUnits);
        EXPECT_NE(now.x, last.x) << "the engine's view follows the move";
        // The pan goes into the engine's view at each move, so no offset is left waiting for the
        // release.
        EXPECT_EQ(m_view->DragOffset(), QPoint(0, 0));
        last = now;
    }
    // Released where the last move ended, (260, 230), so the release adds no movement.
    GpuSendMouse(*m_view, QEvent::MouseButtonRelease, press + QPointF(60, 30), Qt::NoButton);
}

// A reachable-range circle added to the writable map is drawn by its tiles.
TEST_F(GpuMapView, AnEditShowsWithinBoundedFrames) {
    ZandrivelCore::Framework& framework = *m_view->Framework();
    const QImage before = CaptureFromScreen(*m_view);
    ASSERT_TRUE(WaitUntil([&] { return DifferingShare(before, CaptureFromScreen(*m_view)) == 0; }, 10000))
        << "the view never settled";
    // The reference for the edit: from here on, a single differing pixel counts as the circle
    // showing.
    const QImage settled = CaptureFromScreen(*m_view);
    const QSize size = settled.size();
    const Point2<double> middle = framework.ConvertPointNoError(Point2<double>(size.width() / 2.0, size.height() / 2.0),
                                                                CoordType::DisplayPixels, CoordType::MapUnits);
    uint64_t id = 0;
    ASSERT_EQ(framework.InsertCircle(m_view->WritableMapHandle(), ZandrivelCore::String("range"), middle.x, middle.y,
                                     CoordType::MapUnits, 1600, CoordType::MapUnits, ZandrivelCore::String(),
                                     ZandrivelCore::FeatureInfo(), id, ZandrivelCore::ExistingObject::Replace),
              Result::Success);
    // 150 frames of 33 ms.
    EXPECT_TRUE(WaitUntil([&] { return DifferingShare(settled, CaptureFromScreen(*m_view)) > 0; }, 5000))
        << "the circle never showed";
}

// A capture as red, green, blue, alpha bytes, opaque: what the image comparisons take.
ZandrivelCore::Testing::TRgbaImage GpuViewRgba(const QImage& capture) {
    // This format fixes the order of the bytes in memory, whatever the machine's byte order.
    const QImage image = capture.convertToFormat(QImage::Format_RGBA8888);
    ZandrivelCore::Testing::TRgbaImage rgba;
    rgba.width = image.width();
    rgba.height = image.height();
    rgba.rgba.resize(size_t(rgba.width) * size_t(rgba.height) * 4);
    // Copied row by row, since the image sets its own row length while the result is packed
    // without gaps.
    for (int y = 0; y < image.height(); y++)
        std::copy_n(image.constScanLine(y), size_t(rgba.width) * 4,
                    rgba.rgba.data() + size_t(y) * size_t(rgba.width) * 4);
    return rgba;
}

// Pushpins are drawn by the label pass: on the GPU path they come with the
// label thread's labels, and the view then shows what the bitmap path shows.
TEST_F(GpuMapView, LabelsAndPushpinsShowAsOnTheBitmapPath) {
    ZandrivelCore::Framework& framework = *m_view->Framework();
    ASSERT_NE(m_view->MapRenderer(), nullptr);
    const ZandrivelCore::CVectorTileServer& server = m_view->MapRenderer()->Server();
    // The screen unchanged over a while and, on the GPU path, the label
    // thread's labels of the view and map data now drawn whole: a label pass
    // of a loaded machine may take longer than any fixed wait.
    auto settled = [&](bool gpuLabels) {
        // Each look is compared with the one before it, not with the first, so a view that changes
        // for a while can still settle. Two captures at least 600 ms apart must be equal.
        QImage last = CaptureFromScreen(*m_view);
        return WaitUntil(
            [&] {
                Settle(600);
                const QImage now = CaptureFromScreen(*m_view);
                const bool same = DifferingShare(last, now) == 0;
                last = now;
                // A still picture is not enough on the GPU path, as the label thread may be at
                // work with nothing new on the screen yet. The bitmap path has no such labels to
                // wait for.
                return same && (!gpuLabels || server.FrameLabelsWhole());
            },
            60000);
    };
    ASSERT_TRUE(settled(true)) << "the view never settled";
    const QImage before = CaptureFromScreen(*m_view);
    const QSize size = before.size();
    const Point2<double> middle = framework.ConvertPointNoError(Point2<double>(size.width() / 2.0, size.height() / 2.0),
                                                                CoordType::DisplayPixels, CoordType::MapUnits);
    ZandrivelCore::String attributes("Kiosk");
    attributes.SetAttribute(ZandrivelCore::String("_iconText"), ZandrivelCore::String("A"));
    attributes.SetAttribute(ZandrivelCore::String("_color"), ZandrivelCore::String("#D0342C"));
    uint64_t id = 0;
    ASSERT_EQ(framework.InsertPointMapObject(m_view->WritableMapHandle(), ZandrivelCore::String("pushpin"), middle.x,
                                             middle.y, CoordType::MapUnits, attributes, ZandrivelCore::FeatureInfo(),
                                             id, ZandrivelCore::ExistingObject::Replace),
              Result::Success);
    ASSERT_TRUE(settled(true)) << "the view never settled after the pushpin";
    const QImage gpu = CaptureFromScreen(*m_view);
    // A square of 80 pixels around the middle, where the pushpin was put. Over the whole view its
    // few pixels would be too small a share to tell.
    const QRect aroundPin(size.width() / 2 - 40, size.height() / 2 - 40, 80, 80);
    EXPECT_GT(DifferingShare(before.copy(aroundPin), gpu.copy(aroundPin)), 0.02) << "the pushpin does not show";

    Action(*m_window, "actionGraphics_Acceleration")->trigger();
    // Fatal, because without the switch the GPU picture would be compared with itself and pass.
    ASSERT_FALSE(m_view->GraphicsAcceleration());
    m_view->repaint();
    ASSERT_TRUE(settled(false)) << "the bitmap path never settled";
    const QImage bitmap = CaptureFromScreen(*m_view);
    const ZandrivelCore::Testing::TRgbaImage actual = GpuViewRgba(gpu);
    const ZandrivelCore::Testing::TRgbaImage reference = GpuViewRgba(bitmap);
    // As the GPU and bitmap pictures of the sample view are compared (32
    // levels for edges the shader and the scan converter colour differently);
    // about 0.003 of the pixels differ beyond that, the reference one pixel
    // off gives 0.09.
    constexpr int KViewerChannelTolerance = 32;
    // Lies between the two measured shares: about three times the 0.003 of matching pictures and a
    // ninth of the 0.09 of a shifted one.
    constexpr double KViewerShare = 0.01;
    ZandrivelCore::Testing::ExpectImageNear(actual, reference, "ViewerGpuAndBitmapPathsWithLabels",
                                            KViewerChannelTolerance, KViewerShare);
    EXPECT_FALSE(ZandrivelCore::Testing::ImagesNear(actual, ZandrivelCore::Testing::ShiftedRightByOnePixel(reference),
                                                    KViewerChannelTolerance, KViewerShare))
        << "the tolerance lets a picture one pixel off pass";
}

TEST_F(GpuMapView, BuffersAndTexturesGoWithTheWindow) {
    Settle(1000);
    QOffscreenSurface surface;
    surface.setFormat(m_view->context()->format());
    surface.create();
    // A second context sharing objects with the view's. The shared objects outlive the view's
    // context as long as this one exists, so whatever the window fails to delete can still be
    // found after it has gone.
    QOpenGLContext shared;
    shared.setFormat(m_view->context()->format());
    shared.setShareContext(m_view->context());
    ASSERT_TRUE(shared.create());
    ASSERT_TRUE(shared.makeCurrent(&surface));
    QOpenGLFunctions& gl = *shared.functions();
    std::vector<GLuint> buffers, textures;
    // OpenGL offers no list of the names in use, so the low ones are tried in turn, up to 4095.
    for (GLuint name = 1; name < 4096; name++) {
        if (gl.glIsBuffer(name))
            buffers.push_back(name);
        if (gl.glIsTexture(name))
            textures.push_back(name);
    }
    // Released before the window closes and made current again afterwards, so the window can clean
    // up with its own context.
    shared.doneCurrent();
    ASSERT_FALSE(buffers.empty()) << "the tiles made no buffers";
    m_window.reset();
    // The view went with the window, so the pointer must not be kept.
    m_view = nullptr;
    ASSERT_TRUE(shared.makeCurrent(&surface));
    for (GLuint name : buffers)
        EXPECT_FALSE(gl.glIsBuffer(name)) << "buffer " << name;
    for (GLuint name : textures)
        EXPECT_FALSE(gl.glIsTexture(name)) << "texture " << name;
    shared.doneCurrent();
}

// A back end whose shader does not compile leaves the view on the bitmap path.
TEST(GpuMapViewWithoutRenderer, BrokenShaderIsToldAndTheBitmapPathStays) {
    // Set before the window is made, as the view asks for its back end while starting.
    ZandrivelCore::SetBackEndMakerForTesting(
        [](QOpenGLContext& context) -> std::shared_ptr<ZandrivelCore::CVectorTileHelper> {
            ZandrivelCore::CompileShader(*context.functions(), GL_FRAGMENT_SHADER, "this is no shader");
            return nullptr;
        });
    ModalRecord box;
    ModalScript script({ReadAndPress(box)});
    MainWindow window(QStringList{KProgram, KSampleMap}, nullptr);
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return window.ActiveMapView() != nullptr; }));
    MapForm* view = window.ActiveMapView();
    // The message can come later than the view, so the script is awaited separately.
    ASSERT_TRUE(WaitUntil([&] { return script.Finished(); }));
    // The maker applies to the whole process; left in place, it would also break the tests that
    // run after this one.
    ZandrivelCore::SetBackEndMakerForTesting(nullptr);
    EXPECT_EQ(box.text, "cannot create map renderer: graphics acceleration not available: "
                        "general error (error code 1)");
    EXPECT_FALSE(view->HasMapRenderer());
    EXPECT_FALSE(view->GraphicsAcceleration());
    QAction* command = Action(window, "actionGraphics_Acceleration");
    // Asks for the GPU path by hand. Without a renderer the path, the check mark and the frame
    // timer all have to stay off.
    command->trigger();
    EXPECT_FALSE(view->GraphicsAcceleration()) << "no renderer: the switch is refused";
    EXPECT_FALSE(command->isChecked());
    EXPECT_FALSE(view->FrameTimer().isActive());
}

} // namespace
