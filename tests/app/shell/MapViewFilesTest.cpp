// The map view's file commands: a route loaded from a GPX file (one that
// GPSBabel wrote, tests/api/route/data/) or refused with its code.

#include "MapViewSupport.h"
#include "api/framework/Framework.h"
#include "api/route/RouteCoordSet.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "mapdata/routes/Route.h"

#include <string>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

namespace ShellTesting {
namespace {

using ZandrivelCore::Result;

class MapViewFilesTest : public SampleMapWindow {
protected:
    // What the error box of a failed route load says for the code.
    static QString LoadRouteErrorText(uint32_t code) {
        std::string text = "failed to load a route from a ZRROUTE file: " + ZandrivelCore::ErrorMessage(code);
        if (code <= 75)
            text += " (error code " + std::to_string(code) + ")";
        return QString::fromStdString(text);
    }

    static void PutFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Runs "Load Route..." choosing the file, and reads the error box it shows, if any.
    ModalRecord LoadRoute(const QString& path, bool failure) {
        ModalRecord error;
        std::vector<ModalScript::Handler> handlers{ChooseFile(path, [](QFileDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Load route"));
            EXPECT_EQ(dialog.nameFilters(),
                      QStringList{QStringLiteral("GPX files or Zandrivel route files (*.gpx *.zrroute)")});
        })};
        if (failure)
            handlers.push_back(ReadAndPress(error));
        ModalScript script(std::move(handlers));
        Action(*m_window, "actionLoad_Route")->trigger();
        EXPECT_TRUE(script.Finished());
        EXPECT_TRUE(script.Unexpected().empty());
        return error;
    }

    static bool Unset(const RoutePointEntry& point) { return point.x == 0 && point.y == 0; }
};

TEST_F(MapViewFilesTest, LoadRouteShowsARouteFromGpxWithItsWaypointsOrTheFailureWithItsCode) {
    QAction* load = Action(*m_window, "actionLoad_Route");
    ASSERT_TRUE(load->isEnabled());
    EXPECT_FALSE(Action(*m_window, "actionDelete_Route")->isEnabled());
    QTemporaryDir folder;

    // A route of one point is no route: the two route points stay unset.
    const QString onePoint = folder.filePath("one-point.gpx");
    PutFile(onePoint, "<gpx version='1.1'><rte><rtept lat='57.7' lon='11.97'/></rte></gpx>");
    ModalRecord error = LoadRoute(onePoint, true);
    EXPECT_EQ(error.title, QStringLiteral("Zandrivel error"));
    EXPECT_EQ(error.text, LoadRouteErrorText(Result::NotFound));
    ASSERT_EQ(m_view->RoutePoints().size(), 2u);
    EXPECT_TRUE(Unset(m_view->RoutePoints()[0]) && Unset(m_view->RoutePoints()[1]));
    EXPECT_FALSE(m_view->HasRoute());

    // A broken file is told with the code of reading it.
    const QString broken = folder.filePath("broken.gpx");
    PutFile(broken, "<gpx version='1.1'><rte><rtept lat='57.7'");
    const uint32_t brokenCode = m_view->Framework()->ReadRoute(ZandrivelCore::String(broken.toStdString()));
    ASSERT_NE(brokenCode, Result::Success);
    error = LoadRoute(broken, true);
    EXPECT_EQ(error.text, LoadRouteErrorText(brokenCode));
    EXPECT_FALSE(m_view->HasRoute());

    // A track a device recorded (GPSBabel's GPX) is shown as a route of one leg.
    LoadRoute(QStringLiteral(ZC_SOURCE_DIR "/tests/api/route/data/goteborg-detour-track.gpx"), false);
    ASSERT_TRUE(m_view->HasRoute());
    const std::vector<ZandrivelCore::Point> waypoints = m_view->Framework()->GetRoute()->Waypoints();
    ASSERT_EQ(waypoints.size(), 2u);
    ASSERT_EQ(m_view->RoutePoints().size(), waypoints.size());
    for (size_t i = 0; i < waypoints.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_view->RoutePoints()[i].x, waypoints[i].x);
        EXPECT_EQ(m_view->RoutePoints()[i].y, waypoints[i].y);
        EXPECT_FALSE(m_view->RoutePoints()[i].headingKnown);
    }
    EXPECT_TRUE(Action(*m_window, "actionDelete_Route")->isEnabled()) << "the route commands follow";
    EXPECT_NE(m_view->Framework()->RouteObjects().remainingLine, 0u) << "the route is drawn";
}

} // namespace
} // namespace ShellTesting
