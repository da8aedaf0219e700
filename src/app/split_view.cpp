/*
 * Shows two documents side by side in a QSplitter, each pane pairing a DocumentSession with a
 * header of title and controls. An event filter maps focus, clicks and touches on a pane's widgets
 * to activate(). That repoints the window's current session and quietly resyncs the shared
 * checkable commands, zoom box and editing controls. Opening another file or a stored draft goes
 * through prepare_secondary(), which first closes the inactive pane when already split.
 * close_pane() remembers the splitter widths in ratio, so the next split restores them. Linked
 * scrolling copies one pane's scroll position to the other as a fraction of range.
 */
#include "app/split_view.h"

#include "app/command_toolbar.h"
#include "app/document_session.h"
#include "app/focus_mode.h"
#include "app/main_window.h"
#include "app/prompter.h"
#include "common/errors.h"
#include "common/ids.h"
#include "common/words.h"
#include "editor/paged_editor.h"
#include "history/history_store.h"
#include "history/revision_history.h"
#include "history/views.h"
#include "model/package.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ombrine {

namespace {

// Both header styles keep a 2px bottom border, the inactive one transparent, so the header height
// does not shift when activation moves between panes.
const char *const HEADER_ACTIVE = "QFrame#splitPaneHeader { border: none; border-bottom: 2px solid #548f7c; }"
                                  " QFrame#splitPaneHeader QLabel, QFrame#splitPaneHeader QToolButton { border: none; }"
                                  " QToolButton#paneDocumentButton { padding-right: 14px; }";
const char *const HEADER_INACTIVE
    = "QFrame#splitPaneHeader { border: none; border-bottom: 2px solid transparent; }"
      " QFrame#splitPaneHeader QLabel, QFrame#splitPaneHeader QToolButton { border: none; }"
      " QToolButton#paneDocumentButton { padding-right: 14px; }";

// Disabled while a read-only pane is active; the editor refuses these edits
// anyway, the chrome just says so.
constexpr const char *EDITING_COMMANDS[] = { "&Save", "Save &As…", "Undo", "Redo", "Cut", "Paste", "Bold", "Italic",
    "Underline", "Strikethrough", "Subscript", "Superscript", "Clear character formatting", "Increase font size",
    "Decrease font size", "Text color…", "Highlight color…", "Automatic text color", "Remove highlight",
    "Increase indent", "Decrease indent", "Left alignment", "Center alignment", "Right alignment", "Justify alignment",
    "• Bullets", "1. Numbering", "Paragraph settings…", "Page setup…", "Page Break", "Scene Break", "Optional hyphen",
    "Remove optional hyphens", "Normal", "No Spacing", "Heading 1", "Heading 2", "Heading 3" };

// Any non-string projectId value yields an empty string rather than throwing.
std::string project_id(const Project &project)
{
    const Json id = value_or(project.manifest, "projectId", Json());
    return id.is_string() ? id.get<std::string>() : std::string();
}

// Fractional seconds are rounded to milliseconds with round-half-away-from-zero, e.g. 1.2345 s
// becomes 1235 ms.
QDateTime local_time(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000))).toLocalTime();
}

// blockSignals returns the previous state, which is restored afterwards so an outer block stays in
// force. Checking without signals keeps handlers such as the Linked Scrolling toggle from
// re-running. A null command is ignored.
void set_checked_quietly(QAction *command, bool checked)
{
    if (!command)
        return;
    const bool blocked = command->blockSignals(true);
    command->setChecked(checked);
    command->blockSignals(blocked);
}

} // namespace

// A whitespace-only name falls back to the minute-precision local creation time; a real name is
// returned untrimmed.
QString draft_label(const history::VersionListing &version)
{
    if (!version.name.trimmed().isEmpty())
        return version.name;
    return local_time(version.created).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// open_version maps the chosen text back with indexOf, which returns the first match. The trailing
// position keeps entries distinct even when two drafts share a time, name and word count.
QString version_entry(const history::VersionListing &version, int position)
{
    const QString name = version.name.trimmed().isEmpty() ? QStringLiteral("Automatic draft") : version.name;
    return QStringLiteral("%1 · %2 · %3 words · %4")
        .arg(local_time(version.created).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), name,
            with_thousands(version.words), QString::number(position));
}

