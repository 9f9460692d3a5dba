/*
 * Checks that credential stores keep, replace and forget keys, and that a key never ends up in the
 * settings file. The memory store is tested directly. The keyring store runs once with an
 * unreachable session bus, where it must fall back to memory, and once against a real keyring in a
 * child process that runs this same test. LastRequestReachedKeyring tells which of the two ways a
 * request took, so a silent fallback can't pass for the keyring.
 */
#include "shell/CredentialStore.h"

#include "ModalScript.h"
#include "shell/RecentFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The key contains a comma, the character that also joins name and key in a recent file entry, so
// splitting at the wrong comma would show.
const QString KKeyringTestKey = QStringLiteral("Zk9,xQ/7Rv+t/w==");
const QString KKeyringTestName = QStringLiteral("/maps/online.zrm1");

// Points the session bus address elsewhere for the life of the object.
class TBusAddressOverride {
public:
    // Both members are read before the body changes the variable. qgetenv gives an empty array for
    // an unset variable as well as for an empty one, hence the separate flag.
    explicit TBusAddressOverride(const char* address)
        : m_before(qgetenv(KVariable)), m_wasSet(qEnvironmentVariableIsSet(KVariable)) {
        qputenv(KVariable, address);
    }
    ~TBusAddressOverride() {
        if (m_wasSet)
            qputenv(KVariable, m_before);
        else
            qunsetenv(KVariable);
    }
    // A copy would restore the variable a second time, and possibly too early.
    TBusAddressOverride(const TBusAddressOverride&) = delete;
    TBusAddressOverride& operator=(const TBusAddressOverride&) = delete;

private:
    static constexpr const char* KVariable = "DBUS_SESSION_BUS_ADDRESS";
    QByteArray m_before;
    bool m_wasSet;
};

} // namespace

TEST(CredentialStore, MemoryStoreKeepsReplacesAndForgets) {
    CMemoryCredentialStore store;
    EXPECT_EQ(store.Read("a"), std::nullopt);
    store.Store("a", "1");
    store.Store("a", "2");
    store.Store("b", "");
    EXPECT_EQ(store.Read("a"), QString("2"));
    // An empty value is still a stored value and differs from the nullopt of a missing one.
    EXPECT_EQ(store.Read("b"), QString(""));
    store.Remove("a");
    EXPECT_EQ(store.Read("a"), std::nullopt);
}

// Without a session bus the key is held for this run only and still never
// reaches the settings file.
TEST(CredentialStore, WithoutSessionBusTheKeyStaysInMemoryAndOutOfTheSettings) {
    const TBusAddressOverride noBus("unix:path=/nonexistent/zr-no-bus");
    CKeyringCredentialStore store(KeyringWait{3000});
    QTemporaryDir folder;
    const QString path = folder.filePath("Maps.conf");
    {
        // The inner scope destroys the settings object, which writes its changes to the file
        // before the bytes are read below.
        QSettings settings(path, QSettings::IniFormat);
        RecentFileDetails details;
        details.files = QStringList{KKeyringTestName + "," + KKeyringTestKey};
        WriteRecentFiles(settings, {details}, store);
    }
    EXPECT_FALSE(store.LastRequestReachedKeyring());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The two pieces searched for lie on either side of the key's comma, so a half of a split key
    // is found too.
    EXPECT_FALSE(bytes.contains("Zk9")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("xQ")) << bytes.toStdString();
    QSettings settings(path, QSettings::IniFormat);
    // The same store is passed again, since the key exists only in its memory.
    EXPECT_EQ(ReadRecentFiles(settings, store).at(0).files.at(0), KKeyringTestName + "," + KKeyringTestKey);
}

// One store and read through the Secret Service of a GNOME keyring on a
// session bus of its own (run-with-keyring); the test starts itself there.
TEST(CredentialStore, KeyringStoresAndReadsThroughTheSecretService) {
    // Without this variable the test is the outer run, which only starts the child and judges its
    // output. The child's session has to set it, or the child would start itself again.
    if (!qEnvironmentVariableIsSet("ZR_KEYRING_SESSION")) {
        if (QStandardPaths::findExecutable("dbus-run-session").isEmpty() ||
            QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
            GTEST_SKIP() << "needs the packages dbus and gnome-keyring (scripts/install-deps)";
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral(ZC_SOURCE_DIR "/tests/app/shell/run-with-keyring"),
                  {QCoreApplication::applicationFilePath(),
                   QStringLiteral("--gtest_filter=CredentialStore.KeyringStoresAndReadsThroughTheSecretService")});
        ASSERT_TRUE(run.waitForFinished(60000));
        const QByteArray output = run.readAll();
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
        // A skipped test or a filter that matches nothing also exits with 0, so the line counting
        // one passed test is required as well.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    {
        CKeyringCredentialStore store;
        store.Store(KKeyringTestName, KKeyringTestKey);
        ASSERT_TRUE(store.LastRequestReachedKeyring());
    }
    // A fresh store holds nothing in memory: the key comes from the keyring.
    CKeyringCredentialStore store;
    EXPECT_EQ(store.Read(KKeyringTestName), KKeyringTestKey);
    EXPECT_TRUE(store.LastRequestReachedKeyring());
    store.Remove(KKeyringTestName);
    EXPECT_TRUE(store.LastRequestReachedKeyring());
    EXPECT_EQ(store.Read(KKeyringTestName), std::nullopt);
}
