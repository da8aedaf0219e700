/*
 * Keeps crash-recovery copies of projects in per-project SQLite slots. checkpoint hashes each
 * package component, reusing hashes cached in m_written when the bytes are unchanged. In one
 * immediate transaction it rewrites only rows whose stored hash differs, deletes rows for
 * components that are gone, and stamps state with manualPath, modified and resolved=0. Reads go
 * through read_slot, which rolls back an interrupted journal, reads state and components from one
 * snapshot and checks each blob against its hash; rebuild then checks the manifest's projectId
 * against the slot's id. clear, and stale slots found by candidates, set resolved=1 instead of
 * deleting the file.
 */
#include "model/recovery.h"

#include "model/package.h"

#include "common/errors.h"
#include "common/hashing.h"
#include "common/ids.h"
#include "common/sqlite.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace ombrine {

namespace {

using sql::Database;
using sql::Statement;
using sql::Transaction;

// Thrown when a slot's components describe a project other than the id that named the slot.
constexpr const char *IDENTITY_MISMATCH = "Recovery identity mismatch";

// One row per package component; hash is the SHA-256 hex of data and is checked on every read.
const char *const CREATE_COMPONENTS
    = "CREATE TABLE IF NOT EXISTS components (name TEXT PRIMARY KEY, hash TEXT, data BLOB)";
// Lets a checkpoint compare hashes without reading past every component's bytes.
const char *const CREATE_HASHES = "CREATE INDEX IF NOT EXISTS component_hashes ON components (name, hash)";
// Holds manualPath, modified and resolved as text.
const char *const CREATE_STATE = "CREATE TABLE IF NOT EXISTS state (key TEXT PRIMARY KEY, value TEXT)";

// Lower-case 8-4-4-4-12 spelling, so that every spelling of one id names one slot.
std::string canonical_id(const std::string &id)
{
    // Checked before the digits are picked out, so a non-UUID never yields a slot name.
    if (!parses_as_uuid(id))
        throw UserError("Recovery needs a valid document identity");
    std::string digits;
    for (char c : id) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    }
    // With 33 digits from "urn:uuid:<32 hex>", the leading "d" of "uuid" is dropped by keeping the
    // last 32. Braced or upper-case spellings give 32 digits unchanged apart from case.
    digits = digits.substr(digits.size() - 32); // "urn:uuid:" holds a hex digit of its own
    // Regroups the 32 digits as 8-4-4-4-12.
    return digits.substr(0, 8) + '-' + digits.substr(8, 4) + '-' + digits.substr(12, 4) + '-' + digits.substr(16, 4)
        + '-' + digits.substr(20);
}

bool same_id(const Json &stored, const std::string &expected)
{
    // Both sides are parsed first, so a malformed id gives false instead of the throw from
    // canonical_id.
    return stored.is_string() && parses_as_uuid(stored.get_ref<const std::string &>()) && parses_as_uuid(expected)
        && canonical_id(stored.get<std::string>()) == canonical_id(expected);
}

// A crash in the middle of a checkpoint leaves a hot journal beside the slot. A
// read-only connection cannot roll it back, so one short read-write read does it
// first; the slot then holds its last committed checkpoint.
void roll_back_interrupted_checkpoint(const QString &slot)
{
    // A missing journal also reports size 0, so only a non-empty journal costs a read-write open.
    if (QFileInfo(slot + QStringLiteral("-journal")).size() <= 0)
        return;
    // The first read on a writable connection rolls a hot journal back; this must happen before
    // the read-only open in read_slot.
    Database database(slot, Database::Mode::ReadWrite);
    database.execute("SELECT count(*) FROM sqlite_master");
}

struct SlotContents
{
    bool empty = true; // no tables at all: a slot whose first checkpoint never committed
    ComponentMap components;
    std::map<std::string, std::string> state;

    // Only the text "1" counts; a missing key means unresolved.
    bool resolved() const
    {
        const auto it = state.find("resolved");
        return it != state.end() && it->second == "1";
    }
    std::string value(const std::string &key) const
    {
        const auto it = state.find(key);
        // A missing key reads as an empty string.
        return it == state.end() ? std::string() : it->second;
    }
};

// Throws when the slot cannot be read or a component's bytes do not match their hash. Without
// components, or for a resolved slot, only the state is returned.
SlotContents read_slot(const QString &slot, bool with_components)
{
    roll_back_interrupted_checkpoint(slot);
    Database database(slot, Database::Mode::ReadOnly);
    Transaction snapshot(database); // components and state from one committed checkpoint
    SlotContents contents;
    // Either table existing makes the slot non-empty; a checkpoint creates both in one
    // transaction.
    Statement tables = database.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                        "('components', 'state')");
    tables.step();
    contents.empty = tables.int64(0) == 0;
    if (contents.empty)
        return contents;

    Statement state = database.prepare("SELECT key, value FROM state");
    while (state.step())
        contents.state[state.string(0)] = state.string(1);
    // A resolved slot is never restored, so its blobs are neither read nor hashed.
    if (!with_components || contents.resolved())
        return contents;

    Statement rows = database.prepare("SELECT name, hash, data FROM components");
    while (rows.step()) {
        QByteArray data = rows.blob(2);
        // SQLite checks its pages, not the bytes inside them; a damaged component
        // must not come back as recovered writing.
        if (sha256_hex(data).toStdString() != rows.string(1))
            throw UserError(QStringLiteral("The recovery copy \"%1\" is damaged.").arg(QFileInfo(slot).fileName()));
        // Only rows whose hash matched reach the map.
        contents.components.emplace(rows.string(0), std::move(data));
    }
    return contents;
}

