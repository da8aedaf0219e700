#pragma once

#include "model/project.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ombrine {
namespace sql {
class Database;
}

namespace history {

inline constexpr const char *VERSION_UNAVAILABLE = "This version is no longer available.";
inline constexpr const char *MILESTONE_NAME_NEEDED = "Enter a name for this milestone.";

// One row of a document's history, without its payload.
struct VersionListing
{
    std::string id;
    double created = 0; // seconds since the Unix epoch
    std::int64_t words = 0;
    QString name;
    QString note;
    bool important = false;
    std::int64_t added = 0;
    std::int64_t removed = 0;
};

struct CatalogRow
{
    std::string document;
    QString path;
    std::int64_t versions = 0;
    std::int64_t payload_bytes = 0;
    double newest = 0;
};

// The revision history database: full, compressed copies of every manuscript's
// earlier states, thinned with age. Every operation opens its own connection and
// runs as its own transaction, so instances on several threads (and several
// instances on one file) share the database through SQLite's locking alone.
class HistoryStore
{
public:
    // Seconds since the Unix epoch; injected so that thinning can be tested.
    using Clock = std::function<double()>;

    // Creates the directory and the schema; failures propagate as UserError.
    explicit HistoryStore(const QString &directory, Clock clock = {});
    ~HistoryStore();

    const QString &directory() const { return m_directory; }
    const QString &database_path() const { return m_database_path; }

    // A new connection with a 20 s busy timeout and full synchronous writes.
    sql::Database connect() const;

    // Records where a document lives. Returns the project itself, or a copy with a
    // new identity when it was opened from another file than the one this identity
    // belongs to (a copy made outside the program). A failure (a busy database)
    // throws and never changes the identity.
    Project register_document(const Project &project, const QString &path,
        const std::optional<QString> &previous_path = std::nullopt, bool preserve_identity = false);

    // The new version's id, the newest version's id when the manuscript did not
    // change, or nothing for an empty new document. `timestamp` defaults to now.
    std::optional<std::string> append(const Project &project, const QString &name = {}, const QString &note = {},
        bool force = false, std::optional<double> timestamp = std::nullopt);

    // Newest first; payloads are never read.
    std::vector<VersionListing> listing(const std::string &document) const;

    Project read(const std::string &document, const std::string &version) const;
    // The stored manuscript fingerprint, without reading the payload; empty when the version is gone.
    std::string fingerprint_of(const std::string &document, const std::string &version) const;

    // Makes a version a milestone, which thinning never removes.
    void name(
        const std::string &document, const std::string &version, const QString &name, const QString &note = {}) const;

    // Removing a version or document that does not exist changes nothing.
    void remove(const std::string &document, const std::string &version) const;
    void forget(const std::string &document) const;

    // The file last registered for a document; nothing when none is.
    std::optional<QString> document_path(const std::string &document) const;

    // Every document with at least one version, most recently changed first.
    std::vector<CatalogRow> catalog() const;

    // Thins a document's old versions to hourly, daily and weekly representatives.
    void consolidate(const std::string &document, std::optional<double> stamp = std::nullopt);

private:
    bool known_intact(const std::string &version, const std::string &checksum) const;
    void remember_intact(const std::string &version, const std::string &checksum);

    QString m_directory;
    QString m_database_path;
    Clock m_clock;

    // The block texts of the version this instance appended last, per document:
    // the next append counts its changes against them instead of unpacking it.
    struct LastAppended
    {
        std::string version;
        std::string checksum;
        std::shared_ptr<const std::unordered_map<std::string, QString>> texts;
    };

    mutable std::mutex m_mutex; // guards the maps below
    std::map<std::string, double> m_last_thinning;
    std::map<std::string, LastAppended> m_last_appended;
    // Versions whose payload this instance has unpacked successfully, by id and
    // checksum: payloads never change, so thinning need not unpack them again.
    std::map<std::string, std::string> m_intact;
};

} // namespace history
} // namespace ombrine
