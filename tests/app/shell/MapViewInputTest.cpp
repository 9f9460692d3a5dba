// The map view on the real Goteborg sample map: what it paints, and how it
// follows the mouse, the wheel, the keys, the dial and the slider.

#include "MapViewSupport.h"
#include "api/edit/EditableObject.h"
#include "api/framework/Framework.h"
#include "api/view/PerspectiveParam.h"
#include "dialogs/AppHelpers.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/shapes/Path.h"
#include "graphics/bitmap/Bitmap.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/notices/Notice.h"
#include "rendering/notices/NoticeLegend.h"
#include "rendering/notices/NoticeManager.h"
#include "rendering/notices/NoticePosition.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <utility>

#include <QCloseEvent>
#include <QDial>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSlider>
#include <QStatusBar>
#include <QWheelEvent>

using namespace ShellTesting;
using ZandrivelCore::CoordType;
using ZandrivelCore::Point2;
using ZandrivelCore::Result;

namespace {

// Longitude comes first, then latitude, both in degrees. SetUp passes the point on as
// CoordType::Degrees, so swapping the two numbers would move the view to another part of the
// world.
const Point2<double> KCentreDegrees(11.9690, 57.7072);
// The denominator of the map scale, so 10000 means 1:10000. A larger number shows more land.
constexpr double KScale = 10000;

// The colour of an image pixel as the engine's colour word: alpha high, red low.
uint32_t Word(const QImage& image, int x, int y) {
    QRgb rgb = image.pixel(x, y);
    // The channels are put in the order that BitmapWord and the style colours use, so pixels from
    // a QImage and from the engine compare directly. Opaque pure red, for example, becomes
    // 0xFF0000FF.
    return uint32_t(qAlpha(rgb)) << 24 | uint32_t(qBlue(rgb)) << 16 | uint32_t(qGreen(rgb)) << 8 | uint32_t(qRed(rgb));
}

// Compares blue, green and red one by one and leaves alpha out, because the shift stops before bit
// 24. The limit is inclusive: with levels 2, channel values 0x10 and 0x12 are near, 0x10 and 0x13
// are not.
bool Near(uint32_t a, uint32_t b, int levels) {
    for (int shift = 0; shift < 24; shift += 8) {
        // The channels become signed before the subtraction. As unsigned values, a smaller channel
        // minus a larger one would wrap round to a huge number.
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > levels)
            return false;
    }
    return true;
}

