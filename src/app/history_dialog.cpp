/*
 * Builds the revision-history browser: a timeline whose first row is the writing open now and
 * whose other rows are stored versions, newest first, beside a pane that previews one version or
 * compares two. Every store read or write goes through submit onto one SerialWorker thread. The
 * resulting Job is checked by a GUI-thread timer, which runs completion callbacks in the order
 * they were submitted. m_versions backs timeline rows 1..n, m_cache and m_shown hold finished
 * comparisons, and m_current is the snapshot taken when the dialog opened. Closing the dialog sets
 * the shared cancel flag and drops pending jobs, so no callback reaches a closed dialog.
 */
#include "app/history_dialog.h"

#include "app/comparison_view.h"
#include "app/document_bridge.h"
#include "app/document_session.h"
#include "app/form_dialog.h"
#include "app/prompter.h"
#include "app/stored_history_dialog.h"
#include "editor/paged_editor.h"
#include "history/comparison.h"
#include "history/revision_history.h"
#include "model/mapping.h"

#include "common/errors.h"
#include "common/serial_worker.h"
#include "common/words.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <pthread.h>

#include <algorithm>
#include <set>

namespace ombrine {

namespace {

// Shown by submit while a job is pending; the job's callback later replaces it, or fail replaces
// it with UNAVAILABLE plus the error text.
const QString PREPARING = QStringLiteral("Preparing history…");
const QString UNAVAILABLE = QStringLiteral("History unavailable: ");
// Stands for the writing open now in comparison cache keys, because that side has no version id.
const QString CURRENT_KEY = QStringLiteral("current");

// Compares calendar days only, so any time yesterday gives "Yesterday". Older days use a fixed
// English month name, a two-digit day and the year, whatever the system locale is.
QString day_text(const QDate &day, const QDate &today)
{
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return QLocale(QLocale::English).toString(day, QStringLiteral("MMMM dd, yyyy"));
}

// Two lines: when, then what (name, words and the change from the version before).
QString entry_text(const history::VersionListing &version, const history::VersionListing *older, const QDate &today)
{
    // created holds seconds and may be fractional; multiplying by 1000 gives the milliseconds Qt
    // expects, so 1.5 becomes 1500.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(version.created * 1000.0)).toLocalTime();
    QString title = version.name;
    // An unnamed version with no older neighbour is the last in the list, so it is called the
    // earliest; every other unnamed one is automatic.
    if (title.isEmpty())
        title = older ? QStringLiteral("Automatic Version") : QStringLiteral("Earliest Version");
    QString text = day_text(when.date(), today) + QStringLiteral(" · ")
        + QLocale(QLocale::English).toString(when.time(), QStringLiteral("hh:mm AP")) + QLatin1Char('\n') + title
        + QStringLiteral(" · ") + with_thousands(version.words) + QStringLiteral(" words");
    // Net is the signed difference from the next-older version: 1200 words against an older 1250
    // gives -50, formatted by signed_thousands.
    if (older)
        text += QStringLiteral(" · Net ") + signed_thousands(version.words - older->words);
    return text;
}

// Auto-default is off so that pressing Enter does not fire whichever command button has focus,
// such as Delete Version.
QPushButton *button(const QString &text)
{
    auto *made = new QPushButton(text);
    made->setAutoDefault(false);
    return made;
}

} // namespace

// One finished comparison: the raw result, its rendered HTML pages and its summary lines. It is
// shared through shared_ptr between m_cache and m_shown, and const once built.
struct HistoryDialog::Shown
{
    history::Comparison result;
    history::RenderedComparison pages;
    QStringList summary;
};

HistoryDialog::HistoryDialog(DocumentSession &session, Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_prompter(prompter)
    , m_cancelled(std::make_shared<std::atomic_bool>(false))
    , m_worker(std::make_unique<SerialWorker>())
{
    // Linux keeps the first 15 characters of a thread name.
    m_worker->submit([] { pthread_setname_np(pthread_self(), "narvex-comparis"); });
    setWindowTitle(QStringLiteral("Revision History"));
    resize(1100, 760);
    // Taken once. The Current Version row and every comparison against current use this copy, not
    // edits made while the dialog is open.
    m_current = std::make_shared<const Project>(m_session.snapshot());
    // The project id keys every store call; a manifest without one gives an empty string.
    m_document = value_or(m_current->manifest, "projectId", Json("")).get<std::string>();

    message = new QLabel(
        QStringLiteral("Automatic history · your current writing stays editable after you close this view."));
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for the three summary lines, so the timeline does not move under the pointer.
    message->setMinimumHeight(3 * message->fontMetrics().lineSpacing() + 4);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    timeline = new QListWidget;
    timeline->setMaximumWidth(310);
    // Every entry has exactly two lines, so uniform sizes hold and the list can skip measuring
    // each item.
    timeline->setUniformItemSizes(true);
    timeline->setSpacing(2);
    timeline->setTextElideMode(Qt::ElideMiddle);
    timeline->setAccessibleName(QStringLiteral("Versions"));

    preview = new ComparisonView;
    preview->setAccessibleName(QStringLiteral("Preview"));
    notes = new QListWidget;
    notes->setMaximumHeight(85);
    notes->setAccessibleName(QStringLiteral("Notes"));
    // Stays hidden until a preview has at least one note to list.
    notes->hide();
    auto *preview_page = new QWidget;
    auto *preview_layout = new QVBoxLayout(preview_page);
    preview_layout->setContentsMargins(0, 0, 0, 0);
    preview_layout->addWidget(preview, 1);
    preview_layout->addWidget(notes);

    earlier = new ComparisonView;
    earlier->setAccessibleName(QStringLiteral("Earlier Version"));
    later = new ComparisonView;
    later->setAccessibleName(QStringLiteral("Later / Current Version"));
    auto *side_page = new QWidget;
    auto *side_layout = new QGridLayout(side_page);
    side_layout->setContentsMargins(0, 0, 0, 0);
    side_layout->addWidget(new QLabel(QStringLiteral("Earlier Version")), 0, 0);
    side_layout->addWidget(new QLabel(QStringLiteral("Later / Current Version")), 0, 1);
    side_layout->addWidget(earlier, 1, 0);
    side_layout->addWidget(later, 1, 1);
    side_layout->setRowStretch(1, 1);

    // Page 0 holds the preview view and notes, used by both the read-only and the inline modes;
    // page 1 holds the side-by-side pair.
    pages = new QStackedWidget;
    pages->addWidget(preview_page);
    pages->addWidget(side_page);

    compare_current = button(QStringLiteral("Compare to Current"));
    compare_previous = button(QStringLiteral("Compare to Previous"));
    select_for_comparison = button(QStringLiteral("Select for Comparison"));
    name_version = button(QStringLiteral("Name This Version"));
    restore_version = button(QStringLiteral("Restore This Version…"));
    delete_version = button(QStringLiteral("Delete Version…"));
    auto *commands = new QGridLayout;
    commands->addWidget(compare_current, 0, 0);
    commands->addWidget(compare_previous, 0, 1);
    commands->addWidget(select_for_comparison, 0, 2);
    commands->addWidget(name_version, 1, 0);
    commands->addWidget(restore_version, 1, 1);
    commands->addWidget(delete_version, 1, 2);

    // Item order matters: set_mode compares the index with Preview and Inline, and any other index
    // selects the side-by-side page.
    mode = new QComboBox;
    mode->addItems({ QStringLiteral("Read-only preview"), QStringLiteral("Inline comparison"),
        QStringLiteral("Side-by-side comparison") });
    mode->setAccessibleName(QStringLiteral("View"));
    sections = new QComboBox;
    sections->setAccessibleName(QStringLiteral("Section"));
    sections->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    sections->setMinimumContentsLength(24);
    auto *selectors = new QHBoxLayout;
    selectors->addWidget(mode);
    selectors->addWidget(sections, 1);

    previous_change = button(QStringLiteral("Previous Change"));
    next_change = button(QStringLiteral("Next Change"));
    position = new QLabel;
    stored_history = button(QStringLiteral("Stored History…"));
    close_button = button(QStringLiteral("Close"));
    auto *navigation = new QHBoxLayout;
    navigation->addWidget(previous_change);
    navigation->addWidget(next_change);
    navigation->addWidget(position, 1);
    navigation->addWidget(stored_history);
    navigation->addWidget(close_button);

    auto *left = new QVBoxLayout;
    left->addWidget(timeline, 1);
    left->addLayout(commands);
    auto *right = new QVBoxLayout;
    right->addWidget(pages, 1);
    right->addLayout(selectors);
    auto *body = new QHBoxLayout;
    body->addLayout(left);
    body->addLayout(right, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addLayout(body, 1);
    layout->addLayout(navigation);

    // Reading order: the timeline, what to do with it, then what it shows.
    setTabOrder(timeline, compare_current);
    setTabOrder(compare_current, compare_previous);
    setTabOrder(compare_previous, select_for_comparison);
    setTabOrder(select_for_comparison, name_version);
    setTabOrder(name_version, restore_version);
    setTabOrder(restore_version, delete_version);
    setTabOrder(delete_version, preview);
    setTabOrder(preview, notes);
    setTabOrder(notes, earlier);
    setTabOrder(earlier, later);
    setTabOrder(later, mode);
    setTabOrder(mode, sections);
    setTabOrder(sections, previous_change);
    setTabOrder(previous_change, next_change);
    setTabOrder(next_change, stored_history);
    setTabOrder(stored_history, close_button);

    // The row is -1 when the list has no current item; that asks for no preview.
    connect(timeline, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            request_preview();
    });
    // Only notes attached to a block in the shown version carry a block id, so clicking an
    // unattached note does nothing.
    connect(notes, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QString id = item->data(Qt::UserRole).toString();
        if (!m_preview_document || id.isEmpty())
            return;
        const QTextBlock block = find_block(*m_preview_document, id);
        if (!block.isValid())
            return;
        preview->setTextCursor(QTextCursor(block));
        preview->ensureCursorVisible();
    });
    connect(compare_current, &QPushButton::clicked, this, &HistoryDialog::on_compare_current);
    connect(compare_previous, &QPushButton::clicked, this, &HistoryDialog::on_compare_previous);
    connect(select_for_comparison, &QPushButton::clicked, this, &HistoryDialog::on_select_for_comparison);
    connect(name_version, &QPushButton::clicked, this, &HistoryDialog::on_name);
    connect(restore_version, &QPushButton::clicked, this, &HistoryDialog::on_restore);
    connect(delete_version, &QPushButton::clicked, this, &HistoryDialog::on_delete);
    // activated fires only on a user choice. When show_preview or show_comparison set the index in
    // code, set_mode does not run.
    connect(mode, &QComboBox::activated, this, &HistoryDialog::set_mode);
    // The item data is the chapter's anchor number; chapters without one hold an invalid QVariant
    // and are not scrolled to.
    connect(sections, &QComboBox::activated, this, [this](int index) {
        const QVariant anchor = sections->itemData(index);
        if (anchor.isValid())
            scroll_to(QStringLiteral("row%1").arg(anchor.toInt()));
    });
    // show_change clamps the index, so pressing Previous at the first change or Next at the last
    // stays there.
    connect(previous_change, &QPushButton::clicked, this, [this] { show_change(m_change - 1); });
    connect(next_change, &QPushButton::clicked, this, [this] { show_change(m_change + 1); });
    connect(stored_history, &QPushButton::clicked, this, &HistoryDialog::on_stored_history);
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);