// Children are not collapsible, so neither pane can be dragged to zero width. Dragging records
// ratio only while two panes exist, so a single pane never overwrites the remembered split.
SplitView::SplitView(MainWindow &window)
    : QObject(&window)
    , m_window(window)
{
    splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("splitViewSplitter"));
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(7);
    connect(splitter, &QSplitter::splitterMoved, this, [this] {
        if (split())
            ratio = splitter->sizes();
    });
}

const SplitView::Pane *SplitView::pane(const DocumentSession *session) const
{
    for (const auto &[each, record] : panes)
        if (each == session)
            return &record;
    return nullptr;
}

SplitView::Pane *SplitView::find(const DocumentSession *session)
{
    return const_cast<Pane *>(pane(session));
}

// Returns the first pane whose session differs. With one pane holding `session` it returns null;
// with a session that is not shown it returns the leftmost pane.
DocumentSession *SplitView::other(const DocumentSession *session) const
{
    for (const auto &[each, record] : panes)
        if (each != session)
            return each;
    return nullptr;
}

// Both pane-dependent actions start enabled only when already split; refresh_headers keeps them in
// step afterwards.
void SplitView::install_menu(QMenu *view)
{
    menu = view->addMenu(QStringLiteral("Split View"));
    menu->addAction(QStringLiteral("Open Another Document…"), this, [this] { open_another(); });
    menu->addAction(QStringLiteral("Current Document + Previous Draft"), this, [this] { open_version(true); });
    menu->addAction(QStringLiteral("Current Document + Select Version…"), this, [this] { open_version(false); });
    menu->addSeparator();
    link_action = menu->addAction(QStringLiteral("Linked Scrolling"));
    link_action->setCheckable(true);
    connect(link_action, &QAction::toggled, this, [this](bool on) { set_linked(on); });
    // Acts on the window's current session, which is the active pane whenever split.
    close_action = menu->addAction(QStringLiteral("Close Active Pane"), this, [this] { close_pane(m_window.session); });
    link_action->setEnabled(split());
    close_action->setEnabled(split());
}

