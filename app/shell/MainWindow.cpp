/*
 * Runs the main window: it opens maps in MDI subwindows, passes menu commands to the active map
 * view, and holds the custom style sheet and route profile, which outlive a single view.
 * Activating a subwindow sets m_activeMapView, and UpdateMenus then copies that view's state into
 * check marks and enabled states. In the other direction, slots pass commands and check states on
 * to the view. The custom style sheet and profile are written to QSettings when loaded and read
 * back at construction. The style editor stays tied to the view it was opened on, even when
 * another window becomes active.
 */
#include "shell/MainWindow.h"

#include "api/framework/Framework.h"
#include "api/legend/Legend.h"
#include "dialogs/AppHelpers.h"
#include "dialogs/StyleDialog.h"
#include "foundation/core/Result.h"
#include "foundation/core/SharedConstants.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "foundation/io/SimpleFileInputStream.h"
#include "foundation/text/TextConversion.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/routes/RouteProfileXml.h"
#include "shell/ErrorBox.h"
#include "shell/MapChildWindow.h"
#include "shell/MapForm.h"
#include "shell/RecentFileAction.h"
#include "ui_MainWindow.h"

#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QSettings>

using ZandrivelCore::Result;

namespace {

const QString KStandardStyleSheetName = QStringLiteral("standard.zrstyle");
const QString KCustomStyleSheetKey = QStringLiteral("customStyleSheet");
const QString KCustomRouteProfileKey = QStringLiteral("customRouteProfile");
// Style sheets and route profiles are read in chunks of this size.
constexpr size_t KFileBufferBytes = 65536;

// This is rich text, shared by the welcome and about boxes, so it must stay valid inside a larger
// piece of markup.
const char* const KLinkSentence =
    "Maps, news and help are at <a href=\"https://zandrivel.example/\">zandrivel.example</a>.";

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString& text) {
    QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

ZandrivelCore::String ToEngineString(const QString& text) {
    return ZandrivelCore::String(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// "/opt/maps" becomes "/opt/maps/", while a folder that already ends in a slash is unchanged, so
// file names can be appended directly.
QString WithSlash(QString folder) {
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// The whole of a file as bytes; a failure to open or read gives its code.
uint32_t ReadWholeFile(const std::string& fileNameUtf8, std::string& contents) {
    uint32_t code = Result::Success;
    auto stream = ZandrivelCore::SimpleFileInputStream::New(code, fileNameUtf8, KFileBufferBytes);
    if (!stream)
        return code;
    // The bytes gather in a local string and move to contents only on success, so a read that
    // fails halfway leaves the caller's string as it was.
    std::string text;
    code = ZandrivelCore::ResultOf([&] {
        for (;;) {
            const uint8_t* data = nullptr;
            size_t length = 0;
            stream->Read(data, length);
            // A read of length zero marks the end of the stream; an empty file therefore succeeds
            // with empty contents.
            if (length == 0)
                break;
            text.append(reinterpret_cast<const char*>(data), length);
        }
    });
    if (code == Result::Success)
        contents = std::move(text);
    return code;
}

} // namespace

// Passes on the process's arguments with the program's own name still first; OpenMapsOfArguments
// skips that entry.
MainWindow::MainWindow(QWidget* parent) : MainWindow(QCoreApplication::arguments(), parent) {}

MainWindow::MainWindow(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), m_form(std::make_unique<Ui::MainWindow>()) {
    // Everything below needs the form's menus and actions. setupUi also connects slots by name,
    // such as on_actionOpen_triggered to actionOpen, so renaming a slot or a form object breaks
    // its connection without a compile error.
    m_form->setupUi(this);
    for (QMenu* menu :
         {m_form->menuFile, m_form->menuFind, m_form->menuHelp, m_form->menuView, m_form->menuRoute, m_form->menuStyle})
        menu->setToolTipsVisible(true);
    // UpdateMenus inserts the map file commands before the second separator, which puts them
    // between the two; the recent files are appended after it.
    m_firstFileSeparator = m_form->menuFile->addSeparator();
    m_secondFileSeparator = m_form->menuFile->addSeparator();
    for (auto& action : m_recentFileActions) {
        action = new RecentFileAction(this);
        connect(action, SIGNAL(triggered()), this, SLOT(OpenRecentFileTriggered()));
        m_form->menuFile->addAction(action);
    }
    m_programFolder = WithSlash(QCoreApplication::applicationDirPath());
    // For "/work/maps/src/apps/viewer/" the match starts at 10 and left(11) gives "/work/maps/".
    // The trailing slash added above lets a program lying directly in src/apps match too. Without
    // a match the program's own folder serves as the source tree.
    qsizetype sourceStart = m_programFolder.lastIndexOf(QStringLiteral("/src/apps/"));
    m_sourceTreeFolder = sourceStart < 0 ? m_programFolder : WithSlash(m_programFolder.left(sourceStart + 1));
    // The search uses both folders, so it comes after they are set. The list of disabled commands
    // must likewise be filled before anything calls EnableCommand, which consults it.
    FindStandardStyleSheet();
    DisableCommandsNotYetBuilt();
    UpdateMenus();
    UpdateRecentFileActions(RecentFileCheck::FilesExist);

    bool anyTaken = false;
    OpenMapsOfArguments(arguments, anyTaken);
    // The last run comes back only when no map was named. A start with nothing but options, such
    // as "-x", still restores it.
    if (!anyTaken)
        RestoreLastRun();
    LoadSettingsOfCustomStyle();
}

// Defined here, where the form's class is complete, because deleting the form through its owning
// pointer needs the complete type.
MainWindow::~MainWindow() = default;

// The first candidate that exists wins: beside the program, then in ../Resources, then in style.
// The source tree's path is the last resort and is taken without checking that the file exists, so
// a missing sheet only shows when the path is used.
void MainWindow::FindStandardStyleSheet() {
    const QString candidates[] = {m_programFolder + KStandardStyleSheetName,
                                  m_programFolder + QStringLiteral("../Resources/") + KStandardStyleSheetName,
                                  m_programFolder + QStringLiteral("style/") + KStandardStyleSheetName};
    QString found = m_sourceTreeFolder + QStringLiteral("style/") + KStandardStyleSheetName;
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate)) {
            found = candidate;
            break;
        }
    }
    m_standardStyleSheetPath = ToEngineString(found);
}

