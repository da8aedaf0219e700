/*
 * Wraps the SQLite C API in three owning types. Database holds a connection, Statement holds a
 * prepared statement tied to a Database, and Transaction brackets work between BEGIN and COMMIT,
 * or ROLLBACK. Each failing call goes through Database::fail, which throws a DatabaseError whose
 * text names only the file name and whose code is the primary result code. A Statement keeps a raw
 * pointer to its Database, so that Database must outlive it and stay at the same address.
 */
#include "common/sqlite.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <utility>

namespace ombrine::sql {

namespace {

QString file_label(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Trims the text and ends it with a full stop, so "disk I/O error" becomes "disk I/O error."; an
// empty text stays empty.
QString sentence(QString text)
{
    text = text.trimmed();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

} // namespace

bool DatabaseError::busy() const
{
    // Both codes mean a lock held by another connection rather than a damaged file.
    return m_code == SQLITE_BUSY || m_code == SQLITE_LOCKED;
}

Database::Database(const QString &path, Mode mode, std::chrono::milliseconds busy_timeout)
    : m_path(path)
    , m_mode(mode)
{
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const QByteArray native = QFile::encodeName(path);
    // SQLITE_OPEN_NOMUTEX turns off SQLite's own per-connection locking, which is why a connection
    // may be used by only one thread at a time.
    const int code = sqlite3_open_v2(native.constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, and that handle carries the
        // message; a null handle means allocation failed. A throwing constructor runs no
        // destructor, so the handle is closed here by hand.
        const QString reason = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        close();
        // Masking keeps the primary code: an extended code 0x105 becomes 0x05.
        throw DatabaseError(
            sentence(QStringLiteral("Unable to open the database \"%1\": %2").arg(file_label(path), reason)),
            code & 0xff);
    }
    // With extended codes off, results compare directly against the primary codes, such as
    // SQLITE_BUSY.
    sqlite3_extended_result_codes(m_db, 0);
    sqlite3_busy_timeout(m_db, int(busy_timeout.count()));
    try {
        if (mode == Mode::ReadWrite)
            execute("PRAGMA synchronous=FULL");
    } catch (...) {
        close();
        throw;
    }
}

Database::~Database()
{
    close();
}

// The source is left with a null handle, so its destructor does nothing.
Database::Database(Database &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_path(std::move(other.m_path))
    , m_mode(other.m_mode)
{
}

Database &Database::operator=(Database &&other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_path = std::move(other.m_path);
        m_mode = other.m_mode;
    }
    return *this;
}

void Database::close() noexcept
{
    if (m_db) {
        // sqlite3_close_v2 puts off the real close until statements still open on the connection
        // are finalized.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Database::fail(int code) const
{
    // Without a connection, only the generic text for the code is available.
    const QString reason = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code));
    throw DatabaseError(
        sentence(QStringLiteral("Database error in \"%1\": %2").arg(file_label(m_path), reason)), code & 0xff);
}

void Database::execute(std::string_view sql)
{
    // sqlite3_exec wants a terminated string; the SQL here is always a literal.
    const std::string terminated(sql);
    const int code = sqlite3_exec(m_db, terminated.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        fail(code);
}

Statement Database::prepare(std::string_view sql)
{
    return Statement(*this, sql);
}

std::int64_t Database::last_insert_rowid() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

Statement::Statement(Database &database, std::string_view sql)
    : m_database(&database)
{
    // Passing the byte length lets sql be any view, not only a null-terminated one. On failure the
    // constructor throws, so no destructor runs for this statement.
    const int code = sqlite3_prepare_v2(database.handle(), sql.data(), int(sql.size()), &m_statement, nullptr);
    if (code != SQLITE_OK)
        database.fail(code);
}

Statement::~Statement()
{
    // A moved-from statement holds null, which sqlite3_finalize accepts as a no-op.
    sqlite3_finalize(m_statement);
}

Statement::Statement(Statement &&other) noexcept
    : m_database(other.m_database)
    , m_statement(std::exchange(other.m_statement, nullptr))
{
}

Statement &Statement::bind(int index, std::nullptr_t)
{
    if (const int code = sqlite3_bind_null(m_statement, index); code != SQLITE_OK)
        m_database->fail(code);
    return *this;
}

Statement &Statement::bind(int index, std::int64_t value)
{
    if (const int code = sqlite3_bind_int64(m_statement, index, value); code != SQLITE_OK)
        m_database->fail(code);
    return *this;
}

Statement &Statement::bind(int index, double value)
{
    if (const int code = sqlite3_bind_double(m_statement, index, value); code != SQLITE_OK)
        m_database->fail(code);
    return *this;
}

Statement &Statement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the temporary UTF-8 buffer in the QString
    // overload may be freed as soon as this returns.
    const int code = sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (code != SQLITE_OK)
        m_database->fail(code);
    return *this;
}

Statement &Statement::bind(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return bind(index, std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

Statement &Statement::bind_blob(int index, const QByteArray &bytes)
{
    // An empty QByteArray may have a null data pointer, which SQLite would store as NULL.
    static const char empty = 0;
    const char *data = bytes.isEmpty() ? &empty : bytes.constData();
    const int code = sqlite3_bind_blob64(m_statement, index, data, sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    if (code != SQLITE_OK)
        m_database->fail(code);
    return *this;
}

bool Statement::step()
{
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    // Resetting before the throw leaves the statement ready to run again.
    sqlite3_reset(m_statement);
    m_database->fail(code);
}

void Statement::run()
{
    // Steps past any rows until done, then resets so the statement can run again with the same
    // bindings.
    while (step()) { }
    reset();
}

void Statement::reset()
{
    sqlite3_reset(m_statement);
}

bool Statement::is_null(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::int64_t Statement::int64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

std::string Statement::string(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return data ? std::string(data, std::size_t(sqlite3_column_bytes(m_statement, column))) : std::string();
}

std::string_view Statement::view(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return data ? std::string_view(data, std::size_t(sqlite3_column_bytes(m_statement, column))) : std::string_view();
}

QString Statement::text(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    // A NULL column gives a null pointer and so a null QString; is_null tells it apart from empty
    // text.
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column)) : QString();
}

QByteArray Statement::blob(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    return data ? QByteArray(data, sqlite3_column_bytes(m_statement, column)) : QByteArray();
}

int Statement::size(int column) const
{
    return sqlite3_column_bytes(m_statement, column);
}

Transaction::Transaction(Database &database, Kind kind)
    : m_database(database)
{
    // Immediate takes the write lock now, waiting up to the connection's busy timeout if another
    // connection holds it.
    m_database.execute(kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
    m_open = true;
}

Transaction::~Transaction()
{
    // Errors are ignored here because a throw from a destructor would terminate the program.
    if (m_open)
        sqlite3_exec(m_database.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    // m_open is cleared only after COMMIT succeeds, so after a failed commit the destructor still
    // rolls back.
    m_database.execute("COMMIT");
    m_open = false;
}

} // namespace ombrine::sql