// The engine's map bitmap as the view copies it into its image.
QImage EngineImage(ZandrivelCore::Framework& framework) {
    uint32_t code = Result::Success;
    const ZandrivelCore::Bitmap* bitmap = framework.GetMapBitmap(code);
    // EXPECT and not ASSERT: GoogleTest's ASSERT macros return without a value, so they don't
    // compile in a function that returns one. A missing bitmap therefore has to be turned into an
    // empty image by hand below.
    EXPECT_EQ(code, Result::Success);
    if (!bitmap)
        return QImage();
    // The image allocates its own pixels, so a test can keep the result as a "before" picture
    // while the engine goes on to draw other views.
    QImage image(bitmap->Width(), bitmap->Height(), QImage::Format_ARGB32_Premultiplied);
    CopyBitmapToImage(*bitmap, image);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A failed conversion is recorded as a test failure, but the point is still returned and the test
// runs on.
Point2<double> ToDisplay(ZandrivelCore::Framework& framework, Point2<double> point, CoordType from) {
    uint32_t code = Result::Success;
    Point2<double> display = framework.ConvertPoint(point, from, CoordType::DisplayPixels, code);
    EXPECT_EQ(code, Result::Success);
    return display;
}

// The way back from ToDisplay for map units. The tests pair the two: they note the map point under
// a pixel, act on the view, then ask where that map point is displayed now.
Point2<double> ToMap(ZandrivelCore::Framework& framework, Point2<double> display) {
    uint32_t code = Result::Success;
    Point2<double> point = framework.ConvertPoint(display, CoordType::DisplayPixels, CoordType::MapUnits, code);
    EXPECT_EQ(code, Result::Success);
    return point;
}

// Every object of the loaded maps in the rectangle (map units), of one layer or of all.
std::vector<ZandrivelCore::MapObjectPointer> ObjectsIn(ZandrivelCore::Framework& framework,
                                                       const ZandrivelCore::Rect& rect, const char* layer) {
    std::vector<ZandrivelCore::MapObjectPointer> objects;
    // Takes over each object found and returns true every time, as the callers want the complete
    // set.
    auto keep = [&](ZandrivelCore::MapObjectPointer object) {
        objects.push_back(std::move(object));
        return true;
    };
    // Results of all the loaded maps go into one list, one map after another. A null layer name
    // selects the search through all layers.
    for (const auto& base : *framework.MapDataBaseArray()) {
        if (layer)
            base->FindInLayer(ZandrivelCore::String(layer), ZandrivelCore::ClipRegion(rect), keep, nullptr);
        else
            base->LoadObjectsInAllLayers(ZandrivelCore::ClipRegion(rect), keep, nullptr);
    }
    return objects;
}

// Every vertex of the object's contours, in map units.
std::vector<std::vector<Point2<double>>> Contours(const ZandrivelCore::MapObject& object) {
    std::vector<std::vector<Point2<double>>> contours;
    for (size_t c = 0; c < object.ContourCount(); ++c) {
        const ZandrivelCore::ContourView contour = object.Contour(c);
        // The reference is valid only until the next emplace_back on the outer vector, which may
        // move its elements. It is bound anew for each contour, so no old one is used.
        std::vector<Point2<double>>& points = contours.emplace_back();
        for (size_t i = 0; i < contour.PointCount(); ++i)
            points.emplace_back(contour.At(i).x, contour.At(i).y);
    }
    return contours;
}

// Takes the shortest distance from the point to the pieces of line between neighbouring vertices,
// in map units. Only outlines count, so a point inside a polygon is as far away as its nearest
// edge. An object with no points gives the largest double, which is farther than any limit.
double DistanceToObject(const ZandrivelCore::MapObject& object, Point2<double> point) {
    double best = std::numeric_limits<double>::max();
    for (const auto& points : Contours(object)) {
        for (size_t i = 0; i < points.size(); ++i) {
            // The last vertex is paired with itself, which gives a piece of zero length. A contour
            // of a single point is thereby measured too, and the index never runs past the end.
            const Point2<double> a = points[i], b = points[i + 1 < points.size() ? i + 1 : i];
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double length = dx * dx + dy * dy;
            // Here length is the squared length, which is what the projection divides by, so no
            // root is needed. A zero-length piece takes t = 0 to avoid dividing by zero.
            double t = length > 0 ? ((point.x - a.x) * dx + (point.y - a.y) * dy) / length : 0;
            // Keeps the foot of the perpendicular on the piece. From (0,0) to (10,0) with the
            // point (13,4), t is 1.3 and becomes 1, so the distance is taken to the end (10,0):
            // hypot(3,4) = 5.
            t = std::clamp(t, 0.0, 1.0);
            best = std::min(best, std::hypot(point.x - (a.x + t * dx), point.y - (a.y + t * dy)));
        }
    }
    return best;
}

void SendMouse(QWidget& widget, QEvent::Type type, QPointF position, Qt::MouseButton button,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Qt reports the buttons held after the event, so a release no longer lists its own button. A
    // plain move lists none either; SendDragMove is the one that sends a move with the button
    // down.
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button;
    QMouseEvent event(type, position, widget.mapToGlobal(position), button, buttons, modifiers);
    // sendEvent calls the widget's handler before it returns, so a test can check the result on
    // the next line without running the event loop.
    QCoreApplication::sendEvent(&widget, &event);
}

// A drag with the left button held on the way.
void SendDragMove(QWidget& widget, QPointF position) {
    // For a move, Qt expects NoButton as the button that caused the event. The held left button
    // goes in the button state alone, and that is what tells a drag from a plain move.
    QMouseEvent event(QEvent::MouseMove, position, widget.mapToGlobal(position), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

void Click(QWidget& widget, QPointF position) {
    SendMouse(widget, QEvent::MouseButtonPress, position, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, position, Qt::LeftButton);
}

// A double click as Qt delivers it: press, release, double click, release.
void DoubleClick(QWidget& widget, QPointF position, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The modifiers go with all four events, as when a user keeps Shift down throughout, so it
    // doesn't matter which of the events the view reads them from.
    SendMouse(widget, QEvent::MouseButtonPress, position, Qt::LeftButton, modifiers);
    SendMouse(widget, QEvent::MouseButtonRelease, position, Qt::LeftButton, modifiers);
    SendMouse(widget, QEvent::MouseButtonDblClick, position, Qt::LeftButton, modifiers);
    SendMouse(widget, QEvent::MouseButtonRelease, position, Qt::LeftButton, modifiers);
}

// Qt gives a widget moves with no button held only while its mouse tracking is on. The tests
// therefore call this after a double click has started editing, which is when the view is expected
// to track the mouse.
void Move(QWidget& widget, QPointF position) { SendMouse(widget, QEvent::MouseMove, position, Qt::NoButton); }

void SendWheel(QWidget& widget, QPointF position, int delta) {
    // The delta is the vertical angle in eighths of a degree, so 120 is one notch of 15 degrees on
    // a common wheel. The pixel delta stays empty, as with a wheel that reports notches only.
    QWheelEvent event(position, widget.mapToGlobal(position), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&widget, &event);
}

void SendKey(QWidget& widget, int key) {
    // Sends the press alone, straight to the widget, so it needs neither keyboard focus nor a
    // matching release.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// A legend that draws a block of one colour: installed where the view's
// legend or turn-instruction panel goes, it shows what the view does with the
// notices without the legend itself.
class CBlockLegend final : public ZandrivelCore::MNoticeLegend {
public:
    // With the notice placed KNoticeInset pixels in, the block covers columns 20 to 59 and rows 20
    // to 49 of the display. The tests probe at 25, 25, so changing a size or the inset must keep
    // that pixel inside.
    static constexpr int32_t KWidth = 40;
    static constexpr int32_t KHeight = 30;
    // Opaque magenta, a colour the standard style gives nothing.
    static constexpr uint32_t KColor = 0xFFFF00FF;

    ZandrivelCore::Bitmap CreateNoticeBitmap(ZandrivelCore::CMap&, double, std::string_view,
                                             const ZandrivelCore::Point&, Result& result) override {
        ZandrivelCore::Bitmap bitmap(ZandrivelCore::BitmapType::Color32, KWidth, KHeight);
        for (int32_t y = 0; y < KHeight; ++y) {
            for (int32_t x = 0; x < KWidth; ++x) {
                // The offset is counted from the start of each row, four bytes to a pixel, so the
                // code doesn't depend on how long a stored row is.
                uint8_t* pixel = bitmap.Row(y) + size_t(x) * 4;
                // Writes the colour word from its highest byte down: alpha, blue, green, red.
                // BitmapWord reads the bytes back in the same order, which lets the tests compare
                // a pixel with KColor.
                for (int i = 0; i < 4; ++i)
                    pixel[i] = uint8_t(KColor >> (24 - 8 * i));
            }
        }
        result = Result::Success;
        return bitmap;
    }
    // Every length is in pixels.
    int32_t ToPixels(double value, std::string_view) const override { return int32_t(value); }
    bool HasScale() const override { return false; }
    // No navigation state is kept: the setter drops what it is given, this returns null, and the
    // change count stays at 0.
    std::shared_ptr<ZandrivelCore::ThreadSafeNavigationState> NavigationState() const override { return nullptr; }
    void SetNavigationState(std::shared_ptr<ZandrivelCore::ThreadSafeNavigationState>) override {}
    int32_t NavigationChangeCount() const override { return 0; }
};

// Free functions of one common type, so that the Step tables of the last two tests can hold them
// as function pointers and run different switches in one loop.
void SetDrawScale(MapForm& view, bool on) { view.SetDrawScale(on); }
void SetDrawLegend(MapForm& view, bool on) { view.SetDrawLegend(on); }
void SetShowHeightProfile(MapForm& view, bool on) { view.SetShowHeightProfile(on); }
void SetSimulateRouting(MapForm& view, bool on) { view.SetSimulateRouting(on); }

// The notice's place: its top left corner this many display pixels in from the top left.
constexpr int32_t KNoticeInset = 20;

void InstallBlockNotice(ZandrivelCore::Framework& framework, ZandrivelCore::NoticeKind kind) {
    // Each call makes a fresh block and installs it for the given kind. A test that flips one of
    // the view's flags has to call this again afterwards, since the view may have put its own
    // notice there.
    framework.Map()->SetLegendNotice(std::make_shared<CBlockLegend>(),
                                     ZandrivelCore::NoticePosition(ZandrivelCore::NoticeAnchor::TopLeft, 0, nullptr,
                                                                   KNoticeInset, "px", KNoticeInset, "px"),
                                     kind);
}

// A pixel of a 32-bit colour bitmap as a colour word: alpha high, red low.
uint32_t BitmapWord(const ZandrivelCore::Bitmap& bitmap, int32_t x, int32_t y) {
    // Assumes four bytes per pixel and coordinates inside the bitmap; neither is checked.
    const uint8_t* pixel = bitmap.Row(y) + size_t(x) * 4;
    return uint32_t(pixel[0]) << 24 | uint32_t(pixel[1]) << 16 | uint32_t(pixel[2]) << 8 | pixel[3];
}

// The sample map at the fixed view, 1024 by 768 widget pixels.
class SampleMapView : public SampleMapWindow {
protected:
    void SetUp() override {
        SampleMapWindow::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function only. Without this
        // check the code below would go on to use a view that may not exist. The check after
        // ResizeViewTo has the same reason.
        if (HasFatalFailure())
            return;
        ResizeViewTo(QSize(1024, 768));
        if (HasFatalFailure())
            return;
        ZandrivelCore::Framework& framework = *m_view->Framework();
        ASSERT_EQ(framework.SetViewCentre(KCentreDegrees, CoordType::Degrees), Result::Success);
        ASSERT_EQ(framework.SetScaleDenominator(KScale), Result::Success);
        // Read once for all the conversions from widget to display pixels; the tests assume that
        // the window stays at this ratio.
        m_ratio = m_view->devicePixelRatioF();
        // The dial lies over the map; these tests look at the map alone.
        m_view->SetDrawRotator(false);
    }

    ZandrivelCore::Framework& Engine() { return *m_view->Framework(); }

    // Map units per display pixel; ScaleDenominator gives it rounded.
    double MapUnitsPerPixel() {
        // Measures over 100 pixels and divides, which keeps rounding errors small against the 1e-9
        // tolerance of the wheel test. Taking hypot of both differences makes the result hold for
        // a turned map too.
        const Point2<double> a = ToMap(Engine(), Point2<double>(100, 100));
        const Point2<double> b = ToMap(Engine(), Point2<double>(200, 100));
        return std::hypot(b.x - a.x, b.y - a.y) / 100;
    }

    // What the X server shows once the view has painted its current state.
    QImage Shown() {
        // repaint() paints at once, where update() would only queue a paint. Settle then leaves
        // time for the pixels to reach the screen before they are captured.
        m_view->repaint();
        Settle(300);
        return CaptureFromScreen(*m_view);
    }

    // Widget pixels to the engine's display pixels.
    Point2<double> Device(QPointF position) const {
        // With a ratio of 1.5, for example, the widget position (300, 300) is the display pixel
        // (450, 450).
        return Point2<double>(position.x() * m_ratio, position.y() * m_ratio);
    }

    // Device pixels per widget pixel. It stays 1 until SetUp has read the real value.
    double m_ratio = 1;
};

} // namespace

TEST_F(SampleMapView, EngineDisplayIsTheViewInDevicePixels) {
    // Rounded in the same way in each expected size here. A ratio of 1.25 gives 1280 by 960.
    QSize device(qRound(1024 * m_ratio), qRound(768 * m_ratio));
    EXPECT_EQ(m_view->MapImage().size(), device);
    EXPECT_EQ(m_view->MapImage().devicePixelRatio(), m_ratio);
    uint32_t code = Result::Success;
    const ZandrivelCore::Bitmap* bitmap = Engine().GetMapBitmap(code);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(QSize(bitmap->Width(), bitmap->Height()), device);
}

TEST_F(SampleMapView, GrownViewShowsTheMapAtItsNewSizeWithoutAnotherPaint) {
    // Nothing but the resize asks for a paint here: no pan, zoom or repaint of the test's own.
    ResizeViewTo(QSize(640, 480));
    // SetUp has already made the view this large, so the step down to 640 by 480 is what makes
    // this a real change of size.
    ResizeViewTo(QSize(1024, 768));
    // Captures directly and not through Shown(), whose repaint would hide a resize that fails to
    // paint the new area.
    const QImage shown = CaptureFromScreen(*m_view);
    const QImage drawn = EngineImage(Engine());
    // The loops below read both images at the same coordinates, so the test must stop here if the
    // sizes differ.
    ASSERT_EQ(shown.size(), drawn.size());
    size_t differing = 0, black = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            differing += !Near(Word(shown, x, y), Word(drawn, x, y), 2);
            // Black pixels are counted for the failure message only and don't decide the result.
            black += (Word(shown, x, y) & 0xFFFFFF) == 0;
        }
    }
    EXPECT_EQ(differing, 0u) << "pixels of the capture off the engine's bitmap by more than 2 levels, " << black
                             << " of them black";
}

TEST(MapViewBeforeResize, EngineDisplayAndMapImageAgree) {
    // A view not yet shown has had no resize: the engine's display and the map
    // image are made at construction, both in device pixels, so a first paint
    // copies them pixel for pixel.
    ModalScript start({Cancel()});
    MainWindow window(QStringList{KProgram}, nullptr);
    // Built by hand and not with the fixture, because SampleMapView's SetUp resizes the view, and
    // this test is about the state before any resize.
    MapChildWindow mapWindow(nullptr, &window, QStringList{KSampleMap}, MapViewOptions{});
    MapForm& view = *mapWindow.View();
    ASSERT_NE(view.Framework(), nullptr);
    const double ratio = view.devicePixelRatioF();
    EXPECT_EQ(view.MapImage().size(), QSize(qRound(1024 * ratio), qRound(768 * ratio)));
    uint32_t code = Result::Success;
    const ZandrivelCore::Bitmap* bitmap = view.Framework()->GetMapBitmap(code);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(QSize(bitmap->Width(), bitmap->Height()), view.MapImage().size());
}

TEST_F(SampleMapView, ShownMapIsTheEngineBitmapWithRoadsInTheirStyleColours) {
    const QImage shown = Shown();
    const QImage drawn = EngineImage(Engine());
    ASSERT_EQ(shown.size(), drawn.size());
    size_t differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            differing += !Near(Word(shown, x, y), Word(drawn, x, y), 2);
    }
    EXPECT_EQ(differing, 0u) << "pixels of the capture off the engine's bitmap by more than 2 levels";

    // The ground-level main roads in view: at nine in ten of their vertices
    // the capture shows the line colour the compiled style gives that road.
    // Road names lie over their roads, so this frame is drawn without labels
    // (a scale change there and back makes the engine draw it anew).
    Engine().DrawParam()->drawLabels = false;
    ASSERT_EQ(Engine().SetScaleDenominator(2 * KScale), Result::Success);
    ASSERT_EQ(Engine().SetScaleDenominator(KScale), Result::Success);
    const QImage unlabelled = Shown();
    const std::shared_ptr<const ZandrivelCore::CMapStyle> style = Engine().Map()->Style();
    ASSERT_NE(style, nullptr);
    const Point2<double> corner0 = ToMap(Engine(), Point2<double>(0, 0));
    const Point2<double> corner1 = ToMap(Engine(), Point2<double>(shown.width(), shown.height()));
    // Display and map coordinates may run in opposite directions, so min and max sort the corners
    // into a proper rectangle whichever way the axes point.
    const ZandrivelCore::Rect viewRect(int32_t(std::min(corner0.x, corner1.x)), int32_t(std::min(corner0.y, corner1.y)),
                                       int32_t(std::max(corner0.x, corner1.x)),
                                       int32_t(std::max(corner0.y, corner1.y)));
    size_t probed = 0, matched = 0;
    // Probes keep 8 widget pixels away from the edge. This also guarantees that rounding a
    // position to the nearest pixel can't step outside the image.
    const double margin = 8 * m_ratio;
    // Of the major roads in this view most run in tunnels or over bridges,
    // which leaves only 4 vertices at ground level: the secondary roads of
    // "road/mid" make up the probes with them.
    std::vector<ZandrivelCore::MapObjectPointer> roads = ObjectsIn(Engine(), viewRect, "road/major");
    for (auto& road : ObjectsIn(Engine(), viewRect, "road/mid"))
        roads.push_back(std::move(road));
    // Where roads meet, the one drawn last covers the others: junctions are
    // no probes.
    std::map<std::pair<double, double>, int> shared;
    // Counts how often each vertex occurs in all four layers. The probed roads are counted as
    // well, so an ordinary vertex has 1, and one where a main road meets a path has 2 and is
    // skipped. Exact doubles work as keys because equal stored coordinates convert to equal
    // values.
    for (const char* layer : {"road/major", "road/mid", "road/minor", "path"}) {
        for (const auto& road : ObjectsIn(Engine(), viewRect, layer)) {
            for (const auto& contour : Contours(*road)) {
                for (const Point2<double>& vertex : contour)
                    ++shared[std::make_pair(vertex.x, vertex.y)];
            }
        }
    }
    for (const auto& road : roads) {
        const ZandrivelCore::FeatureInfo info = road->GetFeatureInfo();
        // One-way roads carry arrows along them, which cover the line colour.
        if (info.GetRouteStatus() != ZandrivelCore::RouteStatus::Route || info.Level() != 0 ||
            info.HasRouteFlags(ZandrivelCore::FeatureInfo::KOneWay))
            continue;
        // The expected colour is looked up with the road's own attributes, type, layer, info and
        // label, so a change to the style sheet doesn't need a change here.
        const ZandrivelCore::TDrawingStyle* drawing = style->FindStyle(
            nullptr, road->StringAttributes(), road->ObjectType(), *road->LayerName(), info, road->Label());
        ASSERT_NE(drawing, nullptr);
        std::vector<Point2<double>> vertices;
        for (const auto& contour : Contours(*road))
            vertices.insert(vertices.end(), contour.begin(), contour.end());
        for (const Point2<double>& vertex : vertices) {
            const Point2<double> display = ToDisplay(Engine(), vertex, CoordType::MapUnits);
            if (display.x < margin || display.y < margin || display.x >= shown.width() - margin ||
                display.y >= shown.height() - margin)
                continue;
            // Every probed road was counted above from the same rectangle, so the entry exists
            // already and the lookup adds nothing to the map.
            if (shared[std::make_pair(vertex.x, vertex.y)] > 1)
                continue;
            ++probed;
            matched += Near(Word(unlabelled, int(std::lround(display.x)), int(std::lround(display.y))),
                            drawing->line.fill.color.Word(), 2);
        }
    }
    // Sets a lower limit on the sample: with no probes at all, the next check would hold as 0 >=
    // 0.
    EXPECT_GE(probed, 20u);
    // Nine in ten without fractions: with 40 probes, 36 matches pass (360 >= 360) and 35 fail (350
    // < 360).
    EXPECT_GE(matched * 10, probed * 9) << matched << " of " << probed;

    // Far from every object, the land.
    const auto everything = ObjectsIn(Engine(), viewRect, nullptr);
    // 960 map units, the unit in which DistanceToObject answers. Grid points closer than this to
    // an object's outline are passed over.
    const double far = 32 * 30;
    size_t land = 0;
    const int step = int(24 * m_ratio);
    // The grid starts half a step in, so at a ratio of 1 the probes are at 12, 36, 60 and so on,
    // and none lies on the edge.
    for (int y = step / 2; y < unlabelled.height(); y += step) {
        for (int x = step / 2; x < unlabelled.width(); x += step) {
            const Point2<double> point = ToMap(Engine(), Point2<double>(x, y));
            bool nearAny = false;
            for (const auto& object : everything) {
                if (DistanceToObject(*object, point) < far) {
                    nearAny = true;
                    break;
                }
            }
            if (nearAny)
                continue;
            ++land;
            EXPECT_TRUE(Near(Word(unlabelled, x, y), style->backgroundPaint.color.Word(), 2)) << x << ", " << y;
        }
    }
    // Makes sure that enough grid points passed the distance test; otherwise the colour check
    // above might have run on nothing.
    EXPECT_GT(land, 10u);
}

