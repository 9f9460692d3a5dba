/*
 * Carries the map view's file commands between the user and the engine. The commands do nothing
 * without an engine; most ask for a file name, take an empty one as a cancelled dialog, and then
 * make one engine call whose result code decides whether an error box appears. Route commands work
 * on the route the engine holds, while both imports and the saving of added data share the map
 * behind m_writableMapHandle. Loading a route or a map also changes the view's own state, so those
 * two finish by asking for a repaint.
 */
#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/route/RouteCoordSet.h"
#include "dialogs/AppHelpers.h"
#include "dialogs/RouteInstructionsDialog.h"
#include "dialogs/TextConversion.h"
#include "foundation/core/Result.h"
#include "graphics/bitmap/WritePng.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/routes/Route.h"
#include "shell/ErrorBox.h"
#include "shell/MainWindow.h"
#include "shell/MapForm.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QFileDialog>
#include <QPlainTextEdit>

using ZandrivelCore::Result;

// The view's points are replaced only after both the read and the copying of waypoints succeed; a
// cancelled dialog or a failure leaves m_routePoints as it was.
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
        // ResultOf turns an exception from the copying, such as a failed allocation in push_back,
        // into a code, so one test below covers the read and the copy.
        code = ZandrivelCore::ResultOf([&] {
            // With no route the list stays empty and the code stays Success, so this case is
            // handled by the padding below and not as an error.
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
    // At least two entries are present here: three waypoints give three, while one or none gives
    // two default entries, the lone waypoint being dropped too.
    m_routePoints = std::move(points);
    m_mainWindow->UpdateRouteActions();
    update();
}

namespace {

// Each save command's file: caption, file-type name and suffix.
struct TSaveTarget {
    const char* caption;
    const char* fileTypeName;
    // Written without a leading dot.
    const char* suffix;
};

constexpr TSaveTarget KPngTarget{"Save image as PNG", "PNG files", "png"};
constexpr TSaveTarget KGpxRouteTarget{"Save route as GPX", "GPX files", "gpx"};
constexpr TSaveTarget KRouteTarget{"Save Route", "Zandrivel route files", "zrroute"};
constexpr TSaveTarget KInstructionsTarget{"Save route instructions", "text files", "txt"};
constexpr TSaveTarget KAddedDataTarget{"Save added data as ZRMS", "Zandrivel serialized map files", "zrms"};

// An empty result means there is no file to write, and each caller must test for it before calling
// the engine.
std::string AskForSaveFile(QWidget* parent, const TSaveTarget& target) {
    return ChooseSaveFileName(parent, target.caption, target.fileTypeName, target.suffix);
}

} // namespace

void MapForm::SaveImageAsPng() {
    if (!m_framework)
        return;
    const std::string file = AskForSaveFile(this, KPngTarget);
    if (file.empty())
        return;
    // The engine makes and writes the picture itself; the bitmap that ComposeMapBitmap prepares
    // for the screen is not passed to it.
    const uint32_t code = m_framework->SaveMapAsPng(file, 0, ZandrivelCore::PngPalette::On);
    if (code != Result::Success)
        ShowError(m_mainWindow, "failed to save the image as a PNG file", code);
}

void MapForm::SaveRouteAsGpx() {
    // Fetched before the dialog, so no name is asked for when there is no route. The shared
    // pointer keeps this route alive while the user chooses, and it is the one written.
    const std::shared_ptr<const ZandrivelCore::Route> route = m_framework ? m_framework->GetRoute() : nullptr;
    if (!route)
        return;
    const std::string file = AskForSaveFile(this, KGpxRouteTarget);
    if (file.empty())
        return;
    const uint32_t code =
        m_framework->WriteRoute(*route, ZandrivelCore::String(file), ZandrivelCore::RouteFileType::Gpx);
    if (code != Result::Success)
        ShowError(m_mainWindow, "failed to save the route to a GPX file", code);
}

void MapForm::SaveRoute() {
    const std::shared_ptr<const ZandrivelCore::Route> route = m_framework ? m_framework->GetRoute() : nullptr;
    if (!route)
        return;
    const std::string file = AskForSaveFile(this, KRouteTarget);
    if (file.empty())
        return;
    // Differs from SaveRouteAsGpx in the file type passed here, which selects the format; the
    // suffix in the name does not reach this call as a separate argument.
    const uint32_t code =
        m_framework->WriteRoute(*route, ZandrivelCore::String(file), ZandrivelCore::RouteFileType::RouteXml);
    if (code != Result::Success)
        ShowError(m_mainWindow, "failed to save the route to a ZRROUTE file", code);
}

void MapForm::SaveRouteInstructions() {
    const std::shared_ptr<const ZandrivelCore::Route> route = m_framework ? m_framework->GetRoute() : nullptr;
    if (!route)
        return;
    const std::string file = AskForSaveFile(this, KInstructionsTarget);
    if (file.empty())
        return;
    uint32_t code = Result::Success;
    // The whole text is built in memory before the file is touched. Its size counts UTF-8 bytes,
    // not characters: "é" counts as two.
    const std::string text = m_framework->RouteInstructions(*route, code).ToUtf8();
    // The file is replaced only once every byte is written, so a full disk or
    // a size limit keeps the old one instead of leaving it cut short.
    if (code != Result::Success || !SaveWholeFile(file, text.data(), text.size()))
        ShowError(m_mainWindow, "failed to save the route instructions to a text file", Result::IoError);
}

void MapForm::ViewRouteInstructions() {
    const std::shared_ptr<const ZandrivelCore::Route> route = m_framework ? m_framework->GetRoute() : nullptr;
    if (!route)
        return;
    uint32_t code = Result::Success;
    const ZandrivelCore::String text = m_framework->RouteInstructions(*route, code);
    // The dialog lives on the stack: exec blocks until the user closes it, and it is destroyed on
    // return.
    RouteInstructionsDialog dialog(this);
    dialog.Text().setPlainText(FromEngineText(text));
    dialog.exec();
}

void MapForm::SaveAddedData() {
    if (!m_framework)
        return;
    const std::string file = AskForSaveFile(this, KAddedDataTarget);
    if (file.empty())
        return;
    const uint32_t code =
        m_framework->SaveMap(m_writableMapHandle, ZandrivelCore::String(file), ZandrivelCore::MapFileType::Zrms);
    if (code != Result::Success) {
        ShowError(m_mainWindow, "failed to save data to a ZRMS file", code);
        return;
    }
    // Reached only after a successful save; cancelling or failing leaves the flag as it was, so
    // unsaved data still counts as unsaved.
    m_unsavedAddedData = false;
}

void MapForm::LoadMapInCurrentMap(const QString& fileName) {
    if (!m_framework)
        return;
    const uint32_t code =
        m_framework->LoadMap(ToEngineText(fileName), nullptr, ZandrivelCore::FrameworkParam().mapStreamKind);
    if (code != Result::Success) {
        ShowError(m_mainWindow, "failed to load map in current map", code);
        return;
    }
    // Only a map that loaded is listed; a failed load returns above with the names and the route
    // profile unchanged.
    m_mapNames.append(fileName);
    // The Route menu lists a map's own profiles in place of the five kinds of travel.
    if (m_framework->BuiltInProfileCount() > 0 && m_routeProfileIndex != 0) {
        // An index picked from the earlier list, say 3, need not mean the same in the new one, so
        // the choice returns to the first entry. An index already at 0 skips this block and its
        // recalculation.
        m_routeProfileIndex = 0;
        // The engine gets the new profile before the route and the range are worked out again, so
        // that neither is based on the old choice.
        m_framework->SetBuiltInProfile(0);
        CalculateAndDisplayRoute();
        if (m_drawRange)
            UpdateRange();
        m_mainWindow->UpdateRouteProfileChecks();
    }
    update();
}

void MapForm::ImportSerializedData() {
    if (!m_framework)
        return;
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Import data from a ZRMS file"), QString(),
                                                      QStringLiteral("Zandrivel serialized map files (*.zrms)"));
    if (file.isEmpty())
        return;
    const uint32_t code =
        m_framework->ReadSerializedMap(m_writableMapHandle, ToEngineText(file), ZandrivelCore::MapFileType::Zrms);
    if (code != Result::Success)
        ShowError(m_mainWindow, "failed to read data from a ZRMS file", code);
    // Runs after a failed read as well, since the error above does not return.
    m_mainWindow->UpdateAddedDataActions();
}

void MapForm::ImportGpxData() {
    if (!m_framework)
        return;
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Import data from a GPX file"), QString(),
                                                      QStringLiteral("GPX files (*.gpx)"));
    if (file.isEmpty())
        return;
    // Goes into the same writable map that ImportSerializedData fills, so SaveAddedData covers
    // data from either import.
    const uint32_t code = m_framework->ReadGpx(m_writableMapHandle, ToEngineText(file));
    if (code != Result::Success)
        ShowError(m_mainWindow, "failed to read data from a GPX file", code);
    m_mainWindow->UpdateAddedDataActions();
}
