/*
 * Wraps SQLite connections and prepared statements in move-only owners that turn error codes into
 * thrown Results. A connection is opened, hardened by Configure, and then used to run whole
 * scripts or to prepare single statements. A statement is bound, stepped and read, then reset for
 * another run. Connections and accessors share a count guarded by a mutex, which starts the
 * library for the first user and shuts it down after the last.
 */
#include "datasources/sqlite/SqliteConnection.h"

#include "foundation/core/Result.h"

#include <limits>
#include <mutex>
#include <utility>

#include <sqlite3.h>

namespace ZandrivelCore {

namespace {

// Long enough for a writer's commit on another thread, short enough that a
// lock held by another program is reported rather than waited for forever.
constexpr int KBusyTimeoutMs = 10000;

// A function-local static is built on first use, so the mutex is ready even for a caller running
// during static initialisation.
std::mutex& LibraryMutex() {
    static std::mutex mutex;
    return mutex;
}

size_t g_libraryUsers = 0;

[[noreturn]] void ThrowSqlite(int code) { throw Result::Sqlite(code); }

// Without the create flag a missing file is an error, so ReadWrite does not leave an empty file
// behind for a mistyped name.
int OpenFlags(SqliteOpenMode mode) {
    // No SQLITE_OPEN_URI: a name is always a path.
    switch (mode) {
        case SqliteOpenMode::ReadOnly:
            return SQLITE_OPEN_READONLY;
        case SqliteOpenMode::ReadWrite:
            return SQLITE_OPEN_READWRITE;
        case SqliteOpenMode::ReadWriteCreate:
            break;
    }
    return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
}

// A library built to read URIs everywhere would take a relative "file:" name
// for one; "./" keeps it a path.
std::string PlainPath(const std::string& path) {
    if (path.starts_with("file:"))
        return "./" + path;
    return path;
}

void Configure(sqlite3* connection) {
    const struct {
        int option;
        int value;
    } settings[] = {
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
        {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
        {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
    };
    // SQLite reports an error for an option it does not know, so a library lacking one of these
    // settings is refused rather than used without it.
    for (const auto& setting : settings) {
        const int code = sqlite3_db_config(connection, setting.option, setting.value, nullptr);
        if (code != SQLITE_OK)
            ThrowSqlite(code);
    }
    // From here on failures carry the detailed code, for example 266 (SQLITE_IOERR_READ) instead
    // of plain 10 (SQLITE_IOERR).
    sqlite3_extended_result_codes(connection, 1);
    sqlite3_busy_timeout(connection, KBusyTimeoutMs);
}

// SQLite takes lengths as int and reads a negative one as "up to the terminating zero". A plain
// cast of 2147483648 bytes would turn negative, so anything above 2147483647 throws SQLITE_TOOBIG.
int Length(size_t bytes) {
    if (bytes > size_t(std::numeric_limits<int>::max()))
        ThrowSqlite(SQLITE_TOOBIG);
    return int(bytes);
}

} // namespace

TSqliteStatement::TSqliteStatement(sqlite3* connection, std::string_view sql) : m_connection(connection) {
    const int code = sqlite3_prepare_v2(connection, sql.data(), Length(sql.size()), &m_statement, nullptr);
    if (code != SQLITE_OK) {
        // The destructor does not run when the constructor throws, so the handle is released here.
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        ThrowSqlite(code);
    }
    // SQL that is empty or only a comment compiles without error to a null statement, which the
    // other methods could not use. Text after the first statement is ignored, as no tail pointer
    // is asked for.
    if (!m_statement)
        ThrowSqlite(SQLITE_MISUSE);
}

TSqliteStatement::TSqliteStatement(TSqliteStatement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr)), m_connection(other.m_connection) {}

TSqliteStatement& TSqliteStatement::operator=(TSqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_statement = std::exchange(other.m_statement, nullptr);
        m_connection = other.m_connection;
    }
    return *this;
}

TSqliteStatement::~TSqliteStatement() { sqlite3_finalize(m_statement); }

void TSqliteStatement::Check(int code) const {
    if (code != SQLITE_OK)
        ThrowSqlite(code);
}

// Parameters are numbered from 1, while the columns in the readers below start at 0.
void TSqliteStatement::Bind(int index, int64_t value) { Check(sqlite3_bind_int64(m_statement, index, value)); }

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need only last for this call.
void TSqliteStatement::BindText(int index, std::string_view utf8) {
    // A non-null pointer even for empty text, which would otherwise bind NULL.
    Check(
        sqlite3_bind_text(m_statement, index, utf8.empty() ? "" : utf8.data(), Length(utf8.size()), SQLITE_TRANSIENT));
}

// An empty span may have a null data pointer, which would bind NULL; the zero-length zeroblob
// keeps it an empty blob.
void TSqliteStatement::BindBlob(int index, std::span<const uint8_t> bytes) {
    if (bytes.empty()) {
        Check(sqlite3_bind_zeroblob(m_statement, index, 0));
        return;
    }
    Check(sqlite3_bind_blob(m_statement, index, bytes.data(), Length(bytes.size()), SQLITE_TRANSIENT));
}

bool TSqliteStatement::Step() {
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    ThrowSqlite(code);
}

void TSqliteStatement::Reset() {
    // The result of sqlite3_reset is ignored because it repeats the error of the last step, which
    // Step has already thrown. Clearing the bindings makes a parameter not bound again NULL
    // instead of its old value.
    sqlite3_reset(m_statement);
    Check(sqlite3_clear_bindings(m_statement));
}

bool TSqliteStatement::IsNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }

