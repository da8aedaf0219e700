/*
 * A top-level window over one document session that derives publishing editions from the
 * manuscript. Preflight captures a project snapshot, parses it on the session's io worker, and a
 * QTimer polls the task; a book with no blocking issues opens the setup tabs. Creating or updating
 * an edition builds a PrintLayout over the chapter-preview sections in time slices driven by the
 * same timer, then shows it page by page. Editions, flags, overrides and intentional marks live in
 * m_meta, which save() writes into the project settings. Source edits bump m_generation and
 * discard results; replacing or ending the session retires the window.
 */
#include "app/formatter_window.h"

#include "app/app_paths.h"
#include "app/command_toolbar.h"
#include "app/document_session.h"
#include "app/form_dialog.h"
#include "app/formatter_canvas.h"
#include "app/main_window.h"
#include "app/prompter.h"
#include "app/split_view.h"
#include "common/errors.h"
#include "common/ids.h"
#include "editor/floating_objects.h"
#include "editor/paged_editor.h"
#include "model/fonts.h"
#include "model/mapping.h"
#include "publishing/editions.h"
#include "publishing/preflight.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace ombrine {
namespace {

const QString TITLE = QStringLiteral("Book Formatter");
// Item data roles on the source-paragraph rows: the element id, and the element kind that
// set_indent checks.
constexpr int ELEMENT_ID_ROLE = Qt::UserRole;
constexpr int ELEMENT_KIND_ROLE = Qt::UserRole + 1;
// Maximum length of each source-paragraph row.
constexpr int SOURCE_CHARACTERS = 85;

QString text_of(const Json &object, const char *key)
{
    const Json value = value_or(object, key, Json(""));
    return value.is_string() ? qstr(value.get<std::string>()) : QString();
}

// The first `count` characters, never cutting a surrogate pair in half.
QString prefix(QString text, int count)
{
    // U+2028 line separators become spaces, so each row shows on a single line.
    text.replace(QChar(0x2028), QLatin1Char(' '));
    if (text.size() <= count)
        return text;
    // With count 85 and a high surrogate at index 84, only 84 characters are kept.
    if (text.at(count - 1).isHighSurrogate())
        --count;
    return text.left(count);
}

bool accepted(const Json &meta, const std::string &id)
{
    // A missing or non-array "intentional" entry means no issue is accepted.
    const Json list = value_or(meta, "intentional", Json::array());
    return list.is_array() && std::find(list.begin(), list.end(), Json(id)) != list.end();
}

// Every canonical id a flag or override may point at.
std::set<std::string> element_ids(const publishing::Book &book)
{
    std::set<std::string> ids;
    for (const publishing::Section &section : book.sections) {
        ids.insert(section.heading.id);
        for (const publishing::Element &element : section.elements)
            ids.insert(element.id);
    }
    return ids;
}

// What the chapter preview lays out: the layout reads only the sections it
// draws, and copying a whole novel would hold the GUI thread.
publishing::Book preview_part(const publishing::Book &book)
{
    // Only metadata, assets, version, the blocking issues and the chapter-preview sections are
    // copied.
    publishing::Book part;
    part.source_revision = book.source_revision;
    part.metadata = book.metadata;
    part.assets = book.assets;
    part.version = book.version;
    for (const publishing::Issue &issue : book.issues)
        if (issue.severity == "BLOCKING")
            part.issues.push_back(issue);
    for (const publishing::Section *section : publishing::chapter_preview_scope(book))
        part.sections.push_back(*section);
    return part;
}

Json &list_member(Json &object, const char *key)
{
    // A missing key is created, and a value that is not an array is replaced by an empty one.
    Json &list = object[key];
    if (!list.is_array())
        list = Json::array();
    return list;
}

} // namespace