    // The timer runs only while jobs are pending; submit starts it and poll_jobs stops it once the
    // queue is empty.
    m_poll.setInterval(POLL_INTERVAL);
    connect(&m_poll, &QTimer::timeout, this, &HistoryDialog::poll_jobs);
    load_timeline();
}

HistoryDialog::~HistoryDialog()
{
    // Work queued but not started now throws instead of running; work already running carries on
    // with its own copies.
    m_cancelled->store(true);
}

void HistoryDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    timeline->setFocus(Qt::OtherFocusReason);
}

void HistoryDialog::done(int result)
{
    // Stopping the poll and clearing m_jobs before closing means no completion callback capturing
    // this runs afterwards.
    m_poll.stop();
    m_cancelled->store(true);
    m_jobs.clear();
    QDialog::done(result);
}

// Runs work on the worker thread and done on the GUI thread. A failure in work reaches fail
// instead of done.
template <class R>
void HistoryDialog::submit(std::function<R()> work, std::function<void(R)> done)
{
    // Deep copies and store handles only: nothing here touches a widget.
    Task<R> task = m_worker->submit([cancelled = m_cancelled, work = std::move(work)]() -> R {
        // Checked only when the task starts, so a long job cannot be stopped part-way.
        if (cancelled->load())
            throw UserError(QStringLiteral("The history browser was closed."));
        return work();
    });
    message->setText(PREPARING);
    // Each Job pairs a readiness test with a completion; both copy the Task handle, so the result
    // outlives this call.
    m_jobs.push_back({ [task] { return task.ready(); },
        [this, task, done = std::move(done)] {
            std::optional<R> value;
            try {
                // get rethrows whatever the worker threw; any std::exception becomes the message
                // text, and done is skipped.
                value.emplace(task.get());
            } catch (const std::exception &error) {
                fail(error_text(error));
                return;
            }
            done(std::move(*value));
        } });
    if (!m_poll.isActive())
        m_poll.start();
}