Project rebuild(const SlotContents &contents, const std::string &project_id)
{
    Project project = from_components(contents.components);
    // A missing or non-string projectId fails same_id and is reported as an identity mismatch.
    if (!same_id(project.manifest.value("projectId", Json()), project_id))
        throw UserError(IDENTITY_MISMATCH);
    return project;
}

void mark_resolved(const QString &slot)
{
    Database database(slot);
    // Immediate takes the write lock before the state table is created, so a slot with no tables
    // can still be marked.
    Transaction transaction(database, Transaction::Kind::Immediate);
    database.execute(CREATE_STATE);
    database.prepare("INSERT OR REPLACE INTO state (key, value) VALUES ('resolved', '1')").run();
    transaction.commit();
}

// The saved file already holds everything the slot has.
bool saved_file_covers(const Project &slot_project, const std::string &slot_modified, const QString &manual_path)
{
    // Without a saved file, nothing covers the slot's writing.
    if (manual_path.isEmpty() || !QFileInfo::exists(manual_path))
        return false;
    Project saved;
    try {
        saved = load(manual_path);
    } catch (const std::exception &) {
        return false; // an unreadable file never makes the unsaved writing stale
    }
    const Json &mine = slot_project.manifest;
    const Json &theirs = saved.manifest;
    // A file that now holds another document never makes this slot stale.
    if (!same_id(theirs.value("projectId", Json()), mine.value("projectId", std::string())))
        return false;
    const Json saved_revision_id = theirs.value("revisionId", Json());
    // An equal revisionId means the file was saved from exactly this revision; a missing
    // revisionId never matches.
    if (!saved_revision_id.is_null() && saved_revision_id == mine.value("revisionId", Json()))
        return true;
    const Json saved_revision = theirs.value("revision", Json());
    const Json slot_revision = mine.value("revision", Json());
    const Json saved_modified = theirs.value("modified", Json());
    // Otherwise the file must carry a strictly higher numeric revision (5 over 4, say) and a
    // modified text that sorts at or after the slot's modified. Both stamps are compared as text.
    return saved_revision.is_number() && slot_revision.is_number() && saved_revision > slot_revision
        && saved_modified.is_string() && saved_modified.get<std::string>() >= slot_modified;
}

} // namespace

RecoveryStore::RecoveryStore(const QString &directory, Clock clock)
    : m_directory(QDir(directory).absolutePath())
    , m_clock(std::move(clock))
{
    // An empty clock falls back to now().
    if (!m_clock)
        m_clock = [] { return now(); };
    // mkpath also creates missing parents and succeeds when the folder exists.
    if (!QDir().mkpath(m_directory))
        throw UserError(QStringLiteral("Unable to create the recovery folder \"%1\".").arg(m_directory));
}

QString RecoveryStore::path(const std::string &project_id) const
{
    // Canonical spelling gives every spelling of one id the same slot file; a non-UUID id throws
    // here.
    return QDir(m_directory).filePath(QString::fromStdString(canonical_id(project_id)) + QStringLiteral(".sqlite"));
}

