// "Open Online Map...": the address and key of the online map dialog open a
// map window on a loopback vector-tile server, and the key shows nowhere.

#include "MapViewSupport.h"
#include "support/HttpTestServer.h"
#include "ui_OnlineMapDialog.h"

#include <string>
#include <vector>

#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

namespace ShellTesting {
namespace {

const char KOnlineTestKey[] = "s3cr3t-key";
const char KStreetTileset[] = "/v4/mapbox.mapbox-streets-v8";

// Fills the online map dialog and presses OK, or Cancel without an address.
ModalScript::Handler AnswerOnlineMapDialog(const QString& address, const QString& key, bool accept = true,
                                           QString* shownAddress = nullptr) {
    return [=](QWidget& modal) {
        auto* url = modal.findChild<QLineEdit*>("url");
        auto* apiKey = modal.findChild<QLineEdit*>("api_key");
        ASSERT_TRUE(url && apiKey) << modal.metaObject()->className();
        if (shownAddress)
            *shownAddress = url->text();
        url->setText(address);
        apiKey->setText(key);
        QMetaObject::invokeMethod(&modal, accept ? "accept" : "reject", Qt::QueuedConnection);
    };
}

// Every text of the main window's menus, titles and tooltips included.
QStringList OnlineTestMenuTexts(const MainWindow& window) {
    QStringList texts;
    for (const QAction* action : window.findChildren<QAction*>())
        texts << action->text() << action->toolTip() << action->statusTip();
    for (const QMenu* menu : window.findChildren<QMenu*>())
        texts << menu->title();
    return texts;
}

class OnlineMapWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without maps the window greets first.
        ModalRecord welcome;
        ModalScript script({ReadAndPress(welcome)});
        m_window = std::make_unique<MainWindow>(QStringList{KProgram}, nullptr);
        m_window->show();
        EXPECT_EQ(welcome.title, "Welcome to Zandrivel Maps");
        Settle(100);
    }

    // Runs "Open Online Map..." with the handlers; the error boxes read are kept.
    void OpenOnline(std::vector<ModalScript::Handler> handlers) {
        ModalScript script(std::move(handlers));
        Action(*m_window, "actionOpen_Online_Map")->trigger();
        EXPECT_TRUE(WaitUntil([&] { return script.Finished(); }, 20000));
        EXPECT_TRUE(script.Unexpected().empty());
        Settle(50);
    }

    std::unique_ptr<MainWindow> m_window;
};

TEST_F(OnlineMapWindowTest, EmptyAddressAndCancelOpenNothingAndTheKeyFollowsTheFirstComma) {
    EXPECT_TRUE(Action(*m_window, "actionOpen_Online_Map")->isEnabled());
    QString shown;
    OpenOnline({AnswerOnlineMapDialog(QString(), KOnlineTestKey, true, &shown)});
    EXPECT_EQ(shown.toStdString(), "https://api.mapbox.com" + std::string(KStreetTileset));
    OpenOnline({AnswerOnlineMapDialog("http://127.0.0.1:1/x", KOnlineTestKey, false)});
    EXPECT_TRUE(MapWindows(*m_window).isEmpty());

    ZandrivelCore::Test::THttpTestServer server;
    const QString address = QString::fromStdString(server.Url(KStreetTileset));
    server.Route(std::string(KStreetTileset) + "/9/259/169.mvt?access_token=" + KOnlineTestKey, R"({"status": 200})");

    // A key the service refuses: the box names the map without its key.
    ModalRecord refused;
    OpenOnline({AnswerOnlineMapDialog(address, "wrong-key"), ReadAndPress(refused)});
    EXPECT_EQ(refused.title, "Zandrivel error");
    EXPECT_FALSE(refused.text.isEmpty());
    EXPECT_FALSE(refused.text.contains("wrong-key")) << refused.text.toStdString();
    EXPECT_TRUE(MapWindows(*m_window).isEmpty());

    // An empty key still goes after a comma.
    ModalRecord keyless;
    OpenOnline({AnswerOnlineMapDialog(address, QString()), ReadAndPress(keyless)});
    const std::vector<std::string> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests.back().find(std::string(KStreetTileset) + "/9/259/169.mvt"), std::string::npos);
    EXPECT_EQ(requests.back().find(KOnlineTestKey), std::string::npos);

    OpenOnline({AnswerOnlineMapDialog(address, KOnlineTestKey)});
    const QList<QMdiSubWindow*> windows = MapWindows(*m_window);
    ASSERT_EQ(windows.size(), 1);
    MapForm* view = m_window->ActiveMapView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->MapNames(), QStringList{address + u',' + KOnlineTestKey});
    Settle(100);
    for (const QString& text : OnlineTestMenuTexts(*m_window) +
                                   QStringList{m_window->windowTitle(), windows[0]->windowTitle(), view->windowTitle()})
        EXPECT_FALSE(text.contains(KOnlineTestKey)) << text.toStdString();
}

} // namespace
} // namespace ShellTesting
