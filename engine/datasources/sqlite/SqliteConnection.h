#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace ZandrivelCore {

// How a connection opens its file.
enum class SqliteOpenMode {
    ReadOnly,
    ReadWrite,
    // Read and write, making the file when it is missing.
    ReadWriteCreate,
};

// One prepared statement, finalized when it goes out of scope. Values are
// always bound as parameters; every failure is thrown as Result::SqliteErrorBase
// plus the SQLite result code.
class TSqliteStatement {
public:
    // Prepares the one statement of the text on the connection.
    TSqliteStatement(sqlite3* connection, std::string_view sql);
    TSqliteStatement(TSqliteStatement&& other) noexcept;
    TSqliteStatement& operator=(TSqliteStatement&& other) noexcept;
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;
    ~TSqliteStatement();

    // Binds the parameter of the index (from 1).
    void Bind(int index, int64_t value);
    // Binds UTF-8 text, copied by SQLite.
    void BindText(int index, std::string_view utf8);
    // Binds bytes as a blob, copied by SQLite.
    void BindBlob(int index, std::span<const uint8_t> bytes);
    // True when a row is ready, false when the statement has run to its end.
    bool Step();
    // Makes the statement ready to run again with new values.
    void Reset();

    // Columns of the current row, from 0.
    bool IsNull(int column) const;
    // True when the column holds an integer (not text, real, blob or NULL).
    bool IsInteger(int column) const;
    int64_t ColumnInt64(int column) const;
    // The text of the column as UTF-8; valid until the next step.
    std::string_view ColumnText(int column) const;
    // The bytes of the column; valid until the next step.
    std::span<const uint8_t> ColumnBlob(int column) const;

private:
    void Check(int code) const;

    sqlite3_stmt* m_statement = nullptr;
    sqlite3* m_connection = nullptr;
};

// One connection to a store file, closed when it goes out of scope. A store
// is an outside file: it is opened by path, never as a URI, in SQLite's
// defensive mode with untrusted schema, without extension loading, triggers
// or views. Other connections' locks are waited for up to a time-out by
// SQLite's own handler; no callback of ours is registered.
class TSqliteConnection {
public:
    // No connection.
    TSqliteConnection() noexcept = default;
    // Opens the file; Result::SqliteErrorBase plus the code when it cannot.
    TSqliteConnection(const std::string& path, SqliteOpenMode mode);
    TSqliteConnection(TSqliteConnection&& other) noexcept;
    TSqliteConnection& operator=(TSqliteConnection&& other) noexcept;
    TSqliteConnection(const TSqliteConnection&) = delete;
    TSqliteConnection& operator=(const TSqliteConnection&) = delete;
    ~TSqliteConnection();

    bool IsOpen() const noexcept { return m_connection != nullptr; }
    // Runs statements without results (no values may be spliced in).
    void Execute(std::string_view sql);
    // A prepared statement of the text.
    TSqliteStatement Prepare(std::string_view sql);
    // The identifier SQLite gave the last inserted row.
    int64_t LastInsertRowId() const noexcept;
    // The rows the last statement changed.
    int64_t Changes() const noexcept;
    // True inside a transaction that is still open.
    bool InTransaction() const noexcept;
    // Closes now, waiting for nothing; statements must be gone.
    void Close() noexcept;

    // Counts the live connections and accessors that keep the library up:
    // the library is shut down only when neither is left.
    static void AddLibraryUser();
    static void RemoveLibraryUser() noexcept;

private:
    sqlite3* m_connection = nullptr;
};

} // namespace ZandrivelCore