// Reparents the session's editor into a new pane column and appends the pane on the right. The
// editor, its viewport, the header and the Document button are registered in m_watched so the
// event filter can activate their session. The scroll bar is wired for linked scrolling.
void SplitView::add_pane(DocumentSession *session)
{
    Pane record;
    record.widget = new QWidget;
    record.widget->setObjectName(QStringLiteral("splitPane"));
    record.widget->setMinimumWidth(PANE_MIN_WIDTH);
    auto *column = new QVBoxLayout(record.widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    record.header = new QFrame;
    record.header->setObjectName(QStringLiteral("splitPaneHeader"));
    auto *row = new QHBoxLayout(record.header);
    row->setContentsMargins(8, 3, 5, 3);
    record.title = new QLabel;
    record.title->setTextFormat(Qt::PlainText);
    record.title->setMinimumWidth(20);
    row->addWidget(record.title, 1);

    record.document_button = new QToolButton;
    record.document_button->setObjectName(QStringLiteral("paneDocumentButton"));
    record.document_button->setText(QStringLiteral("Document"));
    record.document_button->setAccessibleName(QStringLiteral("Document pane controls"));
    record.document_button->setPopupMode(QToolButton::InstantPopup);
    auto *controls = new QMenu(record.document_button);
    // Activating first makes the window's current session this pane's before saving; activate()
    // returns early if it already is.
    record.save = controls->addAction(QStringLiteral("Save"), this, [this, session] {
        activate(session);
        session->save(false);
    });
    record.save_as = controls->addAction(QStringLiteral("Save As…"), this, [this, session] {
        activate(session);
        session->save(true);
    });
    controls->addAction(QStringLiteral("Replace document in this pane…"), this, [this, session] { replace(session); });
    record.editable_copy = controls->addAction(
        QStringLiteral("Create Editable Copy"), this, [this, session] { editable_copy(session); });
    record.document_button->setMenu(controls);
    row->addWidget(record.document_button);

    record.close_button = new QToolButton;
    record.close_button->setText(QStringLiteral("×"));
    record.close_button->setAccessibleName(QStringLiteral("Close document pane"));
    record.close_button->setToolTip(QStringLiteral("Close this pane and keep the other document"));
    connect(record.close_button, &QToolButton::clicked, this, [this, session] { close_pane(session); });
    row->addWidget(record.close_button);

    column->addWidget(record.header);
    column->addWidget(session->editor, 1);
    splitter->addWidget(record.widget);
    panes.emplace_back(session, record);

    // Routed through the window so its shared chrome updates for whichever session changed, active
    // or not.
    connect(session, &DocumentSession::changed, &m_window, [this, session] { m_window.session_changed(session); });
    for (QObject *watched : std::initializer_list<QObject *> {
             session->editor, session->editor->viewport(), record.header, record.document_button })
        watched->installEventFilter(this);
    m_watched[session->editor] = session;
    m_watched[session->editor->viewport()] = session;
    m_watched[record.header] = session;
    m_watched[record.document_button] = session;
    connect(session->editor->verticalScrollBar(), &QScrollBar::valueChanged, this,
        [this, session] { scroll_from(session); });
    // No-op until a second pane makes the view split.
    apply_ratio();
    refresh_headers();
}

// Distributes the splitter width by the stored ratio, e.g. ratio {400, 600} on a 1000px splitter
// gives {400, 600}. The width is floored at 2 × PANE_MIN_WIDTH = 560 for a splitter not yet laid
// out. A zero-sum ratio is guarded to avoid division by zero.
void SplitView::apply_ratio()
{
    if (!split() || ratio.size() != MAX_PANES)
        return;
    const int total = std::max(1, ratio[0] + ratio[1]);
    const int width = std::max(splitter->width(), 2 * PANE_MIN_WIDTH);
    const int left = int(std::lround(double(width) * ratio[0] / total));
    splitter->setSizes({ left, width - left });
}

// Always returns false so the focus, press or touch still reaches its widget; the filter only
// observes.
bool SplitView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn || type == QEvent::MouseButtonPress || type == QEvent::TouchBegin) {
        const auto found = m_watched.find(watched);
        if (found != m_watched.end())
            activate(found->second);
    }
    return false;
}

// Does nothing for null, closed, already active or unshown sessions. Otherwise the window's
// toggles and zoom box are set with signals blocked, so they mirror the newly active editor
// without applying their settings back to it.
void SplitView::activate(DocumentSession *session)
{
    if (!session || session->closed || session == m_window.session || !pane(session))
        return;
    m_window.session = session;
    m_window.update_mode(false);
    PagedEditor *editor = session->editor;
    set_checked_quietly(m_window.command(QStringLiteral("Show ruler")), editor->ruler_visible);
    set_checked_quietly(m_window.command(QStringLiteral("Show editing markers")), editor->markers);
    set_checked_quietly(
        m_window.command(QStringLiteral("Spellcheck (English, US)")), session->spell && session->spell->enabled());
    set_checked_quietly(m_window.command(QStringLiteral("Writing View")), editor->writing_view());
    set_checked_quietly(m_window.command(QStringLiteral("Print Layout")), !editor->writing_view());
    if (QComboBox *zoom = m_window.zoom_box) {
        const bool blocked = zoom->blockSignals(true);
        zoom->setCurrentIndex(zoom->findData(editor->zoom_percent()));
        zoom->blockSignals(blocked);
    }
    m_window.session_changed(session);
}