// Searches in the same order as FindStandardStyleSheet, with font in place of style. The result is
// never empty: when no candidate exists it is the source tree's path, whether or not a file is
// there.
ZandrivelCore::String MainWindow::FindFontFile(const QString& name) const {
    const QString candidates[] = {m_programFolder + name, m_programFolder + QStringLiteral("../Resources/") + name,
                                  m_programFolder + QStringLiteral("font/") + name};
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate))
            return ToEngineString(candidate);
    }
    return ToEngineString(m_sourceTreeFolder + QStringLiteral("font/") + name);
}

void MainWindow::DisableCommandsNotYetBuilt() {
    const Ui::MainWindow& f = *m_form;
    m_commandsNotYetBuilt = {f.actionTurn_expanded_router};
    for (QAction* action : m_commandsNotYetBuilt)
        action->setEnabled(false);
}

// An action listed in m_commandsNotYetBuilt stays disabled whatever the caller passes, so callers
// need only judge the state of the view. Calling setEnabled directly would bypass that list.
void MainWindow::EnableCommand(QAction* action, bool enabled) {
    bool built =
        std::find(m_commandsNotYetBuilt.begin(), m_commandsNotYetBuilt.end(), action) == m_commandsNotYetBuilt.end();
    action->setEnabled(enabled && built);
}

// Every map named opens in one window, the first as its main map, so that a
// terrain map can be given beside the map it lends heights to.
void MainWindow::OpenMapsOfArguments(const QStringList& arguments, bool& anyTaken) {
    QStringList mapNames;
    // Argument 0 is the program's name. Arguments starting with a dash are passed over, so a map
    // whose file name begins with one has to be given with a path, as in "./-a.zrm1". With "-v
    // a.zrm1 b.zrm1" one window opens with a.zrm1 as its main map.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!argument.startsWith(u'-'))
            mapNames.append(argument);
    }
    if (mapNames.isEmpty())
        return;
    // The flag is only ever raised here, never cleared, so the caller must start it as false. It
    // means that maps were named, not that they could be opened.
    anyTaken = true;
    OpenMapWindow(mapNames);
}

void MainWindow::LoadSettingsOfCustomStyle() {
    QSettings settings;
    QByteArray profileText = settings.value(KCustomRouteProfileKey).toString().toUtf8();
    // A setting that was never stored reads as an empty string and leaves the member as it was
    // constructed.
    if (!profileText.isEmpty()) {
        ZandrivelCore::RouteProfile profile(ZandrivelCore::RouteProfileType::Car);
        ZandrivelCore::MemoryInputStream stream(profileText.constData(), static_cast<size_t>(profileText.size()));
        // A stored profile that does not parse is dropped without a word: the
        // car profile serves, and the user may load another.
        if (ZandrivelCore::ReadRouteProfileFromStream(profile, stream) == Result::Success)
            m_customRouteProfile = std::move(profile);
    }
    // Unlike the profile, the style sheet is taken over without parsing, so a faulty text is kept
    // until something uses it.
    QString styleSheet = settings.value(KCustomStyleSheetKey).toString();
    if (!styleSheet.isEmpty())
        m_customStyleSheet = ToUtf8(styleSheet);
}

void MainWindow::ShowWelcomeBox() {
    QString text =
        QStringLiteral("The <b>Zandrivel Maps</b> app allows you to view maps, calculate routes, find places, and "
                       "more.<br/><br/>Please open a map (a .zrm1 file). Some sample maps were provided with this "
                       "application. Right-click on the map to set the start or end of a route, add a pushpin or see "
                       "what is there.<br/><br/>") +
        QString::fromUtf8(KLinkSentence);
    QMessageBox::about(this, QStringLiteral("Welcome to Zandrivel Maps"), text);
}

