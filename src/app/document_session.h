#pragma once

#include "app/session_status.h"
#include "common/serial_worker.h"
#include "editor/analysis_overlays.h"
#include "editor/spellchecker.h"
#include "model/project.h"

#include <QObject>
#include <QString>
#include <QTextCursor>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace ombrine {

class Prompter;
class RecoveryStore;
namespace history {
class RevisionHistory;
}
class SessionHost;
class CrutchAssistant;
class PagedEditor;
class WritingWorkspaceBackground;

// A read-only pane's earlier draft: the history version, its manuscript's
// identity and the label the pane header shows.
struct HistoricalDraft
{
    std::string id;
    std::string document;
    QString label;
};
class TableControls;

// Timer intervals in milliseconds; tests shorten them (and may name a
// dictionary that is not installed).
struct SessionIntervals
{
    int idle = 5000;
    int maximum = 30000;
    int poll = 200;
    int count = 1500;
    SpellcheckOptions spelling;
    AnalysisOptions analysis;
    int crutch = 120;
};

// The lifetime of one open document: its editor, its storage worker and recovery
// slot, the timers that turn edits into checkpoints, and the save, open and
// unsaved-changes flows. Everything here runs on the GUI thread except the tasks
// given to `io`, which receive deep copies of records only.
class DocumentSession : public QObject
{
    Q_OBJECT
public:
    DocumentSession(SessionHost *window, const QString &location, Prompter &prompter, QWidget *editor_parent,
        const SessionIntervals &intervals = {});
    ~DocumentSession() override;

    struct PendingCheckpoint
    {
        Task<void> task;
        long long generation = 0;
    };

    SessionHost *window = nullptr;
    std::optional<QString> path;
    std::optional<std::string> saved_revision;
    bool dirty = false;
    long long generation = 0;
    long long checkpoint_generation = -1;
    std::optional<PendingCheckpoint> pending;
    std::optional<HistoricalDraft> historical;
    std::map<std::string, QTextCursor> note_cursors;
    // Session-only publishing-check rows, their live anchors, and the saved
    // state of a publishing review; never stored in the package.
    std::vector<Json> publishing_notes;
    std::map<std::string, QTextCursor> publishing_cursors;
    std::optional<Json> publishing_review;
    int publishing_revision = -1; // the document revision the rows were placed on
    bool closed = false;
    QString search_text;
    bool search_case = false;
    int word_count = 0;
    int session_start = 0;
    SessionStatus save_status;
    std::unique_ptr<SerialWorker> io;
    // Shared with the storage tasks, which may outlive a replaced store.
    std::shared_ptr<RecoveryStore> recovery;
    std::shared_ptr<history::RevisionHistory> history;
    PagedEditor *editor = nullptr;
    // Null when the dictionary is unavailable; editing goes on without it.
    std::unique_ptr<Spellchecker> spell;
    // Screen-only aids; children of the editor.
    AnalysisOverlays *analysis = nullptr;
    CrutchAssistant *crutch = nullptr;
    // The picture behind this session's pages.
    std::unique_ptr<WritingWorkspaceBackground> workspace_background;
    std::unique_ptr<TableControls> tables;
    QTimer idle;
    QTimer maximum;
    QTimer poll;
    QTimer count_timer;

    const Project &project() const;
    bool read_only() const;
    QString title() const;
    const QString &location() const { return m_location; }

    bool on_change();
    void count_words();
    void update_workspace_goal();
    Project snapshot();
    bool autosave();
    // On the storage worker: the recovery slot, then the revision history.
    static void checkpoint(const RecoveryStore &store, history::RevisionHistory *history, const Project &project,
        const QString &path);
    void poll_storage();
    // Runs a checkpoint of `project` on the storage worker and waits for it.
    void checkpoint_now(const Project &project);
    bool save(bool save_as = false);
    bool confirm_changes();
    bool install_project(const Project &project, const std::optional<QString> &path, bool recovered = false);
    std::optional<bool> open_file(const QString &file_name = {}, const std::optional<Project> &loaded = {});
    void update_status();
    void shutdown();

    // Restoring earlier writing (document_session_versions.cpp). Each throws
    // UserError and leaves the session as it was when a step fails.
    // Preserves the current writing as a named history version, installs the
    // chosen one unsaved; returns the preserving version's id.
    std::string safe_restore(const std::string &version);
    // Manual versions inside the package; nothing happens while read-only.
    std::optional<Project> create_snapshot(const QString &name, const QString &description);
    void restore_snapshot(const std::string &id);

    // "Discard" in confirm_changes only promises to drop the writing; the slot is
    // resolved once the flow that asked has really replaced or closed the document,
    // so a cancelled or failed flow leaves the writing protected. Returns false
    // (after telling the writer) when the slot could not be resolved.
    bool finish_discard(bool flow_succeeded);
    bool discard_pending() const { return m_discarded_project.has_value(); }

signals:
    void changed();
    void replacing();
    void ending();

private:
    void on_contents_change(int position, int removed, int added);
    // Live cursors from the stored anchors of `notes`; with `only_moved`, just
    // for the attached notes whose cursor no longer marks their anchor.
    void anchor_note_cursors(const std::vector<Json> &notes, bool only_moved);
    // Installs restored writing as unsaved, against the file as last saved.
    void install_restored(const Project &project);
    QString ask_save_target();
    void fail_save(const QString &error);
    // Registers `file` for the project's identity; with `adopt`, takes the identity
    // the history gives (a copy made outside the program gets a new one).
    void register_in_history(
        Project &project, const QString &file, const std::optional<QString> &moved_from, bool adopt);

    Prompter &m_prompter;
    QString m_location;
    std::optional<std::string> m_discarded_project;
};

} // namespace ombrine