void HistoryDialog::poll_jobs()
{
    // Only the front job is tested, so callbacks run in submission order; a ready job waits behind
    // an earlier unfinished one.
    while (!m_jobs.empty() && m_jobs.front().ready()) {
        // Moved out and popped before it runs, because the completion may call submit and push
        // onto m_jobs.
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        job.complete();
    }
    if (m_jobs.empty())
        m_poll.stop();
}

void HistoryDialog::fail(const QString &error)
{
    message->setText(UNAVAILABLE + error);
}

QString HistoryDialog::warning() const
{
    // Empty when the session has no recorder.
    return m_session.history ? m_session.history->error() : QString();
}

HistoryDialog::Entry HistoryDialog::selected() const
{
    // Row 0 is the writing open now, and rows 1..n map to m_versions[row - 1]. Both row 0 and no
    // selection (-1) give nullopt, so callers that must tell them apart check currentRow
    // themselves.
    const int row = timeline->currentRow();
    if (row <= 0 || row > int(m_versions.size()))
        return std::nullopt;
    return m_versions[std::size_t(row - 1)].id;
}

int HistoryDialog::row_of(const Entry &entry) const
{
    // The inverse of selected: nullopt maps to row 0, and an id no longer listed gives -1.
    if (!entry)
        return 0;
    for (std::size_t i = 0; i < m_versions.size(); ++i)
        if (m_versions[i].id == *entry)
            return int(i) + 1;
    return -1;
}

