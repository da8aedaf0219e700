/*
 * SQLite journal behind the reader protocol. It holds readers, paired devices, immutable snapshots
 * with a delivery row each, reader comments and their read marks, author comment actions with
 * their own delivery rows and per-device receipts, and write peers. Every public method opens its
 * own connection through connect(), does its work in one transaction and closes on return, so all
 * shared state lives in the file. Immediate transactions are used where a read decides a write, so
 * both see the same state. Delivery rows move from pending to sent when handed to a device, then
 * to received on acknowledgement, or to failed after a timeout; retry and resend never reset a
 * received row. open(), run by the constructor, must succeed before anything else works.
 */
#include "reader_integration/reader_store.h"

#include "reader_integration/protocol.h"
#include "reader_integration/records.h"
#include "reader_integration/strict_json.h"

#include "common/errors.h"
#include "common/ids.h"
#include "common/sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <map>
#include <set>

namespace ombrine::reader {

namespace {

using sql::Database;
using sql::Statement;
using sql::Transaction;

// Shared message for every lookup of an action id that has no comment_actions row.
constexpr const char *UNKNOWN_ACTION = "Unknown comment action";

// Run in order inside open()'s transaction. Each statement is IF NOT EXISTS, so reopening an
// existing journal changes nothing. The two triggers abort any UPDATE of a snapshot or comment
// action row, so those payloads stay exactly as first written; that is why their changing delivery
// state is kept in separate tables.
const char *const SCHEMA[] = {
    "CREATE TABLE IF NOT EXISTS metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS readers (id TEXT PRIMARY KEY, name TEXT NOT NULL, eligible INTEGER NOT NULL "
    "DEFAULT 1, email TEXT)",
    "CREATE TABLE IF NOT EXISTS devices (id TEXT PRIMARY KEY, reader_id TEXT NOT NULL REFERENCES readers(id), "
    "name TEXT NOT NULL, token_hash TEXT UNIQUE NOT NULL)",
    "CREATE TABLE IF NOT EXISTS snapshots (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE NOT NULL, "
    "author TEXT NOT NULL, reader TEXT NOT NULL, document TEXT NOT NULL, payload TEXT NOT NULL, source TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS deliveries (snapshot TEXT PRIMARY KEY REFERENCES snapshots(id), state TEXT NOT NULL, "
    "updated REAL NOT NULL, error TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS comments (id TEXT PRIMARY KEY, document TEXT NOT NULL, payload TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS comment_reads (comment TEXT PRIMARY KEY REFERENCES comments(id))",
    "CREATE TABLE IF NOT EXISTS thread_receipts (device TEXT NOT NULL, comment TEXT NOT NULL, revision TEXT NOT NULL, "
    "PRIMARY KEY (device, comment))",
    "CREATE TABLE IF NOT EXISTS device_receipts (device TEXT NOT NULL, snapshot TEXT NOT NULL, "
    "PRIMARY KEY (device, snapshot))",
    "CREATE TABLE IF NOT EXISTS comment_actions (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE NOT NULL, "
    "comment TEXT NOT NULL, reader TEXT NOT NULL, document TEXT NOT NULL, payload TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS action_deliveries (action TEXT PRIMARY KEY REFERENCES comment_actions(id), "
    "state TEXT NOT NULL, updated REAL NOT NULL, error TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS action_receipts (device TEXT NOT NULL, action TEXT NOT NULL, "
    "PRIMARY KEY (device, action))",
    "CREATE TABLE IF NOT EXISTS write_peers (device TEXT PRIMARY KEY, name TEXT NOT NULL, fingerprint TEXT NOT NULL, "
    "role TEXT NOT NULL, paired REAL NOT NULL)",
    "CREATE INDEX IF NOT EXISTS comment_actions_reader_seq ON comment_actions(reader, seq)",
    "CREATE INDEX IF NOT EXISTS comment_actions_document_seq ON comment_actions(document, seq)",
    "CREATE TRIGGER IF NOT EXISTS immutable_snapshot BEFORE UPDATE ON snapshots "
    "BEGIN SELECT RAISE(ABORT, 'immutable snapshot'); END",
    "CREATE TRIGGER IF NOT EXISTS immutable_comment_action BEFORE UPDATE ON comment_actions "
    "BEGIN SELECT RAISE(ABORT, 'immutable comment action'); END",
};

// Columns the operations rely on; a file whose tables lack one is not ours.
const std::map<std::string, std::set<std::string>> &expected_columns()
{
    // Built once on first use and shared by later opens. Each table maps to the columns the
    // queries below name. Extra columns are tolerated; only a missing one makes open() fail.
    static const std::map<std::string, std::set<std::string>> columns {
        { "metadata", { "key", "value" } },
        { "readers", { "id", "name", "eligible", "email" } },
        { "devices", { "id", "reader_id", "name", "token_hash" } },
        { "snapshots", { "seq", "id", "author", "reader", "document", "payload", "source" } },
        { "deliveries", { "snapshot", "state", "updated", "error" } },
        { "comments", { "id", "document", "payload" } },
        { "comment_reads", { "comment" } },
        { "thread_receipts", { "device", "comment", "revision" } },
        { "device_receipts", { "device", "snapshot" } },
        { "comment_actions", { "seq", "id", "comment", "reader", "document", "payload" } },
        { "action_deliveries", { "action", "state", "updated", "error" } },
        { "action_receipts", { "device", "action" } },
        { "write_peers", { "device", "name", "fingerprint", "role", "paired" } },
    };
    return columns;
}

std::set<std::string> columns_of(Database &database, const std::string &table)
{
    std::set<std::string> names;
    Statement info = database.prepare("SELECT name FROM pragma_table_info(?)");
    info.bind(1, table);
    while (info.step())
        names.insert(info.string(0));
    return names;
}

// Default clock: seconds since the epoch as a double. Delivery times and timeout arithmetic
// therefore keep fractions of a second.
double system_seconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Stored payloads are ours, but a damaged row must not become a crash.
std::optional<Json> stored_json(std::string_view text)
{
    // Any parse failure becomes nullopt. Listings use this to skip or blank one damaged row
    // instead of failing the whole list.
    try {
        return parse_strict_json(text, DAMAGED_RECORD);
    } catch (const UserError &) {
        return std::nullopt;
    }
}

// Strict form for lookups of one named record. A damaged payload throws a UserError with
// DAMAGED_RECORD instead of looking like a missing row.
Json stored_json_or_fail(std::string_view text)
{
    return parse_strict_json(text, DAMAGED_RECORD);
}

// Reads a row selected with DELIVERY_COLUMNS by position, so the column order there and here must
// match. A damaged payload becomes a null Json, and the delivery is still listed.
ActionDelivery delivery_from(const Statement &row)
{
    ActionDelivery delivery;
    delivery.id = row.string(0);
    delivery.comment = row.string(1);
    delivery.reader = row.string(2);
    delivery.document = row.string(3);
    delivery.payload = stored_json(row.view(4)).value_or(Json());
    delivery.state = row.string(5);
    delivery.updated = row.real(6);
    delivery.error = row.string(7);
    return delivery;
}

// Ends with a space so callers can append a WHERE or ORDER BY clause directly. The inner join
// leaves out actions that have no delivery row.
constexpr const char *DELIVERY_COLUMNS = "SELECT a.id, a.comment, a.reader, a.document, a.payload, d.state, d.updated, "
                                         "d.error FROM comment_actions a JOIN action_deliveries d ON d.action = a.id ";

// Upsert: it creates the delivery row of a new action, or overwrites state, time and error of an
// existing one. It runs inside the caller's transaction and commits nothing itself.
void set_action_delivery(Database &database, const std::string &action, const char *state, double updated,
    const std::string &error)
{
    database.prepare("INSERT INTO action_deliveries (action, state, updated, error) VALUES (?, ?, ?, ?) "
                     "ON CONFLICT(action) DO UPDATE SET state = excluded.state, updated = excluded.updated, "
                     "error = excluded.error")
        .bind_all(action, state, updated, error)
        .run();
}

bool action_exists(Database &database, const std::string &action)
{
    Statement row = database.prepare("SELECT 1 FROM comment_actions WHERE id = ?");
    row.bind(1, action);
    return row.step();
}

// nullopt when the action has no delivery row. retry_comment_action treats that the same as any
// state other than received.
std::optional<std::string> action_state(Database &database, const std::string &action)
{
    Statement row = database.prepare("SELECT state FROM action_deliveries WHERE action = ?");
    row.bind(1, action);
    if (!row.step())
        return std::nullopt;
    return row.string(0);
}

// Parents are created with default permissions, then the folder itself with mode 0700 through
// mkdir, so it is private from the moment it exists. A failed mkdir is only an error if the folder
// is still absent afterwards, which covers another process creating it in between.
void make_private_folder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return;
    QDir().mkpath(info.absolutePath());
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && !QFileInfo(folder).isDir())
        throw UserError(QStringLiteral("Unable to create the reader folder \"%1\".").arg(folder));
}

