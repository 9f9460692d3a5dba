#include "api/framework/Framework.h"
#include "dialogs/TextConversion.h"
#include "foundation/core/Result.h"
#include "mapdata/routes/Route.h"
#include "shell/ErrorBox.h"
#include "shell/MainWindow.h"
#include "shell/MapForm.h"

#include <utility>
#include <vector>

#include <QFileDialog>

using ZandrivelCore::Result;

void MapForm::LoadRoute() {
    if (!m_framework)
        return;
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Load route"), QString(),
                                     QStringLiteral("GPX files or Zandrivel route files (*.gpx *.zrroute)"));
    if (file.isEmpty())
        return;
    // A GPX file is read by the same call, and its failure told the same way.
    uint32_t code = m_framework->ReadRoute(ToEngineText(file));
    std::vector<RoutePointEntry> points;
    if (code == Result::Success) {
        code = ZandrivelCore::ResultOf([&] {
            if (const std::shared_ptr<const ZandrivelCore::Route> route = m_framework->GetRoute()) {
                for (const ZandrivelCore::Point& waypoint : route->Waypoints()) {
                    RoutePointEntry point;
                    point.x = waypoint.x;
                    point.y = waypoint.y;
                    points.push_back(point);
                }
            }
        });
    }
    if (code != Result::Success) {
        ShowError(m_mainWindow, "failed to load a route from a ZRROUTE file", code);
        return;
    }
    // A route of one point leaves no point set.
    if (points.size() < 2)
        points.assign(2, RoutePointEntry());
    m_routePoints = std::move(points);
    m_mainWindow->UpdateRouteActions();
    update();
}
