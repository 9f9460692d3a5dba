#include "shell/CredentialStore.h"

#include <utility>

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

const QString KKeyringService = QStringLiteral("Zandrivel Maps");

std::shared_ptr<MCredentialStore>& InstalledCredentialStore() {
    static std::shared_ptr<MCredentialStore> store = std::make_shared<CMemoryCredentialStore>();
    return store;
}

// Runs the keychain job to its end or until the wait is over; the library's
// jobs are asynchronous, and a keyring that never answers must not hang the
// program. The caller deletes a finished job after reading its answer; a job
// still running is left to delete itself when it ends, since the keyring's
// answer still refers to it.
enum class TKeyringJobEnd {
    Done,
    Failed,
    StillRunning
};

TKeyringJobEnd RunKeyringJob(QKeychain::Job& job, KeyringWait wait) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(wait.milliseconds, &loop, &QEventLoop::quit);
    job.start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    QObject::disconnect(&job, &QKeychain::Job::finished, &loop, nullptr);
    if (!finished) {
        job.setAutoDelete(true);
        return TKeyringJobEnd::StillRunning;
    }
    return job.error() == QKeychain::NoError ? TKeyringJobEnd::Done : TKeyringJobEnd::Failed;
}

} // namespace

void CMemoryCredentialStore::Store(const QString& name, const QString& key) { m_keys[name] = key; }

std::optional<QString> CMemoryCredentialStore::Read(const QString& name) {
    auto found = m_keys.find(name);
    if (found == m_keys.end())
        return std::nullopt;
    return found->second;
}

void CMemoryCredentialStore::Remove(const QString& name) { m_keys.erase(name); }

CKeyringCredentialStore::CKeyringCredentialStore(KeyringWait wait) : m_wait(wait) {}

void CKeyringCredentialStore::Store(const QString& name, const QString& key) {
    auto* job = new QKeychain::WritePasswordJob(KKeyringService);
    job->setKey(name);
    job->setTextData(key);
    const TKeyringJobEnd end = RunKeyringJob(*job, m_wait);
    if (end != TKeyringJobEnd::StillRunning)
        delete job;
    m_lastReached = end == TKeyringJobEnd::Done;
    if (m_lastReached)
        m_thisRunOnly.Remove(name);
    else
        m_thisRunOnly.Store(name, key);
}

std::optional<QString> CKeyringCredentialStore::Read(const QString& name) {
    // A key that could not reach the keyring in this run is the newest one.
    if (std::optional<QString> held = m_thisRunOnly.Read(name)) {
        m_lastReached = false;
        return held;
    }
    auto* job = new QKeychain::ReadPasswordJob(KKeyringService);
    job->setKey(name);
    const TKeyringJobEnd end = RunKeyringJob(*job, m_wait);
    m_lastReached = end == TKeyringJobEnd::Done;
    std::optional<QString> key;
    if (m_lastReached)
        key = job->textData();
    if (end != TKeyringJobEnd::StillRunning)
        delete job;
    return key;
}

void CKeyringCredentialStore::Remove(const QString& name) {
    m_thisRunOnly.Remove(name);
    auto* job = new QKeychain::DeletePasswordJob(KKeyringService);
    job->setKey(name);
    const TKeyringJobEnd end = RunKeyringJob(*job, m_wait);
    if (end != TKeyringJobEnd::StillRunning)
        delete job;
    m_lastReached = end == TKeyringJobEnd::Done;
}

MCredentialStore& ApplicationCredentialStore() { return *InstalledCredentialStore(); }

void SetApplicationCredentialStore(std::shared_ptr<MCredentialStore> store) {
    InstalledCredentialStore() = store ? std::move(store) : std::make_shared<CMemoryCredentialStore>();
}