// O_CREAT|O_EXCL with mode 0600 creates the file only when it is absent, so SQLite later opens a
// file that already has owner-only permissions. An existing file is left untouched. The descriptor
// is closed at once; only the file and its mode are needed.
void make_private_file(const QString &path)
{
    if (QFileInfo::exists(path))
        return;
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor >= 0)
        ::close(descriptor);
}

} // namespace

// True when row `id` of `table` has `owner` in `owner_column`. The table and column names are
// joined into the SQL text, while the two values are bound. The callers below pass fixed literals
// for the names.
bool owned_by(sql::Database &database, const char *table, const char *owner_column, const std::string &id,
    const std::string &owner)
{
    Statement row = database.prepare(
        std::string("SELECT 1 FROM ") + table + " WHERE id = ? AND " + owner_column + " = ?");
    row.bind_all(id, owner);
    return row.step();
}

// Delegates with default Options, so the clock falls back to system time.
ReaderStore::ReaderStore(const QString &folder)
    : ReaderStore(folder, Options {})
{
}

// The folder is made absolute, and the database is reader.sqlite inside it. A supplied clock
// replaces system_seconds for every stored time. Because open() runs here, a constructed store has
// a checked schema and an author id, or the constructor threw.
ReaderStore::ReaderStore(const QString &folder, Options options)
    : m_folder(QDir(folder).absolutePath())
    , m_database_path(QDir(m_folder).filePath(QStringLiteral("reader.sqlite")))
    , m_options(std::move(options))
{
    if (!m_options.clock)
        m_options.clock = system_seconds;
    open();
}

