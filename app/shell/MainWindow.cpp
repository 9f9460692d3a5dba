#include "shell/MainWindow.h"

#include "foundation/core/Result.h"
#include "foundation/core/SharedConstants.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "foundation/io/SimpleFileInputStream.h"
#include "mapdata/routes/RouteProfileXml.h"
#include "shell/AppHelpers.h"
#include "shell/ErrorBox.h"
#include "shell/RecentFileAction.h"
#include "ui_MainWindow.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QSaveFile>
#include <QSettings>

using ZandrivelCore::Result;

namespace {

const QString KStandardStyleSheetName = QStringLiteral("standard.zrstyle");
const QString KCustomStyleSheetKey = QStringLiteral("customStyleSheet");
const QString KCustomRouteProfileKey = QStringLiteral("customRouteProfile");
// Style sheets and route profiles are read in chunks of this size.
constexpr size_t KFileBufferBytes = 65536;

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
    std::string text;
    code = ZandrivelCore::ResultOf([&] {
        for (;;) {
            const uint8_t* data = nullptr;
            size_t length = 0;
            stream->Read(data, length);
            if (length == 0)
                break;
            text.append(reinterpret_cast<const char*>(data), length);
        }
    });
    if (code == Result::Success)
        contents = std::move(text);
    return code;
}

// Replaces the file only when every byte reached the disk, so a failed save
// keeps the old file.
bool SaveWholeFile(const std::string& fileNameUtf8, const void* data, size_t length) {
    QSaveFile file(FromUtf8(fileNameUtf8));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A file left uncommitted is discarded when it goes out of scope.
    if (file.write(static_cast<const char*>(data), static_cast<qint64>(length)) != static_cast<qint64>(length))
        return false;
    return file.commit();
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : MainWindow(QCoreApplication::arguments(), parent) {}

MainWindow::MainWindow(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), m_form(std::make_unique<Ui::MainWindow>()) {
    m_form->setupUi(this);
    for (QMenu* menu :
         {m_form->menuFile, m_form->menuFind, m_form->menuHelp, m_form->menuView, m_form->menuRoute, m_form->menuStyle})
        menu->setToolTipsVisible(true);
    m_firstFileSeparator = m_form->menuFile->addSeparator();
    m_secondFileSeparator = m_form->menuFile->addSeparator();
    for (auto& action : m_recentFileActions) {
        action = new RecentFileAction(this);
        connect(action, SIGNAL(triggered()), this, SLOT(OpenRecentFileTriggered()));
        m_form->menuFile->addAction(action);
    }
    m_programFolder = WithSlash(QCoreApplication::applicationDirPath());
    qsizetype sourceStart = m_programFolder.lastIndexOf(QStringLiteral("/src/apps/"));
    m_sourceTreeFolder = sourceStart < 0 ? m_programFolder : WithSlash(m_programFolder.left(sourceStart + 1));
    FindStandardStyleSheet();
    DisableCommandsNotYetBuilt();
    UpdateMenus();

    bool anyTaken = false;
    OpenMapsOfArguments(arguments, anyTaken);
    if (!anyTaken) {
        // Without remembered windows the window fills the screen and greets.
        setWindowState(windowState() | Qt::WindowMaximized);
        ShowWelcomeBox();
    }
    LoadSettingsOfCustomStyle();
}

MainWindow::~MainWindow() = default;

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
    m_commandsNotYetBuilt = {f.actionOpen_in_Current_Map,
                             f.actionOpen_Online_Map,
                             f.actionPrint,
                             f.actionPrint_Preview,
                             f.actionSave_Image_as_PNG,
                             f.actionSave_Added_Data_as_ZRMS,
                             f.actionImport_Data_from_ZRMS,
                             f.actionImport_Data_from_GPX_file,
                             f.actionFind,
                             f.actionFind_Address,
                             f.actionFind_Next,
                             f.actionScale,
                             f.actionLegend,
                             f.actionSet_Scale,
                             f.actionRange,
                             f.actionGo_to_Location,
                             f.actionGo_to_Ordnance_Survey_grid_reference,
                             f.actionLayers,
                             f.actionGraphics_Acceleration,
                             f.actionEdit_Custom_Style_Sheet,
                             f.actionReverse_Route,
                             f.actionDelete_Route,
                             f.actionDelete_Pushpins,
                             f.actionView_Route_Instructions,
                             f.actionSave_Route_Instructions,
                             f.actionSave_Route,
                             f.actionSave_Route_as_GPX,
                             f.actionLoad_Route,
                             f.actionEdit_Custom_Route_Profile,
                             f.actionSimulate_Routing,
                             f.actionHeight_Profile,
                             f.actionDrive,
                             f.actionCycle,
                             f.actionWalk,
                             f.actionHike,
                             f.actionCustom_Profile,
                             f.actionTurn_expanded_router};
    for (QAction* action : m_commandsNotYetBuilt)
        action->setEnabled(false);
}

void MainWindow::EnableCommand(QAction* action, bool enabled) {
    bool built =
        std::find(m_commandsNotYetBuilt.begin(), m_commandsNotYetBuilt.end(), action) == m_commandsNotYetBuilt.end();
    action->setEnabled(enabled && built);
}

void MainWindow::OpenMapsOfArguments(const QStringList& arguments, bool& anyTaken) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.startsWith(u'-'))
            continue;
        anyTaken = true;
        OpenMapWindow(QStringList{argument});
    }
}