FormatterWindow::FormatterWindow(MainWindow &window, DocumentSession &session)
    : QWidget(&window, Qt::Window)
    , m_window(window)
    , m_session(&session)
    , m_meta(publishing::metadata(session.project()))
{
    // Fonts are loaded before any widget is built.
    load_fonts(fonts_directory());
    setObjectName(QStringLiteral("bookFormatter"));
    resize(960, 820);
    setMinimumSize(720, 580);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    auto *heading = new QLabel(QStringLiteral("Professional Book Formatter \u00b7 Fiction novels"));
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    heading->setFont(bold);
    layout->addWidget(heading);
    status = new QLabel(QStringLiteral("Your manuscript stays unchanged. Publishing editions are derived from it."));
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    layout->addWidget(status);
    tabs = new QTabWidget;
    tabs->addTab(build_preparation(), QStringLiteral("Preparation"));
    tabs->addTab(build_review(), QStringLiteral("Manuscript Review"));
    tabs->addTab(build_setup(), QStringLiteral("Book Setup"));
    tabs->addTab(build_front(), QStringLiteral("Front Matter"));
    tabs->addTab(build_editions(), QStringLiteral("Publishing Editions"));
    tabs->addTab(build_preview_tab(), QStringLiteral("Preview / Review"));
    // Setup, Front Matter and Preview stay disabled until a preflight yields a usable book.
    for (int tab : { SETUP, FRONT, PREVIEW })
        tabs->setTabEnabled(tab, false);
    layout->addWidget(tabs, 1);
    fill_controls();
    refresh_editions();
    // With no rendering yet, this clears the canvas, the page label and the lists.
    show_page(0);

    m_poll.setInterval(POLL_MS);
    connect(&m_poll, &QTimer::timeout, this, &FormatterWindow::tick);
    connect(session.editor->document, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        // Notifications that neither remove nor add characters do not invalidate the book.
        if (removed || added)
            source_changed();
    });
    connect(&session.editor->objects(), &FloatingObjects::textBoxEdited, this, &FormatterWindow::source_changed);
    // Both replacing and ending the session retire the window; retire guards against running
    // twice.
    connect(&session, &DocumentSession::replacing, this, &FormatterWindow::retire);
    connect(&session, &DocumentSession::ending, this, &FormatterWindow::retire);
    const auto retitle = [this] {
        const QString text = QStringLiteral("Ombrine Professional Book Formatter \u2014 ") + m_session->title();
        // The title is set only when its text differs from the current one.
        if (windowTitle() != text)
            setWindowTitle(text);
    };
    connect(&session, &DocumentSession::changed, this, retitle);
    retitle();
}

FormatterWindow::~FormatterWindow() = default;

void FormatterWindow::save()
{
    // Nothing is written while loading, after retiring, without an open session, or into a
    // read-only one.
    if (m_loading || m_retired || !m_session || m_session->closed || m_session->read_only())
        return;
    m_session->editor->project.settings[publishing::METADATA_KEY] = m_meta;
    // Writing the metadata changes the record, not the document.
    const bool captured = m_captured_session == m_session->generation;
    m_session->on_change();
    if (captured)
        m_captured_session = m_session->generation;
}

void FormatterWindow::fail(const QString &message)
{
    status->setText(QStringLiteral("Formatter could not continue: ") + message);
    m_window.prompter().warning(this, TITLE, message);
}

void FormatterWindow::run_preflight()
{
    // Only one parse or build runs at a time, and only while the session is open.
    if (m_parse.valid() || m_build || !m_session || m_session->closed)
        return;
    try {
        // The session's record is a capture of the document while nothing
        // changed since the last capture (a record read from a file is not:
        // its revision may differ from a capture of the same text); capturing
        // a whole novel again would hold the GUI thread.
        const DocumentSession &session = *m_session;
        const bool captured = (m_captured_generation == m_generation && m_captured_session == session.generation)
            || session.checkpoint_generation == session.generation
            || (session.pending && session.pending->generation == session.generation);
        // A fresh snapshot is taken on the GUI thread only when none of the three conditions
        // holds.
        Project snapshot = captured ? session.project() : m_session->snapshot();
        // Records which generations this capture and parse belong to; finish_preflight compares
        // m_parse_generation against them.
        m_captured_generation = m_generation;
        m_captured_session = session.generation;
        m_parse_generation = m_generation;
        // Handed back by pointer: a whole novel's book is not copied on the GUI thread.
        m_parse = m_session->io->submit([snapshot = std::move(snapshot)] {
            return std::make_shared<publishing::Book>(publishing::parse(snapshot));
        });
    } catch (const std::exception &error) {
        fail(error_text(error));
        return;
    }
    status->setText(QStringLiteral("Reviewing the full manuscript\u2026"));
    proceed->setEnabled(false);
    rerun->setEnabled(false);
    m_poll.start();
}