// Opens the files in one window, or brings forward the window that already has the first file as
// its main map. A window found this way keeps its own maps and options and is given only the
// geometry and view state. The files and options of a new window are also recorded, so that the
// recent-file entry can open it the same way again.
void MainWindow::OpenMapWindow(const QStringList& files, const QByteArray& geometry, const QString& viewState,
                               const std::optional<MapViewOptions>& options) {
    if (files.isEmpty())
        return;
    for (QMdiSubWindow* window : m_form->mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        // The cast gives null for a subwindow of another class. A view can also lack map names,
        // which has to be ruled out before first() is called on the list.
        auto* mapWindow = dynamic_cast<MapChildWindow*>(window);
        if (mapWindow && mapWindow->View() && !mapWindow->View()->MapNames().isEmpty() &&
            mapWindow->View()->MapNames().first() == files.first()) {
            m_form->mdiArea->setActiveSubWindow(mapWindow);
            mapWindow->raise();
            mapWindow->showMaximized();
            RestoreMapWindowState(*mapWindow, geometry, viewState);
            return;
        }
    }
    auto* mapWindow = new MapChildWindow(m_form->mdiArea, this, files, options.value_or(MapViewOptions{}));
    mapWindow->setAttribute(Qt::WA_DeleteOnClose);
    // A view without a framework has no map to show. Because WA_DeleteOnClose is already set,
    // close() also frees the window, and returning here keeps the failed files out of the recent
    // list.
    if (!mapWindow->View()->Framework()) {
        mapWindow->close();
        return;
    }
    m_form->mdiArea->addSubWindow(mapWindow);
    mapWindow->showMaximized();
    RestoreMapWindowState(*mapWindow, geometry, viewState);
    RecordOpenedMapWindow(RecentFileDetails{files, geometry, viewState, options.value_or(MapViewOptions{})});
    UpdateRecentFileActions(RecentFileCheck::None);
    RebuildRouteProfileMenu();
}

// Keeps the member and the stored setting in step. It does not touch any view: a caller that wants
// the sheet drawn has to tell the view itself, as the load command does.
void MainWindow::SetCustomStyleSheet(const std::string& styleSheetUtf8) {
    m_customStyleSheet = styleSheetUtf8;
    QSettings().setValue(KCustomStyleSheetKey, FromUtf8(styleSheetUtf8));
}

void MainWindow::SaveCustomRouteProfileSetting() {
    ZandrivelCore::MemoryOutputStream stream;
    // If the profile cannot be written as XML, the setting stored earlier stays in place. The text
    // saved below is what LoadSettingsOfCustomStyle parses at the next start.
    if (ZandrivelCore::WriteRouteProfileXml(m_customRouteProfile, stream) != Result::Success)
        return;
    const auto& bytes = stream.Bytes();
    QSettings().setValue(KCustomRouteProfileKey, QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                                                   static_cast<qsizetype>(bytes.size())));
}

namespace {

// The Route-menu entries of the view: the built-in profiles of its map's route
// data, named in title case, or else the five kinds of travel and the custom profile.
QStringList RouteProfileEntryNames(const MapForm& view) {
    QStringList names;
    // The position of a name is the index later passed to the view, so no profile may be skipped:
    // one that cannot be had still gets an entry, with an empty name before the suffix. A profile
    // named "car" reads "Car (built-in)".
    for (size_t i = 0; i < view.BuiltInProfileCount(); ++i) {
        std::optional<ZandrivelCore::RouteProfile> profile = view.BuiltInProfile(i);
        ZandrivelCore::String name(profile ? profile->Name : std::string());
        name.SetCase(ZandrivelCore::LetterCase::Title);
        names << FromUtf8(name.ToUtf8()) + QStringLiteral(" (built-in)");
    }
    // The order matters here as well: "Drive" stands for index 0 and "Custom Route Profile" for
    // index 5.
    if (names.isEmpty())
        names = QStringList{"Drive", "Cycle", "Walk", "Hike", "Ski", "Custom Route Profile"};
    return names;
}

} // namespace

// The list is in menu order. UpdateMenus inserts each action before the same separator, so the
// first one listed ends up on top.
std::vector<QAction*> MainWindow::MapFileCommands() const {
    return {m_form->actionPrint,
            m_form->actionPrint_Preview,
            m_form->actionSave_Image_as_PNG,
            m_form->actionSave_Added_Data_as_ZRMS,
            m_form->actionImport_Data_from_ZRMS,
            m_form->actionImport_Data_from_GPX_file};
}

