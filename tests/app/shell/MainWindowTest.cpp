/*
 * Tests the main window while no map is open: its greeting, menus, About box, custom style sheet
 * and route profile, and where it looks for fonts. Dialogs are answered by a ModalScript, which
 * has to exist before the call that opens them; afterwards the tests look at the records its
 * handlers filled and at any box nobody expected. The window and QSettings share state in both
 * directions, since stored values are read when a window is built and saving or loading is checked
 * against them. StartedWindow supplies a window already past its welcome box, and
 * CustomStyleCommands adds a temporary folder and a scripted save.
 */
#include "shell/MainWindow.h"

#include "MapViewSupport.h"
#include "ModalScript.h"
#include "foundation/core/Result.h"
#include "foundation/core/SharedConstants.h"
#include "foundation/io/OutputStream.h"
#include "mapdata/routes/RouteProfileXml.h"

#include <csignal>
#include <memory>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QFile>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ShellTesting;
using ZandrivelCore::ErrorMessage;
using ZandrivelCore::Result;
using ZandrivelCore::RouteProfile;
using ZandrivelCore::RouteProfileType;

namespace {

// The entries a user sees in a menu, "-" for a separator; QMenu shows no
// separator first, last or after another.
QStringList VisibleEntries(const MainWindow& window, const char* menuName) {
    QStringList entries;
    auto* menu = window.findChild<QMenu*>(menuName);
    for (QAction* action : menu->actions()) {
        // Hidden actions are skipped before separators are looked at, so separators around a
        // hidden entry fall together: Open, separator, hidden Save, separator, Quit gives Open,
        // "-", Quit.
        if (!action->isVisible())
            continue;
        if (!action->isSeparator())
            entries << action->text();
        else if (!entries.isEmpty() && entries.last() != "-")
            entries << QStringLiteral("-");
    }
    // The loop adds a separator before knowing whether a visible entry follows, so one may be left
    // at the end. One removal is enough because two are never added in a row.
    if (!entries.isEmpty() && entries.last() == "-")
        entries.removeLast();
    return entries;
}

// The placeholder keeps a missing or unreadable file apart from an empty one, which the test of
// the empty style sheet relies on.
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Replaces what the file held. A failing ASSERT leaves only this helper: the calling test is
// marked as failed but runs on.
void Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Gives the XML that the settings and files are compared with. The check is an EXPECT because
// ASSERT cannot be used in a function that returns a value.
std::string ProfileXml(const RouteProfile& profile) {
    ZandrivelCore::MemoryOutputStream stream;
    EXPECT_EQ(ZandrivelCore::WriteRouteProfileXml(profile, stream), Result::Success);
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

// A main window started without map arguments: it greets with the welcome box.
class StartedWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The script must be in place before the window is built, because the welcome box is modal
        // and would otherwise wait for a user.
        ModalScript script({ReadAndPress(m_welcome)});
        m_window = std::make_unique<MainWindow>(QStringList{KProgram}, nullptr);
        m_window->show();
        ASSERT_TRUE(script.Finished());
    }

    ModalRecord m_welcome;
    // Held by pointer so that the window is built in SetUp, after the script, and not together
    // with the fixture.
    std::unique_ptr<MainWindow> m_window;
};

} // namespace

TEST(MainWindowStart, WithoutMapArgumentsGreetsMaximizedWithFileAndHelp) {
    // Arguments that begin with a dash name no map, even with a comma and key behind them as in
    // "-x,key", so all three lists must lead to the same greeting.
    const QStringList argumentLists[] = {{KProgram}, {KProgram, "-"}, {KProgram, "-", "--style=x", "-x,key"}};
    for (const QStringList& arguments : argumentLists) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        ModalRecord welcome;
        ModalScript script({ReadAndPress(welcome)});
        MainWindow window(arguments, nullptr);
        window.show();
        EXPECT_TRUE(script.Finished());
        EXPECT_TRUE(script.Unexpected().empty());
        EXPECT_EQ(welcome.title, "Welcome to Zandrivel Maps");
        EXPECT_TRUE(welcome.text.startsWith("The <b>Zandrivel Maps</b> app allows you to view maps, calculate "
                                            "routes, find places, and more.<br/><br/>Please open a map"));
        EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(MenuBarTitles(window), (QStringList{"File", "Help"}));
        EXPECT_EQ(VisibleEntries(window, "menuFile"), (QStringList{"Open...", "Open Online Map...", "Quit"}));
        EXPECT_EQ(window.windowTitle(), "Zandrivel Maps");
        EXPECT_EQ(window.ActiveMapView(), nullptr);
    }
}

