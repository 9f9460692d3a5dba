// The map view's save and import commands: each file saved is read back by an
// outside tool (pngcheck, xmllint against the GPX 1.1 schema, GPSBabel,
// iconv) or, for the ZRMS format of our own, by the import; failures keep the
// old file.

#include "MapViewSupport.h"
#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/OutputStream.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RouteProfileXml.h"
#include "mapdata/routes/RouteSegment.h"
#include "shell/ErrorBox.h"
#include "support/zrm1/Zrm1RouterWriter.h"

#include <csignal>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <vector>

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

namespace ShellTesting {
namespace {

using ZandrivelCore::Result;

// Drives a map window's menu commands through their real dialogs. The tests trigger a command with
// the fixture's RunFileCommand, which queues the answers to the expected dialogs before the action
// fires and returns what the error box said. The checks then look at the file on disk, at the
// objects in the view's writable map or at the framework's current route. State put into the
// framework directly must be followed by the window's matching update call before its actions are
// looked at. Write failures come from a process-wide file-size limit held for the length of a
// scope.
const QString KRouteTrack = QStringLiteral(ZC_SOURCE_DIR "/tests/api/route/data/goteborg-detour-track.gpx");
const QString KGpxSchema = QStringLiteral(ZC_SOURCE_DIR "/tests/mapdata/routes/data/gpx-1.1.xsd");
// Written by GPSBabel: 15 waypoints and one track.
const QString KGpsBabelGpx = QStringLiteral(ZC_SOURCE_DIR "/tests/mapdata/exchange/data/gpsbabel-1.1.gpx");

// An outside tool's exit code (-1 when it did not run) and its standard output.
struct TToolRun {
    int exitCode = -1;
    QByteArray output;
};

// Runs the program to its end and blocks meanwhile. A program that cannot start, runs longer than
// 30 seconds or crashes gives the default result, exit code -1 and no output, so comparing the
// code with 0 fails in those cases too.
TToolRun RunSaveTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    // Keeps standard error out of the output, whose lines and words the tests examine.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    TToolRun run;
    // The exit code means something only after a normal exit, hence both conditions come before it
    // is read.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput();
    return run;
}

// A file that cannot be opened gives a marker text instead of an empty array, so a missing file is
// not mistaken for an empty one.
QByteArray SavedBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The assertion leaves only this helper, not the calling test. The file is flushed and closed when
// the local QFile goes out of scope, so the bytes are on disk on return.
void PutSavedBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Lowers the file-size limit while alive, so that every write beyond it fails
// as on a full disk (even for root, whom a read-only folder would not stop).
class TFileSizeLimit {
public:
    // The signal is ignored before the limit drops, because the default action of SIGXFSZ ends the
    // process; once ignored, a write past the limit returns an error instead. With 16 bytes, a
    // file can still be created and take its first 16 bytes, and fails after that.
    explicit TFileSizeLimit(rlim_t bytes) {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limited = m_previous;
        // Only the soft limit changes. The hard limit stays as it was, so an unprivileged process
        // may raise the soft one again in the destructor.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Undoes the constructor in reverse: the limit goes back first, so there is no moment at which
    // the low limit meets the default signal action.
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    // A copy would restore the limit a second time, possibly while another instance still relies
    // on it.
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

// The objects of one layer in the view's map of added data.
std::vector<ZandrivelCore::MapObjectPointer> AddedObjectsOf(MapForm& view, const char* layer) {
    // Searches only the map whose handle equals the view's writable one; other loaded maps are
    // passed over. The result is empty when no map or no object matches.
    std::vector<ZandrivelCore::MapObjectPointer> objects;
    for (const auto& base : *view.Framework()->MapDataBaseArray()) {
        if (int32_t(base->MapHandle()) == view.WritableMapHandle())
            base->FindInLayerWithFunction(ZandrivelCore::String(layer),
                                          ZandrivelCore::ClipRegion(ZandrivelCore::Rect()), objects, nullptr);
    }
    return objects;
}

// Joins the contours end to end in their order: contours of 2 and 3 points give one list of 5.
// That makes two objects' geometry comparable with a single equality check.
std::vector<ZandrivelCore::OutlinePoint> PointsOfAdded(const ZandrivelCore::MapObject& object) {
    std::vector<ZandrivelCore::OutlinePoint> points;
    for (size_t c = 0; c < object.ContourCount(); ++c) {
        const auto contour = object.Contour(c);
        for (size_t i = 0; i < contour.PointCount(); ++i)
            points.push_back(contour.Point(i));
    }
    return points;
}

void SendSaveTestMouse(QWidget& widget, QEvent::Type type, QPointF position, Qt::KeyboardModifiers modifiers) {
    // Qt reports in this set the buttons still down after the event, so a release has none, while
    // the button that caused the event is the left one in both cases.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, position, widget.mapToGlobal(position), Qt::LeftButton, held, modifiers);
    // sendEvent delivers at once, so the widget has handled the event when this returns; nothing
    // waits in the queue between the steps of a gesture.
    QCoreApplication::sendEvent(&widget, &event);
}

// Draws a line (or with Shift a polygon) as the user does: a double click
// starts it, the mouse drags its current point, editing ends.
void DrawAddedShape(MapForm& view, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers) {
    // Qt delivers a double click as press, release, double click, release, and the loop sends that
    // same sequence at one position. The modifiers go with these four events only, as they choose
    // the shape.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease})
        SendSaveTestMouse(view, type, from, modifiers);
    // No button is held in this move: the current point follows the bare mouse after the double
    // click.
    QMouseEvent move(QEvent::MouseMove, to, view.mapToGlobal(to), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    view.SetEditing(false);
}

class MapViewSaveFilesTest : public SampleMapWindow {
protected:
    // Triggers the command, answering its file dialog with the path (none:
    // Cancel) and reading the error box that follows when one is expected.
    ModalRecord RunFileCommand(const char* action, const QString& path, bool errorExpected,
                               std::function<void(QFileDialog&)> inspect = {}) {
        // Handlers are listed in the order the dialogs appear: file dialog, question about
        // replacing, error box. A command that shows fewer or other dialogs than listed fails the
        // checks at the end.
        ModalRecord error;
        std::vector<ModalScript::Handler> handlers;
        handlers.push_back(path.isEmpty() ? Cancel() : ChooseFile(path, std::move(inspect)));
        // A save dialog asks before it replaces a file; an open dialog does not.
        ModalRecord overwrite;
        // The question is expected only if the file exists at this moment, so a test may save to
        // one path twice without saying so. For example, importing an existing file adds no
        // handler here, since the action's name begins with "actionImport".
        if (!path.isEmpty() && QFile::exists(path) && std::string_view(action).starts_with("actionSave"))
            handlers.push_back(ReadAndPress(overwrite, QMessageBox::Yes));
        if (errorExpected)
            handlers.push_back(ReadAndPress(error));
        // The script has to exist before the action is triggered, because the dialogs it answers
        // open as a result of that. The records its handlers fill are declared earlier and so
        // outlive it.
        ModalScript script(std::move(handlers));
        Action(*m_window, action)->trigger();
        EXPECT_TRUE(WaitUntil([&] { return script.Finished(); }, 10000)) << action;
        EXPECT_TRUE(script.Unexpected().empty()) << action;
        return error;
    }

    void LoadSampleRoute() {
        // Reads the route through the framework and not through a window command, which is why the
        // window is then told to refresh its route actions.
        ASSERT_EQ(m_view->Framework()->ReadRoute(ZandrivelCore::String(KRouteTrack.toStdString())), Result::Success);
        m_window->UpdateRouteActions();
        ASSERT_TRUE(m_view->HasRoute());
    }

    std::string Instructions() {
        // The call reports success or failure through this variable, passed by reference; the text
        // is returned separately.
        uint32_t code = Result::Success;
        std::string text = m_view->Framework()->RouteInstructions(*m_view->Framework()->GetRoute(), code).ToUtf8();
        EXPECT_EQ(code, Result::Success);
        return text;
    }

    // GoogleTest builds a new fixture object for every test, so each starts with an empty folder,
    // which is deleted with its contents afterwards. The file listings in the tests rely on that.
    QTemporaryDir m_folder;
};

// Goes through the route formats in turn. After the route XML is read back, the framework's
// current route is that copy, so the instructions checked later come from the re-read route and
// not from the sample track.
TEST_F(MapViewSaveFilesTest, RouteCommandsWriteFilesThatOutsideToolsReadBack) {
    // Without a route the commands are disabled, and called anyway open nothing.
    const char* const routeActions[] = {"actionSave_Route", "actionSave_Route_as_GPX", "actionSave_Route_Instructions",
                                        "actionView_Route_Instructions"};
    for (const char* action : routeActions)
        EXPECT_FALSE(Action(*m_window, action)->isEnabled()) << action;
    {
        // With no handlers, any dialog that opens counts as unexpected. The short wait after the
        // calls gives one that opens late the time to show up.
        ModalScript script({});
        m_view->SaveRoute();
        m_view->SaveRouteAsGpx();
        m_view->SaveRouteInstructions();
        m_view->ViewRouteInstructions();
        Settle(50);
        EXPECT_TRUE(script.Unexpected().empty());
    }
    LoadSampleRoute();
    for (const char* action : routeActions)
        EXPECT_TRUE(Action(*m_window, action)->isEnabled()) << action;
    // Holding this pointer keeps the first route alive after the framework replaces it. The later
    // comparison of pointers then proves a new object, as the old address cannot be reused.
    const std::shared_ptr<const ZandrivelCore::Route> route = m_view->Framework()->GetRoute();

    // GPX: valid against the GPX 1.1 schema, and GPSBabel lists its points.
    const QString gpx = m_folder.filePath("route.gpx");
    EXPECT_EQ(RunFileCommand("actionSave_Route_as_GPX", gpx, false,
                             [](QFileDialog& dialog) {
                                 EXPECT_EQ(dialog.windowTitle(), "Save route as GPX");
                                 EXPECT_EQ(dialog.nameFilters(), QStringList{"GPX files (*.gpx)"});
                             })
                  .className,
              "");
    EXPECT_EQ(RunSaveTool("xmllint", {"--noout", "--schema", KGpxSchema, gpx}).exitCode, 0);
    // Here -r asks for routes and "-F -" writes to standard output. The unicsv format gives one
    // line for each point after a header line, so more than 10 line ends mean at least 10 points.
    const TToolRun listed = RunSaveTool("gpsbabel", {"-r", "-i", "gpx", "-f", gpx, "-o", "unicsv", "-F", "-"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_GT(listed.output.count('\n'), 10) << listed.output.toStdString();

    // Route XML: well-formed, and read back to the same segments.
    const QString routeFile = m_folder.filePath("route.zrroute");
    RunFileCommand("actionSave_Route", routeFile, false, [](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Save Route");
        EXPECT_EQ(dialog.nameFilters(), QStringList{"Zandrivel route files (*.zrroute)"});
    });
    EXPECT_EQ(RunSaveTool("xmllint", {"--noout", routeFile}).exitCode, 0);
    ASSERT_EQ(m_view->Framework()->ReadRoute(ZandrivelCore::String(routeFile.toStdString())), Result::Success);
    const std::shared_ptr<const ZandrivelCore::Route> readBack = m_view->Framework()->GetRoute();
    ASSERT_NE(readBack, route);
    // Must be an assertion that stops the test: the loop below indexes both lists by the first
    // route's length.
    ASSERT_EQ(readBack->Segments.size(), route->Segments.size());
    for (size_t i = 0; i < route->Segments.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(readBack->Segments[i]->Path.Points(), route->Segments[i]->Path.Points());
        EXPECT_EQ(readBack->Segments[i]->Name, route->Segments[i]->Name);
        // Points and names must match exactly, while the distance may differ by up to 0.01.
        EXPECT_NEAR(readBack->Segments[i]->Distance, route->Segments[i]->Distance, 0.01);
    }

    // Instructions: UTF-8 without a byte-order mark, the engine's text exactly.
    const QString text = m_folder.filePath("route.txt");
    RunFileCommand("actionSave_Route_Instructions", text, false, [](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Save route instructions");
        EXPECT_EQ(dialog.nameFilters(), QStringList{"text files (*.txt)"});
    });
    const QByteArray saved = SavedBytes(text);
    EXPECT_FALSE(saved.startsWith("\xEF\xBB\xBF"));
    // iconv exits with an error on bytes that are not valid UTF-8, which makes its exit code the
    // check of the encoding.
    EXPECT_EQ(RunSaveTool("iconv", {"-f", "UTF-8", "-t", "UTF-16", text}).exitCode, 0);
    // Without this, an empty file would match an empty text and the comparison would prove
    // nothing.
    ASSERT_FALSE(Instructions().empty());
    EXPECT_EQ(saved.toStdString(), Instructions());

    // The window shows the same text.
    QString shown;
    {
        // Reads the text while the window is open. If there is no such text field, the string
        // stays empty and the comparison after the block fails.
        ModalScript script({[&](QWidget& modal) {
            if (auto* edit = modal.findChild<QPlainTextEdit*>("text"))
                shown = edit->toPlainText();
            // Queued, so that the window closes only after this handler has returned.
            QMetaObject::invokeMethod(&modal, "reject", Qt::QueuedConnection);
        }});
        Action(*m_window, "actionView_Route_Instructions")->trigger();
        // Checked without waiting, so the command has to keep the window open inside the trigger
        // call until it is rejected.
        EXPECT_TRUE(script.Finished());
    }
    EXPECT_EQ(shown.toStdString(), Instructions());

    // A cancelled dialog saves nothing.
    RunFileCommand("actionSave_Route", QString(), false);
    // The three are route.gpx, route.zrroute and route.txt; a fourth would come from the cancelled
    // save.
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files).size(), 3);
}

TEST_F(MapViewSaveFilesTest, SaveImageWritesAPaletteImageOfTheViewsSize) {
    const QString png = m_folder.filePath("view.png");
    RunFileCommand("actionSave_Image_as_PNG", png, false, [](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Save image as PNG");
        EXPECT_EQ(dialog.nameFilters(), QStringList{"PNG files (*.png)"});
    });
    const TToolRun check = RunSaveTool("pngcheck", {"-v", png});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    // pngcheck prints the dimensions as width x height, so an image of 800 by 600 is searched for
    // as "800 x 600".
    const QString size = QStringLiteral("%1 x %2").arg(m_view->MapImage().width()).arg(m_view->MapImage().height());
    EXPECT_TRUE(check.output.contains(size.toUtf8())) << check.output.toStdString();
    EXPECT_TRUE(check.output.contains("8-bit palette")) << check.output.toStdString();
}

// Each case puts a known file in place, lets the command agree to replace it and makes the writing
// fail. The old bytes and the folder's listing must then be unchanged.
TEST_F(MapViewSaveFilesTest, FailedSavesShowTheirMessageAndKeepTheOldFile) {
    LoadSampleRoute();
    struct Case {
        const char* action;
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"actionSave_Image_as_PNG", "old.png", "failed to save the image as a PNG file"},
        {"actionSave_Route_as_GPX", "old.gpx", "failed to save the route to a GPX file"},
        {"actionSave_Route", "old.zrroute", "failed to save the route to a ZRROUTE file"},
        // Written by the view itself: before its save went through a
        // temporary file, a failed write left the old file cut short.
        {"actionSave_Route_Instructions", "old.txt", "failed to save the route instructions to a text file"},
    };
    const QByteArray old = "old contents";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const QString path = m_folder.filePath(c.file);
        PutSavedBytes(path, old);
        // Taken anew in each pass, because the folder keeps the files of the earlier cases.
        const QStringList filesBefore = QDir(m_folder.path()).entryList(QDir::Files);
        ModalRecord error;
        {
            // Below the size of every file here.
            TFileSizeLimit limit(16);
            // The inner block lifts the limit before the checks run, since it applies to the whole
            // process and not just to the saved file.
            error = RunFileCommand(c.action, path, true);
        }
        EXPECT_EQ(error.title, "Zandrivel error");
        // Only the part up to the colon is compared here, as the reason that follows may depend on
        // the command. The full text is checked once below.
        EXPECT_TRUE(error.text.startsWith(QString(c.message) + ": ")) << error.text.toStdString();
        EXPECT_EQ(SavedBytes(path), old);
        EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files), filesBefore) << "no temporary file is left";
    }
    // The lambda confines the limit to the command while still letting the record be const.
    const ModalRecord error = [&] {
        TFileSizeLimit limit(16);
        // old.txt is still there from the last case, so the question about replacing it comes up
        // again.
        return RunFileCommand("actionSave_Route_Instructions", m_folder.filePath("old.txt"), true);
    }();
    EXPECT_EQ(error.text.toStdString(),
              ErrorBoxMessage("failed to save the route instructions to a text file", Result::IoError));
}