// Brings the menus in line with m_activeMapView, which must be set before the call. Without a view
// the map menus and map file commands are taken out and nothing else is updated.
void MainWindow::UpdateMenus() {
    QMenuBar* bar = m_form->menuBar;
    QMenu* const mapMenus[] = {m_form->menuFind, m_form->menuView, m_form->menuRoute, m_form->menuStyle};
    if (!m_activeMapView) {
        // removeAction only detaches an action from the menu or bar. The action itself lives on
        // and can be inserted again when a view becomes active.
        for (QMenu* menu : mapMenus)
            bar->removeAction(menu->menuAction());
        m_form->menuFile->removeAction(m_form->actionOpen_in_Current_Map);
        for (QAction* action : MapFileCommands())
            m_form->menuFile->removeAction(action);
        return;
    }
    // insertAction moves an action already present, so this can run repeatedly.
    for (QMenu* menu : mapMenus)
        bar->insertAction(m_form->menuHelp->menuAction(), menu->menuAction());
    m_form->menuFile->insertAction(m_form->actionQuit, m_form->actionOpen_in_Current_Map);
    for (QAction* action : MapFileCommands())
        m_form->menuFile->insertAction(m_secondFileSeparator, action);
    const Ui::MainWindow& f = *m_form;
    MapForm& view = *m_activeMapView;
    // Where setChecked alters a state it emits changed, which runs slots such as
    // on_actionScale_changed. They pass the value back to the active view, which by now is the
    // view it was read from. Were m_activeMapView still the previous view, that one would take
    // over the new view's settings.
    f.actionScale->setChecked(view.DrawScale());
    f.actionRotator->setChecked(view.DrawRotator());
    f.actionLegend->setChecked(view.DrawLegend());
    f.actionRange->setChecked(view.DrawRange());
    f.actionPerspective_View->setChecked(view.Perspective());
    f.actionEnable_debug_layers->setChecked(view.DebugLayers());
    f.actionFixed_Labels->setChecked(view.FixedLabels());
    f.action3D_Buildings->setChecked(view.Draw3DBuildings());
    // This relies on the view having a framework; OpenMapWindow adds no window whose view lacks
    // one.
    f.actionMetric_Units->setChecked(view.Framework()->MetricUnits());
    f.actionNight_Mode->setChecked(view.NightMode());
    f.actionMonochrome->setChecked(view.Monochrome());
    f.actionTurn_expanded_router->setChecked(view.GetRouterType() == ZandrivelCore::RouterType::TurnExpandedAStar);
    EnableCommand(f.actionSave_Added_Data_as_ZRMS, view.HasAddedData());
    UpdateFindNextAction();
    UpdateNorthUpAction();
    UpdateRouteActions();
    UpdatePushpinActions();
    EnableCommand(f.actionGo_to_Ordnance_Survey_grid_reference, view.MapOverlapsGridArea());
    UpdateStyleSheetActions();
    RebuildRouteProfileMenu();
    UpdateGraphicsAccelerationAction();
}

void MainWindow::UpdatePushpinActions() {
    // Without a view the test stops before the call and the command is disabled.
    EnableCommand(m_form->actionDelete_Pushpins, m_activeMapView && m_activeMapView->HasPushpins());
}

// One found object is already shown: "Find Next" would show it again.
void MainWindow::UpdateFindNextAction() {
    EnableCommand(m_form->actionFind_Next, m_activeMapView && m_activeMapView->FoundObjectCount() >= 2);
}

void MainWindow::on_actionSet_Scale_triggered() {
    if (m_activeMapView)
        m_activeMapView->ChooseScale();
}

void MainWindow::on_actionLayers_triggered() {
    if (m_activeMapView)
        m_activeMapView->ChooseLayers();
}

void MainWindow::on_actionFind_triggered() {
    if (m_activeMapView)
        m_activeMapView->Find();
}

void MainWindow::on_actionFind_Next_triggered() {
    if (m_activeMapView)
        m_activeMapView->ShowNextFoundObject();
}

void MainWindow::UpdateGraphicsAccelerationAction() {
    if (m_activeMapView)
        m_form->actionGraphics_Acceleration->setChecked(m_activeMapView->GraphicsAcceleration());
}

void MainWindow::UpdateRouteActions() {
    // All six commands below need an existing route, so one answer decides them together; without
    // a view it is false and they are disabled.
    const bool route = m_activeMapView && m_activeMapView->HasRoute();
    for (QAction* action : {m_form->actionReverse_Route, m_form->actionDelete_Route, m_form->actionSave_Route,
                            m_form->actionSave_Route_Instructions, m_form->actionSave_Route_as_GPX,
                            m_form->actionView_Route_Instructions})
        EnableCommand(action, route);
    if (!m_activeMapView)
        return;
    m_form->actionSimulate_Routing->setChecked(m_activeMapView->SimulateRouting());
    m_form->actionHeight_Profile->setChecked(m_activeMapView->ShowHeightProfile());
}

void MainWindow::on_actionFind_Address_triggered() {
    if (m_activeMapView)
        m_activeMapView->FindAddress();
}

void MainWindow::on_actionGo_to_Location_triggered() {
    if (m_activeMapView)
        m_activeMapView->GoToLocation();
}

void MainWindow::on_actionGo_to_Ordnance_Survey_grid_reference_triggered() {
    if (m_activeMapView)
        m_activeMapView->GoToGridReference();
}

void MainWindow::on_actionReverse_Route_triggered() {
    if (m_activeMapView)
        m_activeMapView->ReverseRoute();
}

void MainWindow::on_actionDelete_Route_triggered() {
    if (m_activeMapView)
        m_activeMapView->DeleteRoute();
}

void MainWindow::on_actionLoad_Route_triggered() {
    if (!m_activeMapView)
        return;
    // LoadRoute gives no result here, so the commands are refreshed from HasRoute() whether a
    // route was loaded or not.
    m_activeMapView->LoadRoute();
    UpdateRouteActions();
}

void MainWindow::on_actionDelete_Pushpins_triggered() {
    if (m_activeMapView)
        m_activeMapView->DeletePushpins();
}

void MainWindow::on_actionTurn_expanded_router_triggered() {
    if (!m_activeMapView)
        return;
    // A checkable action toggles before it emits triggered, so isChecked() is already the state
    // the user asked for.
    m_activeMapView->SetRouterType(m_form->actionTurn_expanded_router->isChecked()
                                       ? ZandrivelCore::RouterType::TurnExpandedAStar
                                       : ZandrivelCore::RouterType::Default);
}

