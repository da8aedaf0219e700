/*
 * Connects the notes panel to the main window's active session. build_notes places the panel in
 * the workspace splitter and wires its signals. entries and refresh_notes gather stored notes,
 * publishing checks and reader comments into filtered, positioned rows for the margin cards. The
 * add, edit, delete and reader-action commands change the session's project and then call
 * report_change, which marks the session changed and refreshes. Page positions of passages are
 * cached in the mutable m_places and dropped by check_places when the document revision, page
 * count or page settings change.
 */
#include "app/notes_controller.h"

#include "app/main_window.h"
#include "app/margin_layout.h"
#include "app/margin_notes.h"
#include "app/note_dialog.h"
#include "app/notes_panel.h"
#include "app/prompter.h"
#include "app/reader_comments.h"
#include "app/reader_review.h"
#include "app/side_panel_tab.h"
#include "common/errors.h"
#include "common/ids.h"
#include "editor/paged_editor.h"
#include "layout/book_layout.h"
#include "model/mapping.h"
#include "model/note_anchors.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QListWidgetItem>
#include <QPushButton>
#include <QStatusBar>
#include <QSplitter>
#include <QTextDocument>

#include <algorithm>

namespace ombrine {

namespace {

// The command name toggle_notes looks up, to keep the window's checkable command in step with the
// panel.
const QString SHOW_NOTES = QStringLiteral("Show notes");

// Returns a pointer into project.notes; any insertion into or erasure from that vector can
// invalidate it.
Json *stored_note(Project &project, const std::string &id)
{
    for (Json &note : project.notes) {
        if (notes::row_id(note) == id)
            return &note;
    }
    return nullptr;
}

// Returns a copy of the first row whose id matches, so changes to the result never reach the
// source vector.
std::optional<Json> row_with_id(const std::vector<Json> &rows, const std::string &id)
{
    for (const Json &row : rows) {
        if (notes::row_id(row) == id)
            return row;
    }
    return std::nullopt;
}

// Only a JSON true counts; a missing key reads as not orphaned.
bool orphaned(const Json &note)
{
    return value_or(note, "orphaned", false) == Json(true);
}

} // namespace

NotesController::NotesController(MainWindow &window)
    : QObject(&window)
    , m_window(window)
    , m_preferred(notes::PREFERRED_PANEL_WIDTH)
{
}

void NotesController::build_notes()
{
    m_panel = new NotesPanel;
    QSplitter *splitter = m_window.workspace_splitter;
    splitter->addWidget(m_panel);
    splitter->setStretchFactor(splitter->indexOf(m_panel), 0);
    // The tab inverts the current state: a hidden dock is shown, a visible one is hidden.
    connect(m_panel->tab, &SidePanelTab::clicked, this, [this] { toggle_notes(m_panel->dock->isHidden()); });
    connect(m_panel->show_all, &QCheckBox::toggled, this, &NotesController::refresh_notes);
    connect(m_panel->filter, &QComboBox::currentIndexChanged, this, &NotesController::refresh_notes);
    connect(m_panel->add_button, &QPushButton::clicked, this, [this] { add_note(); });
    MarginNotes *cards = m_panel->margin_notes;
    connect(cards, &MarginNotes::itemClicked, this, &NotesController::navigate_note);
    connect(cards, &MarginNotes::itemDoubleClicked, this, &NotesController::edit_note);
    connect(cards, &MarginNotes::ownNoteDeleteRequested, this, [this](const QString &id) { delete_note(sstr(id)); });
    // A resize of the card area refreshes, so the card placement is recomputed for the new size.
    connect(cards, &MarginNotes::resized, this, &NotesController::refresh_notes);
    connect(cards, &MarginNotes::readerReplyRequested, this,
        [this](const QString &id, const QString &text) { reply_reader_comment(sstr(id), text); });
    connect(cards, &MarginNotes::readerResolveRequested, this,
        [this](const QString &id) { reader_comment_action(sstr(id), "resolve"); });
    connect(cards, &MarginNotes::readerDismissRequested, this,
        [this](const QString &id) { reader_comment_action(sstr(id), "dismiss"); });
    connect(cards, &MarginNotes::readerReopenRequested, this,
        [this](const QString &id) { reader_comment_action(sstr(id), "reopen"); });
}

void NotesController::toggle_notes(bool checked)
{
    if (!m_panel)
        return;
    m_panel->dock->setVisible(checked);
    // Signals are blocked while checking, so the change does not loop back through the command's
    // own handlers. The earlier blocking state is then restored rather than forced off.
    if (QAction *command = m_window.command(SHOW_NOTES)) {
        const bool blocked = command->blockSignals(true);
        command->setChecked(checked);
        command->blockSignals(blocked);
    }
    const bool blocked = m_panel->tab->blockSignals(true);
    m_panel->tab->setChecked(checked);
    m_panel->tab->blockSignals(blocked);
    m_panel->tab->update_arrow();

    QSplitter *splitter = m_window.workspace_splitter;
    const int notes_index = splitter->indexOf(m_panel);
    const int editor_index = notes_index - 1;
    // The panel needs a sibling before it to trade width with; otherwise the splitter sizes are
    // left unchanged, after visibility and the tab are already updated.
    if (notes_index < 1)
        return;
    const QList<int> current = splitter->sizes();
    const std::vector<int> before(current.begin(), current.end());
    std::vector<int> after;
    // Shown, the panel may range between its limits plus the rail. Hidden, it is pinned to the
    // rail's width, so only the tab stays visible.
    if (checked) {
        m_panel->setMinimumWidth(notes::PANEL_MIN_WIDTH + notes::RAIL_WIDTH);
        m_panel->setMaximumWidth(notes::PANEL_MAX_WIDTH + notes::RAIL_WIDTH);
        after = notes::sizes_showing(before, editor_index, notes_index, m_preferred);
    } else {
        after = notes::sizes_hiding(before, editor_index, notes_index, m_preferred);
        m_panel->setFixedWidth(notes::RAIL_WIDTH);
    }
    splitter->setSizes(QList<int>(after.begin(), after.end()));
    // Only a shown panel refreshes, since refresh_notes returns early while the dock is hidden.
    if (checked)
        refresh_notes();
}

void NotesController::check_places() const
{
    PagedEditor *editor = m_window.editor();
    // Page tops are cleared on every call because scrolling moves them. The passage cache `at`
    // survives until the revision, page count or settings differ.
    m_places.page_tops.clear();
    const int revision = editor->document->revision();
    const int pages = editor->page_count();
    const Json &settings = editor->page_layout->settings();
    if (m_places.revision == revision && m_places.pages == pages && m_places.settings == settings)
        return;
    m_places.revision = revision;
    m_places.pages = pages;
    m_places.settings = settings;
    m_places.at.clear();
}

// Places the passage by its selection start. A cache hit skips the editor's layout query. The
// result is the page top plus local y times zoom: with a top of 1200, a local y of 150 and zoom
// 1.5, it gives 1425.
std::optional<double> NotesController::viewport_y(const QTextCursor &cursor) const
{
    PagedEditor *editor = m_window.editor();
    const int start = cursor.selectionStart();
    auto found = m_places.at.find(start);
    if (found == m_places.at.end()) {
        QTextCursor top(cursor);
        top.setPosition(start);
        const QRectF body = editor->cursor_body_rect(top);
        const auto [page, local] = editor->page_layout->body_to_page(body.topLeft());
        found = m_places.at.emplace(start, std::pair(page, local.y())).first;
    }
    const auto [page, local_y] = found->second;
    // Keeps the page inside 0..pages-1, and at 0 when there are no pages. For example, page 9 of a
    // 5-page document is shown against page 4.
    const int shown = std::clamp(page, 0, std::max(0, m_places.pages - 1));
    auto top = m_places.page_tops.find(shown);
    if (top == m_places.page_tops.end())
        top = m_places.page_tops.emplace(shown, editor->page_origin(shown).y()).first;
    return top->second + local_y * editor->zoom;
}

std::vector<notes::Entry> NotesController::entries(std::vector<Json> &reader_rows) const
{
    DocumentSession *session = m_window.session;
    const QTextDocument *document = session->editor->document;
    check_places();
    const QString filter = m_panel->filter_key();
    std::vector<notes::Entry> out;
    // Only a non-null cursor in the current document, on a row that is not orphaned, gives a
    // position and y. Any other row keeps an infinite position and no y, so it sorts last and
    // matches "unattached".
    auto add = [&](const Json &row, const std::optional<QTextCursor> &cursor) {
        notes::Entry entry { &row, std::nullopt };
        if (cursor && !cursor->isNull() && cursor->document() == document && !orphaned(row)) {
            entry.position = cursor->selectionStart();
            entry.y = viewport_y(*cursor);
        }
        if (notes::keeps(filter, entry))
            out.push_back(std::move(entry));
    };
    auto live = [](const NoteCursors &cursors, const Json &row) -> std::optional<QTextCursor> {
        const auto found = cursors.find(notes::row_id(row));
        return found == cursors.end() ? std::nullopt : std::optional<QTextCursor>(found->second);
    };
    for (const Json &note : session->project().notes)
        add(note, live(session->note_cursors, note));
    for (const Json &row : session->publishing_notes)
        add(row, live(session->publishing_cursors, row));
    if (ReaderComments *reader = m_window.reader_comments) {
        const Json &settings = session->project().settings;
        // Every reader row is stored before any entry points at one, because push_back can
        // reallocate reader_rows and would leave earlier row pointers dangling.
        for (const Json &row : reader->rows())
            reader_rows.push_back(review::decorate(row, settings));
        for (const Json &row : reader_rows)
            add(row, reader->anchor(row));
    }
    notes::order(out);
    return out;
}

void NotesController::refresh_notes()
{
    // Hidden, the panel has nothing to show; showing it refreshes.
    if (!m_panel || m_panel->dock->isHidden())
        return;
    // The return button is visible only while the session has a publishing review.
    m_panel->return_button->setVisible(m_window.session->publishing_review.has_value());
    std::vector<Json> reader_rows;
    std::vector<ShownNote> shown;
    for (const notes::Entry &entry : entries(reader_rows))
        shown.emplace_back(entry.row, entry.y);
    m_panel->margin_notes->set_reference(m_window.editor()->viewport());
    m_panel->margin_notes->update_notes(shown, m_panel->show_all->isChecked());
}

void NotesController::report_change()
{
    m_window.session->on_change();
    refresh_notes();
}

void NotesController::add_note(const std::optional<QTextCursor> &selection)
{
    DocumentSession *session = m_window.session;
    PagedEditor *editor = session->editor;
    if (editor->read_only)
        return;
    // A selection becomes a passage only if it has selected text in this editor's document;
    // otherwise the note is placed at the editor's caret.
    const bool passage = selection && selection->hasSelection() && selection->document() == editor->document;
    QTextCursor source = passage ? *selection : editor->cursor;
    NoteDialog dialog(passage ? QStringLiteral("Note on selected text") : QStringLiteral("Note at cursor"),
        QStringLiteral("Note (never printed)"), QString(), &m_window);
    // Cancelling or entering only whitespace stops before the snapshot, so nothing is recorded. A
    // snapshot failure is reported and stops before any change is made.
    if (m_window.prompter().run(dialog) != QDialog::Accepted || dialog.text().trimmed().isEmpty())
        return;
    try {
        session->snapshot();
    } catch (const std::exception &error) {
        m_window.prompter().warning(&m_window, dialog.windowTitle(), error_text(error));
        return;
    }
    QTextDocument &document = *editor->document;
    std::optional<Json> anchor;
    QTextCursor live(source);
    // The live cursor spans the passage anchored at its start, and as a QTextCursor it follows
    // later edits to the document.
    if (passage) {
        const int start = source.selectionStart();
        const int end = source.selectionEnd();
        anchor = passage_anchor(document, start, end);
        live.setPosition(start);
        live.setPosition(end, QTextCursor::KeepAnchor);
    } else {
        live.clearSelection();
        anchor = point_anchor(document, live.position());
    }
    // Without an anchor, no note is stored.
    if (!anchor)
        return;
    const Json note = notes::new_note(dialog.text(), *anchor);
    session->editor->project.notes.push_back(note);
    // The cursor is keyed by the new id, so entries can find it on the next refresh.
    session->note_cursors[notes::row_id(note)] = live;
    toggle_notes(true);
    report_change();
}

void NotesController::edit_note(QListWidgetItem *item)
{
    PagedEditor *editor = m_window.editor();
    const std::optional<Json> row = selected_note(item);
    // Publishing checks cannot be edited. Reader comments open their own window instead of this
    // dialog.
    if (!row || editor->read_only || notes::is_publishing(*row))
        return;
    if (notes::is_reader(*row)) {
        if (ReaderComments *reader = m_window.reader_comments)
            reader->open_comment_window(*row);
        return;
    }
    NoteDialog dialog(QStringLiteral("Edit note"), QStringLiteral("Note"), notes::row_text(*row), &m_window);
    if (m_window.prompter().run(dialog) != QDialog::Accepted)
        return;
    // row is a copy, so the edit is applied to the stored note found again by id. If that note is
    // no longer there, the edit is dropped.
    Json *note = stored_note(editor->project, notes::row_id(*row));
    if (!note)
        return;
    (*note)["text"] = sstr(dialog.text());
    (*note)["modified"] = now();
    report_change();
}

void NotesController::delete_note(const std::optional<std::string> &id)
{
    DocumentSession *session = m_window.session;
    PagedEditor *editor = session->editor;
    if (editor->read_only)
        return;
    std::optional<Json> row;
    // With an id, only stored notes are searched. Without one, the panel's selection may be a
    // reader or publishing row, which the checks below turn away.
    if (id) {
        if (const Json *note = stored_note(editor->project, *id))
            row = *note;
    } else {
        row = selected_note();
    }
    if (!row || notes::is_publishing(*row))
        return;
    if (notes::is_reader(*row)) {
        m_window.prompter().information(&m_window, QStringLiteral("Reader Comment"),
            QStringLiteral("Submitted reader feedback is retained separately from author notes."));
        return;
    }
    const auto answer = m_window.prompter().ask(&m_window, QMessageBox::Question, QStringLiteral("Delete note"),
        QStringLiteral("Delete this note?"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    const std::string gone = notes::row_id(*row);
    std::vector<Json> &stored = editor->project.notes;
    // Removes every stored note with that id, not only the first, together with its live cursor.
    stored.erase(
        std::remove_if(stored.begin(), stored.end(), [&](const Json &note) { return notes::row_id(note) == gone; }),
        stored.end());
    session->note_cursors.erase(gone);
    editor->project.tombstones.push_back(notes::note_tombstone(gone));
    // Clears the panel's selection if it pointed at the deleted note.
    if (m_panel && m_panel->margin_notes->selected == gone)
        m_panel->margin_notes->selected.reset();
    report_change();
}

void NotesController::show_in_editor(const QTextCursor &cursor)
{
    PagedEditor *editor = m_window.editor();
    // A selection is shown as it is; a bare caret is passed through display_cursor first.
    editor->cursor = cursor.hasSelection() ? cursor : display_cursor(cursor);
    editor->cursor_updated();
    editor->setFocus();
}

void NotesController::navigate_note(QListWidgetItem *item)
{
    const std::optional<Json> row = selected_note(item);
    if (!row)
        return;
    if (notes::is_reader(*row)) {
        // Reader rows are handled by the reader integration; when it cannot navigate to the
        // comment, the comment window opens instead.
        if (ReaderComments *reader = m_window.reader_comments; reader && !reader->navigate(*row))
            reader->open_comment_window(*row);
        return;
    }
    DocumentSession *session = m_window.session;
    QTextDocument *document = session->editor->document;
    NoteCursors &cursors = notes::is_publishing(*row) ? session->publishing_cursors : session->note_cursors;
    const std::string id = notes::row_id(*row);
    const auto found = cursors.find(id);
    // A cached cursor is used only if it is non-null and belongs to the current document. An
    // orphaned row with such a cursor stops here without moving the caret.
    if (found != cursors.end() && !found->second.isNull() && found->second.document() == document) {
        if (!orphaned(*row))
            show_in_editor(found->second);
        return;
    }
    // Otherwise the cursor is rebuilt from the stored anchor, using an empty object when there is
    // none, and is cached in the matching map.
    const std::optional<QTextCursor> rebuilt
        = cursor_for_anchor(*document, BlockIndex(*document), value_or(*row, "anchor", Json::object()));
    if (!rebuilt)
        return;
    cursors[id] = *rebuilt;
    show_in_editor(*rebuilt);
}

std::optional<Json> NotesController::selected_note(QListWidgetItem *item) const
{
    // The item's ID_ROLE and TYPE_ROLE choose where to look, and any other type falls through to
    // the stored notes.
    if (!item && m_panel)
        item = m_panel->margin_notes->currentItem();
    if (!item)
        return std::nullopt;
    const std::string id = sstr(item->data(MarginNotes::ID_ROLE).toString());
    const QString type = item->data(MarginNotes::TYPE_ROLE).toString();
    DocumentSession *session = m_window.session;
    if (type == QLatin1String(notes::PUBLISHING_CHECK))
        return row_with_id(session->publishing_notes, id);
    if (type == QLatin1String(notes::READER_COMMENT)) {
        ReaderComments *reader = m_window.reader_comments;
        if (!reader)
            return std::nullopt;
        std::optional<Json> row = row_with_id(reader->rows(), id);
        if (row)
            row = review::decorate(*row, session->project().settings);
        return row;
    }
    return row_with_id(session->project().notes, id);
}

void NotesController::reply_reader_comment(const std::string &id, const QString &text)
{
    QString reply = text;
    // Text that is not blank goes straight to the action; a blank reply first asks for text in a
    // dialog.
    if (reply.trimmed().isEmpty()) {
        ReaderComments *reader = m_window.reader_comments;
        if (!reader || m_window.editor()->read_only)
            return;
        const std::optional<Json> row = row_with_id(reader->rows(), id);
        if (!row)
            return;
        NoteDialog dialog(QStringLiteral("Reply to beta reader"),
            QStringLiteral("Reply to %1:").arg(notes::reader_name(*row)), QString(), &m_window);
        if (m_window.prompter().run(dialog) != QDialog::Accepted)
            return;
        reply = dialog.text();
    }
    reader_comment_action(id, "reply", reply);
}

void NotesController::reader_comment_action(const std::string &id, const std::string &action, const QString &text)
{
    ReaderComments *reader = m_window.reader_comments;
    PagedEditor *editor = m_window.editor();
    if (!reader || editor->read_only)
        return;
    const std::optional<Json> row = row_with_id(reader->rows(), id);
    // The action is recorded in the review state first. If review::record refuses it, nothing is
    // handed over.
    if (!row || !review::record(editor->project.settings, *row, action, sstr(text)))
        return;
    // Only a reply carries a payload, its trimmed text; every other action sends null.
    const Json payload = action == "reply" ? Json(sstr(text.trimmed())) : Json(nullptr);
    const CommentActionOutcome outcome = reader->comment_action(id, action, payload);
    // The outcome is stored in the settings so that a failed hand-over can be retried. The error
    // stays in the status bar for 10000 ms.
    review::set_handed_over(editor->project.settings, id, outcome.handed_over, sstr(outcome.error));
    if (!outcome.handed_over)
        m_window.statusBar()->showMessage(outcome.error, 10000);
    report_change();
}

CommentActionOutcome NotesController::retry_reader_action(const std::string &id)
{
    ReaderComments *reader = m_window.reader_comments;
    PagedEditor *editor = m_window.editor();
    if (!reader)
        return { false, QStringLiteral("Reader storage could not be opened.") };
    // Only the first pending action for this id is retried, with its stored text as the reply
    // payload.
    for (const review::PendingAction &pending : review::pending(editor->project.settings)) {
        if (pending.comment_id != id)
            continue;
        const Json payload = pending.action == "reply" ? Json(pending.text) : Json(nullptr);
        const CommentActionOutcome outcome = reader->comment_action(id, pending.action, payload);
        review::set_handed_over(editor->project.settings, id, outcome.handed_over, sstr(outcome.error));
        report_change();
        return outcome;
    }
    // No pending action for the id counts as success with no error.
    return { true, {} };
}

} // namespace ombrine