void FormatterWindow::tick()
{
    // ready() is checked first, so tick never blocks waiting for the worker.
    if (m_parse.valid() && m_parse.ready())
        finish_preflight();
    if (m_build) {
        QElapsedTimer slice;
        slice.start();
        try {
            // Build steps run until SLICE_MS milliseconds have passed in this tick; nsecsElapsed
            // is in nanoseconds, hence the factor of one million.
            while (slice.nsecsElapsed() < SLICE_MS * 1000000LL) {
                // next() returning false means the layout is complete.
                if (!m_steps->next()) {
                    finish_build();
                    break;
                }
            }
        } catch (const std::exception &error) {
            stop_build();
            // After a failed build, the Preview tab comes back only if an earlier rendering is
            // still held.
            tabs->setTabEnabled(PREVIEW, bool(m_rendering));
            fail(error_text(error));
        }
    }
    // The timer stops once neither a parse nor a build remains.
    if (!m_parse.valid() && !m_build)
        m_poll.stop();
}

void FormatterWindow::finish_preflight()
{
    // Emptying m_parse lets run_preflight start again and ends tick's parse check.
    const Task<std::shared_ptr<publishing::Book>> task = std::exchange(m_parse, {});
    proceed->setEnabled(true);
    rerun->setEnabled(true);
    // An edit made during the parse makes the result stale, so it is dropped unread.
    if (m_parse_generation != m_generation) {
        status->setText(QStringLiteral("Manuscript changed during analysis. Rerun preflight."));
        return;
    }
    try {
        // get() rethrows any exception raised by the worker's parse.
        m_book = std::move(*task.get());
    } catch (const std::exception &error) {
        fail(error_text(error));
        return;
    }
    // The tree rows are built from this copy in order, so a row index is an index into m_issues.
    m_issues = m_book->issues;
    show_issues();
    const bool usable = !m_book->blocked();
    continue_setup->setEnabled(usable);
    tabs->setTabEnabled(SETUP, usable);
    tabs->setTabEnabled(FRONT, usable);
    status->setText(usable ? QStringLiteral("Preflight complete. Warnings are advisory; the author decides.")
                           : QStringLiteral("Resolve blocking items before formatting."));
    refresh_editions();
    tabs->setCurrentIndex(REVIEW);
}

void FormatterWindow::show_issues()
{
    // The selected row index is remembered so the same row can be selected again after the
    // rebuild.
    const int row = issues->currentItem() ? issues->indexOfTopLevelItem(issues->currentItem()) : -1;
    {
        // Signals are blocked so issue_selected does not run for each inserted item; it runs once
        // after the block.
        const QSignalBlocker quiet(issues);
        issues->clear();
        int open = 0;
        QString information;
        for (const publishing::Issue &issue : m_issues) {
            const bool taken = accepted(m_meta, issue.id);
            QString severity = qstr(issue.severity);
            if (taken)
                severity += QStringLiteral(" \u00b7 accepted");
            auto *item = new QTreeWidgetItem({ severity, qstr(issue.location), qstr(issue.title) });
            for (int column = 0; column < 3; ++column)
                item->setToolTip(column, plain_tooltip(qstr(issue.message)));
            issues->addTopLevelItem(item);
            // INFO items are never counted, and the last INFO message prefixes the summary. With
            // two warnings, one accepted, plus an INFO item, the summary ends "1 items need
            // review."
            if (issue.severity == "INFO")
                information = qstr(issue.message);
            else if (!taken)
                ++open;
        }
        summary->setText(information + QStringLiteral(" %1 items need review.").arg(open));
        if (row >= 0 && row < issues->topLevelItemCount())
            issues->setCurrentItem(issues->topLevelItem(row));
    }
    issue_selected();
}

const publishing::Issue *FormatterWindow::selected_issue() const
{
    const int row = issues->currentItem() ? issues->indexOfTopLevelItem(issues->currentItem()) : -1;
    return row >= 0 && row < int(m_issues.size()) ? &m_issues[std::size_t(row)] : nullptr;
}

void FormatterWindow::issue_selected()
{
    const publishing::Issue *issue = selected_issue();
    detail->setText(issue ? qstr(issue->message) : QStringLiteral("Select an item."));
    intentional->setEnabled(issue && issue->intentional_allowed);
    intentional->setText(issue && accepted(m_meta, issue->id) ? QStringLiteral("Reopen for review")
                                                              : QStringLiteral("Mark as intentional"));
}

