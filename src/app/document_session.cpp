/*
 * Owns one open manuscript: its paged editor, a serial storage worker, the recovery store and
 * revision history, the spelling, analysis and crutch overlays, and the timers behind autosave and
 * word counts. Each edit bumps a generation and restarts the idle timer. autosave snapshots the
 * live document on the GUI thread and checkpoints it on the worker, and poll_storage notes which
 * generation finished. save checks that the file was not changed outside, writes it on the worker
 * and waits, then updates recovery and history; open_file and install_project replace the content
 * and reset this state.
 */
#include "app/document_session.h"

#include "app/content_review.h"
#include "app/document_bridge.h"
#include "app/document_settings.h"
#include "app/prompter.h"
#include "app/word_import.h"
#include "app/workspace_background.h"
#include "app/session_host.h"
#include "editor/crutch_assistant.h"
#include "editor/paged_editor.h"
#include "editor/text_box_editor.h"
#include "history/manual_versions.h"
#include "history/revision_history.h"
#include "importers/docx_import.h"
#include "templates/table_controls.h"
#include "common/errors.h"
#include "common/ids.h"
#include "common/words.h"
#include "common/zip_archive.h"
#include "model/note_anchors.h"
#include "model/package.h"
#include "model/recovery.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <pthread.h>

namespace ombrine {

namespace {

const QString SAVE_FAILED = QStringLiteral("Save failed — writing retained");
const QString OPEN_FAILED = QStringLiteral("Unable to open — original preserved");

std::string text_member(const Json &object, const char *key)
{
    // A missing or non-string member yields an empty string, so a title or id of the wrong type is
    // treated as absent.
    const Json value = value_or(object, key, Json());
    return value.is_string() ? value.get<std::string>() : std::string();
}

QString absolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool same_file(const QString &a, const QString &b)
{
    // Two paths are the same file when their cleaned absolute paths match, or when both exist and
    // resolve to the same canonical path, which also catches symlinks. A file that does not exist
    // yet can match only by its absolute path.
    if (absolute(a) == absolute(b))
        return true;
    const QFileInfo left(a), right(b);
    return left.exists() && right.exists() && !left.canonicalFilePath().isEmpty()
        && left.canonicalFilePath() == right.canonicalFilePath();
}

// Only the manifest of a saved file, to learn its revision without reading the
// whole package. Throws UserError when it cannot be read.
std::string stored_revision(const QString &path)
{
    // Scans entries until it finds manifest.json, then returns its revisionId, or an empty string
    // when that is absent or not a string.
    const ZipReader reader = ZipReader::from_file(path, QStringLiteral("document"));
    for (const ZipEntryInfo &entry : reader.entries()) {
        if (entry.name == "manifest.json")
            return text_member(parse_json(reader.read(entry), "manifest"), "revisionId");
    }
    throw UserError(QStringLiteral("The document has no manifest."));
}

} // namespace

DocumentSession::DocumentSession(SessionHost *window, const QString &location, Prompter &prompter,
    QWidget *editor_parent, const SessionIntervals &intervals)
    : window(window)
    , save_status([this] { emit changed(); })
    , m_prompter(prompter)
    , m_location(location)
{
    // Checkpoints, saves and recovery clears all run on this serial worker in the order they are
    // submitted. Its first task only names the thread.
    io = std::make_unique<SerialWorker>();
    io->submit([] { pthread_setname_np(pthread_self(), "narvex-storage"); });
    // Recovery and history are shared pointers, so queued tasks that copy them keep them alive
    // while they run.
    recovery = std::make_shared<RecoveryStore>(QDir(location).filePath(QStringLiteral("recovery")));
    history = std::make_shared<history::RevisionHistory>(QDir(location).filePath(QStringLiteral("history")));

    editor = new PagedEditor(editor_parent);
    workspace_background = std::make_unique<WritingWorkspaceBackground>(editor->viewport(), location);
    // The lambda holds a raw pointer, so shutdown clears editor->workspace_background before the
    // background object can go away.
    editor->workspace_background = [background = workspace_background.get()](QPainter &painter, const QRect &rect) {
        background->paint(painter, rect);
    };
    connect(workspace_background.get(), &WritingWorkspaceBackground::changed, editor->viewport(),
        qOverload<>(&QWidget::update));
    tables = std::make_unique<TableControls>(*editor);
    // A spellchecker that fails to start leaves spell null and reports the failure on the status
    // line; the session still opens.
    try {
        spell = std::make_unique<Spellchecker>(*editor, location, intervals.spelling);
    } catch (const std::exception &error) {
        save_status.setText(QStringLiteral("Spellcheck unavailable: ") + error_text(error));
    }

    analysis = new AnalysisOverlays(*editor, intervals.analysis);
    crutch = new CrutchAssistant(*editor, intervals.crutch);

    idle.setSingleShot(true);
    idle.setInterval(intervals.idle);
    maximum.setInterval(intervals.maximum);
    poll.setInterval(intervals.poll);
    count_timer.setSingleShot(true);
    count_timer.setInterval(intervals.count);
    // idle is single-shot and restarted by every edit, so it fires after a pause in writing.
    // maximum repeats, so a long unbroken stretch of writing is still checkpointed.
    connect(&idle, &QTimer::timeout, this, [this] { autosave(); });
    connect(&maximum, &QTimer::timeout, this, [this] { autosave(); });
    connect(&poll, &QTimer::timeout, this, [this] { poll_storage(); });
    connect(&count_timer, &QTimer::timeout, this, [this] { count_words(); });
    maximum.start();
    poll.start();

    // Only a contentsChange that removes or adds characters marks the document changed; cursor and
    // visibility changes only refresh the status.
    connect(editor->document, &QTextDocument::contentsChange, this, &DocumentSession::on_contents_change);
    connect(&editor->objects(), &FloatingObjects::textBoxEdited, this, &DocumentSession::on_change);
    connect(editor, &PagedEditor::positionChanged, this, &DocumentSession::changed);
    connect(editor, &PagedEditor::visibleChanged, this, &DocumentSession::changed);
    connect(editor, &PagedEditor::pageSettingsChanged, this, &DocumentSession::on_change);
}

DocumentSession::~DocumentSession()
{
    shutdown();
}

const Project &DocumentSession::project() const
{
    return editor->project;
}

bool DocumentSession::read_only() const
{
    return editor->read_only;
}

QString DocumentSession::title() const
{
    if (path)
        return QFileInfo(*path).fileName();
    return qstr(text_member(project().manifest, "title"));
}

void DocumentSession::on_contents_change(int, int removed, int added)
{
    if (removed || added)
        on_change();
}

bool DocumentSession::on_change()
{
    // An edit to a read-only or closed session returns false and leaves dirty and generation
    // untouched.
    if (read_only() || closed)
        return false;
    // Further writing means the writer kept the text after all.
    m_discarded_project.reset();
    dirty = true;
    // generation counts edits. A finished checkpoint records the generation it captured, so
    // autosave skips when nothing has changed since.
    ++generation;
    idle.start();
    // The count timer is not restarted while it runs, so steady typing still gets a count every
    // interval instead of postponing it.
    if (!count_timer.isActive())
        count_timer.start();
    emit changed();
    return true;
}

void DocumentSession::count_words()
{
    word_count = ombrine::count_words(editor->document->toPlainText());
    emit changed();
    update_workspace_goal();
}

void DocumentSession::update_workspace_goal()
{
    // A missing or non-numeric manuscript goal passes nullopt, and so does a writingGoals value
    // that is not an object.
    const Json goals = value_or(project().settings, "writingGoals", nullptr);
    const Json *goal = goals.is_object() ? member_or_null(goals, "manuscript") : nullptr;
    const std::optional<double> manuscript
        = goal && goal->is_number() ? std::optional<double>(goal->get<double>()) : std::nullopt;
    workspace_background->set_goal(
        qstr(text_member(project().manifest, "projectId")), word_count, manuscript);
}

Project DocumentSession::snapshot()
{
    QTextDocument *document = editor->document;
    // Signals are off during capture, so contentsChange cannot reach on_change from it. The
    // earlier blocked state is restored on both the normal path and the throwing path.
    const bool blocked = document->blockSignals(true);
    Project captured;
    try {
        captured = capture_document(*document, editor->project, &note_cursors);
    } catch (...) {
        document->blockSignals(blocked);
        throw;
    }
    document->blockSignals(blocked);
    // An open text-box edit is folded into the captured project, so the snapshot includes text not
    // yet committed to the box.
    if (const std::optional<BoxEdit> open = editor->objects().open_box_edit())
        store_box_edit(captured, *open);

    // A capture keeps the stored anchor of a note whose paragraph came back
    // (undo); its cursor was left collapsed elsewhere and must follow the
    // anchor again, or the next capture would move the note there.
    anchor_note_cursors(captured.notes, true);
    // The captured project becomes the editor's current project, so the next capture starts from
    // it.
    editor->set_current_project(captured);
    return captured;
}

void DocumentSession::anchor_note_cursors(const std::vector<Json> &notes, bool only_moved)
{
    QTextDocument *document = editor->document;
    std::optional<BlockIndex> blocks;
    for (const Json &note : notes) {
        const std::string id = text_member(note, "id");
        const Json anchor = value_or(note, "anchor", Json::object());
        // With only_moved, a note is re-anchored only if it has a live cursor, is not orphaned and
        // its cursor's anchor differs from the stored one. Without it, every note whose anchor
        // resolves gets a fresh cursor.
        if (only_moved) {
            const auto live = note_cursors.find(id);
            if (live == note_cursors.end() || value_or(note, "orphaned", false) == Json(true))
                continue;
            const std::optional<Json> marked = anchor_of(live->second);
            if (marked && same_place(*marked, anchor))
                continue;
        }
        // The block index is built lazily, only when some note actually needs a cursor.
        if (!blocks)
            blocks.emplace(*document);
        // A note whose anchor cannot be found keeps its old cursor, or stays without one.
        if (const std::optional<QTextCursor> cursor = cursor_for_anchor(*document, *blocks, anchor))
            note_cursors[id] = *cursor;
    }
}

bool DocumentSession::autosave()
{
    if (read_only() || closed)
        return false;
    // Returns true when there is nothing new to save or a checkpoint is still in flight; the
    // repeating maximum timer tries again later.
    if (!dirty || checkpoint_generation == generation || pending)
        return true;
    try {
        Project record = snapshot();
        const QString manual = path.value_or(QString());
        // The record is moved into the task, and recovery and history are captured by shared
        // pointer, so the worker needs no session state.
        Task<void> task = io->submit(
            [store = recovery, recorder = history, record = std::move(record), manual] {
                checkpoint(*store, recorder.get(), record, manual);
            });
        // pending stores the captured generation, which poll_storage copies into
        // checkpoint_generation once the task succeeds.
        pending = PendingCheckpoint { task, generation };
        save_status.setText(QStringLiteral("Saving recovery copy…"));
    } catch (const std::exception &error) {
        pending.reset();
        save_status.setText(QStringLiteral("Recovery failed: ") + error_text(error));
    }
    return true;
}

void DocumentSession::checkpoint(
    const RecoveryStore &store, history::RevisionHistory *history, const Project &project, const QString &path)
{
    store.checkpoint(project, path);
    if (history)
        history->record(project);
}

// With adopt, the registered project replaces the caller's; otherwise the caller's project is left
// as it was. Without a history or its store, nothing is registered and no error is raised.
void DocumentSession::register_in_history(
    Project &project, const QString &file, const std::optional<QString> &moved_from, bool adopt)
{
    if (!history || !history->store())
        return;
    try {
        Project registered = history->store()->register_document(project, file, moved_from);
        if (adopt)
            project = std::move(registered);
    } catch (const std::exception &error) {
        // The identity stays: a busy history must never turn a document into a copy.
        history->set_error(error_text(error));
    }
}

void DocumentSession::poll_storage()
{
    // Called by the poll timer, and only a finished task is inspected. A failure leaves
    // checkpoint_generation unchanged, so the next autosave retries.
    if (!pending || !pending->task.ready())
        return;
    const PendingCheckpoint finished = *pending;
    pending.reset();
    if (finished.task.failed()) {
        save_status.setText(QStringLiteral("Recovery failed — ") + finished.task.error());
        return;
    }
    checkpoint_generation = finished.generation;
    save_status.setText(QStringLiteral("Recovery copy saved · ")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" UTC"));
}