void HistoryDialog::load_timeline()
{
    // The newest state is listed only once the session's storage worker has
    // handed it to the recorder and the recorder has appended it.
    Task<void> drained = m_session.io ? m_session.io->submit([] {}) : Task<void>();
    // Copied into the worker lambda so the recorder stays alive for as long as the task does.
    std::shared_ptr<history::RevisionHistory> recorder = m_session.history;
    submit<std::vector<history::VersionListing>>(
        [drained, recorder, document = m_document] {
            // A default Task is invalid when the session has no storage worker; the wait is
            // skipped then.
            if (drained.valid())
                drained.wait();
            recorder->flush();
            // A recorder without a store reports its own error text, which reaches fail.
            if (!recorder->store())
                throw UserError(recorder->error());
            return recorder->store()->listing(document);
        },
        [this](std::vector<history::VersionListing> versions) { fill_timeline(std::move(versions)); });
}

void HistoryDialog::fill_timeline(std::vector<history::VersionListing> versions)
{
    // Any remembered selection is dropped, because its id may be gone from the new listing.
    m_versions = std::move(versions);
    m_remembered.reset();
    const QDate today = QDate::currentDate();
    QStringList entries { QStringLiteral("Current Version\nWriting open now") };
    entries.reserve(qsizetype(m_versions.size()) + 1);
    // Versions are newest first, so m_versions[i + 1] is the older neighbour; the last one gets
    // none.
    for (std::size_t i = 0; i < m_versions.size(); ++i)
        entries << entry_text(m_versions[i], i + 1 < m_versions.size() ? &m_versions[i + 1] : nullptr, today);
    {
        // Blocked so that clearing and refilling do not request a preview for each intermediate
        // current row.
        const QSignalBlocker blocker(timeline);
        timeline->clear();
        timeline->addItems(entries);
        for (int row = 0; row < timeline->count(); ++row) // a long milestone name is elided in the list
            timeline->item(row)->setToolTip(entries[row]);
    }
    // Opens on the writing open now, which asks for its preview through currentRowChanged.
    timeline->setCurrentRow(0);
    QString text = QStringLiteral("Automatic history. Named milestones are kept until you delete them.");
    if (!warning().isEmpty())
        text += QStringLiteral(" History warning: ") + warning();
    message->setText(text);
}