TEST_F(SampleMapView, DragShowsTheMapFollowingOverWhiteAndPansOnRelease) {
    const QImage before = EngineImage(Engine());
    const QPointF press(300, 300), to(400, 350);
    // The map point that is under the pointer at the press. The drag must leave it in place in the
    // engine, and the release must bring it under the new pointer position.
    const Point2<double> pressMap = ToMap(Engine(), Device(press));
    SendMouse(*m_view, QEvent::MouseButtonPress, press, Qt::LeftButton);
    SendDragMove(*m_view, to);
    // The offset is in display pixels: from (300, 300) to (400, 350) is (100, 50) in the widget,
    // times the ratio.
    EXPECT_EQ(m_view->DragOffset(), QPoint(qRound(100 * m_ratio), qRound(50 * m_ratio)));
    EXPECT_EQ(ToMap(Engine(), Device(press)), pressMap) << "the engine's view stays while dragging";

    const QImage shown = Shown();
    const int dx = qRound(100 * m_ratio), dy = qRound(50 * m_ratio);
    size_t differing = 0, white = 0, uncovered = 0;
    for (int y = 0; y < shown.height(); y += 7) {
        for (int x = 0; x < shown.width(); x += 7) {
            // The old picture is shifted right and down, so it covers only pixels from (dx, dy)
            // on. At a ratio of 1, the pixel (105, 56) must show what was at (5, 6), and the
            // strips to the left and above must be white.
            if (x >= dx && y >= dy) {
                differing += !Near(Word(shown, x, y), Word(before, x - dx, y - dy), 2);
            } else {
                ++uncovered;
                white += Word(shown, x, y) == 0xFFFFFFFF;
            }
        }
    }
    EXPECT_EQ(differing, 0u) << "the painted map follows the pointer";
    EXPECT_EQ(white, uncovered) << "over white";

    SendMouse(*m_view, QEvent::MouseButtonRelease, to, Qt::LeftButton);
    EXPECT_EQ(m_view->DragOffset(), QPoint(0, 0));
    // The release turns the painted offset into a real pan. One pixel of tolerance allows for
    // rounding of the new view.
    const Point2<double> underRelease = ToDisplay(Engine(), pressMap, CoordType::MapUnits);
    EXPECT_NEAR(underRelease.x, Device(to).x, 1.0);
    EXPECT_NEAR(underRelease.y, Device(to).y, 1.0);
    EXPECT_FALSE(m_view->hasMouseTracking());
}