void FormatterWindow::toggle_intentional()
{
    const publishing::Issue *issue = selected_issue();
    if (!issue || !issue->intentional_allowed)
        return;
    // list_member ensures "intentional" is an array before it is searched.
    Json &list = list_member(m_meta, "intentional");
    const auto found = std::find(list.begin(), list.end(), Json(issue->id));
    // Toggles: an id already present is removed, otherwise it is appended.
    if (found != list.end())
        list.erase(found);
    else
        list.push_back(issue->id);
    save();
    // Redrawing refreshes the "accepted" tags, the summary count and the button text.
    show_issues();
}

void FormatterWindow::go_to_manuscript(bool to_issue)
{
    if (!m_session)
        return;
    if (m_window.split_view)
        m_window.split_view->activate(m_session);
    PagedEditor *editor = m_session->editor;
    const publishing::Issue *issue = to_issue ? selected_issue() : nullptr;
    if (issue && issue->source) {
        // The block is found by its stored id; a missing block means the text has changed since
        // preflight.
        const QTextBlock block = find_block(*editor->document, qstr(issue->source->block_id));
        if (!block.isValid()) {
            status->setText(QStringLiteral("This source location no longer exists. Rerun preflight."));
            return;
        }
        editor->cursor.setPosition(block.position());
        editor->cursor_updated();
        editor->ensure_cursor_visible();
    }
    // The formatter hides and focus moves to the editor in the main window.
    hide();
    m_window.raise();
    m_window.activateWindow();
    editor->setFocus();
}

void FormatterWindow::source_changed()
{
    // The bump makes any running parse stale and breaks the capture checks in run_preflight and
    // save.
    ++m_generation;
    m_book.reset();
    stop_build();
    m_rendering.reset();
    m_shown_edition.clear();
    show_page(0);
    continue_setup->setEnabled(false);
    for (int tab : { SETUP, FRONT, PREVIEW })
        tabs->setTabEnabled(tab, false);
    status->setText(QStringLiteral(
        "Manuscript Updated \u2014 editions may be from an earlier version. Rerun preflight to update them."));
    refresh_editions();
}

void FormatterWindow::refresh_editions()
{
    const QSignalBlocker quiet(editions);
    const int row = editions->currentRow();
    editions->clear();
    for (const Json &stored : value_or(m_meta, "editions", Json::array())) {
        const Json setup = value_or(stored, "setup", Json::object());
        QString state;
        // Once a book exists, an edition whose sourceRevision differs from it is shown as
        // outdated.
        if (m_book && value_or(stored, "sourceRevision", Json()) != Json(m_book->source_revision))
            state = QStringLiteral("Manuscript Updated");
        else
            state = text_of(stored, "status").replace(QLatin1Char('_'), QLatin1Char(' '));
        QString text = text_of(setup, "title") + QStringLiteral(" \u00b7 ") + text_of(setup, "trim")
            + QStringLiteral(" paperback \u00b7 ") + state;
        if (!m_book)
            text += QStringLiteral(" \u00b7 rerun preflight to check source");
        auto *item = new QListWidgetItem(text, editions);
        // The edition id is kept in UserRole for selected_edition.
        item->setData(Qt::UserRole, text_of(stored, "id"));
    }
    if (editions->count())
        editions->setCurrentRow(std::clamp(row, 0, editions->count() - 1));
}

bool FormatterWindow::usable_book() const
{
    return m_book && !m_book->blocked();
}

// Returns a pointer into m_meta's editions array, or null when no object has that id.
Json *FormatterWindow::edition(const std::string &id)
{
    Json &list = list_member(m_meta, "editions");
    for (Json &stored : list)
        if (stored.is_object() && value_or(stored, "id", Json()) == Json(id))
            return &stored;
    return nullptr;
}

Json *FormatterWindow::selected_edition()
{
    const QListWidgetItem *item = editions->currentItem();
    return item ? edition(item->data(Qt::UserRole).toString().toStdString()) : nullptr;
}

