/*
 * Ties one main window to the reader integration. The constructor opens a reader store, a service
 * on it and a separate read-only database connection. When both service and bridge exist, it
 * registers itself as the window's ReaderComments and starts a 1500 ms refresh timer. Each refresh
 * polls the journal's data version and only rereads counts, the bell, the inbox and note rows when
 * it moved or when forced; a change in row ids or latest replies then refreshes the notes panel.
 * Located passages are cached per editor and reset per document revision. After close, refresh and
 * rows stop reading the journal.
 */
#include "app/reader_controller.h"

#include "app/account_dialog.h"
#include "app/add_reader_dialog.h"
#include "app/command_toolbar.h"
#include "app/main_window.h"
#include "app/notes_controller.h"
#include "app/notes_panel.h"
#include "app/prompter.h"
#include "app/push_to_reader_dialog.h"
#include "app/reader_bell.h"
#include "app/reader_comment_window.h"
#include "app/reader_devices_dialog.h"
#include "app/reader_inbox.h"
#include "app/reader_open_flow.h"
#include "app/reader_popup.h"
#include "app/reader_review.h"
#include "app/reader_setup.h"
#include "app/reader_sync_dialog.h"
#include "common/errors.h"
#include "common/serial_worker.h"
#include "common/sqlite.h"
#include "editor/paged_editor.h"
#include "reader_integration/anchor_resolver.h"
#include "reader_integration/local_wifi_reader_transport.h"
#include "reader_integration/reader_service.h"

#include <QDockWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTextDocument>
#include <QToolBar>

#include <set>

