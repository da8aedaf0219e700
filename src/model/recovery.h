#pragma once

#include "model/project.h"

#include <QString>

#include <QByteArray>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrine {

// One slot needing attention at start-up. A readable slot carries its project and
// the saved file it belongs to (empty when never saved); an unreadable one carries
// no project, the slot file's path in `manual_path` and the error text.
struct RecoveryCandidate
{
    std::optional<Project> project;
    QString manual_path;
    std::optional<QString> error;
};

// Crash-recovery copies of unsaved writing: one SQLite slot per project id in one
// directory. Every call opens and closes its own connection, so the store holds no
// handle between calls; one store may be used from any single thread at a time.
class RecoveryStore
{
public:
    // Timestamp text written as `modified` at each checkpoint.
    using Clock = std::function<std::string()>;

    // Creates the directory (with its parents) when missing. The clock defaults to
    // the current time.
    explicit RecoveryStore(const QString &directory, Clock clock = {});

    const QString &directory() const { return m_directory; }

    // Slot file of a project; throws UserError when the id is not a UUID.
    QString path(const std::string &project_id) const;

    // Writes the project into its slot, rewriting only changed components, in one
    // fully synchronous transaction. `manual_path` is the explicitly saved file the
    // writing belongs to (empty when never saved). On failure the slot keeps its
    // previous state and UserError propagates.
    void checkpoint(const Project &project, const QString &manual_path = {}) const;

    // Marks the slot resolved; does nothing when there is no slot.
    void clear(const std::string &project_id) const;

    // The project kept in the slot, or nothing when there is no slot or it is
    // resolved. Never compares the slot with a saved file.
    std::optional<Project> unresolved(const std::string &project_id) const;

    // Every slot still needing attention, latest autosave first. Stale slots (the saved
    // file already holds the writing) are marked resolved and left out; unreadable
    // slots are listed with their error and never stop the caller.
    std::vector<RecoveryCandidate> candidates() const;

private:
    struct Written
    {
        std::vector<std::pair<std::string, QByteArray>> parts;
        std::vector<QByteArray> hashes;
    };

    QString m_directory;
    Clock m_clock;
    // The components last written, per project, with their hashes: hashing a long
    // novel costs more than comparing its bytes, and most components are unchanged.
    mutable std::mutex m_mutex;
    mutable std::map<std::string, Written> m_written;
};

} // namespace ombrine