void HistoryDialog::request_preview()
{
    const Entry entry = selected();
    QString note;
    // The note is read now, on the GUI thread, and carried with the request.
    if (entry)
        note = m_versions[std::size_t(row_of(entry) - 1)].note;
    auto shown = [this, entry, note](std::shared_ptr<const Project> project) {
        // A result arrives after its request. It is dropped if the selected row no longer matches
        // the row it was asked for.
        if (selected() != entry || timeline->currentRow() < 0)
            return; // the writer moved on while it loaded
        show_preview(*project, note);
    };
    if (!entry) {
        // Even the in-memory snapshot goes through submit, so this preview cannot overtake an
        // earlier pending callback.
        submit<std::shared_ptr<const Project>>([current = m_current] { return current; }, shown);
        return;
    }
    std::shared_ptr<history::RevisionHistory> recorder = m_session.history;
    submit<std::shared_ptr<const Project>>(
        [recorder, document = m_document, id = *entry] {
            if (!recorder->store())
                throw UserError(recorder->error());
            return std::make_shared<const Project>(recorder->store()->read(document, id));
        },
        shown);
}

void HistoryDialog::show_preview(const Project &project, const QString &note)
{
    // Parented to the dialog; the previous preview document is deleted only after the view has
    // switched to the new one.
    auto *document = new QTextDocument(this);
    fill_document(*document, project);
    preview->setDocument(document);
    delete m_preview_document;
    m_preview_document = document;

    // A note counts as attached only if its anchor block exists in this version; an anchor to a
    // block removed since then makes it unattached.
    std::set<std::string> blocks;
    for (const Json &block : project.blocks)
        blocks.insert(value_or(block, "id", Json("")).get<std::string>());
    notes->clear();
    for (const Json &record : project.notes) {
        const Json text = value_or(record, "text", Json(""));
        const Json anchor = value_or(value_or(record, "anchor", Json::object()), "blockId", Json(""));
        const bool attached = anchor.is_string() && blocks.count(anchor.get<std::string>());
        auto *item = new QListWidgetItem((attached ? QStringLiteral("Note: ") : QStringLiteral("Unattached note: "))
            + (text.is_string() ? qstr(text.get<std::string>()) : QString()));
        if (attached)
            item->setData(Qt::UserRole, qstr(anchor.get<std::string>()));
        notes->addItem(item);
    }
    notes->setVisible(notes->count() > 0);

    // Setting the index in code does not emit activated, so set_mode is not re-entered.
    mode->setCurrentIndex(Preview);
    pages->setCurrentIndex(0);
    QString text = QStringLiteral("Read-only historical notes and formatting. Select two versions to see writing "
                                  "changes.");
    if (!note.isEmpty())
        text += QLatin1Char('\n') + note;
    if (!warning().isEmpty())
        text += QStringLiteral("\nHistory warning: ") + warning();
    message->setText(text);
}