// Follows one pair of drawn shapes through a failed save, a good save and an import in a second
// window, checking the unsaved flag along the way.
TEST_F(MapViewSaveFilesTest, AddedDataSavedAsZrmsIsImportedObjectForObject) {
    QAction* save = Action(*m_window, "actionSave_Added_Data_as_ZRMS");
    EXPECT_FALSE(save->isEnabled()) << "nothing added yet";
    DrawAddedShape(*m_view, QPointF(100, 100), QPointF(200, 150), Qt::NoModifier);
    DrawAddedShape(*m_view, QPointF(250, 200), QPointF(300, 260), Qt::ShiftModifier);
    // Brings the window's actions up to date with what was drawn on the view directly.
    m_window->UpdateAddedDataActions();
    ASSERT_TRUE(save->isEnabled());
    ASSERT_TRUE(m_view->HasUnsavedAddedData());
    const std::vector<ZandrivelCore::MapObjectPointer> drawn = AddedObjectsOf(*m_view, "edit");
    ASSERT_EQ(drawn.size(), 2u);

    // A failed save keeps the flag.
    const QString zrms = m_folder.filePath("added.zrms");
    ModalRecord error;
    {
        TFileSizeLimit limit(16);
        error = RunFileCommand("actionSave_Added_Data_as_ZRMS", zrms, true);
    }
    EXPECT_TRUE(error.text.startsWith("failed to save data to a ZRMS file: ")) << error.text.toStdString();
    EXPECT_TRUE(m_view->HasUnsavedAddedData());

    // Uses the same path as the failed save. Whether that left a file does not matter, since
    // RunFileCommand looks for one just before the command.
    RunFileCommand("actionSave_Added_Data_as_ZRMS", zrms, false, [](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Save added data as ZRMS");
        EXPECT_EQ(dialog.nameFilters(), QStringList{"Zandrivel serialized map files (*.zrms)"});
    });
    EXPECT_FALSE(m_view->HasUnsavedAddedData());

    // Another window on the sample map takes them in.
    QTemporaryDir otherFolder;
    const QString other = WriteRoadMap(otherFolder, "other.zrm1", "Other");
    m_window->OpenMapWindow({other});
    // The new window must be the active one before the import, because the command acts on the
    // active view; otherwise the data would go back into the map it came from.
    ASSERT_TRUE(WaitUntil([&] { return m_window->ActiveMapView() != m_view; }));
    MapForm& importer = *m_window->ActiveMapView();
    RunFileCommand("actionImport_Data_from_ZRMS", zrms, false, [](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Import data from a ZRMS file");
        EXPECT_EQ(dialog.nameFilters(), QStringList{"Zandrivel serialized map files (*.zrms)"});
    });
    const std::vector<ZandrivelCore::MapObjectPointer> imported = AddedObjectsOf(importer, "edit");
    ASSERT_EQ(imported.size(), drawn.size());
    // Objects are paired by index, so the import has to keep their order as well as their
    // contents.
    for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(imported[i]->ObjectType(), drawn[i]->ObjectType());
        EXPECT_EQ(PointsOfAdded(*imported[i]), PointsOfAdded(*drawn[i]));
        EXPECT_EQ(imported[i]->StringAttributes(), drawn[i]->StringAttributes());
    }
    EXPECT_TRUE(Action(*m_window, "actionSave_Added_Data_as_ZRMS")->isEnabled());
    EXPECT_FALSE(importer.HasUnsavedAddedData()) << "an import changes nothing unsaved";
}

