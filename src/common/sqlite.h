#pragma once

#include "common/errors.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace ombrine::sql {

// A failure of the database engine. The text names the database file and carries
// the engine's own explanation; code() is the primary SQLite result code, so that
// callers can tell a busy database from a damaged one.
class DatabaseError : public UserError
{
public:
    DatabaseError(const QString &message, int code)
        : UserError(message)
        , m_code(code)
    {
    }
    int code() const { return m_code; }
    bool busy() const;

private:
    int m_code;
};

inline constexpr std::chrono::milliseconds DEFAULT_BUSY_TIMEOUT { 20000 };

class Statement;

// One connection. Read-write connections run with full synchronous writes;
// read-only ones never create or change the file. The connection is closed by the
// destructor and may be used by one thread at a time.
class Database
{
public:
    enum class Mode { ReadWrite, ReadOnly };

    // ReadWrite creates the file when missing; ReadOnly fails when it is missing.
    explicit Database(const QString &path, Mode mode = Mode::ReadWrite,
        std::chrono::milliseconds busy_timeout = DEFAULT_BUSY_TIMEOUT);
    ~Database();
    Database(Database &&other) noexcept;
    Database &operator=(Database &&other) noexcept;
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const QString &path() const { return m_path; }
    bool read_only() const { return m_mode == Mode::ReadOnly; }

    // Runs SQL without parameters (schema, pragmas, transaction control). Values
    // never go here: bind them to a Statement.
    void execute(std::string_view sql);
    Statement prepare(std::string_view sql);

    std::int64_t last_insert_rowid() const;
    int changes() const;

    sqlite3 *handle() const { return m_db; }

    // Throws DatabaseError for `code` with the connection's message.
    [[noreturn]] void fail(int code) const;

private:
    void close() noexcept;

    sqlite3 *m_db = nullptr;
    QString m_path;
    Mode m_mode = Mode::ReadWrite;
};

// A prepared statement. Parameters are numbered from 1, columns from 0.
class Statement
{
public:
    Statement(Database &database, std::string_view sql);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&) = delete;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, std::nullptr_t);
    Statement &bind(int index, std::int64_t value);
    Statement &bind(int index, int value) { return bind(index, std::int64_t(value)); }
    Statement &bind(int index, double value);
    Statement &bind(int index, std::string_view text);
    Statement &bind(int index, const std::string &text) { return bind(index, std::string_view(text)); }
    Statement &bind(int index, const char *text) { return bind(index, std::string_view(text)); }
    Statement &bind(int index, const QString &text);
    Statement &bind_blob(int index, const QByteArray &bytes);

    // Binds every argument in order, starting at parameter 1.
    template <class... Values> Statement &bind_all(const Values &...values)
    {
        int index = 0;
        (bind(++index, values), ...);
        return *this;
    }

    // Advances to the next row; false when the statement is done.
    bool step();
    // Runs a statement that returns no rows (or ignores them).
    void run();
    // Makes the statement ready to run again; bindings are kept.
    void reset();

    bool is_null(int column) const;
    std::int64_t int64(int column) const;
    double real(int column) const;
    std::string string(int column) const;
    // Valid until the next step(), reset() or column call on this statement.
    std::string_view view(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    // Length of a column in bytes, without reading it.
    int size(int column) const;

private:
    Database *m_database;
    sqlite3_stmt *m_statement = nullptr;
};

// Runs one transaction. The destructor rolls back unless commit() ran, so an
// exception leaves the database as it was.
class Transaction
{
public:
    // Deferred takes the write lock at the first write; Immediate takes it at once,
    // so that a busy database is waited for before any work is done.
    enum class Kind { Deferred, Immediate };

    explicit Transaction(Database &database, Kind kind = Kind::Deferred);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    Database &m_database;
    bool m_open = false;
};

} // namespace ombrine::sql