namespace ombrine {

namespace {

// GUI-thread reads give up this soon on a locked journal; the next refresh tries again.
constexpr std::chrono::milliseconds GUI_BUSY_TIMEOUT { 250 };

// Yields an empty string when object is not an object, lacks key, or holds a non-string there, so
// callers compare and concatenate without checks.
std::string text_member(const Json &object, const char *key)
{
    const Json *value = object.is_object() ? member_or_null(object, key) : nullptr;
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

} // namespace

ReaderController::ReaderController(MainWindow &window, ReaderSetup &setup)
    : m_window(window)
    , m_setup(setup)
{
    if (setup.available()) {
        // Any failure while opening resets all three, so available() is false and the commands
        // explain why instead of half working.
        try {
            reader::ReaderStore::Options options;
            options.busy_timeout = GUI_BUSY_TIMEOUT;
            m_store = std::make_unique<reader::ReaderStore>(setup.store()->folder(), options);
            m_service = std::make_unique<reader::ReaderService>(*m_store);
            // Kept separate from the store's connection: SQLite's data_version only moves on
            // commits from other connections, so the store's own writes are seen here as changes
            // too.
            m_watch = std::make_unique<sql::Database>(
                m_store->database_path(), sql::Database::Mode::ReadOnly, GUI_BUSY_TIMEOUT);
        } catch (const std::exception &) {
            m_store.reset();
            m_service.reset();
            m_watch.reset();
        }
    }
    m_timer.setInterval(REFRESH_INTERVAL);
    connect(&m_timer, &QTimer::timeout, this, [this] { refresh(); });
    // Only with both service and bridge does the window get reader comments and the timer run.
    if (available()) {
        window.reader_comments = this;
        m_timer.start();
    }
}

ReaderController::~ReaderController()
{
    // close runs first so the worker is idle and the bridge stopped; the inbox is a QPointer, so
    // data() is null if it already deleted itself on close.
    close();
    delete m_inbox.data();
    // Unregisters only if the window still points at this controller.
    if (m_window.reader_comments == this)
        m_window.reader_comments = nullptr;
}

bool ReaderController::available() const
{
    return m_service && m_setup.bridge();
}

reader::ReaderService &ReaderController::service() const
{
    return *m_service;
}

reader::ReaderStore &ReaderController::store() const
{
    return *m_store;
}

SerialWorker &ReaderController::worker()
{
    // Created on first use, so windows that never push start no worker.
    if (!m_worker)
        m_worker = std::make_unique<SerialWorker>();
    return *m_worker;
}

void ReaderController::install_menu(QMenu &beta_read)
{
    const bool enabled = m_window.author_tools_enabled();
    // Disables a command and explains why when author tools are off; it captures enabled by
    // reference, so it is only valid within this call.
    auto finish = [&](QAction *command) {
        if (!enabled) {
            command->setEnabled(false);
            command->setToolTip(QLatin1String(AUTHOR_BETA_TOOLTIP));
        }
    };
    QAction *account = m_window.action(
        &beta_read, QStringLiteral("Sign in / Account && invitations…"), [this] { open_account_dialog(m_window); });
    // The menu text uses && for a literal ampersand, so the registry entry is re-keyed under the
    // single-ampersand name.
    m_window.command_actions.erase(account->text());
    m_window.command_actions[QStringLiteral("Sign in / Account & invitations…")] = account;
    finish(account);
    beta_read.addSeparator();
    const std::pair<const char *, void (ReaderController::*)()> commands[] = {
        { "&Push to Reader", &ReaderController::push_to_reader }, { "&Add Readers", &ReaderController::add_readers },
        { "Reader &Devices", &ReaderController::reader_devices }, { "Reader S&ync", &ReaderController::reader_sync },
        { "Reader &Notifications", &ReaderController::show_notifications }
    };
    for (const auto &[title, run] : commands) {
        QString plain = QString::fromUtf8(title);
        plain.remove(QLatin1Char('&'));
        // Availability is checked when the command fires, so a controller whose store failed still
        // answers with the reason.
        QAction *command = m_window.action(&beta_read, QString::fromUtf8(title), [this, run = run] {
            if (!available()) {
                unavailable_message();
                return;
            }
            (this->*run)();
        });
        // Re-keyed from the mnemonic title to the plain one, e.g. "Reader S&ync" becomes "Reader
        // Sync", as in BETA_READ_COMMANDS.
        m_window.command_actions.erase(QString::fromUtf8(title));
        m_window.command_actions[plain] = command;
        finish(command);
    }
    beta_read.menuAction()->setEnabled(enabled);
    if (!enabled)
        beta_read.menuAction()->setToolTip(QLatin1String(AUTHOR_BETA_TOOLTIP));
}

void ReaderController::unavailable_message()
{
    reader_warning(m_window.prompter(), &m_window, QStringLiteral("Reader unavailable"),
        QStringLiteral("Reader storage could not be opened. Existing data is retained.\n") + m_setup.error());
}

void ReaderController::install_notifications(QToolBar &toolbar)
{
    if (!available())
        return;
    // The bell starts hidden; refresh decides its visibility.
    m_bell = new ReaderBell;
    m_bell_action = toolbar.addWidget(m_bell);
    m_bell_action->setVisible(false);
    connect(m_bell, &QToolButton::clicked, this, &ReaderController::show_notifications);
    // Forced so the bell gets counts at once rather than on the first timer tick.
    refresh(true);
    // A bridge error only reaches the status bar for 10 seconds; the bell stays installed.
    if (const QString error = m_setup.update_bridge(); !error.isEmpty())
        m_window.statusBar()->showMessage(QStringLiteral("Reader connection unavailable: ") + error, 10000);
}

bool ReaderController::journal_changed()
{
    // Another connection's commit changes the data version; reading it costs
    // no more than a look at the shared index.
    sql::Statement row = m_watch->prepare("PRAGMA data_version");
    // The first call always reports a change, since m_data_version starts empty.
    row.step();
    const std::int64_t version = row.int64(0);
    const bool changed = m_data_version != version;
    m_data_version = version;
    return changed;
}

std::string ReaderController::active_document() const
{
    return text_member(m_window.project().manifest, "projectId");
}

void ReaderController::refresh(bool force)
{
    if (!available() || m_closed)
        return;
    try {
        // journal_changed is evaluated before force, so the stored version stays current on forced
        // refreshes too; reversing the operands would skip it.
        const bool changed = journal_changed() || force;
        const std::string document = active_document();
        if (changed) {
            ++m_journal_reads;
            // The list itself is read only when something shows it.
            m_notifications.reset();
            const reader::ReaderStore::CommentCounts counts = m_store->comment_counts();
            m_unread = counts.unread;
            // The bell shows when notifications are enabled or any comment exists, even with
            // notifications off.
            m_enabled = m_store->notifications_enabled() || counts.comments > 0;
            if (m_bell) {
                m_bell->set_unread(m_unread);
                // Only a visibility flip re-applies the toolbar label rule, since that changes the
                // row's width.
                if (m_bell_action->isVisible() != m_enabled) {
                    m_bell_action->setVisible(m_enabled);
                    // The row is sized to its buttons.
                    if (m_window.command_toolbar)
                        m_window.command_toolbar->apply_label_rule(m_window.width());
                }
            }
            if (m_inbox)
                m_inbox->set_notifications(notifications());
        }
        // Rows reload on a journal change or when the window's active project id differs from the
        // one loaded.
        if (changed || document != m_rows_document)
            load_rows(document);
        // Builds a key from the project id and, per row, a 0x1f separator, the id, a slash and the
        // dump of latestReaderReply (an empty JSON string when absent), so the notes panel
        // refreshes only when rows, their order or a latest reply change.
        QByteArray identity = QByteArray::fromStdString(document);
        for (const Json &row : m_note_rows.rows)
            identity += '\x1f' + QByteArray::fromStdString(text_member(row, "id")) + '/'
                + QByteArray::fromStdString(value_or(row, "latestReaderReply", Json("")).dump());
        if (identity != m_identity) {
            m_identity = identity;
            const NotesPanel *panel = m_window.notes ? m_window.notes->panel() : nullptr;
            // Shows a hidden notes dock when non-empty rows change; it never hides the dock.
            if (!m_note_rows.rows.empty() && panel && panel->dock->isHidden())
                m_window.toggle_notes(true);
            m_window.refresh_notes();
        }
    } catch (const std::exception &failure) {
        // A store failure only shows for 5 seconds; the timer keeps running and the next tick
        // retries.
        m_window.statusBar()->showMessage(QStringLiteral("Reader feedback unavailable: ") + error_text(failure), 5000);
    }
}

void ReaderController::drop_anchors()
{
    // Disconnects each destroyed handler so a later editor destruction does not touch the cleared
    // map.
    for (auto &[editor, anchors] : m_anchors)
        disconnect(anchors.gone);
    m_anchors.clear();
}

void ReaderController::load_rows(const std::string &document)
{
    // Cursors from the previous manuscript would point into the wrong text.
    if (document != m_rows_document)
        drop_anchors(); // positions in another manuscript
    // An empty document always clears rows, since update_note_rows is skipped for it.
    if (document != m_rows_document || document.empty())
        m_note_rows = {};
    // The existing cache is passed in, so for the same document the service can update it rather
    // than start over.
    if (!document.empty())
        m_service->update_note_rows(document, m_note_rows);
    m_rows_document = document;
    // The cards name the reader from the row itself.
    std::vector<std::string> snapshots;
    for (Json &row : m_note_rows.rows) {
        const Json *annotation = member_or_null(row, "annotation");
        if (!annotation || !annotation->is_object())
            continue;
        if (const Json *name = member_or_null(*annotation, "reader_name"))
            row["reader_name"] = *name;
        // Rows without an annotation object add no snapshot id; an annotation without snapshot_id
        // adds an empty string.
        snapshots.push_back(text_member(*annotation, "snapshot_id"));
    }
    // One basis per snapshot, looked up by snapshot id in anchor().
    m_bases = m_service->anchor_bases(snapshots);
    // Comments not found before may be found in the text as it is now.
    for (auto &[editor, anchors] : m_anchors)
        std::erase_if(anchors.cursors, [](const auto &entry) { return !entry.second; });
}

const std::vector<Json> &ReaderController::rows()
{
    // Another document came into the pane since the last refresh.
    if (available() && !m_closed && active_document() != m_rows_document) {
        try {
            load_rows(active_document());
        } catch (const std::exception &) {
            m_note_rows = {};
        }
    }
    return m_note_rows.rows;
}

ReaderController::Anchors &ReaderController::anchors_for(PagedEditor *editor)
{
    auto found = m_anchors.find(editor);
    if (found == m_anchors.end()) {
        found = m_anchors.emplace(editor, Anchors()).first;
        // The entry is erased when its editor is destroyed, so no key outlives its editor.
        found->second.gone = connect(editor, &QObject::destroyed, this, [this, editor] { m_anchors.erase(editor); });
    }
    Anchors &anchors = found->second;
    const int revision = editor->document->revision();
    // A new revision discards the resolver built on the older text; cached cursors are kept, as
    // QTextCursor follows document edits.
    if (anchors.revision != revision) {
        anchors.revision = revision;
        anchors.resolver.reset();
    }
    return anchors;
}

std::optional<QTextCursor> ReaderController::anchor(const Json &row)
{
    PagedEditor *editor = m_window.editor();
    if (!editor || !available())
        return std::nullopt;
    Anchors &anchors = anchors_for(editor);
    const std::string id = text_member(row, "id");
    auto found = anchors.cursors.find(id);
    // A miss is resolved once and its outcome cached, failure included, until load_rows clears
    // misses.
    if (found == anchors.cursors.end()) {
        const Json comment = value_or(row, "annotation", Json::object());
        const auto basis = m_bases.find(text_member(comment, "snapshot_id"));
        std::optional<QTextCursor> resolved;
        // Without a basis for the comment's snapshot nothing is resolved, and nullopt is cached.
        if (basis != m_bases.end()) {
            if (!anchors.resolver)
                anchors.resolver = std::make_unique<reader::AnchorResolver>(editor->document);
            resolved = anchors.resolver->resolve(comment, basis->second);
        }
        found = anchors.cursors.emplace(id, resolved).first;
    }
    // A cached cursor counts only while it still selects text in the editor's current document; a
    // collapsed selection or another document gives nullopt.
    if (found->second && found->second->hasSelection() && found->second->document() == editor->document)
        return found->second;
    return std::nullopt;
}

const std::vector<reader::Notification> &ReaderController::notifications()
{
    // Returned when nothing could be read, so callers always get a valid reference.
    static const std::vector<reader::Notification> none;
    // Read once per change, since refresh resets the cache; a failed read leaves it empty, so the
    // next call retries.
    if (!m_notifications && available()) {
        try {
            m_notifications = m_store->notifications();
        } catch (const std::exception &failure) {
            m_window.statusBar()->showMessage(
                QStringLiteral("Reader feedback unavailable: ") + error_text(failure), 5000);
        }
    }
    return m_notifications ? *m_notifications : none;
}

void ReaderController::mark_read(const std::string &comment_id)
{
    m_store->mark_read(comment_id);
}

bool ReaderController::navigate(const Json &row)
{
    const std::optional<QTextCursor> found = anchor(row);
    // Moves the cursor only when located; the comment is marked read either way.
    if (found) {
        PagedEditor *editor = m_window.editor();
        editor->cursor = *found;
        editor->cursor_updated();
        editor->setFocus();
    }
    try {
        mark_read(text_member(row, "id"));
    } catch (const std::exception &failure) {
        m_window.statusBar()->showMessage(QStringLiteral("Reader feedback unavailable: ") + error_text(failure), 5000);
    }
    // The mark is a commit the watch connection sees, so this refresh updates the bell at once.
    refresh();
    return bool(found);
}

CommentActionOutcome ReaderController::comment_action(
    const std::string &id, const std::string &action, const Json &payload)
{
    if (!available())
        return { false, QStringLiteral("Reader storage could not be opened.") };
    try {
        std::optional<std::string> text;
        std::optional<std::string> reply_id;
        // A non-string payload becomes empty text; without a local reply id from the project
        // settings nothing is queued and RETAINED_REPLY is returned.
        if (action == "reply") {
            text = payload.is_string() ? payload.get<std::string>() : std::string();
            reply_id = review::reply_id(m_window.project().settings, id, *text);
            if (!reply_id)
                return { false, QLatin1String(RETAINED_REPLY) };
        }
        // Queued in the journal before the bridge is told, so a failed send still counts as handed
        // over.
        const reader::CommentAction queued = m_service->prepare_comment_action(id, action, text, reply_id);
        try {
            m_setup.bridge()->send_comment_action(queued.action_id);
        } catch (const std::exception &failure) {
            // Journaled: it leaves as soon as the connection runs.
            m_window.statusBar()->showMessage(
                QStringLiteral("Reader connection unavailable: ") + error_text(failure), 10000);
        }
        return { true, {} };
    } catch (const std::exception &failure) {
        return { false, error_text(failure) };
    }
}

void ReaderController::open_comment_window(const Json &row)
{
    // When the row has no annotation member, the row itself is treated as the comment.
    const Json comment = value_or(row, "annotation", row);
    try {
        // Marks by the annotation's comment_id, or the row id when that is empty.
        mark_read(
            text_member(comment, "comment_id").empty() ? text_member(row, "id") : text_member(comment, "comment_id"));
    } catch (const std::exception &) {
        // Shown anyway; the mark follows on the next look.
    }
    refresh();
    ReaderCommentWindow window(comment, &m_window);
    m_window.prompter().run(window);
}

void ReaderController::close()
{
    // Runs at most once; the destructor calls it again.
    if (m_closed)
        return;
    m_closed = true;
    m_timer.stop();
    if (m_inbox)
        m_inbox->close();
    // Waits for queued worker jobs before stopping the bridge, so running work finishes first.
    if (m_worker)
        m_worker->wait_idle();
    if (m_setup.bridge())
        m_setup.bridge()->stop();
}

void ReaderController::push_to_reader()
{
    PushToReaderDialog dialog(*this, &m_window);
    m_window.prompter().run(dialog);
    refresh();
}

void ReaderController::add_readers()
{
    AddReaderDialog dialog(*m_store, m_window.prompter(), &m_window);
    m_window.prompter().run(dialog);
}

void ReaderController::reader_devices()
{
    ReaderDevicesDialog dialog(*this, &m_window);
    m_window.prompter().run(dialog);
    // Forced so bell visibility and rows are re-evaluated even if the data version did not move.
    refresh(true);
}

void ReaderController::reader_sync()
{
    ReaderSyncDialog dialog(*this, &m_window);
    m_window.prompter().run(dialog);
}

ReaderInbox *ReaderController::inbox() const
{
    return m_inbox.data();
}

bool ReaderController::open_comment(const Json &comment, QWidget *parent)
{
    return open_reader_comment(*this, comment, parent);
}

void ReaderController::show_notifications()
{
    if (!m_inbox) {
        // Built on first use and deleted when closed; the QPointer then becomes null, so the next
        // call builds a fresh inbox with current notifications.
        m_inbox = new ReaderInbox(*this);
        m_inbox->setAttribute(Qt::WA_DeleteOnClose);
        m_inbox->set_notifications(notifications());
    }
    m_inbox->show();
    m_inbox->raise();
    m_inbox->activateWindow();
}

} // namespace ombrine