void MainWindow::UpdateNorthUpAction() {
    // At rotation 0 north is already up and the command would change nothing.
    if (m_activeMapView)
        EnableCommand(m_form->actionNorth_Up, m_activeMapView->Framework()->Rotation() != 0);
}

void MainWindow::UpdatePerspectiveAction() {
    if (m_activeMapView)
        m_form->actionPerspective_View->setChecked(m_activeMapView->Perspective());
}

void MainWindow::UpdateRouteProfileChecks() {
    if (!m_activeMapView)
        return;
    // The position in the vector is the profile index, so at most one entry is checked, and none
    // when the view's index lies beyond the entries.
    for (size_t i = 0; i < m_routeProfileActions.size(); ++i)
        m_routeProfileActions[i]->setChecked(i == m_activeMapView->RouteProfileIndex());
}

void MainWindow::RebuildRouteProfileMenu() {
    if (!m_activeMapView)
        return;
    QMenu* route = m_form->menuRoute;
    // Each activation rebuilds the entries; the old ones go, so that switching
    // windows does not pile up actions for the life of the main window.
    for (QAction* action : m_routeProfileActions)
        action->deleteLater();
    if (m_routeProfileSeparator)
        m_routeProfileSeparator->deleteLater();
    // deleteLater only schedules the deletion, so these are still live actions. Removing them now
    // keeps the old entries from standing beside the new ones until the event loop runs, and
    // clearing the vector drops pointers that are about to dangle.
    for (QAction* action : m_routeProfileActions)
        route->removeAction(action);
    if (m_routeProfileSeparator)
        route->removeAction(m_routeProfileSeparator);
    m_routeProfileActions.clear();
    for (const QString& name : RouteProfileEntryNames(*m_activeMapView)) {
        auto* action = new QAction(name, this);
        action->setCheckable(true);
        connect(action, SIGNAL(triggered()), this, SLOT(SetRouteProfileTriggered()));
        m_routeProfileActions.push_back(action);
    }
    // The separator goes in before the instructions command and the entries then go before the
    // separator, which gives the order entries, separator, instructions. Keeping the pointer lets
    // the next rebuild remove it.
    m_routeProfileSeparator = route->insertSeparator(m_form->actionView_Route_Instructions);
    for (QAction* action : m_routeProfileActions)
        route->insertAction(m_routeProfileSeparator, action);
    UpdateRouteProfileChecks();
}

void MainWindow::SetRouteProfileTriggered() {
    // sender() is the chosen action only while its signal is being delivered. In a direct call it
    // is null, nothing is found and the profile stays as it is.
    auto found = std::find(m_routeProfileActions.begin(), m_routeProfileActions.end(), sender());
    if (!m_activeMapView || found == m_routeProfileActions.end())
        return;
    // The distance from the start is the profile index: the third entry gives 2, which is "Walk"
    // when there are no built-in profiles.
    m_activeMapView->SetRouteProfileIndex(uint64_t(found - m_routeProfileActions.begin()));
    // Triggering the entry in force unchecks it, and the view changes nothing then.
    UpdateRouteProfileChecks();
}

void MainWindow::UpdateAddedDataActions() {
    if (m_activeMapView)
        EnableCommand(m_form->actionSave_Added_Data_as_ZRMS, m_activeMapView->HasAddedData());
}

void MainWindow::UpdateStyleSheetActions() {
    if (!m_activeMapView)
        return;
    bool custom = m_activeMapView->UsesCustomStyleSheet();
    m_form->actionUse_Custom_Style_Sheet->setChecked(custom);
    // Choosing and reloading a sheet are offered only while the view does not use the custom one.
    EnableCommand(m_form->actionChoose_Style_Sheet, !custom);
    EnableCommand(m_form->actionReload_Style_Sheet, !custom);
    // There is one m_styleEditor, and opening another would destroy the dialog in use, so the
    // command stays disabled until editing ends.
    EnableCommand(m_form->actionEdit_Custom_Style_Sheet, !m_editingCustomStyleSheet);
}

void MainWindow::on_actionOpen_triggered() {
    QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Open a map in a new window"), QString(),
                                                QStringLiteral("Zandrivel maps (*.zrm1)"));
    // Cancelling the dialog gives an empty name, and then nothing opens.
    if (!file.isEmpty())
        OpenMapWindow(QStringList{file});
}

void MainWindow::on_actionLoad_Custom_Style_Sheet_triggered() {
    QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Load Custom Style Sheet"), QString(),
                                                QStringLiteral("Zandrivel style sheets (*.zrstyle *.xml)"));
    if (file.isEmpty())
        return;
    std::string text;
    // A failed read returns before SetCustomStyleSheet, so the previous sheet stays in force and
    // in the settings.
    uint32_t code = ReadWholeFile(ToUtf8(file), text);
    if (code != Result::Success) {
        ShowError(this, "could not load style sheet", code);
        return;
    }
    // The new text must be in place before the view is told to reapply the custom sheet, since
    // that call carries no text.
    SetCustomStyleSheet(text);
    if (m_activeMapView)
        m_activeMapView->ReapplyCustomStyleSheet();
}

