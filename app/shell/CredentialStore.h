#pragma once

#include <map>
#include <memory>
#include <optional>

#include <QString>

// Where the access keys of online map names are kept, away from the settings
// file: each key is filed under the part of its map name before the first comma.
class MCredentialStore {
public:
    virtual ~MCredentialStore() = default;

    // Keeps the key under the name, replacing an earlier one.
    virtual void Store(const QString& name, const QString& key) = 0;
    // The key kept under the name; none when nothing is kept.
    virtual std::optional<QString> Read(const QString& name) = 0;
    // Forgets the key kept under the name, if any.
    virtual void Remove(const QString& name) = 0;
};

// Keys held for this run only.
class CMemoryCredentialStore : public MCredentialStore {
public:
    void Store(const QString& name, const QString& key) override;
    std::optional<QString> Read(const QString& name) override;
    void Remove(const QString& name) override;

private:
    std::map<QString, QString> m_keys;
};

// How long the desktop's keyring may take to answer one request.
struct KeyringWait {
    int milliseconds = 5000;
};

// The desktop's keyring (the Secret Service through QtKeychain) under the
// service "Zandrivel Maps", with no plain-text fallback of the library's own.
// When the keyring cannot be reached (no session bus, a locked keyring, no
// answer in time) a key is held in memory for this run and never written
// anywhere else.
class CKeyringCredentialStore : public MCredentialStore {
public:
    explicit CKeyringCredentialStore(KeyringWait wait = {});

    void Store(const QString& name, const QString& key) override;
    std::optional<QString> Read(const QString& name) override;
    void Remove(const QString& name) override;

    // True when the last request reached the keyring and it did what was asked.
    bool LastRequestReachedKeyring() const noexcept { return m_lastReached; }

private:
    KeyringWait m_wait;
    CMemoryCredentialStore m_thisRunOnly;
    bool m_lastReached = false;
};

// The store the desktop application files keys in: an in-memory store until
// one is set (the program sets the keyring store at start).
MCredentialStore& ApplicationCredentialStore();
// Makes the store the application's; null restores a fresh in-memory store.
void SetApplicationCredentialStore(std::shared_ptr<MCredentialStore> store);