ReaderStore::~ReaderStore() = default;

void ReaderStore::open()
{
    // Folder and file exist with private modes before SQLite first opens the path.
    make_private_folder(m_folder);
    make_private_file(m_database_path);
    Database database = connect();
    {
        // Everything in one transaction: a file that is not a journal of ours
        // fails here and is rolled back untouched.
        Transaction transaction(database, Transaction::Kind::Immediate);
        for (const char *statement : SCHEMA)
            database.execute(statement);
        // A readers table without an email column gets one here, before the column check below
        // would reject it.
        if (!columns_of(database, "readers").count("email"))
            database.execute("ALTER TABLE readers ADD COLUMN email TEXT");
        // Unique on lower(email), so two spellings differing only in case conflict. The partial
        // WHERE lets any number of readers without an email coexist.
        database.execute(
            "CREATE UNIQUE INDEX IF NOT EXISTS readers_email_unique ON readers(lower(email)) WHERE email IS NOT NULL");
        // The first missing column throws, and the transaction rolls back, so a foreign file keeps
        // its original contents.
        for (const auto &[table, wanted] : expected_columns()) {
            const std::set<std::string> present = columns_of(database, table);
            for (const std::string &column : wanted)
                if (!present.count(column))
                    throw UserError(QStringLiteral("The reader journal \"%1\" has an unexpected layout.")
                                        .arg(QFileInfo(m_database_path).fileName()));
        }
        // INSERT OR IGNORE stores a fresh uid only when no author_id row exists. An existing id is
        // kept on every later open, so the installation's identity stays fixed. The value read
        // back must canonicalize as a UUID; anything else means the file is not a journal of ours.
        database.prepare("INSERT OR IGNORE INTO metadata (key, value) VALUES ('author_id', ?)").bind(1, uid()).run();
        Statement author = database.prepare("SELECT value FROM metadata WHERE key = 'author_id'");
        const std::optional<std::string> id = author.step() ? canonical_uuid(author.string(0)) : std::nullopt;
        if (!id)
            throw UserError(QStringLiteral("The reader journal \"%1\" has an unexpected layout.")
                                .arg(QFileInfo(m_database_path).fileName()));
        m_author_id = *id;
        transaction.commit();
    }
    // Readers (the GUI's refresh) then never wait for the bridge's writes. Only
    // after a successful open, so that a file that is not ours stays as it was.
    try {
        database.execute("PRAGMA journal_mode=WAL");
    } catch (const sql::DatabaseError &) {
        // Another connection is busy: the rollback journal serves just as safely.
    }
}

// Each call gets its own connection with the configured busy timeout, so concurrent callers wait
// for locks instead of failing at once. SQLite applies foreign_keys per connection, so it is
// switched on at every connect.
Database ReaderStore::connect() const
{
    Database database(m_database_path, Database::Mode::ReadWrite, m_options.busy_timeout);
    database.execute("PRAGMA foreign_keys=ON");
    return database;
}

// Only eligible readers are listed, sorted by name, then email, then id, so ties keep a stable
// order.
std::vector<ReaderEntry> ReaderStore::readers() const
{
    Database database = connect();
    Transaction transaction(database);
    std::vector<ReaderEntry> listed;
    Statement rows = database.prepare("SELECT id, name, email FROM readers WHERE eligible = 1 ORDER BY name, email, id");
    while (rows.step())
        listed.push_back({ rows.string(0), rows.string(1), rows.string(2) });
    transaction.commit();
    return listed;
}