void MainWindow::on_actionEdit_Custom_Style_Sheet_triggered() {
    if (!m_activeMapView || !m_activeMapView->Framework())
        return;
    ZandrivelCore::Framework& framework = *m_activeMapView->Framework();
    // Without a custom sheet the editor starts on the map's own; nothing is stored until it is applied.
    if (m_customStyleSheet.empty())
        m_customStyleSheet = framework.StyleSheetText(0);
    const std::string text = m_customStyleSheet;
    // Remembered apart from m_activeMapView, so the editor keeps working on this view when the
    // user activates another window.
    m_styleEditorTarget = m_activeMapView;
    uint32_t code = Result::Success;
    std::unique_ptr<ZandrivelCore::Legend> legend = ZandrivelCore::Legend::Create(framework, 0, code);
    if (!legend) {
        ShowError(this, "could not create Legend object", code);
        return;
    }
    m_styleEditor = std::make_unique<StyleDialog>(this, &framework, text, std::move(legend));
    // The dialog reports a text it could not parse through ErrorMessage(). That is checked before
    // any connection is made or the dialog is shown, so a failed editor can simply be dropped.
    if (!m_styleEditor->ErrorMessage().empty()) {
        const std::string message =
            "style sheet parse error: " + m_styleEditor->ErrorMessage() + " at '" + m_styleEditor->ErrorContext() + "'";
        m_styleEditor.reset();
        // Passing Success makes ShowError show the text alone in an information box; the message
        // already holds the reason and the place.
        ShowError(this, message, Result::Success);
        return;
    }
    // These connections are matched by the text of their signatures at run time. Changing a
    // parameter type on one side compiles, but the connection then fails with only a warning.
    connect(m_styleEditor.get(), SIGNAL(ApplyStyleSheet(std::string)), m_styleEditorTarget.data(),
            SLOT(ApplyStyleSheet(std::string)));
    connect(m_styleEditor.get(), SIGNAL(finished(int)), this, SLOT(FinishEditingCustomStyleSheet(int)));
    // The editor draws with the view's framework, so it closes with the view;
    // there is no view left to finish on, and the menus follow the next active one.
    connect(m_styleEditorTarget.data(), &QObject::destroyed, m_styleEditor.get(), [this] {
        // destroyed is emitted from QObject's destructor, when the view's own part is already
        // gone, so nothing may be called on it any more.
        m_styleEditorTarget = nullptr;
        // Disconnecting comes before reject(), which emits finished: otherwise
        // FinishEditingCustomStyleSheet would run while the view is being destroyed.
        m_styleEditor->disconnect(this);
        m_styleEditor->reject();
        m_editingCustomStyleSheet = false;
    });
    // show() returns at once, so the flag has to carry the fact of editing until finished arrives
    // or the view is destroyed.
    m_styleEditor->show();
    m_editingCustomStyleSheet = true;
    UpdateStyleSheetActions();
}

// Ends the editing: an accepted dialog leaves its edited text on the view, while a rejected one
// puts the initial text back, undoing whatever was applied in between. The dialog is not deleted
// here because it is still emitting finished; the next editor replaces it.
void MainWindow::FinishEditingCustomStyleSheet(int result) {
    if (m_styleEditorTarget && m_styleEditor)
        m_styleEditorTarget->ApplyStyleSheet(result == QDialog::Accepted ? m_styleEditor->EditedStyleSheet()
                                                                         : m_styleEditor->InitialStyleSheet());
    // Cleared before UpdateStyleSheetActions, which reads the flag to offer the edit command
    // again.
    m_editingCustomStyleSheet = false;
    m_styleEditorTarget = nullptr;
    UpdateStyleSheetActions();
}

void MainWindow::on_actionSave_Custom_Style_Sheet_triggered() {
    std::string file = ChooseSaveFileName(this, "Save Custom Style Sheet", "Zandrivel style sheets", "zrstyle");
    if (file.empty())
        return;
    // SaveWholeFile tells only success or failure, so IoError stands for whatever went wrong.
    if (!SaveWholeFile(file, m_customStyleSheet.data(), m_customStyleSheet.size()))
        ShowError(this, "failed to save the style sheet to a file", Result::IoError);
}

void MainWindow::on_actionLoad_Custom_Route_Profile_triggered() {
    QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Load Route Profile"), QString(),
                                                QStringLiteral("Zandrivel route files (*.zrprofile)"));
    if (file.isEmpty())
        return;
    uint32_t code = Result::Success;
    auto stream = ZandrivelCore::SimpleFileInputStream::New(code, ToUtf8(file), KFileBufferBytes);
    if (stream) {
        // The file is read into a local profile and moved into the member only on success, so a
        // file that does not parse leaves the custom profile and its setting unchanged.
        ZandrivelCore::RouteProfile profile(ZandrivelCore::RouteProfileType::Car);
        code = ZandrivelCore::ReadRouteProfileFromStream(profile, *stream);
        if (code == Result::Success) {
            m_customRouteProfile = std::move(profile);
            SaveCustomRouteProfileSetting();
            if (m_activeMapView)
                m_activeMapView->UseCustomRouteProfile();
            return;
        }
    }
    // Reached both when the file could not be opened and when it could not be parsed; code holds
    // whichever failure came first.
    ShowError(this, "could not load route profile", code);
}