// The first update must change nothing after start-up, and the second nothing after the first.
// Entries or separators added on every call would make the lists differ.
TEST_F(StartedWindow, UpdateMenusWithoutViewIsIdempotent) {
    QStringList titles = MenuBarTitles(*m_window);
    QStringList file = VisibleEntries(*m_window, "menuFile");
    m_window->UpdateMenus();
    m_window->UpdateMenus();
    EXPECT_EQ(MenuBarTitles(*m_window), titles);
    EXPECT_EQ(VisibleEntries(*m_window, "menuFile"), file);
}

// Find, Style and View are not in the menu bar without a map, but their menus exist as children of
// the window and are found by object name. What is read here is the visibility of the actions
// inside them.
TEST_F(StartedWindow, MenusOfTheForm) {
    EXPECT_EQ(VisibleEntries(*m_window, "menuFind"), (QStringList{"Find...", "Find Address...", "Find Next"}));
    EXPECT_EQ(VisibleEntries(*m_window, "menuStyle"),
              (QStringList{"Choose Style Sheet...", "Reload Style Sheet", "-", "Use Custom Style Sheet",
                           "Edit Custom Style Sheet...", "Save Custom Style Sheet...", "Load Custom Style Sheet..."}));
    EXPECT_EQ(VisibleEntries(*m_window, "menuHelp"), QStringList{"About Zandrivel Maps..."});
    // The count includes the separators that VisibleEntries keeps, so moving a group changes it as
    // well as adding a command.
    EXPECT_EQ(VisibleEntries(*m_window, "menuView").size(), 17);
    // Counts by object name, whether or not an action is visible or enabled. An action added to
    // the form under a name starting with "action" has to be counted here too.
    EXPECT_EQ(m_window->findChildren<QAction*>(QRegularExpression("^action")).size(), 56);
    EXPECT_EQ(Action(*m_window, "actionOpen")->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_TRUE(Action(*m_window, "actionRotator")->isChecked());
    EXPECT_TRUE(Action(*m_window, "actionMetric_Units")->isChecked());
    EXPECT_EQ(Action(*m_window, "actionLegend")->statusTip(), "shows a legend (key to map symbols)");
}

TEST_F(StartedWindow, CommandsOfLaterVersionsStayDisabled) {
    const char* const later[] = {"actionTurn_expanded_router"};
    for (const char* name : later)
        EXPECT_FALSE(Action(*m_window, name)->isEnabled()) << name;
    const char* const built[] = {"actionOpen",
                                 "actionOpen_Online_Map",
                                 "actionQuit",
                                 "actionSave_Custom_Style_Sheet",
                                 "actionLoad_Custom_Route_Profile",
                                 "actionEdit_Custom_Route_Profile",
                                 "actionNight_Mode",
                                 "actionFind",
                                 "actionAbout_Zandrivel_Maps",
                                 "actionLoad_Route",
                                 "actionLegend",
                                 "actionSet_Scale",
                                 "actionLayers",
                                 "actionGraphics_Acceleration"};
    for (const char* name : built)
        EXPECT_TRUE(Action(*m_window, name)->isEnabled()) << name;
}

TEST_F(StartedWindow, AboutBoxWithoutMapNamesTheEngine) {
    ModalRecord about;
    ModalScript script({ReadAndPress(about)});
    Action(*m_window, "actionAbout_Zandrivel_Maps")->trigger();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(about.title, "About Zandrivel Maps");
    // Built from the engine's own version and build texts, so a new version needs no change here.
    // Only the end of the box's text is compared.
    QString expectedEnd =
        QString::fromStdString("<br/><br/>Application created using Zandrivel " + ZandrivelCore::EngineVersionText() +
                               "." + ZandrivelCore::EngineBuildText() + ".");
    EXPECT_TRUE(about.text.endsWith(expectedEnd)) << about.text.toStdString();
}

TEST(MainWindowStart, CustomStyleSheetAndProfileComeFromTheSettings) {
    RouteProfile walk(RouteProfileType::Walk);
    {
        QSettings settings;
        // The letter Ö goes into the settings as Unicode text and must come back from the window
        // as its two UTF-8 bytes, C3 96.
        settings.setValue("customStyleSheet", QString::fromUtf8("<ZandrivelStyleSheet>Ö</ZandrivelStyleSheet>"));
        settings.setValue("customRouteProfile", QString::fromStdString(ProfileXml(walk)));
    }
    ModalScript script({Cancel()});
    MainWindow window(QStringList{KProgram}, nullptr);
    EXPECT_TRUE(script.Finished()) << "only the welcome box";
    EXPECT_EQ(window.CustomStyleSheet(), "<ZandrivelStyleSheet>\xC3\x96</ZandrivelStyleSheet>");
    EXPECT_TRUE(window.CustomRouteProfile() == walk);
}

// The one handler is used up by the welcome box, so an error box about the profile would be listed
// as unexpected. The window then falls back to the car profile.
TEST(MainWindowStart, StoredProfileThatDoesNotParseIsDroppedSilently) {
    QSettings().setValue("customRouteProfile", QStringLiteral("<routeProfile><speed"));
    ModalScript script({Cancel()});
    MainWindow window(QStringList{KProgram}, nullptr);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().empty()) << "no error box";
    EXPECT_TRUE(window.CustomRouteProfile() == RouteProfile(RouteProfileType::Car));
}