std::string ReaderStore::add_reader(const std::string &email, const std::string &name)
{
    constexpr const char *INVALID_EMAIL = "Enter a valid reader email address";
    try {
        text(Json(email), 320, false);
    } catch (const UserError &) {
        throw UserError(INVALID_EMAIL);
    }
    const QString address = QString::fromStdString(std::string(trimmed(email))).toLower();
    static const QRegularExpression form(
        QStringLiteral(R"(\A[^@\s]+@[^@\s]+\.[^@\s]+\z)"), QRegularExpression::UseUnicodePropertiesOption);
    if (!form.match(address).hasMatch())
        throw UserError(INVALID_EMAIL);
    const std::string lowered = address.toStdString();
    std::string shown = std::string(trimmed(name));
    if (shown.empty())
        shown = lowered;
    else
        text(Json(shown), MAX_NAME, false);

    constexpr const char *DUPLICATE = "A reader with this email address is already in your reader list";
    Database database = connect();
    // Immediate, so the duplicate check and the insert happen against the same state even with
    // concurrent writers.
    Transaction transaction(database, Transaction::Kind::Immediate);
    Statement existing = database.prepare("SELECT 1 FROM readers WHERE lower(email) = lower(?)");
    existing.bind(1, lowered);
    if (existing.step())
        throw UserError(DUPLICATE);
    const std::string id = uid();
    // A constraint error from the insert is reported as a duplicate too. Any other database error
    // propagates, and nothing is committed.
    try {
        database.prepare("INSERT INTO readers (id, name, eligible, email) VALUES (?, ?, 1, ?)")
            .bind_all(id, shown, lowered)
            .run();
    } catch (const sql::DatabaseError &error) {
        if (error.code() == SQLITE_CONSTRAINT) // the unique e-mail index
            throw UserError(DUPLICATE);
        throw;
    }
    transaction.commit();
    return id;
}

// Both ids are normalized by identifier(). With foreign keys on, an unknown reader makes the
// insert fail. Because token_hash is UNIQUE, two devices can never share one hash.
void ReaderStore::add_device(
    const std::string &device_id, const std::string &reader_id, const std::string &name, const std::string &token_hash)
{
    const std::string device = identifier(device_id);
    const std::string reader = identifier(reader_id);
    Database database = connect();
    Transaction transaction(database);
    database.prepare("INSERT INTO devices (id, reader_id, name, token_hash) VALUES (?, ?, ?, ?)")
        .bind_all(device, reader, name, token_hash)
        .run();
    transaction.commit();
}

// Lenient parse: a damaged payload gives nullopt rather than an error.
std::optional<Json> ReaderStore::parse_record(std::string_view payload)
{
    return stored_json(payload);
}

// rowid order is insertion order, so the list runs oldest first. Payloads are returned as raw
// text, so a caller can compare a comment's stored record with an earlier one without parsing it.
std::vector<ReaderStore::StoredComment> ReaderStore::stored_comments(const std::string &document_id) const
{
    const std::string document = identifier(document_id);
    Database database = connect();
    Transaction transaction(database);
    std::vector<StoredComment> listed;
    Statement rows = database.prepare("SELECT id, payload FROM comments WHERE document = ? ORDER BY rowid");
    rows.bind(1, document);
    while (rows.step())
        listed.push_back({ rows.string(0), rows.string(1) });
    transaction.commit();
    return listed;
}

// Damaged rows are skipped silently, so this can return fewer entries than stored_comments.
std::vector<Json> ReaderStore::comments(const std::string &document_id) const
{
    std::vector<Json> listed;
    for (const StoredComment &stored : stored_comments(document_id))
        if (std::optional<Json> record = stored_json(stored.payload))
            listed.push_back(std::move(*record));
    return listed;
}

// Unlike comments(), a damaged payload here throws.
std::optional<Json> ReaderStore::comment(const std::string &comment_id) const
{
    const std::string id = identifier(comment_id);
    Database database = connect();
    Statement row = database.prepare("SELECT payload FROM comments WHERE id = ?");
    row.bind(1, id);
    if (!row.step())
        return std::nullopt;
    return stored_json_or_fail(row.view(0));
}

// Newest first. The flag is true when the comment has no comment_reads row, that is, when it is
// unread.
std::vector<Notification> ReaderStore::notifications() const
{
    Database database = connect();
    Transaction transaction(database);
    std::vector<Notification> listed;
    Statement rows = database.prepare("SELECT c.payload, r.comment IS NULL FROM comments c "
                                      "LEFT JOIN comment_reads r ON r.comment = c.id ORDER BY c.rowid DESC");
    while (rows.step())
        if (std::optional<Json> record = stored_json(rows.view(0)))
            listed.push_back({ std::move(*record), rows.int64(1) != 0 });
    transaction.commit();
    return listed;
}

// SUM of the IS NULL test counts unread comments, and COALESCE turns the NULL sum of an empty
// table into 0. For example, 3 comments with 1 read give {3, 2}.
ReaderStore::CommentCounts ReaderStore::comment_counts() const
{
    Database database = connect();
    // Comments are checked before they are stored; counting them reads no payload.
    Statement row = database.prepare("SELECT COUNT(*), COALESCE(SUM(r.comment IS NULL), 0) FROM comments c "
                                     "LEFT JOIN comment_reads r ON r.comment = c.id");
    if (!row.step())
        return {};
    return { int(row.int64(0)), int(row.int64(1)) };
}

