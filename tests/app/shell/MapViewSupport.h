#pragma once

#include "ModalScript.h"
#include "api/framework/Framework.h"
#include "api/route/RouteCoordSet.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/view/Map.h"
#include "shell/MainWindow.h"
#include "shell/MapChildWindow.h"
#include "shell/MapForm.h"
#include "support/zrm1/Zrm1RoadMap.h"
#include "support/zrm1/Zrm1Writer.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

namespace ShellTesting {

inline const QString KProgram = QStringLiteral("ZandrivelMaps");

// Route coordinates in degrees, longitude first.
template <size_t N>
ZandrivelCore::RouteCoordSet RouteCoordsInDegrees(const double (&corners)[N][2]) {
    ZandrivelCore::RouteCoordSet degrees;
    degrees.coordType = ZandrivelCore::CoordType::Degrees;
    for (const auto& corner : corners) {
        ZandrivelCore::RouteCoord coord;
        coord.x = corner[0];
        coord.y = corner[1];
        degrees.coords.push_back(coord);
    }
    return degrees;
}

// The line colours the framework's style gives the roads of the layers, as
// 0xRRGGBB, the order a screen capture's pixels read.
inline std::set<uint32_t> RoadLineColours(ZandrivelCore::Framework& framework,
                                          std::initializer_list<const char*> layers) {
    std::set<uint32_t> colours;
    const auto style = framework.Map()->Style();
    for (const auto& base : *framework.MapDataBaseArray()) {
        for (const char* layer : layers) {
            base->FindInLayer(
                ZandrivelCore::String(layer), ZandrivelCore::ClipRegion(ZandrivelCore::Rect()),
                [&](ZandrivelCore::MapObjectPointer road) {
                    const ZandrivelCore::TDrawingStyle* drawing =
                        style->FindStyle(nullptr, road->StringAttributes(), road->ObjectType(), *road->LayerName(),
                                         road->GetFeatureInfo(), road->Label());
                    if (drawing) {
                        const uint32_t word = drawing->line.fill.color.Word();
                        colours.insert((word & 0xFF) << 16 | (word & 0xFF00) | (word >> 16 & 0xFF));
                    }
                    return true;
                },
                nullptr);
        }
    }
    return colours;
}
inline const QString KSampleMap = QStringLiteral(ZC_SAMPLE_MAP);

// West, south, east, north in units of 2^-21 degree, as the map file keeps them.
inline std::array<int32_t, 4> DegreeExtent(double west, double south, double east, double north) {
    auto unit = [](double degrees) { return int32_t(std::lround(degrees * (1 << 21))); };
    return {unit(west), unit(south), unit(east), unit(north)};
}

// Where a road map written by WriteRoadMap lies: a UTM zone of the northern
// hemisphere, the start of its one road there and how far its map extent
// reaches each way from that point.
struct RoadMapPlace {
    uint8_t utmZone = 32;
    int32_t eastingMetres = 320000;
    int32_t northingMetres = 6400000;
    int32_t reachMetres = 1000;
};

// Central London, in UTM zone 30, where the Ordnance Survey grid applies.
inline constexpr RoadMapPlace KLondonPlace{30, 699338, 5710134, 3000};

// A small road map; by default in UTM zone 32 north, as the sample map, so
// both load side by side. Further tables (router tables) may be added.
inline QString WriteRoadMap(const QTemporaryDir& folder, const char* fileName, const std::string& dataSetName,
                            const std::array<int32_t, 4>& degreeExtent = DegreeExtent(5, 57, 7, 58.5),
                            const RoadMapPlace& place = {},
                            const std::vector<std::pair<uint16_t, ZandrivelCore::Testing::Bytes>>& tables = {}) {
    // Map units are 1/32 metre.
    const int32_t x = 32 * place.eastingMetres, y = 32 * place.northingMetres, step = 32 * 20,
                  reach = 32 * place.reachMetres;
    const std::vector<ZandrivelCore::Testing::Zrm1RoadWay> ways = {
        {"Storgatan", {{"highway", "primary"}}, {{x, y}, {x + 10 * step, y}}},
    };
    ZandrivelCore::Testing::Zrm1RoadMapOptions options;
    options.dataSetName = dataSetName;
    options.degreeExtent = degreeExtent;
    ZandrivelCore::Testing::Zrm1RoadMap roadMap = ZandrivelCore::Testing::BuildZrm1RoadMap(ways, options);
    roadMap.spec.extent = {x - reach, y - reach, x + reach, y + reach};
    roadMap.spec.projection = ZandrivelCore::Testing::Zrm1ProjectionSpec::Utm(place.utmZone, 1, 0);
    roadMap.spec.extraTables.insert(roadMap.spec.extraTables.end(), tables.begin(), tables.end());
    std::vector<uint8_t> bytes = ZandrivelCore::Testing::WriteZrm1(roadMap.spec).bytes;
    QString path = folder.filePath(fileName);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    return path;
}

// The objects of layer "found", which holds the highlight, in every map of the view.
inline ZandrivelCore::MapObjectList FoundLayerObjects(ZandrivelCore::Framework& framework) {
    ZandrivelCore::FindParam param;
    param.layers = ZandrivelCore::String("found");
    ZandrivelCore::MapObjectList objects;
    EXPECT_EQ(framework.Find(objects, param), ZandrivelCore::Result::Success);
    return objects;
}

// Runs the event loop until the condition holds or the time is up; returns the condition.
inline bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Lets queued events and paints run for a while.
inline void Settle(int milliseconds = 200) {
    WaitUntil([] { return false; }, milliseconds);
}

inline QStringList MenuBarTitles(const MainWindow& window) {
    QStringList titles;
    for (QAction* action : window.menuBar()->actions())
        titles << action->text();
    return titles;
}

inline QAction* Action(const MainWindow& window, const char* name) {
    auto* action = window.findChild<QAction*>(name);
    EXPECT_NE(action, nullptr) << name;
    return action;
}

inline QList<QMdiSubWindow*> MapWindows(const MainWindow& window) {
    return window.findChild<QMdiArea*>("mdiArea")->subWindowList(QMdiArea::CreationOrder);
}

// The map view as the X server shows it, in device pixels: what the user sees,
// which a widget grab would not give (it draws the widget again).
inline QImage CaptureFromScreen(const MapForm& view) {
    const QWidget* top = view.window();
    QScreen* screen = top->windowHandle() ? top->windowHandle()->screen() : QGuiApplication::primaryScreen();
    QPixmap whole = screen->grabWindow(top->winId());
    const double ratio = view.devicePixelRatioF();
    QPoint origin = view.mapTo(top, QPoint(0, 0));
    QRect area(qRound(origin.x() * ratio), qRound(origin.y() * ratio), qRound(view.width() * ratio),
               qRound(view.height() * ratio));
    return whole.toImage().copy(area).convertToFormat(QImage::Format_ARGB32);
}

// Puts a view, which starts on the GPU path once its OpenGL context exists,
// on the bitmap path, whose pixels the tests read.
inline void UseBitmapPath(MapForm& view) {
    WaitUntil([&] { return view.isValid(); }, 3000);
    view.SetGraphicsAcceleration(false);
}

// A main window started on the sample map, shown, with its map view active
// on the bitmap path unless the test keeps the GPU path.
class SampleMapWindow : public ::testing::Test {
protected:
    enum class DrawingPath {
        Bitmap,
        Gpu,
    };
    SampleMapWindow() = default;
    explicit SampleMapWindow(DrawingPath path) : m_path(path) {}

    void SetUp() override {
        m_window = std::make_unique<MainWindow>(QStringList{KProgram, KSampleMap}, nullptr);
        m_window->show();
        ASSERT_TRUE(WaitUntil([this] { return m_window->ActiveMapView() != nullptr; }));
        m_view = m_window->ActiveMapView();
        ASSERT_NE(m_view->Framework(), nullptr);
        ASSERT_TRUE(WaitUntil([this] { return m_view->isVisible(); }));
        if (m_path == DrawingPath::Bitmap)
            UseBitmapPath(*m_view);
        Settle();
    }

    // Makes the map view the size given in widget pixels, through the main window.
    void ResizeViewTo(QSize size) {
        for (int attempt = 0; attempt < 5 && m_view->size() != size; ++attempt) {
            QSize change = size - m_view->size();
            m_window->resize(m_window->size() + change);
            WaitUntil([&] { return m_view->size() == size; }, 1000);
        }
        ASSERT_EQ(m_view->size(), size);
        Settle();
    }

    DrawingPath m_path = DrawingPath::Bitmap;
    std::unique_ptr<MainWindow> m_window;
    MapForm* m_view = nullptr;
};

} // namespace ShellTesting