void FormatterWindow::create_edition()
{
    // Editions are created only from a usable book, and never while a build is running.
    if (!usable_book() || m_build)
        return fail(QStringLiteral("Rerun preflight and resolve blocking items before creating an edition."));
    try {
        // Both saves run first, so m_meta holds the controls' current setup and front matter.
        save_setup();
        save_front();
        Json made = publishing::new_edition(m_meta["setup"], m_meta["frontMatter"], m_book->source_revision);
        const std::string id = made["id"];
        list_member(m_meta, "editions").push_back(std::move(made));
        save();
        refresh_editions();
        // The new edition was appended, so it is the last row.
        editions->setCurrentRow(editions->count() - 1);
        build_preview(id);
    } catch (const std::exception &error) {
        fail(error_text(error));
    }
}

void FormatterWindow::update_edition()
{
    if (!usable_book()) {
        fail(QStringLiteral("Rerun preflight and resolve blocking items before updating an edition."));
        tabs->setCurrentIndex(REVIEW);
        return;
    }
    const Json *chosen = selected_edition();
    if (!chosen)
        return fail(QStringLiteral("Create a publishing edition first."));
    build_preview(text_of(*chosen, "id").toStdString());
}

void FormatterWindow::copy_setup()
{
    const Json *chosen = usable_book() ? selected_edition() : nullptr;
    if (!chosen)
        return fail(QStringLiteral("Run preflight first, then choose an edition\u2019s setup."));
    // Taken as a copy before m_meta is rewritten, since chosen points into it.
    const Json source = *chosen;
    m_meta["setup"] = value_or(source, "setup", Json::object());
    m_meta["frontMatter"] = value_or(source, "frontMatter", Json::array());
    const Json &front = m_meta["frontMatter"];
    // The fields come from the first record alone, because save_front gives every record the same
    // fields.
    if (front.is_array() && !front.empty() && front[0].is_object() && value_or(front[0], "fields", Json()).is_object())
        m_meta["frontFields"] = front[0]["fields"];
    fill_controls();
    save();
    tabs->setCurrentIndex(SETUP);
}

void FormatterWindow::build_preview(const std::string &edition_id)
{
    if (m_build || !m_book)
        return;
    const Json *stored = edition(edition_id);
    if (!stored)
        return;
    try {
        // The layout is built over preview_part rather than the whole book.
        m_build = std::make_unique<publishing::PrintLayout>(preview_part(*m_book), *stored, false);
        // build() returns the stepper that tick advances slice by slice.
        m_steps = m_build->build();
    } catch (const std::exception &error) {
        stop_build();
        return fail(error_text(error));
    }
    m_build_edition = edition_id;
    status->setText(QStringLiteral("Building actual Chapter One pages\u2026"));
    // The Preview tab stays disabled until finish_build enables it.
    tabs->setTabEnabled(PREVIEW, false);
    m_poll.start();
}

void FormatterWindow::stop_build()
{
    m_steps.reset();
    m_build.reset();
    m_build_edition.clear();
}

void FormatterWindow::finish_build()
{
    // The layout and edition id are taken before stop_build clears those members.
    std::unique_ptr<publishing::PrintLayout> built = std::move(m_build);
    const std::string id = m_build_edition;
    stop_build();
    Json *stored = edition(id);
    // If the edition or the book is gone, the finished layout is discarded.
    if (!stored || !m_book)
        return;
    (*stored)["sourceRevision"] = m_book->source_revision;
    (*stored)["status"] = "preview_ready";
    (*stored)["updatedAt"] = now();
    // A flag with no string elementId counts as orphaned, while an override without one does not,
    // so edition-wide overrides stay valid.
    const std::set<std::string> ids = element_ids(*m_book);
    const auto missing = [&](const Json &record) {
        const Json element = value_or(record, "elementId", Json());
        return element.is_string() && !ids.contains(element.get<std::string>());
    };
    for (Json &flagged : list_member(*stored, "reviewFlags"))
        if (flagged.is_object())
            flagged["orphaned"] = missing(flagged) || !value_or(flagged, "elementId", Json()).is_string();
    for (Json &override_record : list_member(*stored, "overrides"))
        if (override_record.is_object())
            override_record["orphaned"] = missing(override_record);
    // The edition is applied after the orphan marks are written.
    built->use_edition(*stored);
    m_rendering = std::move(built);
    m_shown_edition = id;
    save();
    tabs->setTabEnabled(PREVIEW, true);
    show_page(0);
    tabs->setCurrentIndex(PREVIEW);
    status->setText(
        QStringLiteral("Chapter preview ready. Save the Ombrine document to retain editions, flags, and overrides."));
    const std::vector<const publishing::Section *> scope = publishing::chapter_preview_scope(*m_book);
    // The note line starts with the heading of the first preview section, or is empty when there
    // is none.
    const QString heading = scope.empty() ? QString() : qstr(scope.front()->heading.text).simplified();
    note_line->setText(heading + QStringLiteral(" \u00b7 ") + text_of(value_or(*stored, "setup", Json()), "trim")
        + QStringLiteral(" inches \u00b7 Real page layout; automatic hyphenation and front-matter page rendering are "
                         "pending."));
    refresh_editions();
}

