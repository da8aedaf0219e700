/*
 * Builds and drives the non-modal Writing Statistics and Dialogue Tag Review dialogs. open creates
 * a dialog with its Job and calls start, which only resets the job to collecting. A repeating
 * timer then calls poll, which copies up to BLOCKS_PER_TICK paragraphs per tick from the session's
 * live document into plain records. When the document is fully read, poll submits the records to a
 * serial background worker, and it shows a ready result through display once the editor has no
 * repagination pending. Each job remembers the session generation it read; a later generation
 * marks it stale, its result is dropped, and only Refresh starts it again.
 */
#include "app/author_reports.h"

#include "app/author_dialog_style.h"
#include "app/document_session.h"
#include "app/main_window.h"
#include "app/split_view.h"
#include "common/words.h"
#include "editor/analysis_overlays.h"
#include "editor/paged_editor.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <pthread.h>

namespace ombrine {
namespace {

// Always gives exactly one digit after the point, e.g. 12.345 becomes "12.3" and 7 becomes "7.0".
QString one_decimal(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

// Returns six lines in a fixed order: words and characters, paragraphs and sentences, pages,
// sentence length range, average paragraph, then a caveat. Counts go through with_thousands and
// averages through one_decimal; display joins the lines with newlines.
QStringList statistics_summary(const analysis::Statistics &s, int pages)
{
    return {
        with_thousands(s.words) + QStringLiteral(" words · ") + with_thousands(s.characters)
            + QStringLiteral(" characters (including spaces, excluding paragraph separators)"),
        with_thousands(s.paragraphs) + QStringLiteral(" nonempty paragraphs · ") + with_thousands(s.sentences)
            + QStringLiteral(" sentences"),
        with_thousands(pages) + QStringLiteral(" pages with current pagination"),
        QStringLiteral("Sentence length: average ") + one_decimal(s.average_sentence) + QStringLiteral(", shortest ")
            + with_thousands(s.shortest) + QStringLiteral(", longest ") + with_thousands(s.longest)
            + QStringLiteral(" words"),
        QStringLiteral("Average paragraph: ") + one_decimal(s.average_paragraph) + QStringLiteral(" words"),
        QStringLiteral("English sentence boundaries are estimates; scene markers are excluded."),
    };
}

// One line per entry, in the order s.frequency holds them, so display can rely on line i matching
// s.frequency[i]; an empty frequency list gives an empty list.
QStringList frequency_lines(const analysis::Statistics &s)
{
    QStringList lines;
    for (const analysis::TokenCount &entry : s.frequency)
        lines.append(entry.token + QStringLiteral(" — ") + with_thousands(entry.count));
    return lines;
}

// tick is the poll interval in milliseconds. Because the worker runs its jobs in order, the
// thread-naming job submitted first runs before any analysis task.
AuthorReports::AuthorReports(MainWindow &window, int tick)
    : m_window(window)
    , m_worker(std::make_unique<SerialWorker>())
{
    m_worker->submit([] { pthread_setname_np(pthread_self(), "narvex-reports"); });
    m_timer.setInterval(tick);
    // The timer keeps running while no dialogs are open; poll simply finds no jobs.
    connect(&m_timer, &QTimer::timeout, this, &AuthorReports::poll);
    m_timer.start();
}

AuthorReports::~AuthorReports()
{
    close();
}

// Stops polling, drops each job's task handle and lets the worker go without blocking the GUI
// thread on an analysis still running. The destructor calls this too.
void AuthorReports::close()
{
    m_timer.stop();
    for (const auto &job : m_jobs)
        job->task.reset();
    if (m_worker)
        SerialWorker::release_without_waiting(std::move(m_worker));
}

// The dialog deletes itself when closed, and Job holds it through a QPointer, so poll sees it
// disappear and erases the job. dialogue selects the tag review, which has no Next occurrence
// button.
AuthorReports::Job &AuthorReports::open(bool dialogue)
{
    auto job = std::make_unique<Job>();
    job->dialogue = dialogue;
    job->session = m_window.session;
    const QString name = dialogue ? QStringLiteral("Dialogue Tag Review") : QStringLiteral("Writing Statistics");
    auto *dialog = new QDialog(&m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(name);
    dialog->setMinimumSize(560, 500);
    dialog->resize(620, 620);
    apply_author_dialog_style(*dialog);
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(name);
    mark_title(*title);
    auto *subtitle = new QLabel(dialogue
            ? QStringLiteral(
                "Review dialogue-tag patterns across the manuscript without treating frequency as an error.")
            : QStringLiteral("A manuscript-level view of length, sentence patterns, paragraphs, pages, and frequently "
                             "used words."));
    mark_subtitle(*subtitle);
    auto *hint
        = new QLabel(dialogue ? QStringLiteral("Candidate tag words across the manuscript. Uses outside dialogue "
                                               "may be included; frequency is not an error.")
                              : QStringLiteral("Word frequency · common function words excluded. Select a "
                                               "word, then choose Next occurrence."));
    mark_subtitle(*hint);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("authorCard"));
    auto *card_layout = new QVBoxLayout(card);
    job->summary = new QLabel(QStringLiteral("Reading manuscript… You can keep writing."));
    job->summary->setWordWrap(true);
    job->summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    card_layout->addWidget(job->summary);
    job->list = new QListWidget;
    layout->addWidget(title);
    layout->addWidget(subtitle);
    layout->addWidget(card);
    layout->addWidget(hint);
    layout->addWidget(job->list, 1);
    auto *buttons = new QHBoxLayout;
    // Each Job lives behind a unique_ptr in m_jobs, so its address stays fixed and the button
    // lambdas can hold it as a plain pointer.
    Job *raw = job.get();
    if (!dialogue) {
        job->next = new QPushButton(QStringLiteral("Next occurrence"));
        job->next->setEnabled(false);
        mark_primary(*job->next);
        buttons->addWidget(job->next);
        connect(job->next, &QPushButton::clicked, this, [this, raw] { next_occurrence(*raw); });
    }
    buttons->addStretch(1);
    job->refresh = new QPushButton(QStringLiteral("Refresh analysis"));
    auto *close_button = new QPushButton(QStringLiteral("Close"));
    buttons->addWidget(job->refresh);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);
    connect(job->refresh, &QPushButton::clicked, this, [this, raw] { start(*raw); });
    connect(close_button, &QPushButton::clicked, dialog, &QDialog::close);
    // Ending or replacing the session closes the dialog; poll drops the job on its next tick.
    for (auto signal : { &DocumentSession::ending, &DocumentSession::replacing })
        connect(m_window.session, signal, dialog, &QDialog::close);
    job->dialog = dialog;
    m_jobs.push_back(std::move(job));
    dialog->show();
    start(*raw);
    return *raw;
}

// Does nothing while blocks are still being read or a worker task is out, or when the session is
// gone or closed. Otherwise it records which session generation this run represents, rewinds to
// block 0 and clears old records, result and stale flag; the actual reading happens in poll.
void AuthorReports::start(Job &job)
{
    if (job.collecting || job.task || !job.session || job.session->closed)
        return;
    job.generation = job.session->generation;
    job.next_block = 0;
    job.records.clear();
    job.collecting = true;
    job.result.reset();
    job.stale = false;
    if (job.next)
        job.next->setEnabled(false);
    job.refresh->setEnabled(false);
    job.summary->setText(QStringLiteral("Reading manuscript…"));
}

// Runs once per timer tick. For each job, in order: drop dead dialogs, detect edits, read one
// slice of blocks, then collect a finished task.
void AuthorReports::poll()
{
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        Job &job = **it;
        // Closing hides the dialog at once, so the visibility check below erases the job in this
        // same pass.
        if (job.dialog && (!job.session || job.session->closed))
            job.dialog->close();
        // erase returns the following iterator, so only kept jobs advance it. job stays valid
        // after ++it because it refers to the heap object, not to the iterator.
        if (!job.dialog || !job.dialog->isVisible()) {
            it = m_jobs.erase(it);
            continue;
        }
        ++it;
        // Acts once per change, because stale stays set until start clears it. Example: the job
        // read generation 7 and the writer then types, making it 8, so collection stops, the
        // result is dropped and the summary asks for a refresh.
        if (job.session->generation != job.generation && !job.stale) {
            job.stale = true;
            job.collecting = false;
            job.result.reset();
            if (job.next)
                job.next->setEnabled(false);
            // Refresh stays disabled while a worker task is still out; the task-finish branch
            // below enables it.
            job.refresh->setEnabled(!job.task);
            job.summary->setText(
                QStringLiteral("The manuscript changed. Refresh for current statistics and word locations."));
        }
        if (job.collecting) {
            // Reading resumes at next_block, so a 200-paragraph document with BLOCKS_PER_TICK of
            // 80 is read over three ticks of 80, 80 and 40 blocks.
            QTextDocument *document = job.session->editor->document;
            QTextBlock block = document->findBlockByNumber(job.next_block);
            for (int n = 0; n < BLOCKS_PER_TICK && block.isValid(); ++n, block = block.next()) {
                job.records.push_back(paragraph_data(block));
                ++job.next_block;
            }
            // An invalid block means the end of the document. The records are moved into the task,
            // so the worker gets only plain data and never touches the document; job.records is
            // then reset to a known empty state.
            if (!block.isValid() && m_worker) {
                job.collecting = false;
                job.summary->setText(QStringLiteral("Calculating…"));
                job.task
                    = m_worker->submit([records = std::move(job.records)] { return analysis::statistics(records); });
                job.records = {};
            }
        }
        // A ready result waits while repagination is pending, so the page_count that display reads
        // reflects the settled layout.
        if (job.task && job.task->ready() && !job.session->editor->repagination_pending()) {
            const Task<analysis::Statistics> task = *job.task;
            job.task.reset();
            if (task.failed()) {
                job.summary->setText(QStringLiteral("Analysis unavailable: ") + task.error());
                job.refresh->setEnabled(true);
            } else if (job.stale) {
                job.refresh->setEnabled(true);
            } else {
                job.result = task.get();
                display(job);
            }
        }
    }
}

// Dialogue mode lists each tag with its count and sums them. Statistics mode shows the summary
// lines and one row per frequent word, storing the token in Qt::UserRole for next_occurrence. Next
// occurrence is enabled, with the first row selected, only when at least one word was counted.
void AuthorReports::display(Job &job)
{
    const analysis::Statistics &s = *job.result;
    job.list->clear();
    job.refresh->setEnabled(true);
    if (job.dialogue) {
        long long total = 0;
        for (const analysis::TokenCount &tag : s.dialogue) {
            total += tag.count;
            job.list->addItem(tag.token + QStringLiteral(" — ") + with_thousands(tag.count));
        }
        if (s.dialogue.empty())
            job.list->addItem(QStringLiteral("No candidate tags found."));
        job.summary->setText(with_thousands(total) + QStringLiteral(" candidate dialogue tags · whole manuscript"));
        return;
    }
    job.summary->setText(statistics_summary(s, job.session->editor->page_count()).join(QLatin1Char('\n')));
    for (int i = 0; i < int(s.frequency.size()); ++i) {
        auto *item = new QListWidgetItem(frequency_lines(s).at(i));
        item->setData(Qt::UserRole, s.frequency[size_t(i)].token);
        job.list->addItem(item);
    }
    if (!s.frequency.empty()) {
        job.list->setCurrentRow(0);
        job.next->setEnabled(true);
    }
}

// Ignores the click unless the result still matches the session's current generation, so stored
// positions are never applied to an edited document. It picks the first occurrence starting at or
// after the end of the current selection and wraps to the first one when none remain. Example:
// occurrences at 10, 50 and 90 with the selection ending at 54 select 90; ending at 95 wraps to
// 10.
void AuthorReports::next_occurrence(Job &job)
{
    if (!job.session || job.session->closed || job.session->generation != job.generation || !job.result
        || !job.list->currentItem())
        return;
    const QString token = job.list->currentItem()->data(Qt::UserRole).toString();
    const auto found = job.result->occurrences.constFind(token);
    if (found == job.result->occurrences.constEnd() || found->empty())
        return;
    // In a split view the report's session is brought forward before its cursor is moved.
    if (m_window.split_view)
        m_window.split_view->activate(job.session);
    PagedEditor &editor = *job.session->editor;
    const qint64 after = editor.cursor.selectionEnd();
    const analysis::Occurrence *chosen = &found->front();
    for (const analysis::Occurrence &each : *found) {
        if (each.position >= after) {
            chosen = &each;
            break;
        }
    }
    // The anchor is set at the start, then moved to the end with KeepAnchor, so the whole word is
    // selected.
    editor.cursor.setPosition(int(chosen->position));
    editor.cursor.setPosition(int(chosen->position + chosen->length), QTextCursor::KeepAnchor);
    editor.cursor_updated();
    editor.ensure_cursor_visible();
    editor.setFocus();
}

} // namespace ombrine
