/*
 * Checks the recent-file entries in three stages: the menu text and start-up test for a single
 * name, the in-memory list with its limit of eight, and the round trip through settings. A map
 * name may carry an access key after its first comma, and most cases turn on that split. Writing
 * puts the key in a credential store and the rest in the settings file; reading joins the two
 * again. The settings tests therefore use one fixture that owns both the file and the store, and
 * they look at the raw bytes as well as the values read back.
 */
#include "shell/RecentFiles.h"

#include "ModalScript.h"
#include "shell/CredentialStore.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A key as an online map service may hand it out: with a comma and slashes.
const QString KAwkwardKey = QStringLiteral("Zk9,xQ/7Rv+t/w==");

// Gives a marker text when the file cannot be opened, so a failed open shows in the assertion
// messages and is not mistaken for an empty file.
QByteArray RecentSettingsBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

RecentFileDetails RecentEntryNamed(const QString& name) {
    RecentFileDetails details;
    details.files = QStringList{name};
    return details;
}

// Uses value(0), which gives an empty string for an entry without files, so the result keeps one
// name per entry and positions still match.
QStringList FirstNamesOf(const std::vector<RecentFileDetails>& list) {
    QStringList names;
    for (const RecentFileDetails& details : list)
        names << details.files.value(0);
    return names;
}

// Settings in a file of their own, so each test starts empty and can read the bytes.
class RecentFileSettings : public ::testing::Test {
protected:
    QString Path() const { return m_folder.filePath("Maps.conf"); }
    // Each call makes a new QSettings on the same path. Used as a temporary, it is destroyed at
    // the end of the statement, which writes pending changes to disk, so the next statement can
    // read the bytes.
    std::unique_ptr<QSettings> Open() const { return std::make_unique<QSettings>(Path(), QSettings::IniFormat); }

    QTemporaryDir m_folder;
    // Shared by writes and reads within one test; a key held apart by a write can only come back
    // if the read gets this same store.
    CMemoryCredentialStore m_store;
};

} // namespace

// The order of the two cuts matters. "/maps/goteborg.zrm1,Zk9,xQ/7Rv+t/w==" cut at the first comma
// leaves "/maps/goteborg.zrm1", whose last part is the file name; taking the part after the last
// slash first would give "w==". The price is that a comma in the file name itself also ends the
// text, as in "1 we".
TEST(RecentFileMenu, ShowsTheNumberAndTheFileNameUpToTheFirstComma) {
    struct {
        const char* name;
        QString mapName;
        QString text;
    } const cases[] = {
        {"plain file", "/maps/goteborg.zrm1", "1 goteborg.zrm1"},
        {"key holding commas", "/maps/goteborg.zrm1,ab,cd", "1 goteborg.zrm1"},
        // The key's slashes once made the file name a piece of the key.
        {"key holding slashes", "/maps/goteborg.zrm1," + KAwkwardKey, "1 goteborg.zrm1"},
        {"online address with key", "https://tiles.example/maps/v1," + KAwkwardKey, "1 v1"},
        {"comma inside the file name", "/maps/we,ird.zrm1", "1 we"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RecentFileMenuText(1, RecentEntryNamed(row.mapName)), row.text);
    }
    EXPECT_EQ(RecentFileMenuText(8, RecentEntryNamed("/a/b.zrm1")), "8 b.zrm1");
}