// Rebuilds each header: a "● " prefix marks unsaved changes and historical drafts carry a
// read-only prefix and label. Text, tooltip and style are set only when they differ. shown_active
// starts empty, so the first call always applies a style.
void SplitView::refresh_headers()
{
    const bool is_split = split();
    for (auto &[session, record] : panes) {
        QString text = (session->dirty ? QStringLiteral("● ") : QString()) + session->title();
        if (session->historical)
            text = QStringLiteral("Historical · Read-only · ") + text + QStringLiteral(" · ")
                + session->historical->label;
        if (record.title->text() != text)
            record.title->setText(text);
        const QString tooltip = plain_tooltip(text);
        if (record.title->toolTip() != tooltip)
            record.title->setToolTip(tooltip);
        const bool active = session == m_window.session;
        if (record.shown_active != active) {
            record.header->setStyleSheet(QLatin1String(active ? HEADER_ACTIVE : HEADER_INACTIVE));
            record.shown_active = active;
        }
        const bool read_only = session->read_only();
        // A lone read-only pane keeps its header visible so its historical label and Create
        // Editable Copy stay reachable; the close button exists only when split.
        record.header->setVisible(is_split || read_only);
        record.close_button->setVisible(is_split);
        record.save->setEnabled(!read_only);
        record.save_as->setEnabled(!read_only);
        record.editable_copy->setVisible(read_only);
    }
    if (link_action)
        link_action->setEnabled(is_split);
    if (close_action)
        close_action->setEnabled(is_split);
    // Skipped while the window is still being built, since sync_editability reaches for commands
    // and pickers.
    if (m_window.window_complete())
        sync_editability();
}

// Enables or disables the editing commands and font, size and style pickers to match the active
// session. m_editable starts empty so the first call always applies; later calls act only when
// editability flips, e.g. on switching to a historical pane.
void SplitView::sync_editability()
{
    if (!m_window.session)
        return;
    const bool editable = !m_window.session->read_only();
    if (m_editable == editable)
        return;
    m_editable = editable;
    for (const char *title : EDITING_COMMANDS)
        enable_command(m_window.command(QString::fromUtf8(title)), editable);
    QWidget *pickers[] = { m_window.font_picker, m_window.size_box,
        m_window.command_toolbar ? m_window.command_toolbar->style_picker : nullptr,
        m_window.command_toolbar ? m_window.command_toolbar->font_size_combo : nullptr };
    for (QWidget *picker : pickers)
        if (picker)
            picker->setEnabled(editable);
}

// Also called from the action's toggled handler; setting the check quietly keeps that from
// re-entering.
void SplitView::set_linked(bool on)
{
    linked = on;
    set_checked_quietly(link_action, on);
}

// Maps position as a fraction of range: source range 0–2000 at 500 gives 0.25, so a target range
// of 0–4000 is set to 1000. The scrolling flag stops the target's own valueChanged from scrolling
// the source back. max(1, …) covers a source with no scroll range.
void SplitView::scroll_from(DocumentSession *session)
{
    if (!linked || scrolling || !split())
        return;
    DocumentSession *target = other(session);
    if (!target)
        return;
    const QScrollBar *source = session->editor->verticalScrollBar();
    QScrollBar *bar = target->editor->verticalScrollBar();
    const double fraction
        = double(source->value() - source->minimum()) / std::max(1, source->maximum() - source->minimum());
    scrolling = true;
    bar->setValue(bar->minimum() + int(std::lround(fraction * (bar->maximum() - bar->minimum()))));
    scrolling = false;
}

// The file dialog starts in the active document's folder when it has a saved path.
void SplitView::open_another()
{
    const QString directory
        = m_window.session && m_window.session->path ? QFileInfo(*m_window.session->path).absolutePath() : QString();
    const QString name = m_window.prompter().open_file_name(
        &m_window, QStringLiteral("Open another document"), directory, QLatin1String(NATIVE_OPEN_FILTER));
    if (!name.isEmpty())
        open_document(name);
}