TEST_F(SampleMapView, WheelZoomsAboutThePointer) {
    struct Case {
        const char* name;
        int delta;
        double factor;
    };
    // The factor is map units per pixel before the turn divided by those after it, so above 1 is
    // zooming in. One notch is the square root of 2; two notches out give 1 / (1.414 * 1.414) =
    // 0.5. A delta of 0 must change nothing.
    const Case cases[] = {
        {"less than a notch is one", 60, std::sqrt(2.0)},
        {"one notch", 120, std::sqrt(2.0)},
        {"two notches out", -240, 0.5},
        {"horizontal wheel", 0, 1},
    };
    const QPointF pointer(200, 600);
    // The cases run one after another on the same view, each measured against the scale the last
    // one left. Together the factors multiply to 1.414 * 1.414 * 0.5 * 1 = 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double scale = MapUnitsPerPixel();
        const Point2<double> underPointer = ToMap(Engine(), Device(pointer));
        SendWheel(*m_view, pointer, c.delta);
        EXPECT_NEAR(scale / MapUnitsPerPixel(), c.factor, 1e-9);
        const Point2<double> after = ToDisplay(Engine(), underPointer, CoordType::MapUnits);
        EXPECT_NEAR(after.x, Device(pointer).x, 0.5);
        EXPECT_NEAR(after.y, Device(pointer).y, 0.5);
    }
    // Outside the view the centre stays.
    const Point2<double> centre(qRound(1024 * m_ratio) / 2.0, qRound(768 * m_ratio) / 2.0);
    // The map point in the middle of the display, noted before the wheel turns. It has to be there
    // still afterwards, since the pointer gives no point on the map to zoom about.
    const Point2<double> atCentre = ToMap(Engine(), centre);
    const double scale = MapUnitsPerPixel();
    SendWheel(*m_view, QPointF(-20, 900), 120);
    EXPECT_NEAR(scale / MapUnitsPerPixel(), std::sqrt(2.0), 1e-9);
    const Point2<double> after = ToDisplay(Engine(), atCentre, CoordType::MapUnits);
    EXPECT_NEAR(after.x, centre.x, 0.5);
    EXPECT_NEAR(after.y, centre.y, 0.5);
}