void MainWindow::LoadSettingsOfCustomStyle() {
    QSettings settings;
    QByteArray profileText = settings.value(KCustomRouteProfileKey).toString().toUtf8();
    if (!profileText.isEmpty()) {
        ZandrivelCore::RouteProfile profile(ZandrivelCore::RouteProfileType::Car);
        ZandrivelCore::MemoryInputStream stream(profileText.constData(), static_cast<size_t>(profileText.size()));
        // A stored profile that does not parse is dropped without a word: the
        // car profile serves, and the user may load another.
        if (ZandrivelCore::ReadRouteProfileFromStream(profile, stream) == Result::Success)
            m_customRouteProfile = std::move(profile);
    }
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

void MainWindow::OpenMapWindow(const QStringList& files, const QByteArray&, const QString&,
                               const std::optional<MapViewOptions>&) {
    if (files.isEmpty())
        return;
    // Map windows need the engine's map object, which this version lacks; the
    // name is reported without its key.
    QString fileName = files.first().section(u',', 0, 0);
    ShowError(this, "cannot open map " + ToUtf8(fileName), Result::Unimplemented);
}

void MainWindow::SetCustomStyleSheet(const std::string& styleSheetUtf8) {
    m_customStyleSheet = styleSheetUtf8;
    QSettings().setValue(KCustomStyleSheetKey, FromUtf8(styleSheetUtf8));
}

void MainWindow::SaveCustomRouteProfileSetting() {
    ZandrivelCore::MemoryOutputStream stream;
    if (ZandrivelCore::WriteRouteProfileXml(m_customRouteProfile, stream) != Result::Success)
        return;
    const auto& bytes = stream.Bytes();
    QSettings().setValue(KCustomRouteProfileKey, QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                                                   static_cast<qsizetype>(bytes.size())));
}

std::vector<QAction*> MainWindow::MapFileCommands() const {
    return {m_form->actionPrint,
            m_form->actionPrint_Preview,
            m_form->actionSave_Image_as_PNG,
            m_form->actionSave_Added_Data_as_ZRMS,
            m_form->actionImport_Data_from_ZRMS,
            m_form->actionImport_Data_from_GPX_file};
}

void MainWindow::UpdateMenus() {
    QMenuBar* bar = m_form->menuBar;
    QMenu* const mapMenus[] = {m_form->menuFind, m_form->menuView, m_form->menuRoute, m_form->menuStyle};
    if (!m_activeMapView) {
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
    UpdateRouteActions();
    UpdatePushpinActions();
    UpdateStyleSheetActions();
    RebuildRouteProfileMenu();
    UpdateGraphicsAccelerationAction();
}

// No map view can be active before maps can be opened; the updates below act
// on the active view only, so without one they have nothing to change.

void MainWindow::UpdatePushpinActions() {
    if (!m_activeMapView)
        EnableCommand(m_form->actionDelete_Pushpins, false);
}

void MainWindow::UpdateFindNextAction() {}

void MainWindow::UpdateGraphicsAccelerationAction() {}

void MainWindow::UpdateRouteActions() {
    if (m_activeMapView)
        return;
    for (QAction* action : {m_form->actionReverse_Route, m_form->actionDelete_Route, m_form->actionSave_Route,
                            m_form->actionSave_Route_Instructions, m_form->actionSave_Route_as_GPX,
                            m_form->actionView_Route_Instructions})
        EnableCommand(action, false);
}

void MainWindow::UpdateNorthUpAction() {}

void MainWindow::UpdatePerspectiveAction() {}

void MainWindow::UpdateRouteProfileChecks() {}

void MainWindow::RebuildRouteProfileMenu() {}

void MainWindow::UpdateAddedDataActions() {}

void MainWindow::UpdateStyleSheetActions() {}

void MainWindow::on_actionOpen_triggered() {
    QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Open a map in a new window"), QString(),
                                                QStringLiteral("Zandrivel maps (*.zrm1)"));
    if (!file.isEmpty())
        OpenMapWindow(QStringList{file});
}

void MainWindow::on_actionLoad_Custom_Style_Sheet_triggered() {
    QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Load Custom Style Sheet"), QString(),
                                                QStringLiteral("Zandrivel style sheets (*.zrstyle *.xml)"));
    if (file.isEmpty())
        return;
    std::string text;
    uint32_t code = ReadWholeFile(ToUtf8(file), text);
    if (code != Result::Success) {
        ShowError(this, "could not load style sheet", code);
        return;
    }
    SetCustomStyleSheet(text);
}

void MainWindow::on_actionSave_Custom_Style_Sheet_triggered() {
    std::string file = ChooseSaveFileName(this, "Save Custom Style Sheet", "Zandrivel style sheets", "zrstyle");
    if (file.empty())
        return;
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
        ZandrivelCore::RouteProfile profile(ZandrivelCore::RouteProfileType::Car);
        code = ZandrivelCore::ReadRouteProfileFromStream(profile, *stream);
        if (code == Result::Success) {
            m_customRouteProfile = std::move(profile);
            SaveCustomRouteProfileSetting();
            return;
        }
    }
    ShowError(this, "could not load route profile", code);
}

void MainWindow::on_actionSave_Custom_Route_Profile_triggered() {
    std::string file = ChooseSaveFileName(this, "Save Route Profile", "Zandrivel route profiles", "zrprofile");
    if (file.empty())
        return;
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
    QMessageBox::about(this, QStringLiteral("About Zandrivel Maps"), FromUtf8(text));
}

void MainWindow::on_mdiArea_subWindowActivated(QMdiSubWindow*) {
    // The area holds no map window yet, so no sub-window carries a map view.
    m_activeMapView = nullptr;
    UpdateMenus();
}

void MainWindow::OpenRecentFileTriggered() {
    auto* action = qobject_cast<RecentFileAction*>(sender());
    if (!action || action->Details().files.isEmpty())
        return;
    const RecentFileDetails& details = action->Details();
    OpenMapWindow(details.files, details.geometry, details.viewState, details.options);
}