// INSERT ... SELECT writes only when the comment exists, so an unknown id changes nothing and
// raises no foreign key error. OR IGNORE makes a repeated mark harmless.
void ReaderStore::mark_read(const std::string &comment_id)
{
    const std::string id = identifier(comment_id);
    Database database = connect();
    Transaction transaction(database);
    database.prepare("INSERT OR IGNORE INTO comment_reads (comment) SELECT id FROM comments WHERE id = ?")
        .bind(1, id)
        .run();
    transaction.commit();
}

// True only when some paired device belongs to a reader who has been sent at least one snapshot.
bool ReaderStore::notifications_enabled() const
{
    Database database = connect();
    Statement row = database.prepare("SELECT EXISTS (SELECT 1 FROM devices d WHERE EXISTS "
                                     "(SELECT 1 FROM snapshots s WHERE s.reader = d.reader_id))");
    return row.step() && row.int64(0) != 0;
}

// Strict lookup: an unknown id gives nullopt, a damaged payload throws.
std::optional<Json> ReaderStore::snapshot(const std::string &snapshot_id) const
{
    const std::string id = identifier(snapshot_id);
    Database database = connect();
    Statement row = database.prepare("SELECT payload FROM snapshots WHERE id = ?");
    row.bind(1, id);
    if (!row.step())
        return std::nullopt;
    return stored_json_or_fail(row.view(0));
}

// Newest (highest seq) snapshot from this installation's author to this reader for this document
// whose delivery is received. Snapshots still pending, sent or failed are ignored.
std::optional<SnapshotRow> ReaderStore::latest_received(const std::string &reader_id, const std::string &document_id) const
{
    const std::string reader = identifier(reader_id);
    const std::string document = identifier(document_id);
    Database database = connect();
    Transaction transaction(database);
    Statement row = database.prepare("SELECT s.seq, s.id, s.author, s.reader, s.document, s.payload, s.source "
                                     "FROM snapshots s JOIN deliveries d ON d.snapshot = s.id "
                                     "WHERE s.author = ? AND s.reader = ? AND s.document = ? AND d.state = 'received' "
                                     "ORDER BY s.seq DESC LIMIT 1");
    row.bind_all(m_author_id, reader, document);
    if (!row.step())
        return std::nullopt;
    SnapshotRow found { row.int64(0), row.string(1), row.string(2), row.string(3), row.string(4), row.string(5),
        row.string(6) };
    transaction.commit();
    return found;
}

// Idempotent by action id. The action is parsed and its author must match this installation. Then,
// in one Immediate transaction, it is checked against the stored comment: comment, snapshot,
// document and reader ids in the stored payload must each canonicalize to the action's own, and
// the comment row's document column must agree as well.
std::string ReaderStore::queue_comment_action(const Json &value)
{
    const CommentAction action = CommentAction::parse(value);
    if (action.author_id != m_author_id)
        throw UserError("Comment action author identity does not match this Ombrine installation");
    const Json record = action.to_json();

    Database database = connect();
    Transaction transaction(database, Transaction::Kind::Immediate);
    {
        Statement row = database.prepare("SELECT document, payload FROM comments WHERE id = ?");
        row.bind(1, action.comment_id);
        if (!row.step())
            throw UserError("Unknown reader comment");
        const Json stored = stored_json_or_fail(row.view(1));
        // A missing key, a non-string value or a non-UUID value compares as "" and so never
        // matches.
        const auto same = [&stored](const char *key, const std::string &expected) {
            const Json *value = member_or_null(stored, key);
            return value && value->is_string()
                && canonical_uuid(value->get_ref<const std::string &>()).value_or("") == expected;
        };
        if (!same("comment_id", action.comment_id))
            throw UserError("Reader comment identity mismatch");
        if (!same("snapshot_id", action.snapshot_id))
            throw UserError("Comment action snapshot does not match reader feedback");
        if (!same("document_id", action.document_id))
            throw UserError("Comment action document does not match reader feedback");
        if (!same("reader_id", action.reader_id))
            throw UserError("Comment action reader does not match reader feedback");
        if (row.string(0) != action.document_id)
            throw UserError("Stored reader comment belongs to another document");
    }
    {
        Statement existing = database.prepare("SELECT payload FROM comment_actions WHERE id = ?");
        existing.bind(1, action.action_id);
        // Same id: the stored and new records are compared as parsed values. A damaged stored
        // payload never matches and is reported as a different action. A match only ensures a
        // delivery row exists; INSERT OR IGNORE leaves an existing state, even received, as it is.
        if (existing.step()) {
            if (stored_json(existing.view(0)) != std::optional<Json>(record))
                throw UserError("Comment action ID already belongs to a different action");
            database
                .prepare("INSERT OR IGNORE INTO action_deliveries (action, state, updated, error) "
                         "VALUES (?, 'pending', ?, '')")
                .bind_all(action.action_id, clock())
                .run();
            transaction.commit();
            return action.action_id;
        }
    }
    // New action. Its row can never be updated (see the trigger), so its delivery state starts as
    // a separate pending row.
    database
        .prepare("INSERT INTO comment_actions (id, comment, reader, document, payload) VALUES (?, ?, ?, ?, ?)")
        .bind_all(action.action_id, action.comment_id, action.reader_id, action.document_id,
            encoded(record).toStdString())
        .run();
    set_action_delivery(database, action.action_id, "pending", clock(), {});
    transaction.commit();
    return action.action_id;
}