void RecoveryStore::checkpoint(const Project &project, const QString &manual_path) const
{
    const Json id = project.manifest.value("projectId", Json());
    // A missing or non-string projectId is passed on as an empty string.
    const std::string project_id = id.is_string() ? id.get<std::string>() : std::string();
    const QString slot = path(project_id);

    Components parts = components(project);
    // Maps each component name to its position in parts; the views point into parts, which stays
    // untouched until the final move.
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i)
        index.emplace(parts[i].first, i);

    std::vector<QByteArray> hashes(parts.size());
    {
        std::lock_guard lock(m_mutex);
        // A project never checkpointed gets an empty entry, so every component is hashed.
        const Written &known = m_written[project_id];
        // Components mostly keep their places; look names up only after an insertion.
        std::unordered_map<std::string_view, std::size_t> known_index;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const auto &[name, bytes] = parts[i];
            std::size_t at = i;
            // The fast path is the same name at the same position. The name index of the cached
            // parts is built once, at the first mismatch. For example, cached [a,b,c] and current
            // [a,x,b,c]: x is not found and is hashed, while b is found at 1 and compared by
            // bytes.
            if (i >= known.parts.size() || known.parts[i].first != name) {
                if (known_index.empty()) {
                    for (std::size_t k = 0; k < known.parts.size(); ++k)
                        known_index.emplace(known.parts[k].first, k);
                }
                const auto it = known_index.find(name);
                at = it == known_index.end() ? known.parts.size() : it->second;
            }
            // A cached hash is reused only when the cached bytes are equal; otherwise SHA-256 is
            // computed.
            hashes[i]
                = at < known.parts.size() && known.parts[at].second == bytes ? known.hashes[at] : sha256_hex(bytes);
        }
    }

    Database database(slot);
    // Taking the write lock up front keeps the hash comparison and the writes in one consistent
    // view. Creating the schema inside this transaction means a first checkpoint that never
    // commits leaves a slot with no tables.
    Transaction transaction(database, Transaction::Kind::Immediate);
    database.execute(CREATE_COMPONENTS);
    database.execute(CREATE_HASHES);
    database.execute(CREATE_STATE);

    // Stays false for a name with no row or a differing hash, so that component is written.
    std::vector<bool> stored(parts.size(), false);
    std::vector<std::string> removed;
    {
        Statement rows = database.prepare("SELECT name, hash FROM components");
        while (rows.step()) {
            const auto it = index.find(rows.view(0));
            if (it == index.end()) {
                // Collected here and deleted after the scan, because this statement is still
                // reading the rows.
                removed.emplace_back(rows.view(0)); // gone from the project since the last checkpoint
                continue;
            }
            const QByteArray &hash = hashes[it->second];
            stored[it->second] = rows.view(1) == std::string_view(hash.constData(), std::size_t(hash.size()));
        }
    }
    // INSERT OR REPLACE overwrites the existing row of that name.
    Statement write = database.prepare("INSERT OR REPLACE INTO components (name, hash, data) VALUES (?, ?, ?)");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (stored[i])
            continue;
        write.bind(1, parts[i].first).bind(2, std::string_view(hashes[i].constData(), std::size_t(hashes[i].size())));
        write.bind_blob(3, parts[i].second);
        write.run();
    }
    Statement remove = database.prepare("DELETE FROM components WHERE name = ?");
    for (const std::string &name : removed) {
        remove.bind(1, name);
        remove.run();
    }
    Statement state = database.prepare("INSERT OR REPLACE INTO state (key, value) VALUES (?, ?)");
    state.bind_all("manualPath", manual_path).run();
    state.bind_all("modified", m_clock()).run();
    // Each checkpoint reopens a slot that an earlier clear had resolved.
    state.bind_all("resolved", "0").run();
    transaction.commit();

    std::lock_guard lock(m_mutex);
    // Updated only after commit: a checkpoint that throws leaves the cache describing the last
    // committed rows.
    m_written[project_id] = Written { std::move(parts), std::move(hashes) };
}

void RecoveryStore::clear(const std::string &project_id) const
{
    const QString slot = path(project_id);
    // Without a slot there is nothing to resolve; the file itself is kept.
    if (!QFileInfo::exists(slot))
        return;
    mark_resolved(slot);
}

std::optional<Project> RecoveryStore::unresolved(const std::string &project_id) const
{
    const QString slot = path(project_id);
    if (!QFileInfo::exists(slot))
        return std::nullopt;
    // A damaged or mismatched slot throws to the caller here, unlike in candidates.
    const SlotContents contents = read_slot(slot, true);
    if (contents.empty || contents.resolved())
        return std::nullopt;
    return rebuild(contents, project_id);
}

std::vector<RecoveryCandidate> RecoveryStore::candidates() const
{
    std::vector<RecoveryCandidate> found;
    const QDir directory(m_directory);
    // Hidden files are listed as well, so no slot is missed.
    const QStringList names
        = directory.entryList({ QStringLiteral("*.sqlite") }, QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString &name : names) {
        const QString slot = directory.filePath(name);
        try {
            const SlotContents contents = read_slot(slot, true);
            if (contents.empty || contents.resolved())
                continue;
            // The slot's base name is the expected id, so a slot file holding another project
            // fails the identity check.
            Project project = rebuild(contents, QFileInfo(name).completeBaseName().toStdString());
            const QString manual_path = QString::fromStdString(contents.value("manualPath"));
            // Stale slots are resolved and left out.
            if (saved_file_covers(project, contents.value("modified"), manual_path)) {
                try {
                    mark_resolved(slot);
                } catch (const std::exception &) {
                    // Left unresolved, it is simply found stale again next time.
                }
                continue;
            }
            found.push_back({ std::move(project), manual_path, std::nullopt });
        } catch (const std::exception &failure) {
            // The slot path rides in manual_path, so the caller can name the damaged file.
            found.push_back({ std::nullopt, slot, error_text(failure) });
        }
    }
    // The directory's order means nothing to a writer: the latest writing comes first, unreadable slots last.
    auto autosaved = [](const RecoveryCandidate &candidate) {
        const Json *modified = candidate.project ? member_or_null(candidate.project->manifest, "modified") : nullptr;
        return modified && modified->is_string() ? modified->get<std::string>() : std::string();
    };
    // Readable slots come first, ordered by descending modified text. The stable sort keeps the
    // directory's order for ties and among unreadable slots.
    std::stable_sort(found.begin(), found.end(), [&](const RecoveryCandidate &a, const RecoveryCandidate &b) {
        if (a.project.has_value() != b.project.has_value())
            return a.project.has_value();
        return autosaved(a) > autosaved(b);
    });
    return found;
}

} // namespace ombrine