TEST_F(SampleMapView, DialTurnsAndNorthUpTurnsBack) {
    auto* dial = m_view->findChild<QDial*>("dial");
    QAction* northUp = Action(*m_window, "actionNorth_Up");
    const QImage north = EngineImage(Engine());
    // The dial counts hundredths of a degree: 9000 is 90 degrees.
    dial->setValue(9000);
    EXPECT_DOUBLE_EQ(Engine().Rotation(), 90);
    EXPECT_TRUE(northUp->isEnabled());
    EXPECT_NE(EngineImage(Engine()), north) << "the drawn map turned";
    // One action has to bring three things back in step: the engine's rotation, the dial and the
    // enabled state of the action itself.
    northUp->trigger();
    EXPECT_DOUBLE_EQ(Engine().Rotation(), 0);
    EXPECT_EQ(dial->value(), 0);
    EXPECT_FALSE(northUp->isEnabled());
}

TEST_F(SampleMapView, SliderSetsTheDeclination) {
    Action(*m_window, "actionPerspective_View")->trigger();
    ASSERT_TRUE(Engine().Perspective());
    auto* slider = m_view->findChild<QSlider*>("perspective_slider");
    EXPECT_TRUE(slider->isVisible());
    // Unlike the dial, the slider works in whole degrees: 60 gives a declination of 60. The field
    // of view is checked as well, so that a value sent to the wrong parameter shows up.
    slider->setValue(60);
    EXPECT_DOUBLE_EQ(Engine().GetPerspectiveParam().declination, 60);
    EXPECT_DOUBLE_EQ(Engine().GetPerspectiveParam().fieldOfView, 22.5);
}

