// The viewer remembers its map windows and recent map sets in the settings
// file from one run to the next; these tests start main windows one after
// another in one process, as a user starts the program again.

#include "MapViewSupport.h"
#include "ModalScript.h"
#include "api/framework/Framework.h"
#include "api/view/ViewState.h"
#include "api/view/ViewStateXml.h"
#include "shell/CredentialStore.h"
#include "shell/MainWindow.h"
#include "shell/MapChildWindow.h"
#include "shell/MapForm.h"
#include "shell/RecentFiles.h"
#include "support/EncipherTestSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QFile>
#include <QMdiArea>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ShellTesting;

namespace {

const QString KSavedWindowKey = QStringLiteral("Zk9,xQ/7Rv+t/w==");

QString SettingsFilePath() { return QSettings().fileName(); }

QByteArray SettingsFileBytes() {
    QSettings().sync();
    QFile file(SettingsFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<RecentFileDetails> StoredRecentList() {
    QSettings settings;
    return ReadRecentFiles(settings, ApplicationCredentialStore());
}

QStringList StoredFirstNames() {
    QStringList names;
    for (const RecentFileDetails& details : StoredRecentList())
        names << details.files.value(0);
    return names;
}

// The File menu's recent entries that show.
QStringList RecentMenuTexts(const MainWindow& window) {
    QStringList texts;
    for (QAction* action : window.findChild<QMenu*>("menuFile")->actions()) {
        if (action->isVisible() && action->metaObject()->className() == QByteArray("RecentFileAction"))
            texts << action->text();
    }
    return texts;
}

MapChildWindow* MapWindowNamed(const MainWindow& window, const QString& firstName) {
    for (QMdiSubWindow* sub : MapWindows(window)) {
        auto* mapWindow = dynamic_cast<MapChildWindow*>(sub);
        if (mapWindow && mapWindow->View()->MapNames().value(0) == firstName)
            return mapWindow;
    }
    return nullptr;
}

// Starts a main window as the program does, with the arguments after the
// program name; the welcome box, if any, is recorded and closed.
std::unique_ptr<MainWindow> StartMainWindow(const QStringList& arguments, ModalRecord* welcome = nullptr) {
    ModalRecord ignored;
    ModalScript script({ReadAndPress(welcome ? *welcome : ignored)});
    auto window = std::make_unique<MainWindow>(QStringList{KProgram} + arguments, nullptr);
    window->show();
    Settle(100);
    return window;
}

// Quits as File > Quit does; true when the main window closed.
bool QuitMainWindow(MainWindow& window) {
    Action(window, "actionQuit")->trigger();
    Settle(50);
    return !window.isVisible();
}

// Starts a line at the device point, which leaves unsaved added data.
void StartDrawnLine(MapForm& view, QPointF position) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, position, view.mapToGlobal(position), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }
}

class SavedMapWindows : public ::testing::Test {
protected:
    QString Map(int number) {
        return WriteRoadMap(m_folder, QString("map%1.zrm1").arg(number).toUtf8().constData(),
                            "Map " + std::to_string(number));
    }

    // A map enciphered with the key, named with it after a comma.
    QString KeyedMap(int number) {
        QFile plain(Map(number));
        EXPECT_TRUE(plain.open(QIODevice::ReadOnly));
        const QByteArray plainBytes = plain.readAll();
        const std::vector<uint8_t> locked = ZandrivelCore::Testing::Encipher(
            std::vector<uint8_t>(plainBytes.begin(), plainBytes.end()), KSavedWindowKey.toStdString(),
            ZandrivelCore::Testing::HeaderForm::Long, 3);
        const QString path = m_folder.filePath(QString("locked%1.zrm1").arg(number));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(locked.data()), qint64(locked.size()));
        return path + "," + KSavedWindowKey;
    }

    QTemporaryDir m_folder;
};

} // namespace