void FormatterWindow::show_page(int page)
{
    const int count = m_rendering ? int(m_rendering->pages().size()) : 0;
    // With 10 pages, page 12 becomes 9; with no pages, the page is 0.
    m_page = std::clamp(page, 0, std::max(0, count - 1));
    canvas->show_page(count ? m_rendering.get() : nullptr, m_page);
    previous->setEnabled(m_page > 0);
    next->setEnabled(m_page + 1 < count);
    // The chosen paragraph stays chosen while it is on the page shown.
    const QVariant chosen = sources->currentItem() ? sources->currentItem()->data(ELEMENT_ID_ROLE) : QVariant();
    sources->clear();
    if (!count) {
        page_label->setText(QString());
        refresh_flags();
        return;
    }
    const publishing::PrintPage &shown = m_rendering->pages()[std::size_t(m_page)];
    QString label = QStringLiteral("Page %1 of %2").arg(m_page + 1).arg(count);
    if (!shown.has_folio())
        label += QStringLiteral(" \u00b7 folio hidden");
    page_label->setText(label);
    std::set<std::string> listed;
    for (const publishing::PlacedText &row : shown.rows) {
        // An element spanning several rows on the page is listed only once.
        if (!listed.insert(row.element_id).second)
            continue;
        auto *item = new QListWidgetItem(prefix(row.layout->text(), SOURCE_CHARACTERS), sources);
        item->setData(ELEMENT_ID_ROLE, qstr(row.element_id));
        item->setData(ELEMENT_KIND_ROLE, qstr(row.kind));
        if (chosen.isValid() && item->data(ELEMENT_ID_ROLE) == chosen)
            sources->setCurrentItem(item);
    }
    refresh_flags();
}

void FormatterWindow::refresh_flags()
{
    const int row = flags->currentRow();
    flags->clear();
    // Only flags of the edition currently rendered are listed.
    const Json *shown = m_rendering ? edition(m_shown_edition) : nullptr;
    if (!shown)
        return;
    for (const Json &flagged : value_or(*shown, "reviewFlags", Json::array())) {
        QString text = value_or(flagged, "resolved", Json(false)) == Json(true) ? QStringLiteral("Resolved")
                                                                                : QStringLiteral("Open");
        if (value_or(flagged, "orphaned", Json(false)) == Json(true))
            text += QStringLiteral(" \u00b7 source missing");
        const Json page = value_or(flagged, "page", Json());
        // The page number is printed from its JSON text; a non-number leaves it blank.
        text += QStringLiteral(" \u00b7 page ") + (page.is_number() ? qstr(page.dump()) : QString())
            + QStringLiteral(" when flagged \u00b7 ") + text_of(flagged, "note");
        flags->addItem(text);
    }
    if (flags->count())
        flags->setCurrentRow(std::clamp(row, 0, flags->count() - 1));
}

void FormatterWindow::flag_location()
{
    Json *shown = m_rendering ? edition(m_shown_edition) : nullptr;
    if (!shown)
        return;
    const QListWidgetItem *source = sources->currentItem();
    if (!source)
        return fail(QStringLiteral("Choose a source paragraph."));
    const std::string element = source->data(ELEMENT_ID_ROLE).toString().toStdString();
    const std::optional<QString> note = ask_text(m_window.prompter(), this, QStringLiteral("Flag publishing location"),
        QStringLiteral("What would you like to review?"), {}, true);
    // The dialog may outlive a replaced document.
    if (!note || note->trimmed().isEmpty() || m_retired || !(shown = edition(m_shown_edition)))
        return;
    try {
        // Pages are stored counting from 1, as the label shows them.
        Json made = publishing::review_flag(*shown, element, m_page + 1, note->toStdString());
        list_member(*shown, "reviewFlags").push_back(std::move(made));
    } catch (const std::exception &error) {
        return fail(error_text(error));
    }
    save();
    // show_page refreshes the flags list, then the new flag, appended last, is selected.
    show_page(m_page);
    flags->setCurrentRow(flags->count() - 1);
}