TEST_F(SampleMapView, ArrowKeysDoNothingOutsideEditing) {
    // The map point at the top left corner stands for the whole view. A pan would change it, so
    // comparing it exactly afterwards shows that no key moved the map.
    const Point2<double> corner = ToMap(Engine(), Point2<double>(0, 0));
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Backspace, Qt::Key_Delete})
        SendKey(*m_view, key);
    EXPECT_EQ(ToMap(Engine(), Point2<double>(0, 0)), corner);
    EXPECT_FALSE(m_view->HasUnsavedAddedData());
}

TEST_F(SampleMapView, DoubleClickDrawsALineIntoTheEditLayer) {
    const QImage before = EngineImage(Engine());
    DoubleClick(*m_view, QPointF(200, 200));
    // ASSERT, as the lines below use the engine's edit object, which a failed start would leave
    // missing.
    ASSERT_TRUE(m_view->Editing());
    EXPECT_TRUE(m_view->hasMouseTracking());
    EXPECT_TRUE(m_view->HasUnsavedAddedData());
    ASSERT_NE(Engine().Editing(), nullptr);
    EXPECT_EQ(Engine().Editing()->MapHandle(), m_view->WritableMapHandle());
    EXPECT_EQ(Engine().Editing()->ObjectType(), ZandrivelCore::MapObjectType::Line);
    EXPECT_FALSE(Engine().MapIsEmpty(m_view->WritableMapHandle()));

    Move(*m_view, QPointF(500, 200));
    EXPECT_TRUE(m_window->statusBar()->currentMessage().startsWith("length = ")) << "moves drag the current point";
    Click(*m_view, QPointF(500, 200));
    Move(*m_view, QPointF(500, 500));
    // Counted after the move, so the point that follows the pointer is already included.
    const size_t points = Engine().Editing()->Geometry().PointCount();
    // The double click is sent event by event and not through DoubleClick, so that the checks can
    // stand between the double click and its last release.
    SendMouse(*m_view, QEvent::MouseButtonPress, QPointF(500, 500), Qt::LeftButton);
    SendMouse(*m_view, QEvent::MouseButtonRelease, QPointF(500, 500), Qt::LeftButton);
    SendMouse(*m_view, QEvent::MouseButtonDblClick, QPointF(500, 500), Qt::LeftButton);
    EXPECT_FALSE(m_view->Editing());
    // The view has stopped editing, but the engine still holds the edit object, so its points can
    // be counted here.
    EXPECT_EQ(Engine().Editing()->Geometry().PointCount(), points + 1) << "the press adds, the double click does not";
    SendMouse(*m_view, QEvent::MouseButtonRelease, QPointF(500, 500), Qt::LeftButton);
    EXPECT_FALSE(m_view->hasMouseTracking());
    EXPECT_NE(EngineImage(Engine()), before) << "the edit layer is drawn";
}

TEST_F(SampleMapView, ShiftDoubleClickDrawsAPolygonOfTheSameAreaEitherWayRound) {
    const QPointF corners[] = {{200, 200}, {600, 200}, {600, 500}};
    auto draw = [&](bool reversed) {
        DoubleClick(*m_view, corners[0], Qt::ShiftModifier);
        EXPECT_EQ(Engine().Editing()->ObjectType(), ZandrivelCore::MapObjectType::Polygon);
        for (int i = 1; i < 3; ++i) {
            // Both rounds start at corner 0. Forward visits corners 1 and 2; reversed, i = 1 gives
            // corner 2 and i = 2 gives corner 1, so the same triangle is drawn in the other
            // direction.
            const QPointF corner = corners[reversed ? 3 - i : i];
            Move(*m_view, corner);
            Click(*m_view, corner);
        }
        // The Click on the last corner already served as the first press and release of the double
        // click, so only its second half is sent here, at that same corner.
        SendMouse(*m_view, QEvent::MouseButtonDblClick, corners[reversed ? 1 : 2], Qt::LeftButton);
        SendMouse(*m_view, QEvent::MouseButtonRelease, corners[reversed ? 1 : 2], Qt::LeftButton);
        EXPECT_FALSE(m_view->Editing());
        return m_window->statusBar()->currentMessage();
    };
    const QString forward = draw(false);
    // Out of the way, so the second double click starts a polygon instead of selecting this one.
    ASSERT_EQ(Engine().EditDeleteObject(), Result::Success);
    const QString backward = draw(true);
    EXPECT_TRUE(forward.startsWith("area = ")) << forward.toStdString();
    // An area computed from signed products changes sign with the direction of drawing. No minus
    // sign here and equal texts below mean that the direction doesn't reach the user.
    EXPECT_FALSE(forward.contains('-'));
    EXPECT_EQ(forward, backward);
}