TEST_F(SavedMapWindows, RecentListKeepsEightAndClosingOrReopeningUpdatesEntries) {
    QStringList maps;
    for (int i = 1; i <= 9; ++i)
        maps << Map(i);
    auto window = StartMainWindow({maps[0]});
    for (int i = 1; i < 9; ++i)
        window->OpenMapWindow({maps[i]});
    ASSERT_EQ(MapWindows(*window).size(), 9);
    EXPECT_EQ(StoredFirstNames(),
              (QStringList{maps[8], maps[7], maps[6], maps[5], maps[4], maps[3], maps[2], maps[1]}));
    EXPECT_EQ(RecentMenuTexts(*window).value(0), "1 map9.zrm1");
    EXPECT_EQ(RecentMenuTexts(*window).size(), 8);

    // Raising an open window leaves the list alone.
    window->OpenMapWindow({maps[4]});
    EXPECT_EQ(StoredFirstNames().value(0), maps[8]);

    // Closing a window updates its entry in place.
    MapChildWindow* fifth = MapWindowNamed(*window, maps[4]);
    ASSERT_NE(fifth, nullptr);
    fifth->View()->SetDrawLegend(true);
    fifth->View()->SetRotation(30);
    const QByteArray geometry = fifth->saveGeometry();
    const QString viewState = fifth->View()->ViewStateXml();
    ASSERT_TRUE(fifth->close());
    Settle(50);
    std::vector<RecentFileDetails> list = StoredRecentList();
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list[4].files, QStringList{maps[4]});
    EXPECT_EQ(list[4].geometry, geometry);
    EXPECT_EQ(list[4].viewState, viewState);
    EXPECT_TRUE(list[4].options.drawLegend);

    // Opened again as "Open..." does, it moves to the front and starts afresh.
    window->OpenMapWindow({maps[4]});
    list = StoredRecentList();
    EXPECT_EQ(list[0].files, QStringList{maps[4]});
    EXPECT_EQ(list[1].files, QStringList{maps[8]});
    EXPECT_TRUE(list[0].geometry.isEmpty());
    EXPECT_TRUE(list[0].viewState.isEmpty());
    EXPECT_EQ(list[0].options, MapViewOptions{});
    EXPECT_EQ(RecentMenuTexts(*window).value(0), "1 map5.zrm1");
}

TEST_F(SavedMapWindows, QuitWithUnsavedLinesAsksOnceAndCancelKeepsEverything) {
    const QString first = Map(1), second = Map(2);
    auto window = StartMainWindow({first});
    window->OpenMapWindow({second});
    for (QMdiSubWindow* sub : MapWindows(*window)) {
        MapForm& view = *dynamic_cast<MapChildWindow&>(*sub).View();
        StartDrawnLine(view, QPointF(100, 100));
        ASSERT_TRUE(view.HasUnsavedAddedData());
    }
    const QByteArray before = SettingsFileBytes();
    ASSERT_FALSE(before.isEmpty());

    ModalRecord question;
    {
        ModalScript script({ReadAndPress(question, QMessageBox::Cancel)});
        EXPECT_FALSE(QuitMainWindow(*window));
        EXPECT_TRUE(script.Finished());
    }
    EXPECT_EQ(question.title, "Quit without saving");
    EXPECT_EQ(question.text, "You have unsaved added data. Close without saving it?");
    EXPECT_EQ(question.icon, QMessageBox::Question);
    std::sort(question.buttons.begin(), question.buttons.end());
    EXPECT_EQ(question.buttons, (std::vector<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::Cancel}));
    EXPECT_EQ(MapWindows(*window).size(), 2);
    for (QMdiSubWindow* sub : MapWindows(*window))
        EXPECT_TRUE(dynamic_cast<MapChildWindow&>(*sub).View()->HasUnsavedAddedData());
    EXPECT_EQ(SettingsFileBytes(), before) << "Cancel saves nothing";

    ModalScript script({ReadAndPress(question, QMessageBox::Yes)});
    EXPECT_TRUE(QuitMainWindow(*window));
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Unexpected().empty()) << "one question for both windows";
    QSettings settings;
    EXPECT_EQ(settings.value("mapWindows/size").toInt(), 2);
}