void MainWindow::on_actionEdit_Custom_Route_Profile_triggered() {
    // Accepted is enough to store it: the user confirmed the profile, changed or not.
    if (m_activeMapView && m_activeMapView->EditCustomRouteProfile(m_customRouteProfile))
        SaveCustomRouteProfileSetting();
}

void MainWindow::on_actionSave_Custom_Route_Profile_triggered() {
    std::string file = ChooseSaveFileName(this, "Save Route Profile", "Zandrivel route profiles", "zrprofile");
    if (file.empty())
        return;
    // The XML is built in memory first, so a profile that cannot be written is reported before the
    // chosen file is touched.
    ZandrivelCore::MemoryOutputStream stream;
    uint32_t code = ZandrivelCore::WriteRouteProfileXml(m_customRouteProfile, stream);
    if (code != Result::Success) {
        ShowError(this, "failed to save the route to a file", code);
        return;
    }
    if (!SaveWholeFile(file, stream.Bytes().data(), stream.Bytes().size()))
        ShowError(this, "failed to save the route to a file", Result::IoError);
}

void MainWindow::on_actionAbout_Zandrivel_Maps_triggered() {
    std::string text = "The <b>Zandrivel Maps</b> app allows you to view maps, calculate routes, find places, and "
                       "more.<br/><br/>";
    text += KLinkSentence;
    text += "<br/><br/>Application created using Zandrivel " + ZandrivelCore::EngineVersionText() + "." +
            ZandrivelCore::EngineBuildText() + ".";
    if (m_activeMapView)
        text += AboutMapsText();
    QMessageBox::about(this, QStringLiteral("About Zandrivel Maps"), FromUtf8(text));
}

namespace {

const char* RouteTableText(ZandrivelCore::RouteTableKind kind) {
    using Kind = ZandrivelCore::RouteTableKind;
    switch (kind) {
        case Kind::AStar:
            return "a-star (/route=a)";
        case Kind::ContractionHierarchy:
            return "contraction hierarchy (/route=c)";
        case Kind::TurnExpanded:
            return "turn-expanded (/route=t)";
        case Kind::StandAloneContractionHierarchy:
            return "contraction hierarchy stand-alone (/route=cs)";
        case Kind::TurnExpandedContractionHierarchy:
            return "turn-expanded contraction hierarchy (/route=tech)";
        case Kind::TiledContractionHierarchy:
            return "contraction hierarchy, tiled (/route=ct)";
        case Kind::TiledTurnExpandedContractionHierarchy:
            return "turn-expanded contraction hierarchy, tiled (/route=tt)";
        case Kind::CompactTurnExpanded:
            return "turn-expanded, compact (/route=tc)";
        // A kind without a case of its own also reads as "none", so a new kind needs its text
        // added above.
        default:
            return "none";
    }
}

// Texts from a map file go into rich text as text: a name holding markup shows it.
std::string Escaped(const std::string& text) { return ToUtf8(FromUtf8(text).toHtmlEscaped()); }

// Output beyond 255 characters is cut off, so this suits short texts with numbers. The longest use
// is the extent line: four %g values of at most 13 characters plus about 50 of fixed text. The
// values go through C varargs, so a std::string must not be passed.
std::string Formatted(const char* format, auto... values) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

} // namespace

// Needs an active view with a framework; the caller checks for the view. Only the first map that
// has metadata is described, and the others are just counted.
std::string MainWindow::AboutMapsText() const {
    const ZandrivelCore::Framework& framework = *m_activeMapView->Framework();
    std::string described;
    size_t counted = 0;
    for (size_t index = 0; index < framework.MapCount(); ++index) {
        std::optional<ZandrivelCore::MapMetaData> data = framework.MapMetaData(index);
        if (!data)
            continue;
        // The first map with metadata sees 0 here and goes on to be described; each later one only
        // raises the count.
        if (counted++ != 0)
            continue;
        described += "Map " + Escaped(data->dataSetName);
        // The licences of map data such as OpenStreetMap's ask for their credit wherever the map is shown.
        if (!data->copyright.empty())
            described += " (" + Escaped(data->copyright) + ")";
        // A major version of 0 is taken as not recorded, and the phrase is left out.
        if (data->creatorVersionMajor != 0)
            described += " created by Zandrivel " + Formatted("%d.%d.%d", int(data->creatorVersionMajor),
                                                              int(data->creatorVersionMinor), int(data->creatorBuild));
        if (data->fileVersionMajor != 0)
            described +=
                "<br/>ZRM1 version " + Formatted("%d.%d", int(data->fileVersionMajor), int(data->fileVersionMinor));
        described += ".<br/>Projection: " + Escaped(data->projectionName);
        const ZandrivelCore::RectFP& extent = data->extentInDegrees;
        described += Formatted(".<br/>Extent in degrees: %g, %g, %g, %g.<br/>Route table: ", extent.minX, extent.minY,
                               extent.maxX, extent.maxY);
        described += RouteTableText(data->routeTableKind);
        described += ".";
        if (data->routeDataHasGradients)
            described += "<br/>Route data has gradients.";
        for (const std::string& layer : data->layerNames) {
            ZandrivelCore::String name(layer);
            // Either unit counts as height data, and the first match ends the search so that the
            // line appears once.
            if (name.LayerMatch("terrain-height-metres/") || name.LayerMatch("terrain-height-feet/")) {
                described += "<br/>Height data is available.";
                break;
            }
        }
    }
    std::string text = "<br/><br/>" + described;
    // The described map is not among the others: two maps give "1 other map" and three give "2
    // other maps".
    if (counted >= 2)
        text += Formatted("<br/>%d other map%s loaded side by side.", int(counted - 1), counted >= 3 ? "s" : "");
    return text;
}