TEST_F(SampleMapView, BackspaceDeletesTheCurrentPointAndEndsEditing) {
    DoubleClick(*m_view, QPointF(200, 200));
    Move(*m_view, QPointF(300, 200));
    Click(*m_view, QPointF(300, 200));
    Move(*m_view, QPointF(300, 300));
    ASSERT_TRUE(m_view->Editing());
    // Includes the point that follows the pointer, which is the one Backspace removes; hence one
    // less below, although the click had fixed a point before it.
    const size_t points = Engine().Editing()->Geometry().PointCount();
    SendKey(*m_view, Qt::Key_Backspace);
    EXPECT_FALSE(m_view->Editing());
    EXPECT_EQ(Engine().Editing()->Geometry().PointCount(), points - 1);
}

TEST_F(SampleMapView, ArrowKeysPanWhileEditing) {
    DoubleClick(*m_view, QPointF(200, 200));
    ASSERT_TRUE(m_view->Editing());
    const Point2<double> centre(qRound(1024 * m_ratio) / 2, qRound(768 * m_ratio) / 2);
    // Noted before the key press: the map point that one step to the right should bring to the
    // centre. The step is 32 widget pixels, so it is multiplied by the ratio.
    const Point2<double> right = ToMap(Engine(), Point2<double>(centre.x + 32 * m_ratio, centre.y));
    SendKey(*m_view, Qt::Key_Right);
    const Point2<double> now = ToDisplay(Engine(), right, CoordType::MapUnits);
    EXPECT_NEAR(now.x, centre.x, 0.5) << "the map point 32 pixels right of the centre comes to the centre";
    EXPECT_NEAR(now.y, centre.y, 0.5);
    EXPECT_TRUE(m_view->Editing());
}

TEST_F(SampleMapView, DeleteWhileEditingAsksFirst) {
    DoubleClick(*m_view, QPointF(200, 200));
    Move(*m_view, QPointF(300, 250));
    ASSERT_TRUE(m_view->Editing());
    ModalRecord question;
    {
        // The script must be ready before the key is sent, because the message box holds SendKey
        // until it is answered. The braces end this script before the one for Yes is made.
        ModalScript script({ReadAndPress(question, QMessageBox::Cancel)});
        SendKey(*m_view, Qt::Key_Delete);
        // Shows that the question really came up; if no box had opened, the script would still
        // have its step to do.
        EXPECT_TRUE(script.Finished());
    }
    EXPECT_EQ(question.title, "Delete editable object");
    EXPECT_EQ(question.text, "Really delete this editable object?");
    EXPECT_TRUE(m_view->Editing()) << "Cancel keeps the object";
    EXPECT_FALSE(Engine().MapIsEmpty(m_view->WritableMapHandle()));
    ModalScript script({ReadAndPress(question, QMessageBox::Yes)});
    SendKey(*m_view, Qt::Key_Delete);
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(m_view->Editing());
    // The line was the only object in the writable map, so deleting it leaves that map empty
    // again.
    EXPECT_TRUE(Engine().MapIsEmpty(m_view->WritableMapHandle()));
}

TEST_F(SampleMapView, ClosingWithAnUnsavedLineAsksAndCancelKeepsTheWindow) {
    DoubleClick(*m_view, QPointF(200, 200));
    Move(*m_view, QPointF(300, 250));
    // Escape ends editing but keeps the line, unlike Delete. The unsaved line is what makes
    // closing ask.
    SendKey(*m_view, Qt::Key_Escape);
    EXPECT_FALSE(m_view->Editing());
    QMdiSubWindow* window = MapWindows(*m_window).first();
    ModalRecord question;
    {
        ModalScript script({ReadAndPress(question, QMessageBox::Cancel)});
        // close() returns false when the widget refuses its close event, which is how Cancel shows
        // to the caller.
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(script.Finished());
    }
    EXPECT_EQ(question.title, "Quit without saving");
    EXPECT_EQ(question.text, "You have unsaved added data. Close without saving it?");
    EXPECT_EQ(question.icon, QMessageBox::Question);
    EXPECT_EQ(MapWindows(*m_window).size(), 1);

    ModalScript script({ReadAndPress(question, QMessageBox::Yes)});
    EXPECT_TRUE(window->close());
    // The window may leave the list only once the event loop has run, so the test waits for it and
    // doesn't check at once.
    EXPECT_TRUE(WaitUntil([&] { return MapWindows(*m_window).isEmpty(); }));
    EXPECT_EQ(m_window->ActiveMapView(), nullptr);
}