void FormatterWindow::toggle_flag()
{
    Json *shown = m_rendering ? edition(m_shown_edition) : nullptr;
    const int row = flags->currentRow();
    if (!shown || row < 0)
        return;
    Json &list = list_member(*shown, "reviewFlags");
    // A row beyond the stored list, or one that is not an object, is ignored.
    if (row >= int(list.size()) || !list[std::size_t(row)].is_object())
        return;
    Json &flagged = list[std::size_t(row)];
    // A missing "resolved" counts as false, so the first toggle resolves the flag.
    flagged["resolved"] = value_or(flagged, "resolved", Json(false)) != Json(true);
    save();
    refresh_flags();
}

void FormatterWindow::set_indent(bool on)
{
    Json *shown = m_rendering ? edition(m_shown_edition) : nullptr;
    if (!shown)
        return;
    const QListWidgetItem *source = sources->currentItem();
    // Chapter headings cannot take a paragraph indent override.
    if (!source || source->data(ELEMENT_KIND_ROLE).toString() == QLatin1String("ChapterHeading"))
        return fail(QStringLiteral("Choose a body paragraph to change its local indentation."));
    try {
        // Turning the indent off stores a null value, which restores the paragraph default.
        publishing::set_override(*shown, "firstLineIndent", on ? Json(true) : Json(),
            Json(source->data(ELEMENT_ID_ROLE).toString().toStdString()));
    } catch (const std::exception &error) {
        return fail(error_text(error));
    }
    save();
    // Indentation changes line breaking, so the pages are rebuilt.
    build_preview(m_shown_edition);
}

void FormatterWindow::swap_running_heads()
{
    Json *shown = m_rendering ? edition(m_shown_edition) : nullptr;
    if (!shown)
        return;
    // A missing override counts as not swapped.
    const bool swapped = publishing::override_value(*shown, "swapRunningHeads").value_or(false);
    publishing::set_override(*shown, "swapRunningHeads", Json(!swapped));
    save();
    // Running heads are reapplied to the existing layout and repainted without a rebuild.
    m_rendering->use_edition(*shown);
    canvas->update();
}

void FormatterWindow::retire()
{
    if (m_retired)
        return;
    m_retired = true;
    m_poll.stop();
    stop_build();
    m_parse = {}; // the worker finishes it; nobody reads the result
    // The canvas holds a raw pointer into m_rendering, so it is cleared before that is reset.
    canvas->show_page(nullptr, 0);
    m_rendering.reset();
    if (m_session) {
        // Later signals from the session and its document no longer reach this window.
        disconnect(m_session, nullptr, this, nullptr);
        if (m_session->editor)
            disconnect(m_session->editor->document, nullptr, this, nullptr);
    }
    m_session = nullptr;
    close();
    // deleteLater, because retire can run inside a signal emitted by the session.
    deleteLater();
}

FormatterWindow *open_formatter(MainWindow &window)
{
    DocumentSession *session = window.session;
    if (!session || session->closed || session->read_only()) {
        window.prompter().warning(
            &window, TITLE, QStringLiteral("Return to the current editable manuscript before formatting a book."));
        return nullptr;
    }
    FormatterWindow *shown = nullptr;
    // One formatter per session; an existing child window for this session is reused.
    for (FormatterWindow *each : window.findChildren<FormatterWindow *>(Qt::FindDirectChildrenOnly))
        if (each->session() == session)
            shown = each;
    if (!shown) {
        try {
            // The constructor can throw, and its error is shown as a warning instead.
            shown = new FormatterWindow(window, *session);
        } catch (const std::exception &error) {
            window.prompter().warning(&window, TITLE, error_text(error));
            return nullptr;
        }
    }
    shown->show();
    shown->raise();
    shown->activateWindow();
    return shown;
}

} // namespace ombrine
