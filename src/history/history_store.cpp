/*
 * Stores the versions of each project in an SQLite database in a history folder, keyed by the
 * manifest's projectId. register_document links that identity to a file path and device/inode key,
 * and forks to a new identity when a different file carries it. append packs a snapshot, skips it
 * when its fingerprint matches an intact newest version, and retries its optimistic comparison
 * when another writer appended meanwhile. It then thins older versions into hourly, daily or
 * weekly buckets. A mutex guards the per-instance caches of verified payloads, last appended texts
 * and last thinning times, which let the append and thinning paths avoid unpacking again.
 */
#include "history/history_store.h"

#include "history/manual_versions.h"
#include "history/payload.h"
#include "history/views.h"

#include "model/package.h"

#include "common/errors.h"
#include "common/ids.h"
#include "common/sqlite.h"
#include "common/words.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <set>
#include <tuple>
#include <unordered_map>

namespace ombrine::history {

namespace {

using sql::Database;
using sql::Statement;
using sql::Transaction;

// Ages in seconds that choose the thinning bucket: an hour, a day, a week and ninety days.
constexpr double HOUR = 3600;
constexpr double DAY = 86400;
constexpr double WEEK = 604800;
constexpr double NINETY_DAYS = 7776000;
// Thinning runs at most once an hour per document, as measured by this instance's last run.
constexpr double THINNING_INTERVAL = HOUR;
// Optimistic rounds before a write gives up waiting for the history to hold still.
constexpr int ATTEMPTS = 3;

double system_seconds()
{
    using namespace std::chrono;
    // Seconds since the Unix epoch, including fractions. This is the clock used when none is
    // given.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

QString normalised_path(const QString &path)
{
    // Existing files resolve through links. Missing ones fall back to a cleaned absolute path. On
    // Windows the result is lowercased with native separators, so paths that differ only in case
    // compare equal.
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    QString normal = info.canonicalFilePath(); // resolves links when the file exists
    if (normal.isEmpty())
        normal = QDir::cleanPath(info.absoluteFilePath());
#ifdef Q_OS_WIN
    normal = QDir::toNativeSeparators(normal).toLower();
#endif
    return normal;
}

// Device and inode: the same file keeps them across a move or rename.
QString file_key(const QString &normal_path)
{
    if (normal_path.isEmpty())
        return {};
    struct stat status
    {
    };
    // A failed stat or an inode of 0 gives an empty key. register_document never treats an empty
    // key as the same file.
    if (::stat(QFile::encodeName(normal_path).constData(), &status) != 0 || status.st_ino == 0)
        return {};
    return QStringLiteral("%1:%2").arg(qulonglong(status.st_dev)).arg(qulonglong(status.st_ino));
}

std::string identity_of(const Project &project)
{
    const Json *id = member_or_null(project.manifest, "projectId");
    if (!id || !id->is_string()) {
        // validate runs first so that a malformed record can report its own problem. A record that
        // passes validation still fails here with OTHER_DOCUMENT.
        validate(project); // names what is wrong with the record
        throw UserError(OTHER_DOCUMENT);
    }
    return id->get<std::string>();
}

std::unordered_map<std::string, QString> texts_by_block(const Project &project)
{
    std::unordered_map<std::string, QString> texts;
    texts.reserve(project.blocks.size());
    for (const Json &block : project.blocks) {
        const Json *id = member_or_null(block, "id");
        // Blocks without a string id are keyed by their encoded JSON, and a missing id by encoded
        // null. When ids repeat, the last block's text wins.
        texts[id && id->is_string() ? id->get<std::string>() : encoded(id ? *id : Json()).toStdString()]
            = block_text(block);
    }
    return texts;
}

struct Changes
{
    std::int64_t added = 0;
    std::int64_t removed = 0;
};

// Whole paragraphs count, not a token diff. Changing "a b c" to "a b d" adds 3 words and removes
// 3. A block that appears only before counts as fully removed, and one that appears only after as
// fully added.
Changes changes_between(
    const std::unordered_map<std::string, QString> &before, const std::unordered_map<std::string, QString> &after)
{
    Changes changes;
    for (const auto &[id, old_text] : before) {
        const auto it = after.find(id);
        const QString new_text = it == after.end() ? QString() : it->second;
        if (new_text != old_text) {
            changes.removed += count_words(old_text);
            changes.added += count_words(new_text);
        }
    }
    for (const auto &[id, new_text] : after) {
        if (!before.count(id))
            changes.added += count_words(new_text);
    }
    return changes;
}

struct Newest
{
    std::string id;
    std::string fingerprint;
    std::string checksum;
    QByteArray payload;
    std::int64_t words = 0;
};

std::optional<std::string> newest_id(Database &database, const std::string &document)
{
    // When two versions share a created time, the higher rowid, which was inserted later, counts
    // as newer.
    Statement row
        = database.prepare("SELECT id FROM versions WHERE document = ? ORDER BY created DESC, rowid DESC LIMIT 1");
    row.bind(1, document);
    if (!row.step())
        return std::nullopt;
    return row.string(0);
}

std::optional<Newest> newest_version(Database &database, const std::string &document)
{
    Statement row = database.prepare("SELECT id, fingerprint, checksum, payload, words FROM versions "
                                     "WHERE document = ? ORDER BY created DESC, rowid DESC LIMIT 1");
    row.bind(1, document);
    if (!row.step())
        return std::nullopt;
    return Newest { row.string(0), row.string(1), row.string(2), row.blob(3), row.int64(4) };
}

// What thinning decides on: never the payloads.
struct Outline
{
    std::string id;
    double created;
    bool named;
    bool important;
    // Equality over the whole list lets consolidate detect any insert, delete, rename or
    // importance change between deciding and deleting.
    bool operator==(const Outline &) const = default;
};

std::vector<Outline> outline(Database &database, const std::string &document)
{
    // Reads only the columns the covering index holds, so no payload is loaded.
    Statement rows = database.prepare("SELECT id, created, name, important FROM versions INDEXED BY version_listing "
                                      "WHERE document = ? ORDER BY created DESC, rowid DESC");
    rows.bind(1, document);
    std::vector<Outline> versions;
    while (rows.step())
        versions.push_back({ rows.string(0), rows.real(1), !rows.text(2).trimmed().isEmpty(), rows.int64(3) != 0 });
    return versions;
}

} // namespace

HistoryStore::HistoryStore(const QString &directory, Clock clock)
    : m_directory(QDir(directory).absolutePath())
    , m_clock(std::move(clock))
{
    // An empty clock falls back to wall-clock time, so m_clock is always callable after
    // construction.
    if (!m_clock)
        m_clock = system_seconds;
    if (!QDir().mkpath(m_directory))
        throw UserError(QStringLiteral("Unable to create the history folder \"%1\".").arg(m_directory));
    m_database_path = QDir(m_directory).filePath(QStringLiteral("history.sqlite"));

    Database database = connect();
    // Readers (the history browser) then never wait for an append, nor appends for them.
    try {
        // Write-ahead logging lets history readers and appends run without waiting for each other.
        database.execute("PRAGMA journal_mode=WAL");
    } catch (const sql::DatabaseError &) {
        // Another connection is busy: the rollback journal serves just as safely.
    }
    // The immediate transaction serialises schema creation with other instances opening the same
    // folder.
    Transaction transaction(database, Transaction::Kind::Immediate);
    database.execute("CREATE TABLE IF NOT EXISTS documents (id TEXT PRIMARY KEY, path TEXT, filekey TEXT, seen REAL)");
    database.execute("CREATE TABLE IF NOT EXISTS versions (id TEXT PRIMARY KEY, document TEXT NOT NULL, "
                     "created REAL NOT NULL, fingerprint TEXT NOT NULL, checksum TEXT NOT NULL, payload BLOB NOT NULL, "
                     "words INTEGER, name TEXT DEFAULT '', note TEXT DEFAULT '', important INTEGER DEFAULT 0, "
                     "added INTEGER DEFAULT 0, removed INTEGER DEFAULT 0)");
    database.execute("CREATE INDEX IF NOT EXISTS version_document ON versions(document, created)");
    // The payload sits before the listing columns in each row, so reading them from
    // the table would walk every payload; this index answers listings and thinning.
    database.execute("CREATE INDEX IF NOT EXISTS version_listing ON versions(document, created, id, words, name, "
                     "note, important, added, removed)");
    transaction.commit();
}

HistoryStore::~HistoryStore() = default;

Database HistoryStore::connect() const
{
    return Database(m_database_path, Database::Mode::ReadWrite);
}

// Returns the project as given, or a forked copy with a fresh identity when its stored path
// belongs to a different file.
Project HistoryStore::register_document(
    const Project &project, const QString &path, const std::optional<QString> &previous_path, bool preserve_identity)
{
    const std::string identity = identity_of(project);
    const QString normal = normalised_path(path);
    const QString key = file_key(normal);
    const QString previous = previous_path ? normalised_path(*previous_path) : QString();

    Database database = connect();
    Transaction transaction(database, Transaction::Kind::Immediate);
    bool fork = false;
    {
        Statement row = database.prepare("SELECT path, filekey FROM documents WHERE id = ?");
        row.bind(1, identity);
        if (row.step()) {
            const QString stored_path = row.text(0);
            const QString stored_key = row.text(1);
            // The same device and inode mean the file was moved or renamed, not copied.
            const bool same_file = !key.isEmpty() && key == stored_key;
            // A save under a new name passes the old path. When that matches the stored path, the
            // identity moves to the new path.
            const bool migration = previous_path.has_value() && previous == stored_path;
            // A copy opened from /b/copy while /a/book is stored, with a different file key, no
            // previous path and no preserve flag, forks. An empty stored path never forks, and
            // append leaves the path empty when it creates a document row.
            fork = !stored_path.isEmpty() && !normal.isEmpty() && stored_path != normal && !same_file && !migration
                && !preserve_identity;
        }
    }
    Project result = project;
    if (fork) {
        // The fork restarts the revision chain under new ids and drops manual versions, so they
        // stay with the original identity.
        result.manifest["projectId"] = uid();
        result.manifest["revisionId"] = uid();
        result.manifest["parentRevisionId"] = nullptr;
        result.manifest["revision"] = 0;
        drop_manual_versions(result);
    }
    Statement write
        = database.prepare("INSERT OR REPLACE INTO documents (id, path, filekey, seen) VALUES (?, ?, ?, ?)");
    // INSERT OR REPLACE records the current path, key and time. After a fork the original
    // identity's row is left untouched.
    write.bind_all(result.manifest["projectId"].get<std::string>(), normal, key, m_clock()).run();
    transaction.commit();
    // Only a committed registration hands out a new identity.
    return result;
}

// Returns the newest version's id when nothing changed, nothing for an empty first snapshot, and
// otherwise the new version's id.
std::optional<std::string> HistoryStore::append(
    const Project &project, const QString &name, const QString &note, bool force, std::optional<double> timestamp)
{
    const std::string identity = identity_of(project);
    const std::string print = fingerprint(project);
    const std::int64_t words = count_words(text(project));
    const double stamp = timestamp.value_or(m_clock());
    const QString milestone = name.trimmed();
    const QString milestone_note = note.trimmed();

    // Block texts are computed once, outside the retry loop, and shared with the m_last_appended
    // cache.
    auto texts = std::make_shared<const std::unordered_map<std::string, QString>>(texts_by_block(project));
    Database database = connect();
    std::string version_id;
    QByteArray payload;
    std::string checksum;
    // Each round reads the newest version without a lock and compares against it. The transaction
    // below then checks that the newest version is still the same one.
    for (int attempt = 1;; ++attempt) {
        // The expensive part (unpacking, packing, counting) runs without any lock.
        const std::optional<Newest> newest = newest_version(database, identity);
        std::shared_ptr<const std::unordered_map<std::string, QString>> previous;
        bool previous_damaged = false;
        // Unpacks the newest version, or reuses what this instance knows of it: a
        // payload that still matches its checksum unpacks as it did before.
        auto load_previous = [&] {
            if (previous || previous_damaged)
                return;
            // The cached texts are reused only when the stored payload still matches its checksum
            // and the cache entry is for that same version and checksum.
            const bool unchanged = payload_checksum(newest->payload) == newest->checksum;
            {
                std::lock_guard lock(m_mutex);
                const auto it = m_last_appended.find(identity);
                if (unchanged && it != m_last_appended.end() && it->second.version == newest->id
                    && it->second.checksum == newest->checksum) {
                    previous = it->second.texts;
                    return;
                }
            }
            try {
                previous = std::make_shared<const std::unordered_map<std::string, QString>>(
                    texts_by_block(unpack(newest->payload, newest->checksum, identity)));
            } catch (const std::exception &) {
                previous_damaged = true;
            }
        };
        // An unchanged fingerprint returns the existing id only when that version still unpacks. A
        // damaged newest version is stored again.
        if (newest && newest->fingerprint == print && !force) {
            load_previous();
            if (previous)
                return newest->id;
        }
        // A first version with no words and no notes is not stored unless forced.
        if (!newest && words == 0 && project.notes.empty() && !force)
            return std::nullopt;

        // Packing happens once. Later rounds reuse the payload and its checksum.
        if (payload.isEmpty()) {
            payload = pack(project);
            checksum = payload_checksum(payload);
            // An unpack failure throws here, before anything is written.
            unpack(payload, checksum, identity); // proves the copy can be restored
        }
        Changes changes;
        if (newest) {
            load_previous();
            if (previous) {
                changes = changes_between(*previous, *texts);
            } else {
                // Without readable previous texts, the change falls back to the difference in
                // total word counts.
                changes.added = std::max<std::int64_t>(0, words - newest->words);
                changes.removed = std::max<std::int64_t>(0, newest->words - words);
            }
        }
        // At 10,000 words the threshold is max(500, 2000) = 2000. At 1,000 words it is 500, and at
        // 0 words it is also 500.
        const std::int64_t threshold
            = std::max<std::int64_t>(500, std::int64_t(std::floor(0.2 * double(std::max<std::int64_t>(words, 1)))));
        // Named versions, the first version of a document and large changes are important.
        // Thinning then keeps them in daily buckets until they are older than ninety days.
        const bool important = !milestone.isEmpty() || !newest || changes.added + changes.removed >= threshold;

        Transaction transaction(database, Transaction::Kind::Immediate);
        // Another recorder may have appended meanwhile: compare against that one.
        if (newest_id(database, identity) != (newest ? std::optional(newest->id) : std::nullopt) && attempt < ATTEMPTS)
            continue;
        Statement document
            = database.prepare("INSERT OR IGNORE INTO documents (id, path, filekey, seen) VALUES (?, '', '', ?)");
        document.bind_all(identity, stamp).run();
        version_id = uid();
        // The values follow the table's column order: id, document, created, fingerprint,
        // checksum, payload, words, name, note, important, added and removed.
        Statement insert = database.prepare("INSERT INTO versions VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind_all(version_id, identity, stamp, print, checksum);
        insert.bind_blob(6, payload);
        insert.bind(7, words).bind(8, milestone).bind(9, milestone_note).bind(10, important ? 1 : 0);
        insert.bind(11, changes.added).bind(12, changes.removed).run();
        transaction.commit();
        break;
    }
    // The payload unpacked successfully above, so thinning can trust it without unpacking it
    // again.
    remember_intact(version_id, checksum);
    {
        std::lock_guard lock(m_mutex);
        m_last_appended[identity] = { version_id, checksum, texts };
    }

    bool due = false;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_last_thinning.find(identity);
        // The first append for a document in this instance compares against 0. With the default
        // clock this makes thinning due at once.
        due = stamp - (it == m_last_thinning.end() ? 0.0 : it->second) >= THINNING_INTERVAL;
    }
    if (due) {
        try {
            // The thinning time is recorded only after a successful run, so a failure retries at
            // the next append.
            consolidate(identity, stamp);
            std::lock_guard lock(m_mutex);
            m_last_thinning[identity] = stamp;
        } catch (const std::exception &) {
            // The version is stored; thinning is tried again at the next append.
        }
    }
    return version_id;
}

std::vector<VersionListing> HistoryStore::listing(const std::string &document) const
{
    Database database = connect();
    // Lists versions newest first from the covering index, with ties broken by insertion order.
    Statement rows
        = database.prepare("SELECT id, created, words, name, note, important, added, removed FROM versions "
                           "INDEXED BY version_listing WHERE document = ? ORDER BY created DESC, rowid DESC");
    rows.bind(1, document);
    std::vector<VersionListing> versions;
    while (rows.step()) {
        versions.push_back({ rows.string(0), rows.real(1), rows.int64(2), rows.text(3), rows.text(4),
            rows.int64(5) != 0, rows.int64(6), rows.int64(7) });
    }
    return versions;
}

Project HistoryStore::read(const std::string &document, const std::string &version) const
{
    QByteArray payload;
    std::string checksum;
    {
        // The connection closes at the end of this block, before the payload is unpacked.
        Database database = connect();
        Statement row = database.prepare("SELECT checksum, payload FROM versions WHERE document = ? AND id = ?");
        row.bind_all(document, version);
        if (!row.step())
            throw UserError(VERSION_UNAVAILABLE);
        checksum = row.string(0);
        payload = row.blob(1);
    }
    return unpack(payload, checksum, document);
}

std::string HistoryStore::fingerprint_of(const std::string &document, const std::string &version) const
{
    Database database = connect();
    Statement row = database.prepare("SELECT fingerprint FROM versions WHERE document = ? AND id = ?");
    row.bind_all(document, version);
    // Returns an empty string when the version does not exist.
    return row.step() ? row.string(0) : std::string();
}

// A blank name is rejected. The note is trimmed and stored as given, even when empty.
void HistoryStore::name(
    const std::string &document, const std::string &version, const QString &name, const QString &note) const
{
    const QString milestone = name.trimmed();
    if (milestone.isEmpty())
        throw UserError(MILESTONE_NAME_NEEDED);
    Database database = connect();
    Transaction transaction(database, Transaction::Kind::Immediate);
    Statement update = database.prepare("UPDATE versions SET name = ?, note = ? WHERE document = ? AND id = ?");
    update.bind_all(milestone, note.trimmed(), document, version).run();
    // Thinning may have removed it since the listing was shown.
    if (database.changes() == 0)
        throw UserError(VERSION_UNAVAILABLE);
    transaction.commit();
}

void HistoryStore::remove(const std::string &document, const std::string &version) const
{
    Database database = connect();
    Transaction transaction(database, Transaction::Kind::Immediate);
    // Deleting a version that does not exist is not an error.
    database.prepare("DELETE FROM versions WHERE document = ? AND id = ?").bind_all(document, version).run();
    transaction.commit();
}

void HistoryStore::forget(const std::string &document) const
{
    Database database = connect();
    Transaction transaction(database, Transaction::Kind::Immediate);
    // The documents row stays. catalog joins on versions, so a document with no versions no longer
    // appears there.
    database.prepare("DELETE FROM versions WHERE document = ?").bind_all(document).run();
    transaction.commit();
}

std::optional<QString> HistoryStore::document_path(const std::string &document) const
{
    Database database = connect();
    Statement row = database.prepare("SELECT path FROM documents WHERE id = ?");
    row.bind(1, document);
    // A document row with an empty path, as created by append, reads as having no path.
    if (!row.step() || row.text(0).isEmpty())
        return std::nullopt;
    return row.text(0);
}

std::vector<CatalogRow> HistoryStore::catalog() const
{
    Database database = connect();
    Statement rows = database.prepare(
        "SELECT d.id, d.path, count(v.id), coalesce(sum(length(v.payload)), 0), max(v.created) AS newest "
        "FROM documents d JOIN versions v ON v.document = d.id GROUP BY d.id ORDER BY newest DESC");
    std::vector<CatalogRow> documents;
    while (rows.step())
        documents.push_back({ rows.string(0), rows.text(1), rows.int64(2), rows.int64(3), rows.real(4) });
    return documents;
}

// Keeps the newest and oldest versions, every named version and every version under a day old. For
// each remaining bucket it keeps the newest intact version and deletes the older unnamed ones.
void HistoryStore::consolidate(const std::string &document, std::optional<double> stamp)
{
    const double at = stamp.value_or(m_clock());
    Database database = connect();
    // Thinning frees whole payloads; zeroing every freed page would write them all again.
    database.execute("PRAGMA secure_delete=FAST");

    // Whether a version can become its bucket's representative: its payload must
    // unpack. Read one payload at a time, outside any write transaction.
    auto intact = [&](const std::string &version) {
        Statement row = database.prepare("SELECT checksum, payload FROM versions WHERE document = ? AND id = ?");
        row.bind_all(document, version);
        if (!row.step())
            return false;
        const std::string checksum = row.string(0);
        const QByteArray payload = row.blob(1);
        // Resetting ends the read before the slow unpack below.
        row.reset();
        if (payload_checksum(payload) != checksum)
            return false;
        // A version already known as intact under this checksum is not unpacked again.
        if (known_intact(version, checksum))
            return true;
        try {
            unpack(payload, checksum, document);
        } catch (const std::exception &) {
            return false;
        }
        remember_intact(version, checksum);
        return true;
    };

    for (int attempt = 1; attempt <= ATTEMPTS; ++attempt) {
        const std::vector<Outline> versions = outline(database, document);
        std::set<std::pair<double, double>> claimed;
        std::vector<std::string> doomed;
        for (std::size_t i = 0; i < versions.size(); ++i) {
            const Outline &version = versions[i];
            const double age = at - version.created;
            if (i == 0 || i + 1 == versions.size() || version.named || age < DAY)
                continue;
            // Under a week old, versions bucket hourly. Under ninety days, or when important, they
            // bucket daily; otherwise weekly. Two unnamed versions three days old, from 10:10 and
            // 10:40 on the same day, share an hour bucket. The newer, met first, claims it, and
            // the older is deleted.
            const double period = age < WEEK ? HOUR : (age < NINETY_DAYS || version.important) ? DAY : WEEK;
            const std::pair bucket(period, std::floor(version.created / period));
            if (claimed.count(bucket))
                doomed.push_back(version.id);
            else if (intact(version.id))
                claimed.insert(bucket);
            // A damaged version is kept and claims nothing, so an older intact one
            // of its bucket can still represent it.
        }
        if (doomed.empty())
            return;

        Transaction transaction(database, Transaction::Kind::Immediate);
        // If anything changed since the outline was read, the round starts again. Intact checks
        // already done are remembered.
        if (outline(database, document) != versions)
            continue; // changed while deciding: decide again (unpacked payloads are remembered)
        Statement remove
            = database.prepare("DELETE FROM versions WHERE document = ? AND id = ? AND trim(coalesce(name, '')) = ''");
        for (const std::string &id : doomed)
            remove.bind_all(document, id).run();
        transaction.commit();
        return;
    }
}

bool HistoryStore::known_intact(const std::string &version, const std::string &checksum) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_intact.find(version);
    // A hit requires the same checksum, so a payload rewritten under the same id is checked again.
    return it != m_intact.end() && it->second == checksum;
}

void HistoryStore::remember_intact(const std::string &version, const std::string &checksum)
{
    std::lock_guard lock(m_mutex);
    m_intact[version] = checksum;
}

} // namespace ombrine::history