// Strict lookup, like snapshot().
std::optional<Json> ReaderStore::comment_action(const std::string &action_id) const
{
    const std::string id = identifier(action_id);
    Database database = connect();
    Statement row = database.prepare("SELECT payload FROM comment_actions WHERE id = ?");
    row.bind(1, id);
    if (!row.step())
        return std::nullopt;
    return stored_json_or_fail(row.view(0));
}

// nullopt both for an unknown action and for an action with no delivery row, because of the inner
// join.
std::optional<ActionDelivery> ReaderStore::comment_action_delivery(const std::string &action_id) const
{
    const std::string id = identifier(action_id);
    Database database = connect();
    Statement row = database.prepare(std::string(DELIVERY_COLUMNS) + "WHERE a.id = ?");
    row.bind(1, id);
    if (!row.step())
        return std::nullopt;
    return delivery_from(row);
}

// Newest first by seq.
std::vector<ActionDelivery> ReaderStore::comment_action_deliveries() const
{
    Database database = connect();
    Transaction transaction(database);
    std::vector<ActionDelivery> listed;
    Statement rows = database.prepare(std::string(DELIVERY_COLUMNS) + "ORDER BY a.seq DESC");
    while (rows.step())
        listed.push_back(delivery_from(rows));
    transaction.commit();
    return listed;
}

// The state must be one of ACTION_DELIVERY_STATES and the error must pass the text check with a
// limit of 2000. Existence is checked in the same transaction as the write, so an unknown id
// throws and writes nothing.
void ReaderStore::set_comment_action_state(const std::string &action_id, const std::string &state, const std::string &error)
{
    if (!one_of(ACTION_DELIVERY_STATES, state))
        throw UserError("Unknown comment action delivery state");
    try {
        text(Json(error), 2000, true);
    } catch (const UserError &) {
        throw UserError("Invalid comment action delivery error");
    }
    const std::string id = identifier(action_id);
    Database database = connect();
    Transaction transaction(database, Transaction::Kind::Immediate);
    if (!action_exists(database, id))
        throw UserError(UNKNOWN_ACTION);
    set_action_delivery(database, id, state.c_str(), clock(), error);
    transaction.commit();
}

// Any action not received, including failed ones and those with no delivery row, goes back to
// pending with a fresh time and a cleared error. The fresh time keeps expire_comment_actions from
// failing it again at once. A received action is left unchanged.
void ReaderStore::retry_comment_action(const std::string &action_id)
{
    const std::string id = identifier(action_id);
    Database database = connect();
    Transaction transaction(database, Transaction::Kind::Immediate);
    if (!action_exists(database, id))
        throw UserError(UNKNOWN_ACTION);
    if (action_state(database, id) != std::optional<std::string>("received"))
        set_action_delivery(database, id, "pending", clock(), {});
    transaction.commit();
}

// Looks only at this reader's oldest action that the device has not receipted. A missing delivery
// row counts as pending. Handing an action out marks it sent and refreshes its time, which
// restarts its timeout. An action already received (from another device) is returned without a
// state change.
std::optional<QueuedAction> ReaderStore::next_comment_action(const std::string &device_id, const std::string &reader_id)
{
    const std::string device = identifier(device_id);
    const std::string reader = identifier(reader_id);
    Database database = connect();
    Transaction transaction(database, Transaction::Kind::Immediate);
    Statement row = database.prepare("SELECT a.id, a.payload, d.state FROM comment_actions a "
                                     "LEFT JOIN action_deliveries d ON d.action = a.id WHERE a.reader = ? AND NOT EXISTS "
                                     "(SELECT 1 FROM action_receipts r WHERE r.device = ? AND r.action = a.id) "
                                     "ORDER BY a.seq LIMIT 1");
    row.bind_all(reader, device);
    if (!row.step())
        return std::nullopt;
    // A failed action blocks the later ones, so that actions arrive in order.
    const std::string state = row.is_null(2) ? std::string("pending") : row.string(2);
    // Failed at the head blocks everything behind it for this device until retry_comment_action
    // resets it.
    if (state == "failed")
        return std::nullopt;
    QueuedAction next { row.string(0), stored_json_or_fail(row.view(1)) };
    if (state != "received")
        set_action_delivery(database, next.id, "sent", clock(), {});
    transaction.commit();
    return next;
}