TEST(RecentFileList, NewWindowsGoToTheFrontAndTheListKeepsEight) {
    std::vector<RecentFileDetails> list;
    // Nine names go into a list of eight, so "/m/1.zrm1", the oldest, falls off the end.
    for (int i = 1; i <= 9; ++i)
        MoveRecentFileToFront(list, RecentEntryNamed(QString("/m/%1.zrm1").arg(i)));
    EXPECT_EQ(FirstNamesOf(list), (QStringList{"/m/9.zrm1", "/m/8.zrm1", "/m/7.zrm1", "/m/6.zrm1", "/m/5.zrm1",
                                               "/m/4.zrm1", "/m/3.zrm1", "/m/2.zrm1"}));

    RecentFileDetails reopened = RecentEntryNamed("/m/5.zrm1");
    // Index 4 is "/m/5.zrm1" here, since the list runs from 9 down to 2. The mark shows whether
    // the move keeps the stored entry or replaces it with the details passed in.
    list[4].geometry = "old";
    MoveRecentFileToFront(list, reopened);
    EXPECT_EQ(FirstNamesOf(list).mid(0, 3), (QStringList{"/m/5.zrm1", "/m/9.zrm1", "/m/8.zrm1"}));
    EXPECT_TRUE(list[0].geometry.isEmpty()) << "a reopened entry starts afresh";
    EXPECT_EQ(list.size(), 8u);

    // A closing window updates its entry where it stands; names differing only
    // in case or key are other entries.
    RecentFileDetails closing = RecentEntryNamed("/m/8.zrm1");
    closing.viewState = "<view/>";
    UpdateRecentFile(list, closing);
    // After the move the list starts 5, 9, 8, so the entry for 8 is still at index 2.
    EXPECT_EQ(list[2].viewState, "<view/>");
    // An update that finds no equal name adds the entry at the front, and the limit of eight then
    // drops the last one.
    UpdateRecentFile(list, RecentEntryNamed("/m/8.ZRM1"));
    EXPECT_EQ(list[0].files[0], "/m/8.ZRM1");
    EXPECT_EQ(list.size(), 8u);
}

TEST(RecentFileList, StartUpTestKeepsOnlineAndKeyedNamesOfFilesThatExist) {
    QTemporaryDir folder;
    const QString existing = folder.filePath("here.zrm1");
    QFile file(existing);
    // Opening for writing creates the file with no content, so the rows that expect true rest on
    // its existence, not on valid map data.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    struct {
        const char* name;
        QString mapName;
        bool mayOpen;
    } const cases[] = {
        {"existing file", existing, true},
        {"existing file with a key", existing + "," + KAwkwardKey, true},
        {"missing file", folder.filePath("gone.zrm1"), false},
        {"missing file with a key", folder.filePath("gone.zrm1") + ",k", false},
        {"https address", "https://tiles.example/v1," + KAwkwardKey, true},
        {"http address", "http://tiles.example/v1", true},
        {"no name", "", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RecentFileMayOpen(RecentEntryNamed(row.mapName)), row.mayOpen);
    }
}

TEST_F(RecentFileSettings, RoundTripKeepsEveryFieldAndNoKeyReachesTheFile) {
    std::vector<RecentFileDetails> list;
    RecentFileDetails keyed;
    keyed.files = QStringList{"/maps/online.zrm1," + KAwkwardKey, "/maps/terrain.zrm1"};
    // The length is given because the second byte is zero and would otherwise end the text: 4
    // binary bytes and 8 letters make 12.
    keyed.geometry = QByteArray("\x01\x00\xd9\xd0geometry", 12);
    keyed.viewState = "<ViewState scale=\"25000\"/>";
    keyed.options.metricUnits = false;
    keyed.options.drawLegend = true;
    keyed.options.showHeightProfile = true;
    list.push_back(keyed);
    list.push_back(RecentEntryNamed("/maps/plain.zrm1"));
    WriteRecentFiles(*Open(), list, m_store);

    const QByteArray bytes = RecentSettingsBytes(Path());
    // The two pieces stand on either side of the comma inside the key, so a write that removed
    // only one part of the key would still be caught.
    EXPECT_FALSE(bytes.contains("Zk9")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("xQ")) << bytes.toStdString();
    // The store is keyed by the name before the first comma, and the key keeps its own comma and
    // slashes.
    EXPECT_EQ(m_store.Read("/maps/online.zrm1"), KAwkwardKey);
    auto settings = Open();
    // The list holds the first file of each entry only. The comma left at the end of the first
    // name marks it as one that had a key.
    EXPECT_EQ(settings->value("recentFileList").toStringList(),
              (QStringList{"/maps/online.zrm1,", "/maps/plain.zrm1"}));

    std::vector<RecentFileDetails> read = ReadRecentFiles(*settings, m_store);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].files, keyed.files);
    EXPECT_EQ(read[0].geometry, keyed.geometry);
    EXPECT_EQ(read[0].viewState, keyed.viewState);
    EXPECT_EQ(read[0].options, keyed.options);
    EXPECT_EQ(read[1].options, MapViewOptions{});

    // A name whose key is not in the store comes back with an empty key.
    m_store.Remove("/maps/online.zrm1");
    EXPECT_EQ(ReadRecentFiles(*settings, m_store)[0].files[0], "/maps/online.zrm1,");
}