TEST(LengthAndAreaText, Table) {
    struct Case {
        const char* name;
        double area, length;
        bool metric;
        const char* expected;
    };
    // Areas are in square metres and lengths in metres. A hectare is 10000 square metres, an acre
    // 4046.856422, a yard 0.9144 metres; 640 acres make a square mile and 1760 yards a mile. A
    // value exactly on a limit keeps the smaller unit: 1000000 is 100.00 ha, not 1.00 sq km. An
    // area above zero hides the length.
    const Case cases[] = {
        {"nothing", 0, 0, true, ""},
        {"one square kilometre is hectares", 1000000, 5000, true, "area = 100.00 ha"},
        {"above it square kilometres", 2500000, 0, true, "area = 2.50 sq km"},
        {"area before length", 50000, 300, true, "area = 5.00 ha"},
        {"metres", 0, 999.5, true, "length = 999.50 m"},
        {"kilometres", 0, 1500, true, "length = 1.50 km"},
        {"acres", 4046.856422 * 10, 0, false, "area = 10.00 acres"},
        {"640 acres are acres", 4046.856422 * 640, 0, false, "area = 640.00 acres"},
        {"square miles", 4046.856422 * 1280, 0, false, "area = 2.00 sq mi"},
        {"yards", 0, 0.9144 * 100, false, "length = 100.00 yards"},
        {"1760 yards are yards", 0, 0.9144 * 1760, false, "length = 1760.00 yards"},
        {"miles", 0, 0.9144 * 1760 * 3, false, "length = 3.00 mi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text starts out filled, to show that the function appends to it. With area and
        // length both 0 it must stay as it was.
        ZandrivelCore::String text("before: ");
        LengthAndAreaText(c.area, c.length, c.metric, text);
        EXPECT_EQ(text.ToUtf8(), std::string("before: ") + c.expected);
    }
}

TEST_F(SampleMapView, WithoutNoticesOrDragTheEngineBitmapIsPaintedItself) {
    InstallBlockNotice(Engine(), ZandrivelCore::NoticeKind::Legend);
    uint32_t code = Result::Success;
    const ZandrivelCore::Bitmap* composed = m_view->ComposeMapBitmap(code);
    EXPECT_EQ(code, Result::Success);
    // Compares addresses, not pixels: with no notice shown and no drag under way, the view must
    // hand on the engine's own bitmap.
    EXPECT_EQ(composed, Engine().GetMapBitmap(code)) << "no copy is made";
}

TEST_F(SampleMapView, LegendAndScaleNoticesStayPutWhileTheMapIsDragged) {
    // The view makes its own legend when the flag changes; the block takes its place, enabled.
    m_view->SetDrawScale(true);
    InstallBlockNotice(Engine(), ZandrivelCore::NoticeKind::Legend);
    const QImage before = EngineImage(Engine());
    // Five pixels inside the block, at 25, 25. The inset is in display pixels, so no ratio is
    // applied.
    const int32_t inside = KNoticeInset + 5;

    const QPointF press(300, 300), to(400, 350);
    SendMouse(*m_view, QEvent::MouseButtonPress, press, Qt::LeftButton);
    SendDragMove(*m_view, to);
    const int dx = qRound(100 * m_ratio), dy = qRound(50 * m_ratio);
    uint32_t code = Result::Success;
    const ZandrivelCore::Bitmap* composed = m_view->ComposeMapBitmap(code);
    ASSERT_EQ(code, Result::Success);
    ASSERT_NE(composed, nullptr);
    EXPECT_EQ(BitmapWord(*composed, inside, inside), CBlockLegend::KColor) << "the notice stays where it was";
    // The pixel (5, 5) lies outside the block, which starts at 20, and inside the strip that the
    // shifted map uncovers.
    EXPECT_EQ(BitmapWord(*composed, 5, 5), 0xFFFFFFFFu) << "where the map moved away from is white";
    size_t differing = 0;
    // Sampling starts beyond the offset, where the shifted map lies. At a ratio of 1 that is
    // column 103, clear of the block's last column 59, so the notice can't spoil the comparison.
    for (int y = dy + 3; y < composed->Height(); y += 11)
        for (int x = dx + 3; x < composed->Width(); x += 11)
            differing += !Near(BitmapWord(*composed, x, y), Word(before, x - dx, y - dy), 2);
    EXPECT_EQ(differing, 0u) << "the map follows the pointer";

    const QImage shown = Shown();
    EXPECT_EQ(Word(shown, inside, inside), CBlockLegend::KColor) << "the screen shows the notice";
    SendMouse(*m_view, QEvent::MouseButtonRelease, to, Qt::LeftButton);
    // Composed afresh, because the bitmap from before the release shows the drag and not the
    // panned map.
    composed = m_view->ComposeMapBitmap(code);
    ASSERT_NE(composed, nullptr);
    EXPECT_EQ(BitmapWord(*composed, inside, inside), CBlockLegend::KColor) << "and after the pan";
}

TEST_F(SampleMapView, LegendAndScaleFlagsSwitchTheLegendNotice) {
    InstallBlockNotice(Engine(), ZandrivelCore::NoticeKind::Legend);
    struct Step {
        const char* name;
        void (*set)(MapForm&, bool);
        bool on;
        bool shown;
    };
    // The flags carry over from step to step, and the notice shows while at least one of the two
    // is on. Turning the scale off in the third step changes nothing, as the legend is still on;
    // the fourth step turns off the last one.
    const Step steps[] = {
        {"scale on", SetDrawScale, true, true},
        {"legend on too", SetDrawLegend, true, true},
        {"scale off, legend still on", SetDrawScale, false, true},
        {"legend off", SetDrawLegend, false, false},
        {"legend on alone", SetDrawLegend, true, true},
    };
    const int32_t inside = KNoticeInset + 5;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.set(*m_view, step.on);
        // The view made its own legend again; the block replaces it and keeps its switch.
        InstallBlockNotice(Engine(), ZandrivelCore::NoticeKind::Legend);
        EXPECT_EQ(Engine().DrawNoticesToBitmap().bitmap != nullptr, step.shown);
        uint32_t code = Result::Success;
        const ZandrivelCore::Bitmap* composed = m_view->ComposeMapBitmap(code);
        ASSERT_NE(composed, nullptr);
        // Checked in both directions: when the notice is off, this pixel must not have the block's
        // colour.
        EXPECT_EQ(BitmapWord(*composed, inside, inside) == CBlockLegend::KColor, step.shown);
    }
}

TEST_F(SampleMapView, SimulatedRoutingAndHeightProfileSwitchTheTurnInstructions) {
    InstallBlockNotice(Engine(), ZandrivelCore::NoticeKind::TurnInstructions);
    struct Step {
        const char* name;
        void (*set)(MapForm&, bool);
        bool on;
        bool shown;
    };
    // The same rule as for legend and scale: the panel shows while height profile or simulated
    // routing is on, and the steps build on each other. Only the fourth step leaves both off.
    const Step steps[] = {
        {"height profile on", SetShowHeightProfile, true, true},
        {"simulated routing on too", SetSimulateRouting, true, true},
        {"height profile off, simulated routing still on", SetShowHeightProfile, false, true},
        {"simulated routing off", SetSimulateRouting, false, false},
        {"simulated routing on alone", SetSimulateRouting, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.set(*m_view, step.on);
        InstallBlockNotice(Engine(), ZandrivelCore::NoticeKind::TurnInstructions);
        // A null bitmap means that the engine had no notice to draw. No other notice may be on in
        // this test, or the bitmap would be there with the panel off.
        EXPECT_EQ(Engine().DrawNoticesToBitmap().bitmap != nullptr, step.shown);
    }
}