// Four windows, each with three of the twelve flags turned from their
// defaults and a view of its own, come back after the main window closes.
TEST_F(SavedMapWindows, WindowsComeBackWithTheirFilesGeometryViewAndOptions) {
    struct Row {
        const char* name;
        MapViewOptions options;
        double rotationDegrees;
        bool perspective;
    };
    std::vector<Row> rows(4);
    rows[0] = {"units, night, monochrome", {}, 30, false};
    rows[0].options.metricUnits = false;
    rows[0].options.nightMode = true;
    rows[0].options.monochrome = false; // night mode replaces monochrome; see row 1
    rows[0].options.debugLayers = true;
    rows[1] = {"monochrome, labels, buildings", {}, 0, true};
    rows[1].options.monochrome = true;
    rows[1].options.fixedLabels = true;
    rows[1].options.draw3DBuildings = true;
    rows[2] = {"legend, scale, rotator", {}, 200, false};
    rows[2].options.drawLegend = true;
    rows[2].options.drawScale = true;
    rows[2].options.drawRotator = false;
    rows[3] = {"range, simulation, height profile", {}, 0, false};
    rows[3].options.drawRange = true;
    rows[3].options.simulateRouting = true;
    rows[3].options.showHeightProfile = true;

    QStringList maps;
    for (size_t i = 0; i < rows.size(); ++i)
        maps << Map(int(i + 1));
    // The last map set holds a second map.
    const QString beside = Map(9);
    std::vector<ZandrivelCore::ViewState> views;
    std::vector<QByteArray> geometries;
    {
        auto window = StartMainWindow({maps[0]});
        for (size_t i = 0; i < rows.size(); ++i) {
            QStringList files{maps[int(i)]};
            if (i + 1 == rows.size())
                files << beside;
            if (i > 0)
                window->OpenMapWindow(files, {}, {}, rows[i].options);
        }
        // The first window came from the command line with default options.
        MapForm& first = *MapWindowNamed(*window, maps[0])->View();
        first.SetMetricUnits(false);
        first.SetNightMode(true);
        first.SetDebugLayers(true);
        for (size_t i = 0; i < rows.size(); ++i) {
            MapChildWindow& sub = *MapWindowNamed(*window, maps[int(i)]);
            sub.showNormal();
            // Clear of the area's top-left corner, where restoring would move a title bar.
            sub.setGeometry(QRect(40 + 20 * int(i), 40 + 10 * int(i), 400 + 10 * int(i), 300));
            MapForm& view = *sub.View();
            view.Framework()->SetScaleDenominator(5000 * double(i + 1));
            view.SetRotation(rows[i].rotationDegrees);
            view.SetPerspective(rows[i].perspective);
        }
        Settle(50);
        // The second window ends on top.
        window->findChild<QMdiArea*>("mdiArea")->setActiveSubWindow(MapWindowNamed(*window, maps[1]));
        Settle(50);
        for (size_t i = 0; i < rows.size(); ++i) {
            MapChildWindow& sub = *MapWindowNamed(*window, maps[int(i)]);
            EXPECT_EQ(sub.View()->Options(), rows[i].options) << rows[i].name;
            views.push_back(sub.View()->Framework()->GetViewState());
            geometries.push_back(sub.saveGeometry());
        }
        ASSERT_TRUE(QuitMainWindow(*window));
    }
    // Saved windows come back even when the recent list is empty.
    {
        QSettings settings;
        WriteRecentFiles(settings, {}, ApplicationCredentialStore());
    }

    ModalScript none({});
    auto window = StartMainWindow({"-", "--anything"});
    EXPECT_TRUE(none.Unexpected().empty()) << "no welcome box";
    ASSERT_EQ(MapWindows(*window).size(), int(rows.size()));
    ASSERT_TRUE(WaitUntil([&] { return window->ActiveMapView() != nullptr; }));
    EXPECT_EQ(window->ActiveMapView()->MapNames(), QStringList{maps[1]}) << "the topmost window is active again";
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        MapChildWindow* sub = MapWindowNamed(*window, maps[int(i)]);
        ASSERT_NE(sub, nullptr);
        MapForm& view = *sub->View();
        EXPECT_EQ(view.Options(), rows[i].options);
        EXPECT_EQ(view.MapNames().size(), i + 1 == rows.size() ? 2 : 1);
        EXPECT_EQ(sub->saveGeometry(), geometries[i]);
        const ZandrivelCore::ViewState state = view.Framework()->GetViewState();
        EXPECT_NEAR(state.centreLongitude, views[i].centreLongitude, 1e-7);
        EXPECT_NEAR(state.centreLatitude, views[i].centreLatitude, 1e-7);
        EXPECT_NEAR(state.scaleDenominator, views[i].scaleDenominator, views[i].scaleDenominator * 1e-9);
        // The dial keeps hundredths of a degree.
        EXPECT_NEAR(state.rotationDegrees, views[i].rotationDegrees, 0.01);
        EXPECT_EQ(state.perspective, views[i].perspective);
    }
    ASSERT_TRUE(QuitMainWindow(*window));
    window.reset();

    // Maps named on the command line open in one window, and nothing is restored.
    window = StartMainWindow({maps[2], maps[3]});
    ASSERT_EQ(MapWindows(*window).size(), 1);
    EXPECT_EQ(window->ActiveMapView()->MapNames(), (QStringList{maps[2], maps[3]}));
    EXPECT_FALSE(window->isMaximized());
}