namespace {

class CustomStyleCommands : public StartedWindow {
protected:
    void SetUp() override {
        StartedWindow::SetUp();
        ASSERT_TRUE(m_folder.isValid());
    }
    QString Path(const char* name) const { return m_folder.filePath(name); }

    // Saves through the menu into the path; the overwrite question, if any, is
    // answered Yes. Returns the error box shown, if any.
    ModalRecord Save(const char* action, const QString& path, bool exists) {
        // The handlers answer in order: file dialog, overwrite question if expected, error box.
        // The last is queued even for a save that should succeed, so Finished() is not checked;
        // without an error the record stays unfilled and its className is empty. An overwrite
        // question that was not announced would be read as the error and show up there.
        ModalRecord error;
        ModalRecord overwrite;
        std::vector<ModalScript::Handler> handlers{ChooseFile(path)};
        if (exists)
            handlers.push_back(ReadAndPress(overwrite, QMessageBox::Yes));
        handlers.push_back(ReadAndPress(error));
        ModalScript script(std::move(handlers));
        Action(*m_window, action)->trigger();
        EXPECT_TRUE(script.Unexpected().empty());
        return error;
    }

    QTemporaryDir m_folder;
};

const char* const KSheet = "<ZandrivelStyleSheet><layer name='road'/></ZandrivelStyleSheet>\n";

// The number 9 is written out while the message comes from IoError, so giving that error another
// number makes the comparison fail.
QString SaveFailure(const char* text) {
    return QString::fromStdString(std::string(text) + ": " + ErrorMessage(Result::IoError) + " (error code 9)");
}

} // namespace

TEST_F(CustomStyleCommands, SaveCustomStyleSheetWritesItsBytes) {
    m_window->SetCustomStyleSheet(KSheet);
    // The name is chosen without an extension, yet the file is looked for as mine.zrstyle: saving
    // has to add the suffix.
    ModalRecord error = Save("actionSave_Custom_Style_Sheet", Path("mine"), false);
    EXPECT_EQ(error.className, "") << "no box";
    EXPECT_EQ(Contents(Path("mine.zrstyle")), QByteArray(KSheet));
    EXPECT_EQ(QSettings().value("customStyleSheet").toString(), QString(KSheet));
}

TEST_F(CustomStyleCommands, SaveToAPlaceNobodyMayWriteReportsCode9) {
    m_window->SetCustomStyleSheet(KSheet);
    // Nothing can create files in /proc/self, not even root, whom a
    // read-only folder would not stop.
    ModalRecord error = Save("actionSave_Custom_Style_Sheet", "/proc/self/mine.zrstyle", false);
    EXPECT_EQ(error.title, "Zandrivel error");
    EXPECT_EQ(error.text, SaveFailure("failed to save the style sheet to a file"));
}

