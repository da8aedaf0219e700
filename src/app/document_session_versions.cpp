/*
 * Restores earlier writing for a session, either a version from the revision history or a manual
 * version stored in the package. Each restoring flow takes a snapshot of the current writing and
 * keeps it as a new version. It then checkpoints through the storage worker, blocking until that
 * finishes, and only then installs the restored project. install_restored installs it as recovered
 * and puts back the saved revision taken beforehand, so the restored writing is still compared
 * against the file as last saved.
 */
#include "app/document_session.h"

#include "editor/paged_editor.h"
#include "history/history_store.h"
#include "history/manual_versions.h"
#include "history/revision_history.h"

#include "common/errors.h"

namespace ombrine {

namespace {

constexpr const char *BEFORE_RESTORE = "Before restoring an earlier version";
constexpr const char *BEFORE_SNAPSHOT_RESTORE = "Before snapshot restore";

// An absent or non-string projectId gives an empty string.
std::string project_id(const Project &project)
{
    const Json id = value_or(project.manifest, "projectId", Json());
    return id.is_string() ? id.get<std::string>() : std::string();
}

} // namespace

// The lambda holds its own copies of the recovery and history pointers and of `project`, so the
// task stays valid if the session swaps its stores; `.get()` keeps the GUI thread waiting until
// the checkpoint has run. An unsaved session passes an empty path.
void DocumentSession::checkpoint_now(const Project &project)
{
    const QString manual = path.value_or(QString());
    io->submit([store = recovery, recorder = history, project, manual] {
          checkpoint(*store, recorder.get(), project, manual);
      }).get();
}

// install_project may change saved_revision, so the value from before it runs is written back
// afterwards.
void DocumentSession::install_restored(const Project &project)
{
    const std::optional<std::string> last_saved = saved_revision;
    install_project(project, path, true);
    saved_revision = last_saved;
    emit changed();
}

std::string DocumentSession::safe_restore(const std::string &version)
{
    if (read_only())
        throw UserError(QStringLiteral("Create an editable copy before restoring a historical pane."));
    if (closed || !io)
        throw UserError(QStringLiteral("This document is closed."));
    history::HistoryStore *store = history ? history->store() : nullptr;
    if (!store)
        throw UserError(history ? history->error() : QStringLiteral("Revision history is unavailable."));

    const Project current = snapshot();
    const std::string document = project_id(current);
    // The historical version is read before anything is written, so an unreadable version throws
    // while the session is still unchanged.
    const Project historical = store->read(document, version);
    // Everything recorded before the restore lands first, in order.
    checkpoint_now(current);
    history->flush();
    const std::optional<std::string> safety = store->append(current, QLatin1String(BEFORE_RESTORE), QString(), true);
    if (!safety)
        throw UserError(QStringLiteral("The current writing could not be preserved. Nothing was restored."));
    store->read(document, *safety); // proven readable before anything is replaced

    // Built from both the current and the historical project.
    const Project restored = history::restored_project(current, historical);
    // The recovery slot holds the restored writing before the editor shows it.
    checkpoint_now(restored);
    install_restored(restored);
    return *safety;
}

std::optional<Project> DocumentSession::create_snapshot(const QString &name, const QString &description)
{
    if (read_only() || closed || !io)
        return std::nullopt;
    // The returned project carries the new version; the editor takes it as its current project.
    Project updated = history::manual::create(snapshot(), name, description);
    checkpoint_now(updated);
    editor->set_current_project(updated);
    on_change(); // the versions reach the file only with the next save
    return updated;
}

void DocumentSession::restore_snapshot(const std::string &id)
{
    if (read_only() || closed || !io)
        return;
    const Project current = snapshot();
    // A missing or damaged version fails here, before anything changes.
    history::manual::restore(current, id);
    const Project preserved = history::manual::create(current, QLatin1String(BEFORE_SNAPSHOT_RESTORE));
    // The restore is applied to `preserved`, not `current`, so the result is built on the project
    // that already holds the preserving version.
    const Project restored = history::manual::restore(preserved, id);
    checkpoint_now(preserved);
    install_restored(restored);
}

} // namespace ombrine