// Both the action and the device must belong to the reader, checked in the same transaction;
// otherwise nothing is written. Receipts are per device, and OR IGNORE makes a repeat harmless.
// Delivery state is per action, so one device's acknowledgement marks the action received for all
// of them. Each call rewrites the received time.
std::string ReaderStore::acknowledge_comment_action(
    const std::string &device_id, const std::string &reader_id, const std::string &action_id)
{
    const std::string device = identifier(device_id);
    const std::string reader = identifier(reader_id);
    const std::string action = identifier(action_id);
    Database database = connect();
    Transaction transaction(database, Transaction::Kind::Immediate);
    if (!owned_by(database, "comment_actions", "reader", action, reader))
        throw UserError("Unknown recipient comment action");
    if (!owned_by(database, "devices", "reader_id", device, reader))
        throw UserError("Device does not belong to this reader");
    database.prepare("INSERT OR IGNORE INTO action_receipts (device, action) VALUES (?, ?)")
        .bind_all(device, action)
        .run();
    set_action_delivery(database, action, "received", clock(), {});
    transaction.commit();
    return action;
}

void ReaderStore::expire_comment_actions(double age_seconds)
{
    // The negated comparison also rejects NaN, since NaN > 0 is false.
    if (!(age_seconds > 0))
        throw UserError("Invalid comment action timeout");
    const double now = clock();
    Database database = connect();
    Transaction transaction(database, Transaction::Kind::Immediate);
    // Only pending or sent rows older than the cutoff fail. For example, age 600 at now 10000
    // fails rows last updated before 9400. Their time is set to now, unlike delivery_status, which
    // keeps the old time.
    database
        .prepare("UPDATE action_deliveries SET state = 'failed', error = ?, updated = ? "
                 "WHERE state IN ('pending', 'sent') AND updated < ?")
        .bind_all(NO_RECEIPT, now, now - age_seconds)
        .run();
    transaction.commit();
}

// LEFT JOIN, so a device whose reader row is gone is still found, with an empty reader name.
std::optional<PairedDevice> ReaderStore::device(const std::string &device_id) const
{
    const std::string id = identifier(device_id);
    Database database = connect();
    Statement row = database.prepare("SELECT d.id, d.reader_id, d.name, d.token_hash, coalesce(r.name, '') "
                                     "FROM devices d LEFT JOIN readers r ON r.id = d.reader_id WHERE d.id = ?");
    row.bind(1, id);
    if (!row.step())
        return std::nullopt;
    return PairedDevice { row.string(0), row.string(1), row.string(2), row.string(3), row.string(4) };
}

// The inner join requires an existing, eligible reader. A token of a device whose reader is
// ineligible or gone finds nothing.
std::optional<PairedDevice> ReaderStore::device_by_token_hash(const std::string &token_hash) const
{
    Database database = connect();
    Statement row = database.prepare("SELECT d.id, d.reader_id, d.name, d.token_hash, r.name FROM devices d "
                                     "JOIN readers r ON r.id = d.reader_id WHERE d.token_hash = ? AND r.eligible = 1");
    row.bind(1, token_hash);
    if (!row.step())
        return std::nullopt;
    return PairedDevice { row.string(0), row.string(1), row.string(2), row.string(3), row.string(4) };
}

// Sorted by device name, then id. Devices without a reader row get an empty reader name.
std::vector<PairedDevice> ReaderStore::devices() const
{
    Database database = connect();
    Statement row = database.prepare("SELECT d.id, d.reader_id, d.name, d.token_hash, coalesce(r.name, '') "
                                     "FROM devices d LEFT JOIN readers r ON r.id = d.reader_id ORDER BY d.name, d.id");
    std::vector<PairedDevice> found;
    while (row.step())
        found.push_back({ row.string(0), row.string(1), row.string(2), row.string(3), row.string(4) });
    return found;
}

bool ReaderStore::has_devices() const
{
    Database database = connect();
    Statement row = database.prepare("SELECT 1 FROM devices LIMIT 1");
    return row.step();
}

// Deletes only the device row; its rows in the receipt tables stay. An unknown id changes nothing.
void ReaderStore::revoke_device(const std::string &device_id)
{
    const std::string id = identifier(device_id);
    Database database = connect();
    Transaction transaction(database);
    database.prepare("DELETE FROM devices WHERE id = ?").bind(1, id).run();
    transaction.commit();
}