void HistoryDialog::compare_entries(const Entry &first, const Entry &second)
{
    // The older by creation first; the writing open now is newer than any version.
    Entry older = first, newer = second;
    if (!older || (newer && row_of(newer) > row_of(older)))
        std::swap(older, newer);
    // Key example: "a|b" for two stored versions, or "a|current" when the newer side is the
    // writing open now.
    const QString key = qstr(older.value_or(std::string())) + QLatin1Char('|') + (newer ? qstr(*newer) : CURRENT_KEY);
    for (const auto &[cached_key, shown] : m_cache) {
        if (qstr(cached_key) == key) {
            show_comparison(shown);
            return;
        }
    }
    // Colours are read on the GUI thread and copied into the task, since rendering needs them and
    // the worker never touches widgets.
    const QPalette colours = palette();
    const QColor accent = colours.color(QPalette::Link);
    const QColor text = colours.color(QPalette::Text);
    const QColor base = colours.color(QPalette::Base);
    std::shared_ptr<history::RevisionHistory> recorder = m_session.history;
    submit<std::shared_ptr<const Shown>>(
        [recorder, document = m_document, current = m_current, older, newer, accent, text, base] {
            auto read = [&](const Entry &entry) {
                // Returns the snapshot by value, so comparing against current copies it.
                if (!entry)
                    return *current;
                if (!recorder->store())
                    throw UserError(recorder->error());
                return recorder->store()->read(document, *entry);
            };
            auto shown = std::make_shared<Shown>();
            shown->result = history::compare(read(older), read(newer));
            shown->pages = history::render(shown->result, accent, text, base);
            shown->summary = history::summary(shown->result);
            return std::shared_ptr<const Shown>(std::move(shown));
        },
        [this, key](std::shared_ptr<const Shown> shown) {
            // When the cache is full it is emptied completely rather than trimmed, so the next
            // result starts a new cache of one entry.
            if (m_cache.size() >= CACHE_SIZE)
                m_cache.clear();
            m_cache.emplace_back(sstr(key), shown);
            show_comparison(shown);
        });
}

void HistoryDialog::show_comparison(const std::shared_ptr<const Shown> &shown)
{
    m_shown = shown;
    // Pages take the editor's default font, so the comparison text matches the writing's typeface.
    const QFont font = m_session.editor->document->defaultFont();
    auto page = [&](const QString &html) {
        auto *document = new QTextDocument(this);
        document->setDefaultFont(font);
        document->setHtml(html);
        return document;
    };
    QTextDocument *inline_document = page(shown->pages.inline_page);
    for (ComparisonView *view : { earlier, later }) {
        // The view deletes a document it owns itself when it is replaced.
        QTextDocument *old = view->document();
        // Only documents parented to this dialog are deleted here; a document owned by the view is
        // left for the view.
        const bool ours = old && old->parent() == this;
        view->setDocument(page(view == earlier ? shown->pages.earlier : shown->pages.later));
        if (ours)
            delete old;
    }
    // The old inline document is deleted only after the preview has switched away from it;
    // m_preview_document stays alive and is replaced on the next preview.
    preview->setDocument(inline_document);
    delete m_inline_document;
    m_inline_document = inline_document;

    message->setText(shown->summary.join(QLatin1Char('\n')));
    notes->hide();
    sections->clear();
    // Each chapter row shows its changed paragraph-pair count and carries its anchor number for
    // the Section combo.
    for (const auto &[label, info] : shown->result.chapters) {
        const QString state = info.changed ? QStringLiteral("%1 changed paragraph pairs").arg(info.changed)
                                           : QStringLiteral("No changes");
        sections->addItem(label + QStringLiteral(" — ") + state, info.anchor ? QVariant(*info.anchor) : QVariant());
    }
    mode->setCurrentIndex(Inline);
    pages->setCurrentIndex(0);
    // A new comparison always starts at its first change.
    show_change(0);
}