// At start-up a missing file leaves the recent list, and the next entry
// opens; a keyed file and an online address stay. The keyed entry holds its
// key in plain text, as settings of an earlier version did.
TEST_F(SavedMapWindows, StartUpOpensTheFirstRecentEntryThatIsLeftAndHoldsPlainKeysApart) {
    const QString keyed = KeyedMap(1);
    const QString online = "https://tiles.example/maps/v1," + KSavedWindowKey;
    QSettings().setValue("recentFileList", QStringList{m_folder.filePath("gone.zrm1"), keyed, online});
    QSettings().sync();

    ModalScript none({});
    auto window = StartMainWindow({});
    EXPECT_TRUE(none.Unexpected().empty()) << "no box, and no text of the key anywhere";
    ASSERT_EQ(MapWindows(*window).size(), 1);
    EXPECT_EQ(window->ActiveMapView()->MapNames(), QStringList{keyed});
    EXPECT_EQ(StoredFirstNames(), (QStringList{keyed, online}));
    EXPECT_EQ(RecentMenuTexts(*window), (QStringList{"1 locked1.zrm1", "2 v1"}));
    const QByteArray bytes = SettingsFileBytes();
    EXPECT_FALSE(bytes.contains("Zk9")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("7Rv")) << bytes.toStdString();
}

// A window opened with a key whose text holds ',' and '/': the settings keep
// none of the key, the next start gets it back from the store, and a saved
// display size of 100000 pixels square gives way to the view's own.
TEST_F(SavedMapWindows, KeyedWindowComesBackWithItsKeyAndTheViewsOwnSize) {
    const QString keyed = KeyedMap(1);
    {
        ModalScript none({});
        auto window = StartMainWindow({keyed});
        EXPECT_TRUE(none.Unexpected().empty());
        EXPECT_EQ(RecentMenuTexts(*window), QStringList{"1 locked1.zrm1"});
        ASSERT_TRUE(QuitMainWindow(*window));
    }
    QByteArray bytes = SettingsFileBytes();
    EXPECT_TRUE(bytes.contains("mapWindows"));
    EXPECT_FALSE(bytes.contains("Zk9")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("7Rv")) << bytes.toStdString();
    {
        QSettings settings;
        ZandrivelCore::ViewState state =
            ZandrivelCore::ParseViewStateXml(settings.value("mapWindows/1/viewState").toString().toStdString());
        state.widthPixels = 100000;
        state.heightPixels = 100000;
        settings.setValue("mapWindows/1/viewState", QString::fromStdString(ZandrivelCore::WriteViewStateXml(state)));
    }

    ModalScript none({});
    auto window = StartMainWindow({});
    EXPECT_TRUE(none.Unexpected().empty());
    ASSERT_EQ(MapWindows(*window).size(), 1);
    MapForm& view = *window->ActiveMapView();
    EXPECT_EQ(view.MapNames(), QStringList{keyed});
    const ZandrivelCore::ViewState state = view.Framework()->GetViewState();
    EXPECT_EQ(state.widthPixels, view.MapImage().width());
    EXPECT_EQ(state.heightPixels, view.MapImage().height());
    EXPECT_LT(state.widthPixels, 10000);
}