TEST_F(RecentFileSettings, OlderListOfNamesGivesDefaultEntriesAndPlainKeysAreHeldApartAtTheNextWrite) {
    // Writes only the list of names, without the array of details, so the read has to fall back to
    // it.
    Open()->setValue("recentFileList", QStringList{"/maps/a.zrm1", "/maps/b.zrm1,plainSecret"});
    auto settings = Open();
    std::vector<RecentFileDetails> read = ReadRecentFiles(*settings, m_store);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].files, QStringList{"/maps/a.zrm1"});
    EXPECT_EQ(read[1].files, QStringList{"/maps/b.zrm1,plainSecret"}) << "a plain key is read as it is";
    EXPECT_EQ(read[1].options, MapViewOptions{});
    EXPECT_TRUE(read[1].geometry.isEmpty());

    WriteRecentFiles(*settings, read, m_store);
    // Destroying the settings object writes the changes out; the bytes read next would otherwise
    // not be sure to hold them.
    settings.reset();
    const QByteArray bytes = RecentSettingsBytes(Path());
    EXPECT_TRUE(bytes.contains("recentFileDetails")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("plainSecret")) << bytes.toStdString();
    // From now on the array is read, not the list.
    Open()->setValue("recentFileList", QStringList{"/maps/other.zrm1"});
    // The second name comes back whole because its key, now absent from the file, is joined on
    // again from the store.
    EXPECT_EQ(FirstNamesOf(ReadRecentFiles(*Open(), m_store)),
              (QStringList{"/maps/a.zrm1", "/maps/b.zrm1,plainSecret"}));
}

TEST_F(RecentFileSettings, SavedWindowsKeepTheirOrderAndReadOlderFileNames) {
    // The order of the windows is part of what is saved: index 0 must come back as index 0.
    std::vector<SavedMapWindow> windows(2);
    windows[0].details = RecentEntryNamed("/maps/under.zrm1," + KAwkwardKey);
    windows[0].graphicsAcceleration = true;
    windows[1].details = RecentEntryNamed("/maps/top.zrm1");
    windows[1].details.options.nightMode = true;
    WriteSavedMapWindows(*Open(), windows, m_store);
    EXPECT_FALSE(RecentSettingsBytes(Path()).contains("xQ"));

    // Set by the read when it meets a key in plain text. It is still false after the first read,
    // so the true value further down comes from the second.
    bool plainKeysMet = false;
    std::vector<SavedMapWindow> read = ReadSavedMapWindows(*Open(), m_store, plainKeysMet);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_FALSE(plainKeysMet);
    EXPECT_EQ(read[0].details.files, windows[0].details.files);
    EXPECT_EQ(read[1].details.options, windows[1].details.options);

    // Entries of earlier versions: "fileName" alone, empty or keyed in plain text.
    {
        auto settings = Open();
        // Clears the entries written above, so that their newer fields do not remain beside
        // "fileName" at the same indices. The block then ends the life of the settings object,
        // which writes the array before it is read again.
        settings->remove("mapWindows");
        settings->beginWriteArray("mapWindows");
        settings->setArrayIndex(0);
        settings->setValue("fileName", "/maps/old.zrm1,plainSecret");
        settings->setArrayIndex(1);
        settings->setValue("fileName", "");
        settings->endArray();
    }
    read = ReadSavedMapWindows(*Open(), m_store, plainKeysMet);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_TRUE(plainKeysMet);
    EXPECT_EQ(read[0].details.files, QStringList{"/maps/old.zrm1,plainSecret"});
    EXPECT_EQ(read[1].details.files, QStringList{""}) << "an empty name still opens a window, which fails";
}