void MainWindow::on_mdiArea_subWindowActivated(QMdiSubWindow* window) {
    auto* mapWindow = dynamic_cast<MapChildWindow*>(window);
    // The signal carries null when no subwindow is active any more, and the cast then gives null
    // as well. The view becomes null and UpdateMenus takes the map menus away.
    m_activeMapView = mapWindow ? mapWindow->View() : nullptr;
    UpdateMenus();
}

void MainWindow::OpenRecentFileTriggered() {
    auto* action = qobject_cast<RecentFileAction*>(sender());
    // An entry that holds no files does nothing, nor does a call that does not come from a
    // recent-file action.
    if (!action || action->Details().files.isEmpty())
        return;
    const RecentFileDetails& details = action->Details();
    OpenMapWindow(details.files, details.geometry, details.viewState, details.options);
}

// The View toggles pass their check state on; the view's setters ignore an unchanged value.

void MainWindow::on_actionScale_changed() {
    // QAction emits changed for any altered property, such as being enabled, and not just for the
    // check, so the value passed may be one the view already has.
    if (m_activeMapView)
        m_activeMapView->SetDrawScale(m_form->actionScale->isChecked());
}

void MainWindow::on_actionLegend_changed() {
    if (m_activeMapView)
        m_activeMapView->SetDrawLegend(m_form->actionLegend->isChecked());
}

void MainWindow::on_actionRotator_changed() {
    if (m_activeMapView)
        m_activeMapView->SetDrawRotator(m_form->actionRotator->isChecked());
}

void MainWindow::on_actionRange_changed() {
    if (m_activeMapView)
        m_activeMapView->SetDrawRange(m_form->actionRange->isChecked());
}

void MainWindow::on_actionNorth_Up_triggered() {
    if (m_activeMapView)
        m_activeMapView->SetRotation(0);
}

void MainWindow::on_actionEnable_debug_layers_changed() {
    if (m_activeMapView)
        m_activeMapView->SetDebugLayers(m_form->actionEnable_debug_layers->isChecked());
}

void MainWindow::on_actionPerspective_View_changed() {
    if (m_activeMapView)
        m_activeMapView->SetPerspective(m_form->actionPerspective_View->isChecked());
}

void MainWindow::on_actionMetric_Units_changed() {
    if (m_activeMapView)
        m_activeMapView->SetMetricUnits(m_form->actionMetric_Units->isChecked());
}

void MainWindow::on_action3D_Buildings_changed() {
    if (m_activeMapView)
        m_activeMapView->SetDraw3DBuildings(m_form->action3D_Buildings->isChecked());
}

void MainWindow::on_actionGraphics_Acceleration_triggered(bool on) {
    if (!m_activeMapView)
        return;
    m_activeMapView->SetGraphicsAcceleration(on);
    // A view without a renderer refuses the switch: the check follows the view.
    UpdateGraphicsAccelerationAction();
}

// This answers triggered, which setChecked does not emit. Night mode and monochrome can therefore
// correct each other's check marks without running each other's slots.
void MainWindow::on_actionNight_Mode_triggered(bool on) {
    if (!m_activeMapView)
        return;
    m_activeMapView->SetNightMode(on);
    // The map has one colour mode in force: night mode replaces monochrome.
    m_form->actionMonochrome->setChecked(m_activeMapView->Monochrome());
}

void MainWindow::on_actionMonochrome_triggered(bool on) {
    if (!m_activeMapView)
        return;
    m_activeMapView->SetMonochrome(on);
    // Read back from the view, since switching monochrome may have changed night mode too.
    m_form->actionNight_Mode->setChecked(m_activeMapView->NightMode());
}

void MainWindow::on_actionHeight_Profile_triggered(bool on) {
    // UpdateRouteActions sets this check from the view; as that emits no triggered, only the
    // user's own choice gets here.
    if (m_activeMapView)
        m_activeMapView->SetShowHeightProfile(on);
}

void MainWindow::on_actionSimulate_Routing_triggered(bool on) {
    if (m_activeMapView)
        m_activeMapView->SetSimulateRouting(on);
}

void MainWindow::on_actionFixed_Labels_changed() {
    if (m_activeMapView)
        m_activeMapView->SetFixedLabels(m_form->actionFixed_Labels->isChecked());
}

void MainWindow::on_actionChoose_Style_Sheet_triggered() {
    if (m_activeMapView)
        m_activeMapView->ChooseStyleSheet();
}

void MainWindow::on_actionReload_Style_Sheet_triggered() {
    if (m_activeMapView)
        m_activeMapView->ReloadStyleSheet();
}

void MainWindow::on_actionUse_Custom_Style_Sheet_changed() {
    // Also runs when UpdateStyleSheetActions alters the check, and then hands the view the state
    // it has just reported.
    if (m_activeMapView)
        m_activeMapView->UseCustomStyleSheet(m_form->actionUse_Custom_Style_Sheet->isChecked());
}