TEST_F(MapViewSaveFilesTest, GpxImportGivesWaypointsAndTracksOrTellsTheFailure) {
    // Cancel does nothing.
    RunFileCommand("actionImport_Data_from_GPX_file", QString(), false);
    EXPECT_FALSE(m_view->HasAddedData());

    const QString broken = m_folder.filePath("broken.gpx");
    // Cut off inside a waypoint's start tag, so the text is not well-formed XML.
    PutSavedBytes(broken, "<gpx version='1.1'><wpt lat='57.7'");
    // The framework reads the broken file first to learn its error code. The command on the same
    // file must then show exactly that code's message, so the test need not fix the code itself.
    const uint32_t brokenCode =
        m_view->Framework()->ReadGpx(m_view->WritableMapHandle(), ZandrivelCore::String(broken.toStdString()));
    ASSERT_NE(brokenCode, Result::Success);
    ModalRecord error = RunFileCommand("actionImport_Data_from_GPX_file", broken, true);
    EXPECT_EQ(error.text.toStdString(), ErrorBoxMessage("failed to read data from a GPX file", brokenCode));

    const QString brokenZrms = m_folder.filePath("broken.zrms");
    PutSavedBytes(brokenZrms, "not a serialized map");
    const uint32_t zrmsCode = m_view->Framework()->ReadSerializedMap(
        m_view->WritableMapHandle(), ZandrivelCore::String(brokenZrms.toStdString()), ZandrivelCore::MapFileType::Zrms);
    ASSERT_NE(zrmsCode, Result::Success);
    error = RunFileCommand("actionImport_Data_from_ZRMS", brokenZrms, true);
    EXPECT_EQ(error.text.toStdString(), ErrorBoxMessage("failed to read data from a ZRMS file", zrmsCode));

    RunFileCommand("actionImport_Data_from_GPX_file", KGpsBabelGpx, false, [](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Import data from a GPX file");
        EXPECT_EQ(dialog.nameFilters(), QStringList{"GPX files (*.gpx)"});
    });
    // Exact counts, taken after two failed imports into the same map: an object left behind in
    // these layers by either would raise them.
    EXPECT_EQ(AddedObjectsOf(*m_view, "gpx/wpt").size(), 15u);
    EXPECT_EQ(AddedObjectsOf(*m_view, "gpx/trk").size(), 1u);
    EXPECT_TRUE(Action(*m_window, "actionSave_Added_Data_as_ZRMS")->isEnabled());
}