void HistoryDialog::set_mode(int index)
{
    if (index == Preview) {
        pages->setCurrentIndex(0);
        // After a comparison the preview view holds the inline document, so the selected version
        // is read again; before any comparison the preview is already showing.
        if (m_shown)
            request_preview();
        return;
    }
    // Both comparison modes need a result; without one the combo is put back to Preview.
    if (!m_shown) {
        mode->setCurrentIndex(Preview);
        message->setText(QStringLiteral("Choose two versions to compare first."));
        return;
    }
    if (index == Inline) {
        if (m_inline_document && preview->document() != m_inline_document)
            preview->setDocument(m_inline_document);
        notes->hide();
        pages->setCurrentIndex(0);
        return;
    }
    pages->setCurrentIndex(1);
    // Deferred to the event loop, so the side-by-side page that was just made current is laid out
    // before its views scroll to the change anchor.
    QTimer::singleShot(0, this, [this] { show_change(m_change); });
}

void HistoryDialog::show_change(int index)
{
    const int count = m_shown ? m_shown->result.changed : 0;
    if (count == 0) {
        m_change = 0;
        position->setText(QStringLiteral("No text or paragraph changes"));
        return;
    }
    // With 5 changes, index -1 becomes 0 and index 7 becomes 4, shown as "Change 5 of 5"; anchors
    // are zero-based, change0 to change4.
    m_change = std::clamp(index, 0, count - 1);
    position->setText(QStringLiteral("Change %1 of %2").arg(m_change + 1).arg(count));
    scroll_to(QStringLiteral("change%1").arg(m_change));
}

void HistoryDialog::scroll_to(const QString &anchor)
{
    // Every view is scrolled, so the anchor is reached whichever page is visible.
    for (ComparisonView *view : { preview, earlier, later })
        view->scrollToAnchor(anchor);
}

void HistoryDialog::on_compare_current()
{
    // Nothing happens on the Current Version row, whose entry is nullopt.
    if (const Entry entry = selected())
        compare_entries(entry, std::nullopt);
}

void HistoryDialog::on_compare_previous()
{
    const int row = timeline->currentRow();
    // Nothing to compare when no row is selected, the row is past the list, or no versions are
    // stored.
    if (row < 0 || row >= int(m_versions.size()) + 1 || m_versions.empty())
        return;
    // On the Current Version row, the newest stored version is compared with the writing open now.
    if (row == 0) {
        compare_entries(m_versions.front().id, std::nullopt);
        return;
    }
    // Row r is m_versions[r - 1], and its older neighbour is m_versions[r]; with three versions,
    // row 2 compares m_versions[2] with m_versions[1]. The last row has no older version and does
    // nothing.
    if (row < int(m_versions.size()))
        compare_entries(m_versions[std::size_t(row)].id, m_versions[std::size_t(row - 1)].id);
}

void HistoryDialog::on_select_for_comparison()
{
    if (timeline->currentRow() < 0)
        return;
    const Entry entry = selected();
    // m_remembered is an optional holding an Entry, so the Current Version can be remembered as an
    // engaged nullopt. Pressing again on the same entry only remembers it again.
    if (!m_remembered || *m_remembered == entry) {
        m_remembered = entry;
        message->setText(QStringLiteral("Select another version, then click Select for Comparison again."));
        return;
    }
    const Entry first = *m_remembered;
    m_remembered.reset();
    compare_entries(first, entry);
}

void HistoryDialog::on_name()
{
    const Entry entry = selected();
    if (!entry) {
        message->setText(QStringLiteral("Choose an automatically saved version to name."));
        return;
    }
    const history::VersionListing &version = m_versions[std::size_t(row_of(entry) - 1)];
    const std::optional<QString> name = ask_text(
        m_prompter, this, QStringLiteral("Name This Version"), QStringLiteral("Milestone name:"), version.name, false);
    // A cancelled or blank name stops here without changing the store.
    if (!name || name->trimmed().isEmpty())
        return;
    // Cancelling the note prompt keeps the existing note instead of clearing the name's note.
    const QString note = ask_text(
        m_prompter, this, QStringLiteral("Milestone note"), QStringLiteral("Optional note:"), version.note, true)
                             .value_or(version.note);
    change_store([document = m_document, id = *entry, name = *name, note](
                     history::HistoryStore &store) { store.name(document, id, name, note); });
}