TEST_F(CustomStyleCommands, FailedWriteKeepsTheOldFile) {
    struct Case {
        const char* name;
        const char* file;
        const char* action;
        const char* message;
    };
    const Case cases[] = {
        {"style sheet", "old.zrstyle", "actionSave_Custom_Style_Sheet", "failed to save the style sheet to a file"},
        {"route profile", "old.zrprofile", "actionSave_Custom_Route_Profile", "failed to save the route to a file"},
    };
    // Larger than the file-size limit below, which makes writes fail as a
    // full disk would.
    m_window->SetCustomStyleSheet(std::string(100000, ' ') + KSheet);
    m_window->CustomRouteProfile().Name = std::string(100000, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString path = Path(c.file);
        Put(path, "old");
        // Taken anew for each case, because the file of the case before is still in the folder and
        // belongs to the expected list.
        QStringList filesBefore = QDir(m_folder.path()).entryList(QDir::Files);
        // Writing past the file-size limit raises SIGXFSZ, which by default ends the process. With
        // the signal ignored the write returns an error instead, and the window can report it.
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
        // Only the soft limit is lowered to 4096 bytes. The hard limit stays as it was, so a
        // process without privileges can raise the soft one again afterwards.
        rlimit limited = previous;
        limited.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        ModalRecord error = Save(c.action, path, true);
        // The limit holds for every file the process writes, so it is lifted before the checks
        // below. It goes before the signal handler is put back: in the other order a large write
        // in between could end the process.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_EQ(error.text, SaveFailure(c.message));
        EXPECT_EQ(Contents(path), QByteArray("old"));
        EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files), filesBefore) << "no temporary file is left";
    }
}

// The file starts with content, so the test shows that an empty sheet replaces it, and neither
// skips the write nor removes the file.
TEST_F(CustomStyleCommands, EmptyCustomStyleSheetGivesAnEmptyFile) {
    Put(Path("old.zrstyle"), "old");
    ModalRecord error = Save("actionSave_Custom_Style_Sheet", Path("old.zrstyle"), true);
    EXPECT_EQ(error.className, "");
    EXPECT_EQ(Contents(Path("old.zrstyle")), QByteArray());
}

TEST_F(CustomStyleCommands, LoadCustomStyleSheetTakesTheFileUnparsed) {
    // The last three bytes are the euro sign in UTF-8. They must survive both as bytes in the
    // window and as text in the settings, and the missing markup must raise no error box.
    const QByteArray text = "not even XML \xE2\x82\xAC";
    Put(Path("sheet.zrstyle"), text);
    ModalScript script({ChooseFile(Path("sheet.zrstyle"))});
    Action(*m_window, "actionLoad_Custom_Style_Sheet")->trigger();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().empty());
    EXPECT_EQ(m_window->CustomStyleSheet(), text.toStdString());
    EXPECT_EQ(QSettings().value("customStyleSheet").toString(), QString::fromUtf8(text));
}

TEST_F(CustomStyleCommands, CustomRouteProfileSavedAndLoadedIsEqual) {
    RouteProfile hike(RouteProfileType::Hike);
    // The name needs escaping in XML and holds a letter outside ASCII. The penalty 0.25 is exact
    // in binary, so comparing for equality after the round trip is sound.
    hike.Name = "Fjäll & <hike>";
    hike.TollPenalty = 0.25;
    m_window->CustomRouteProfile() = hike;
    ModalRecord error = Save("actionSave_Custom_Route_Profile", Path("hike"), false);
    EXPECT_EQ(error.className, "");

    // Replaces the profile in the window, so that the equality below can only come from loading
    // the file.
    m_window->CustomRouteProfile() = RouteProfile(RouteProfileType::Car);
    ModalScript script({ChooseFile(Path("hike.zrprofile"))});
    Action(*m_window, "actionLoad_Custom_Route_Profile")->trigger();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().empty());
    EXPECT_TRUE(m_window->CustomRouteProfile() == hike);
    EXPECT_EQ(QSettings().value("customRouteProfile").toString().toStdString(), ProfileXml(hike));
}