// Refuses a path already open in this window. The file is loaded before any pane is created, so a
// load failure leaves the layout untouched. If the new session's open_file yields anything but
// true, the freshly made pane is closed again.
DocumentSession *SplitView::open_document(const QString &file_name)
{
    Prompter &prompter = m_window.prompter();
    if (m_window.path_in_use(file_name)) {
        prompter.information(&m_window, QStringLiteral("Document already open"),
            QStringLiteral("This document is already open. Choose another file."));
        return nullptr;
    }
    Project project;
    try {
        project = load(file_name);
    } catch (const std::exception &error) {
        prompter.warning(&m_window, QStringLiteral("Unable to open document"), error_text(error));
        return nullptr;
    }
    DocumentSession *created = prepare_secondary();
    if (!created)
        return nullptr;
    if (created->open_file(file_name, project) != true) {
        close_pane(created);
        return nullptr;
    }
    activate(created);
    created->editor->setFocus();
    return created;
}

// When already split, the inactive pane is closed first, which may ask about unsaved changes; a
// refusal aborts with null. The new editor copies zoom, ruler, view mode and markers from the
// current one. Focus mode then hides its ruler.
DocumentSession *SplitView::prepare_secondary()
{
    if (split()) {
        DocumentSession *inactive = other(m_window.session);
        if (!inactive || !close_pane(inactive))
            return nullptr;
    }
    PagedEditor *current = m_window.editor();
    DocumentSession *created = m_window.create_session();
    PagedEditor *editor = created->editor;
    editor->set_zoom(current->zoom_percent());
    editor->set_ruler_visible(current->ruler_visible);
    editor->set_writing_view(current->writing_view());
    editor->markers = current->markers;
    m_window.sessions.push_back(created);
    add_pane(created);
    if (m_window.focus_mode && m_window.focus_mode->active())
        editor->set_ruler_visible(false);
    return created;
}

// Waits for pending I/O and flushes history so the stored drafts include the latest state. For
// "previous" it takes the first listed version whose manuscript differs from the present one.
// Otherwise the writer picks from a list. Every failure is reported as information, not a warning.
void SplitView::open_version(bool previous)
{
    DocumentSession *current = m_window.session;
    Prompter &prompter = m_window.prompter();
    if (!current || current->read_only()) {
        prompter.information(&m_window, QStringLiteral("Select current manuscript"),
            QStringLiteral("Activate an editable manuscript to choose its earlier drafts."));
        return;
    }
    try {
        if (current->io)
            current->io->wait_idle();
        history::HistoryStore *store = current->history ? current->history->store() : nullptr;
        if (current->history)
            current->history->flush();
        if (!store) {
            const QString reason = current->history ? current->history->error() : QString();
            throw UserError(reason.isEmpty() ? QStringLiteral("Revision history is unavailable.") : reason);
        }
        const Project present = current->snapshot();
        const std::string document = project_id(present);
        const std::vector<history::VersionListing> versions = store->listing(document);
        std::optional<history::VersionListing> chosen;
        std::optional<Project> draft;
        if (previous) {
            const Json manuscript = history::manuscript(present);
            const std::string present_print = history::fingerprint(present);
            for (const history::VersionListing &version : versions) {
                // The stored fingerprint spares reading the drafts equal to the present; a differing one is
                // still compared whole, since a fingerprint written by another release may differ alone.
                if (store->fingerprint_of(document, version.id) == present_print)
                    continue;
                Project candidate = store->read(document, version.id);
                if (history::manuscript(candidate) != manuscript) {
                    chosen = version;
                    draft = std::move(candidate);
                    break;
                }
            }
            if (!chosen)
                throw UserError(
                    QStringLiteral("There is no earlier different draft in this manuscript’s revision history yet."));
        } else {
            if (versions.empty())
                throw UserError(QStringLiteral("This manuscript has no stored revisions yet."));
            QStringList entries;
            for (size_t i = 0; i < versions.size(); ++i)
                entries << version_entry(versions[i], int(i) + 1);
            QInputDialog dialog(&m_window);
            dialog.setWindowTitle(QStringLiteral("Select historical version"));
            dialog.setLabelText(QStringLiteral("Draft"));
            dialog.setComboBoxItems(entries);
            dialog.setComboBoxEditable(false);
            dialog.setTextValue(entries.first());
            if (prompter.run(dialog) != QDialog::Accepted)
                return;
            // The combo is not editable, so the text should match an entry; an unmatched one is
            // treated as a cancel.
            const qsizetype index = entries.indexOf(dialog.textValue());
            if (index < 0)
                return;
            chosen = versions[size_t(index)];
            draft = store->read(document, chosen->id);
        }
        show_history(*draft, *chosen);
    } catch (const std::exception &error) {
        prompter.information(&m_window, QStringLiteral("Historical draft unavailable"), error_text(error));
    }
}