// Gives nullopt for the Current Version row, for no selection, and for any answer other than Yes.
HistoryDialog::Entry HistoryDialog::confirmed(
    const QString &verb, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    const Entry entry = selected();
    if (!entry) {
        message->setText(QStringLiteral("Choose an automatically saved version to %1.").arg(verb));
        return std::nullopt;
    }
    if (m_prompter.ask(this, icon, title, text, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel)
        != QMessageBox::Yes)
        return std::nullopt;
    return entry;
}

// Runs the change on the worker thread, then reloads the timeline so the list shows the result.
void HistoryDialog::change_store(std::function<void(history::HistoryStore &)> change)
{
    std::shared_ptr<history::RevisionHistory> recorder = m_session.history;
    submit<bool>(
        [recorder, change = std::move(change)] {
            change(*recorder->store());
            return true;
        },
        [this](bool) { load_timeline(); });
}

void HistoryDialog::on_restore()
{
    const Entry entry
        = confirmed(QStringLiteral("restore"), QMessageBox::Question, QStringLiteral("Restore this version?"),
            QStringLiteral("Your current writing will first be preserved as a named version. All later history will "
                           "remain available. Restore this earlier writing?"));
    if (!entry)
        return;
    // The restore runs on the GUI thread through the session. On failure the dialog stays open; on
    // success accept closes it.
    try {
        m_session.safe_restore(*entry);
    } catch (const std::exception &error) {
        m_prompter.critical(this, QStringLiteral("Restore stopped — current writing preserved"), error_text(error));
        return;
    }
    accept();
}

void HistoryDialog::on_delete()
{
    const Entry entry
        = confirmed(QStringLiteral("delete"), QMessageBox::Warning, QStringLiteral("Delete historical version?"),
            QStringLiteral("Permanently delete this historical version, including its milestone name and note? Current "
                           "writing is unaffected."));
    if (entry)
        change_store(
            [document = m_document, id = *entry](history::HistoryStore &store) { store.remove(document, id); });
}

void HistoryDialog::on_stored_history()
{
    std::shared_ptr<history::RevisionHistory> recorder = m_session.history;
    // Kept because submit replaces the message with PREPARING; it is restored before the
    // stored-history dialog opens.
    const QString before = message->text();
    submit<std::vector<history::CatalogRow>>([recorder] { return recorder->store()->catalog(); },
        [this, recorder, before](std::vector<history::CatalogRow> rows) {
            message->setText(before);
            StoredHistoryDialog stored(std::move(rows), m_prompter, this);
            // The stored-history dialog lives on this callback's stack. The QPointer turns null
            // when it is destroyed, so a late forget completion does not call accept on it.
            QPointer<StoredHistoryDialog> guard(&stored);
            // Forgetting erases a document's whole stored history, then reloads this timeline and
            // closes the stored-history dialog if it is still open.
            stored.forget = [this, recorder, guard](const std::string &document) {
                submit<bool>(
                    [recorder, document] {
                        recorder->store()->forget(document);
                        return true;
                    },
                    [this, guard](bool) {
                        load_timeline();
                        if (guard)
                            guard->accept();
                    });
            };
            m_prompter.run(stored);
        });
}

void open_history(DocumentSession &session, Prompter &prompter, QWidget *parent)
{
    // Without a recorder or a store, only a warning is shown; ordinary saving does not depend on
    // history.
    if (!session.history || !session.history->store()) {
        prompter.warning(parent, QStringLiteral("Revision History unavailable"),
            QStringLiteral("Current saving still works. ") + (session.history ? session.history->error() : QString()));
        return;
    }
    // autosave runs before the dialog takes its snapshot, and load_timeline then waits for the
    // storage worker before listing versions.
    session.autosave();
    HistoryDialog dialog(session, prompter, parent);
    prompter.run(dialog);
}

} // namespace ombrine