bool TSqliteStatement::IsInteger(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_INTEGER;
}

int64_t TSqliteStatement::ColumnInt64(int column) const { return sqlite3_column_int64(m_statement, column); }

std::string_view TSqliteStatement::ColumnText(int column) const {
    // The text is fetched before its length because fetching may convert the value to UTF-8 and
    // change the byte count. The view points into SQLite's memory: copy it before the next Step,
    // Reset or the statement's end.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (!text)
        return {};
    return std::string_view(text, size_t(sqlite3_column_bytes(m_statement, column)));
}

std::span<const uint8_t> TSqliteStatement::ColumnBlob(int column) const {
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(m_statement, column));
    // SQLite gives a null pointer for an empty blob as well as for NULL, so both come back as an
    // empty span; IsNull tells them apart. The span lasts no longer than a ColumnText view.
    if (!bytes)
        return {};
    return std::span<const uint8_t>(bytes, size_t(sqlite3_column_bytes(m_statement, column)));
}

TSqliteConnection::TSqliteConnection(const std::string& path, SqliteOpenMode mode) {
    // The library must be running before the open, so the user is counted first.
    AddLibraryUser();
    const int code = sqlite3_open_v2(PlainPath(path).c_str(), &m_connection, OpenFlags(mode), nullptr);
    try {
        if (code != SQLITE_OK)
            ThrowSqlite(code);
        Configure(m_connection);
    } catch (...) {
        Close();
        throw;
    }
}

// The library user counted for the connection moves along with the pointer. The source is left
// null, so its Close does nothing and the count drops once.
TSqliteConnection::TSqliteConnection(TSqliteConnection&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr)) {}

TSqliteConnection& TSqliteConnection::operator=(TSqliteConnection&& other) noexcept {
    if (this != &other) {
        Close();
        m_connection = std::exchange(other.m_connection, nullptr);
    }
    return *this;
}

TSqliteConnection::~TSqliteConnection() { Close(); }

void TSqliteConnection::Close() noexcept {
    if (!m_connection)
        return;
    sqlite3_close_v2(m_connection);
    m_connection = nullptr;
    RemoveLibraryUser();
}

// Runs the statements one after another and discards their rows. Each is compiled only after the
// one before has run, so it can use a table that one created. A failure stops the script but
// undoes nothing by itself; callers needing all or nothing must open a transaction.
void TSqliteConnection::Execute(std::string_view sql) {
    while (!sql.empty()) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        int code = sqlite3_prepare_v2(m_connection, sql.data(), Length(sql.size()), &statement, &tail);
        if (code == SQLITE_OK && statement) {
            while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            }
            if (code == SQLITE_DONE)
                code = SQLITE_OK;
        }
        // Finalizing comes before the throw so that a failed statement is not leaked; a null
        // statement, as from a trailing comment, is accepted.
        sqlite3_finalize(statement);
        if (code != SQLITE_OK)
            ThrowSqlite(code);
        if (!tail || tail <= sql.data())
            break;
        // For "BEGIN; COMMIT" the first pass ends with the tail just after the semicolon, so 6
        // characters are removed and " COMMIT" is left. The check above ends the loop if the tail
        // has not advanced.
        sql.remove_prefix(size_t(tail - sql.data()));
    }
}

TSqliteStatement TSqliteConnection::Prepare(std::string_view sql) { return TSqliteStatement(m_connection, sql); }

int64_t TSqliteConnection::LastInsertRowId() const noexcept { return sqlite3_last_insert_rowid(m_connection); }

int64_t TSqliteConnection::Changes() const noexcept { return sqlite3_changes64(m_connection); }

// SQLite is asked instead of keeping a flag here, because some errors make it roll back by itself.
// A moved-from connection answers false.
bool TSqliteConnection::InTransaction() const noexcept {
    return m_connection && sqlite3_get_autocommit(m_connection) == 0;
}

void TSqliteConnection::AddLibraryUser() {
    const std::lock_guard lock(LibraryMutex());
    if (g_libraryUsers == 0) {
        const int code = sqlite3_initialize();
        if (code != SQLITE_OK)
            ThrowSqlite(code);
    }
    // Counted only once initialisation has succeeded, so after a failure the next caller tries
    // again.
    ++g_libraryUsers;
}

void TSqliteConnection::RemoveLibraryUser() noexcept {
    const std::lock_guard lock(LibraryMutex());
    // The test for zero keeps the unsigned count from wrapping round on a surplus call.
    if (g_libraryUsers > 0 && --g_libraryUsers == 0)
        sqlite3_shutdown();
}

} // namespace ZandrivelCore