// Oldest snapshot for this reader that the device has not receipted. Failed snapshots are skipped
// rather than blocking later ones, unlike comment actions. Handing one out marks it sent with a
// fresh time, unless it is already received.
std::optional<Json> ReaderStore::next_device_snapshot(const std::string &device_id, const std::string &reader_id)
{
    const std::string device = identifier(device_id);
    const std::string reader = identifier(reader_id);
    Database database = connect();
    Transaction transaction(database, Transaction::Kind::Immediate);
    Statement row = database.prepare("SELECT s.id, s.payload, d.state FROM snapshots s "
                                     "JOIN deliveries d ON d.snapshot = s.id WHERE s.reader = ? "
                                     "AND d.state IN ('pending', 'sent', 'received') AND NOT EXISTS "
                                     "(SELECT 1 FROM device_receipts r WHERE r.device = ? AND r.snapshot = s.id) "
                                     "ORDER BY s.seq LIMIT 1");
    row.bind_all(reader, device);
    if (!row.step())
        return std::nullopt;
    const std::string id = row.string(0);
    Json payload = stored_json_or_fail(row.view(1));
    if (row.string(2) != "received")
        database.prepare("UPDATE deliveries SET state = 'sent', updated = ? WHERE snapshot = ?")
            .bind_all(clock(), id)
            .run();
    transaction.commit();
    return payload;
}

// OR IGNORE makes a repeated receipt harmless. The snapshot's delivery state is not touched here.
void ReaderStore::record_device_receipt(const std::string &device_id, const std::string &snapshot_id)
{
    const std::string device = identifier(device_id);
    const std::string snapshot = identifier(snapshot_id);
    Database database = connect();
    Transaction transaction(database);
    database.prepare("INSERT OR IGNORE INTO device_receipts (device, snapshot) VALUES (?, ?)")
        .bind_all(device, snapshot)
        .run();
    transaction.commit();
}

// Resets a snapshot that is not yet received to pending, with a fresh time and a cleared error. An
// unknown id or a received snapshot changes nothing.
void ReaderStore::resend_snapshot(const std::string &snapshot_id)
{
    const std::string id = identifier(snapshot_id);
    Database database = connect();
    Transaction transaction(database, Transaction::Kind::Immediate);
    database
        .prepare("UPDATE deliveries SET state = 'pending', updated = ?, error = '' "
                 "WHERE snapshot = ? AND state <> 'received'")
        .bind_all(clock(), id)
        .run();
    transaction.commit();
}

// True while any snapshot still awaits a receipt.
bool ReaderStore::has_waiting_deliveries() const
{
    Database database = connect();
    Statement row = database.prepare("SELECT 1 FROM deliveries WHERE state IN ('pending', 'sent') LIMIT 1");
    return row.step();
}

// Expires stale deliveries first, then lists all of them, in one transaction so the list already
// shows the result. Newest first. A damaged payload becomes a null Json, and the delivery is still
// listed.
std::vector<SnapshotDelivery> ReaderStore::delivery_status(double age_seconds)
{
    const double now = clock();
    Database database = connect();
    Transaction transaction(database, Transaction::Kind::Immediate);
    // The time is kept, so the list still says when it was last sent.
    database
        .prepare("UPDATE deliveries SET state = 'failed', error = ? WHERE state IN ('pending', 'sent') AND updated < ?")
        .bind_all(NO_RECEIPT, now - age_seconds)
        .run();
    Statement row = database.prepare("SELECT s.id, s.reader, s.document, s.payload, d.state, d.error "
                                     "FROM snapshots s JOIN deliveries d ON d.snapshot = s.id ORDER BY s.seq DESC");
    std::vector<SnapshotDelivery> found;
    while (row.step())
        found.push_back({ row.string(0), row.string(1), row.string(2), stored_json(row.view(3)).value_or(Json()),
            row.string(4), row.string(5) });
    transaction.commit();
    return found;
}

// Sorted by name only.
std::vector<WritePeerRecord> ReaderStore::write_peers() const
{
    Database database = connect();
    Statement row = database.prepare("SELECT device, name, fingerprint, role, paired FROM write_peers ORDER BY name");
    std::vector<WritePeerRecord> found;
    while (row.step())
        found.push_back({ row.string(0), row.string(1), row.string(2), row.string(3), row.real(4) });
    return found;
}

// Upsert keyed by device: re-adding a peer replaces its name, fingerprint and role. The paired
// time is taken from the store's clock at this call; peer.paired is not used.
void ReaderStore::add_write_peer(const WritePeerRecord &peer)
{
    const std::string device = identifier(peer.device);
    Database database = connect();
    Transaction transaction(database, Transaction::Kind::Immediate);
    database
        .prepare("INSERT INTO write_peers (device, name, fingerprint, role, paired) VALUES (?, ?, ?, ?, ?) "
                 "ON CONFLICT(device) DO UPDATE SET name = excluded.name, fingerprint = excluded.fingerprint, "
                 "role = excluded.role, paired = excluded.paired")
        .bind_all(device, peer.name, peer.fingerprint, peer.role, clock())
        .run();
    transaction.commit();
}

// An unknown device changes nothing.
void ReaderStore::forget_write_peer(const std::string &device_id)
{
    const std::string device = identifier(device_id);
    Database database = connect();
    Transaction transaction(database);
    database.prepare("DELETE FROM write_peers WHERE device = ?").bind(1, device).run();
    transaction.commit();
}

} // namespace ombrine::reader