TEST_F(CustomStyleCommands, RouteProfileThatDoesNotParseIsReportedAndKeepsTheProfile) {
    Put(Path("bad.zrprofile"), "<routeProfile><speed");
    // Cycle is not the profile a window starts with, so falling back to the car profile would be
    // noticed as well as taking over half of the broken file.
    m_window->CustomRouteProfile() = RouteProfile(RouteProfileType::Cycle);
    ModalRecord error;
    ModalScript script({ChooseFile(Path("bad.zrprofile")), ReadAndPress(error)});
    Action(*m_window, "actionLoad_Custom_Route_Profile")->trigger();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(error.title, "Zandrivel error");
    EXPECT_TRUE(error.text.startsWith("could not load route profile: ")) << error.text.toStdString();
    EXPECT_TRUE(m_window->CustomRouteProfile() == RouteProfile(RouteProfileType::Cycle));
    // A refused profile must not reach the settings, where the next start would read it. The check
    // needs settings that held no profile before the test.
    EXPECT_FALSE(QSettings().contains("customRouteProfile"));
}

TEST(MainWindowStart, MapThatCannotBeOpenedIsReportedWithoutItsKey) {
    ModalRecord error;
    ModalScript script({ReadAndPress(error)});
    // The part after the comma is the key and the part before it the path; the lone dash is passed
    // over. The path does not exist, so opening fails and the error box takes the place of the
    // welcome box.
    MainWindow window(QStringList{KProgram, "-", "/nonexistent/folder/a.zrm1,s3cr3t-key"}, nullptr);
    window.show();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().empty()) << "one box, and no welcome box";
    EXPECT_EQ(error.title, "Zandrivel error");
    EXPECT_TRUE(error.text.startsWith("cannot open map /nonexistent/folder/a.zrm1: ")) << error.text.toStdString();
    EXPECT_FALSE(error.text.contains("s3cr3t")) << "the key never shows";
    EXPECT_FALSE(window.windowTitle().contains("s3cr3t"));
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized) << "a window with map arguments keeps the form's size";
    EXPECT_EQ(window.size(), QSize(691, 472));
    EXPECT_EQ(MenuBarTitles(window), (QStringList{"File", "Help"}));
}

TEST(MainWindowFiles, FontsAreFoundBesideTheProgramFirst) {
    QString program = QCoreApplication::applicationDirPath() + "/";
    ModalScript script({Cancel()});
    MainWindow window(QStringList{KProgram}, nullptr);
    // Turns the path found into a QString, so that a failed comparison prints readable text.
    auto found = [&](const char* name) { return QString::fromStdString(window.FindFontFile(name).ToUtf8()); };

    EXPECT_EQ(found("DejaVuSans.ttf"), program + "font/DejaVuSans.ttf") << "the build copies the fonts there";
    // Without the program's folder containing "/src/apps/", the source tree's
    // folder is the program's own, and a font found nowhere is named there untested.
    EXPECT_EQ(found("Nowhere.ttf"), program + "font/Nowhere.ttf");
    EXPECT_EQ(QString::fromStdString(window.StandardStyleSheetPath().ToUtf8()), program + "style/standard.zrstyle");

    // A name of this run's own, so that a failed run leaves nothing in the way.
    std::string probe = "Probe-" + std::to_string(QCoreApplication::applicationPid()) + ".ttf";
    // Opening a QFile for writing creates it, so the two files come into being one after the other
    // and each search sees a known state.
    QFile inFontFolder(program + "font/" + QString::fromStdString(probe));
    QFile beside(program + QString::fromStdString(probe));
    ASSERT_TRUE(inFontFolder.open(QIODevice::WriteOnly));
    EXPECT_EQ(found(probe.c_str()), inFontFolder.fileName());
    // Both files exist from here on. The answer must change from the font folder to the program's
    // own folder, which shows the order of the search and that the earlier answer is not
    // remembered.
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    EXPECT_EQ(found(probe.c_str()), beside.fileName()) << "beside the program comes first";
    inFontFolder.remove();
    beside.remove();
}