QString DocumentSession::ask_save_target()
{
    // Proposals in order of preference: the current path with the native extension; for a Word
    // import, the source stem plus the native extension; otherwise Untitled.omd.
    QString proposed = QStringLiteral("Untitled.omd");
    if (path) {
        proposed = native_save_path(*path);
    } else if (text_member(project().manifest, "importSourceType") == "docx") {
        const QString source = qstr(text_member(project().manifest, "importSourceFilename"));
        if (!source.isEmpty())
            proposed = QFileInfo(source).completeBaseName() + QLatin1String(NATIVE_DOCUMENT_EXTENSION);
    }
    const QString chosen = m_prompter.save_file_name(
        editor, QStringLiteral("Save Ombrine Document"), proposed, QLatin1String(NATIVE_DOCUMENT_FILTER));
    if (chosen.isEmpty())
        return {};
    const QString native = native_save_path(chosen);
    // When native_save_path changed the chosen name, the native name differs from what the writer
    // picked, so overwriting it is confirmed here separately, defaulting to No.
    if (native != chosen && QFileInfo::exists(native)) {
        const auto answer = m_prompter.ask(editor, QMessageBox::Warning, QStringLiteral("Replace Ombrine Document?"),
            QFileInfo(native).fileName() + QStringLiteral(" already exists. Replace it?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return {};
    }
    return absolute(native);
}

void DocumentSession::fail_save(const QString &error)
{
    m_prompter.critical(editor, SAVE_FAILED, error);
}

bool DocumentSession::save(bool save_as)
{
    if (read_only() || closed)
        return false;
    // A legacy file is never overwritten in place: saving it always asks for a new target.
    const bool migrating = path && is_legacy(*path);
    const std::optional<QString> previous_path = path;
    QString target = path.value_or(QString());
    if (save_as || !path || migrating) {
        target = ask_save_target();
        if (target.isEmpty())
            return false;
    }
    // A target that is open in another session is refused before anything is written.
    if (window && window->path_in_use(target, this)) {
        m_prompter.warning(editor, QStringLiteral("Document already open"),
            QStringLiteral("Choose a different file; this file is open in the other pane."));
        return false;
    }

    Project record;
    try {
        // Saving over this session's own file first compares the file's stored revision with the
        // one last saved or loaded. Any difference, including an unreadable file, stops the save
        // with a warning.
        if (path && same_file(target, *path) && QFileInfo::exists(target) && saved_revision) {
            std::string on_disk;
            try {
                on_disk = stored_revision(target);
            } catch (const std::exception &) {
                on_disk.clear(); // unreadable: not the file this session wrote
            }
            if (on_disk != *saved_revision) {
                m_prompter.warning(editor, QStringLiteral("File changed outside Ombrine"),
                    QStringLiteral("The saved file has changed since you opened it. Use Save As to "
                                   "preserve both versions."));
                return false;
            }
        }
        // The open text-box edit is finished before snapshotting, so its text goes into the saved
        // record.
        editor->objects().finish_text_box_edit();
        record = snapshot();
        // Saving an existing document to a different file gives the copy a new identity; a
        // migration keeps the identity, and so does a first save.
        if (path && !migrating && !same_file(target, *path))
            record = with_new_identity(std::move(record));
        // get() waits for the worker to write the package, which runs after any checkpoint already
        // queued.
        io->submit([target, record] { safe_save(target, record); }).get();
    } catch (const std::exception &error) {
        fail_save(error_text(error));
        return false;
    }

    // The package is on disk: from here on the session is saved, whatever happens
    // to the recovery bookkeeping.
    editor->set_current_project(record);
    pending.reset();
    path = target;
    saved_revision = text_member(record.manifest, "revisionId");
    dirty = false;
    checkpoint_generation = generation;
    editor->document->setModified(false);
    m_discarded_project.reset();

    const std::shared_ptr<const RecoveryStore> store = recovery;
    // The saved record also becomes the recovery checkpoint and a history entry, and then the
    // recovery slot is cleared; both run in order on the worker.
    Task<void> recorded = io->submit([store, recorder = history, record, target] {
        checkpoint(*store, recorder.get(), record, target);
    });
    const std::string project_id = text_member(record.manifest, "projectId");
    Task<void> resolved = io->submit([store, project_id] { store->clear(project_id); });
    QString status = QStringLiteral("Saved · ") + QFileInfo(target).fileName();
    // Only a problem from the checkpoint or from the clear is appended here; the save itself
    // stands either way.
    const QString problem = recorded.failed() ? recorded.error() : resolved.failed() ? resolved.error() : QString();
    if (!problem.isEmpty())
        status += QStringLiteral(" · recovery copy not updated: ") + problem;
    save_status.setText(status);
    Project registered = record;
    // A migration passes the legacy path as moved_from. The registered result is not adopted, so
    // the saved identity stays.
    register_in_history(registered, target, migrating ? previous_path : std::nullopt, false);
    emit changed();
    return true;
}

bool DocumentSession::confirm_changes()
{
    m_discarded_project.reset();
    if (!dirty)
        return true;
    const auto answer = m_prompter.ask(editor, QMessageBox::Warning, QStringLiteral("Unsaved writing"),
        QStringLiteral("Save changes to ") + title() + QStringLiteral(" before continuing?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save)
        return save(false);
    // Discard defers clearing the recovery slot: the project id is held until finish_discard
    // learns whether the following flow replaced the document.
    if (answer == QMessageBox::Discard) {
        m_discarded_project = text_member(project().manifest, "projectId");
        return true;
    }
    return false;
}

bool DocumentSession::finish_discard(bool flow_succeeded)
{
    if (!m_discarded_project)
        return true;
    const std::string project_id = *m_discarded_project;
    m_discarded_project.reset();
    // A read-only draft shares its live manuscript's slot, which is not its to clear.
    if (!flow_succeeded || !io || read_only())
        return true;
    Task<void> resolved = io->submit([store = recovery, project_id] { store->clear(project_id); });
    pending.reset();
    if (resolved.failed()) {
        m_prompter.critical(editor, QStringLiteral("Unable to clear recovery data"), resolved.error());
        return false;
    }
    return true;
}

bool DocumentSession::install_project(const Project &project, const std::optional<QString> &new_path, bool recovered)
{
    if (closed)
        return false;
    // Order matters here: listeners are told first, review findings are cleared, and queued
    // storage work finishes before the editor's project is replaced.
    emit replacing();
    content_review::clear_findings(*this);
    publishing_review.reset();
    io->wait_idle();
    idle.stop();
    count_timer.stop();
    historical.reset();
    editor->read_only = false;
    search_text.clear();
    search_case = false;

    editor->set_project(project);
    workspace_background->reset_goal();

    note_cursors.clear();
    // Every note gets a fresh cursor from its stored anchor, not only the notes that moved.
    anchor_note_cursors(project.notes, false);

    path = new_path ? std::optional<QString>(absolute(*new_path)) : std::nullopt;
    saved_revision = text_member(project.manifest, "revisionId");
    // For a recovered copy, later saves compare against the revision actually on disk. When that
    // file cannot be read, saved_revision is left empty and save skips the outside-change check.
    if (recovered && path && QFileInfo::exists(*path)) {
        try {
            saved_revision = stored_revision(*path);
        } catch (const std::exception &) {
            saved_revision.reset();
        }
    }
    // A recovered version starts dirty with checkpoint_generation at -1, so the idle timer started
    // below checkpoints it again.
    dirty = recovered;
    ++generation;
    checkpoint_generation = -1;
    pending.reset();
    count_words();
    session_start = word_count;
    if (window && window->active_session() == this && window->window_complete())
        window->update_mode();
    save_status.setText(recovered ? QStringLiteral("Recovered version · save to keep") : QStringLiteral("Ready"));
    if (recovered)
        idle.start();
    // The replacement happened: a "Discard" that led here may now resolve its slot,
    // unless the same manuscript came back as unsaved writing that the slot protects.
    const bool same_writing_back =
        recovered && m_discarded_project && *m_discarded_project == text_member(project.manifest, "projectId");
    finish_discard(!same_writing_back);
    if (spell)
        spell->clear_ignored();
    analysis->reset();
    crutch->session_flag = is_book(project);
    crutch->schedule();
    return true;
}

std::optional<bool> DocumentSession::open_file(const QString &file_name, const std::optional<Project> &loaded)
{
    if (closed || !confirm_changes())
        return std::nullopt;
    // The lambda lets every return path, including cancel and failure, reach finish_discard below.
    auto result = [&]() -> std::optional<bool> {
        QString name = file_name;
        if (name.isEmpty()) {
            const QString directory = path ? QFileInfo(*path).absolutePath() : QString();
            name = m_prompter.open_file_name(
                editor, QStringLiteral("Open document"), directory, QLatin1String(OPEN_FILTER));
            if (name.isEmpty())
                return std::nullopt;
        }
        if (window && window->path_in_use(name, this)) {
            m_prompter.warning(editor, QStringLiteral("Document already open"),
                QStringLiteral("This document is already open in the other pane."));
            return false;
        }
        // Word files go through the import flow unless a project was already loaded for this name.
        if (!loaded && is_docx(name))
            return open_word(*this, m_prompter, name);
        try {
            Project project = loaded ? *loaded : load(name);
            bool forked = false;
            // If another session has the same project id open, the file opens as a copy with a new
            // identity. The copy is not registered in history and installs as recovered, so it
            // starts dirty.
            if (window && window->document_in_use(text_member(project.manifest, "projectId"), this)) {
                project = with_new_identity(std::move(project));
                forked = true;
            }
            if (!forked)
                register_in_history(project, name, std::nullopt, true);
            install_project(project, name, forked);
            if (history)
                history->record(project);
            return true;
        } catch (const std::exception &error) {
            m_prompter.critical(editor, OPEN_FAILED, error_text(error));
            return false;
        }
    }();
    // A flow that stopped before installing keeps the discarded writing protected.
    finish_discard(false);
    return result;
}

void DocumentSession::update_status()
{
    emit changed();
}

void DocumentSession::shutdown()
{
    if (closed)
        return;
    // closed is set first, so edits, autosaves, saves and installs refuse work from here on.
    closed = true;
    emit ending();
    idle.stop();
    maximum.stop();
    poll.stop();
    count_timer.stop();
    io.reset(); // finishes queued work, a running checkpoint included
    if (history)
        history->close(); // waits for queued records
    // Spelling, analysis and the background stop only after storage has drained.
    spell.reset();
    analysis->close();
    workspace_background->close();
    if (editor)
        editor->workspace_background = nullptr;
    if (editor)
        editor->hide();
}

} // namespace ombrine