// Shows a stored draft in a new read-only pane. The idle timer is stopped and the dirty flag
// cleared, so the draft is never treated as unsaved work.
DocumentSession *SplitView::show_history(const Project &project, const history::VersionListing &version)
{
    DocumentSession *created = prepare_secondary();
    if (!created)
        return nullptr;
    // Straight to the session: a draft shares its manuscript's identity by design.
    created->install_project(project, std::nullopt);
    created->historical = HistoricalDraft { version.id, project_id(project), draft_label(version) };
    created->editor->read_only = true;
    created->idle.stop();
    created->dirty = false;
    created->save_status.setText(QStringLiteral("Historical draft · read-only · use Create Editable Copy to revise"));
    activate(created);
    refresh_headers();
    created->editor->setFocus();
    return created;
}

// Only a read-only pane's session can be turned into a copy. The copy gets a new identity, a title
// with " — editable copy" appended (empty if the title is not a string) and fresh created and
// modified times. It replaces the draft in the same pane.
void SplitView::editable_copy(DocumentSession *session)
{
    if (!session || !session->read_only() || !pane(session))
        return;
    Project copy = with_new_identity(session->project());
    const Json title = value_or(copy.manifest, "title", Json(""));
    copy.manifest["title"] = (title.is_string() ? title.get<std::string>() : std::string()) + " — editable copy";
    copy.manifest["created"] = now();
    copy.manifest["modified"] = now();
    activate(session);
    session->install_project(copy, std::nullopt, true);
    refresh_headers();
    session->editor->setFocus();
}

// Activates the pane first so the open dialog and its result apply to this session; headers
// refresh only when open_file yields true.
void SplitView::replace(DocumentSession *session)
{
    if (!pane(session))
        return;
    activate(session);
    if (session->open_file() == true)
        refresh_headers();
}

// Only a split view can close a pane, leaving the other document in place. If the writer declines
// at the unsaved-changes prompt, finish_discard(false) runs and nothing closes.
bool SplitView::close_pane(DocumentSession *session)
{
    if (!split() || !pane(session))
        return false;
    if (!session->confirm_changes()) {
        session->finish_discard(false);
        return false;
    }
    // Widths are saved before removal so the next split restores them.
    ratio = splitter->sizes();
    const auto found
        = std::find_if(panes.begin(), panes.end(), [session](const auto &entry) { return entry.first == session; });
    // The pane is copied out before erase, which invalidates `found`.
    const Pane closing = found->second;
    panes.erase(found);
    for (auto it = m_watched.begin(); it != m_watched.end();)
        it = it->second == session ? m_watched.erase(it) : std::next(it);
    DocumentSession *remaining = panes.front().first;

    auto &sessions = m_window.sessions;
    sessions.erase(std::remove(sessions.begin(), sessions.end(), session), sessions.end());
    // The remaining pane becomes active before the closing session shuts down, so the window never
    // points at a session being torn down.
    activate(remaining);
    session->finish_discard(true);
    session->shutdown();
    // Widget and session are deleted later, since this may run from the pane's own close button
    // whose click handler is still on the stack.
    closing.widget->hide();
    closing.widget->setParent(nullptr);
    closing.widget->deleteLater();
    session->deleteLater();

    // With one pane left there is nothing to link, so linked scrolling is switched off and its
    // action unchecked.
    set_linked(false);
    refresh_headers();
    remaining->editor->setFocus();
    return true;
}

} // namespace ombrine