TEST_F(MapViewSaveFilesTest, OpenInCurrentMapAddsTheMapOrTellsTheFailure) {
    const QStringList namesBefore = m_view->MapNames();
    const QString broken = m_folder.filePath("broken.zrm1");
    PutSavedBytes(broken, "not a map");
    // Loads the broken file directly for its error code, as the GPX test does. Neither this
    // attempt nor the command's may change the list of map names, compared further down.
    const uint32_t code = m_view->Framework()->LoadMap(ZandrivelCore::String(broken.toStdString()), nullptr,
                                                       ZandrivelCore::FrameworkParam().mapStreamKind);
    ASSERT_NE(code, Result::Success);
    ModalRecord error = RunFileCommand("actionOpen_in_Current_Map", broken, true, [](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Open a map in the current map (side by side or overlaid)");
        EXPECT_EQ(dialog.nameFilters(), QStringList{"Zandrivel maps (*.zrm1)"});
    });
    EXPECT_EQ(error.text.toStdString(), ErrorBoxMessage("failed to load map in current map", code));
    EXPECT_EQ(m_view->MapNames(), namesBefore);

    const size_t mapsBefore = m_view->Framework()->MapCount();
    RunFileCommand("actionOpen_in_Current_Map", QStringLiteral(ZC_TERRAIN_MAP), false);
    EXPECT_EQ(m_view->Framework()->MapCount(), mapsBefore + 1);
    // The added map goes to the end of the list, and the names before it keep their order.
    EXPECT_EQ(m_view->MapNames(), namesBefore + QStringList{QStringLiteral(ZC_TERRAIN_MAP)});

    // A map whose route data brings its own profiles makes the first of them the one in force.
    m_view->SetRouteProfileIndex(3);
    // Starting from index 3 makes the later check meaningful: an index of 0 can then only result
    // from loading the map.
    std::vector<ZandrivelCore::Testing::Zrm1HierarchyBlock> blocks;
    for (const char* name : {"car", "walk"}) {
        // Both profiles are built with the Car type, even the one called "walk"; the name alone
        // tells them apart when the profile in force is read.
        ZandrivelCore::RouteProfile profile(ZandrivelCore::RouteProfileType::Car);
        profile.Name = name;
        ZandrivelCore::MemoryOutputStream xml;
        ASSERT_EQ(ZandrivelCore::WriteRouteProfileXml(profile, xml), Result::Success);
        blocks.push_back({2, std::string(xml.Bytes().begin(), xml.Bytes().end()), ZandrivelCore::Testing::Bytes(9, 1)});
    }
    const QString profiles = WriteRoadMap(m_folder, "profiles.zrm1", "Profiles", DegreeExtent(5, 57, 7, 58.5), {},
                                          {{uint16_t(11), ZandrivelCore::Testing::Zrm1HierarchyTable(blocks, 4)}});
    RunFileCommand("actionOpen_in_Current_Map", profiles, false);
    // Two more than at the start: the terrain map and this one. The failed load adds none.
    EXPECT_EQ(m_view->MapNames().size(), namesBefore.size() + 2);
    ASSERT_GT(m_view->Framework()->BuiltInProfileCount(), 0u);
    EXPECT_EQ(m_view->RouteProfileIndex(), 0u);
    // "car" was written first, so index 0 has to lead to it; the name shows that the profile comes
    // from the map's own data.
    EXPECT_EQ(m_view->Framework()->GetRouteProfile().Name, "car");
}

} // namespace
} // namespace ShellTesting
