/*
 * Keeps one editor's style-analysis overlays current. Editor changes and visibility changes call
 * schedule(), which bumps an epoch and restarts a pause timer; when it fires, submit() samples the
 * paragraphs around the visible pages on the GUI thread and hands copies to a worker, and a poll
 * timer calls collect() until the task is ready. A finished result is used only if its epoch still
 * matches; it is then narrowed to the visible range and enabled layers, filtered by the author
 * policy and painted as per-layer selections. Policy actions refilter the cached raw hits without
 * rerunning the engine.
 */
#include "editor/analysis_overlays.h"

#include "editor/paged_editor.h"
#include "layout/book_layout.h"
#include "model/format_properties.h"

#include <QDebug>
#include <QHelpEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QToolTip>

#include <algorithm>
#include <pthread.h>

namespace ombrine {
namespace {

using analysis::Hit;
using analysis::ParagraphRecord;

// Characters added before and after the visible range when sampling; sample() uses the smaller
// value when the editor shows several pages side by side.
constexpr int CONTEXT = 5000;
constexpr int CONTEXT_SIDE_BY_SIDE = 3000;
// Upper bound on the sample length, measured from sample_low whatever the visible range; with a
// long visible range the high end is cut here.
constexpr int CAP = 60000;
constexpr int CAP_SIDE_BY_SIDE = 36000;

} // namespace

// Function-local static, built once on first call; render() creates a layer entry only for names
// listed here, so a layer missing from this list is never painted.
const std::vector<std::pair<QString, QString>> &analysis_layer_colors()
{
    static const std::vector<std::pair<QString, QString>> colors {
        { "paragraphs", "#c99d55" },
        { "rhythm", "#6f8fc2" },
        { "openings", "#8c6da5" },
        { "repetition", "#b57942" },
        { "adverbs", "#4f86a5" },
        { "filters", "#788f4d" },
        { "beverbs", "#987247" },
        { "progressive", "#4f8f78" },
        { "passive", "#7e5f91" },
    };
    return colors;
}

// Both ends are clamped into the block's text, excluding the block separator, and an end below
// start is raised to start. Example: a block at 100 with length 51 has full_end 150; low 90 and
// high 120 give start 100, end 120 and truncated true.
ParagraphRecord paragraph_data(const QTextBlock &block, qint64 low, qint64 high)
{
    const qint64 position = block.position();
    const qint64 full_end = position + std::max(0, block.length() - 1);
    qint64 start = std::clamp(low, position, full_end);
    qint64 end = std::clamp(high, start, full_end);
    const QString text = block.text();
    // A start on the second half of a surrogate pair moves forward, and an end just after the
    // first half moves back, so the slice never holds half a character.
    if (start < end && text.at(start - position).isLowSurrogate())
        ++start;
    if (end > start && text.at(end - position - 1).isHighSurrogate())
        --end;
    ParagraphRecord record;
    record.start = start;
    record.text = text.mid(start - position, end - start);
    // Blocks without a BLOCK_KIND property count as "paragraph"; body text is a plain paragraph
    // that is neither a list item nor a heading.
    const QString kind = block.blockFormat().property(BLOCK_KIND).toString();
    record.kind = kind.isEmpty() ? QStringLiteral("paragraph") : kind;
    record.body
        = record.kind == QLatin1String("paragraph") && !block.textList() && block.blockFormat().headingLevel() == 0;
    // True whenever either end was cut, as for a block that straddles an end of the sample range.
    record.truncated = start != position || end != full_end;
    return record;
}

ParagraphRecord paragraph_data(const QTextBlock &block)
{
    // The range covers the whole block; the clamp in the three-argument form drops the separator,
    // so truncated stays false.
    return paragraph_data(block, block.position(), block.position() + block.length());
}

// The default engine calls analysis::analyze; it runs on the worker thread and is copied into each
// job by submit().
AnalysisOverlays::AnalysisOverlays(PagedEditor &editor, const AnalysisOptions &intervals)
    : QObject(&editor)
    , engine([](const std::vector<ParagraphRecord> &records, const QStringList &layers) {
        return analysis::analyze(records, layers);
    })
    , m_editor(&editor)
    , m_intervals(intervals)
    , m_policy(
          [this] {
              // The policy obtains the project id through this callback; a gone editor or a
              // missing or non-string projectId gives an empty string.
              if (!m_editor)
                  return QString();
              const Json *id = member_or_null(m_editor->project.manifest, "projectId");
              return id && id->is_string() ? qstr(id->get<std::string>()) : QString();
          },
          intervals.settings_file)
    , m_worker(std::make_unique<SerialWorker>())
{
    setObjectName(QStringLiteral("analysisOverlays"));
    // Queued on the worker before any analysis job is submitted.
    m_worker->submit([] { pthread_setname_np(pthread_self(), "narvex-analysis"); });
    // Single-shot, so a burst of edits keeps restarting one countdown and leads to a single
    // submit(); the poll timer repeats until collect() stops it.
    m_pause.setSingleShot(true);
    m_poll.setInterval(intervals.poll);
    connect(&m_pause, &QTimer::timeout, this, &AnalysisOverlays::submit);
    connect(&m_poll, &QTimer::timeout, this, &AnalysisOverlays::collect);
    connect(&editor, &PagedEditor::changed, this, &AnalysisOverlays::schedule);
    connect(&editor, &PagedEditor::visibleChanged, this, &AnalysisOverlays::schedule);
    // Tooltips are handled in eventFilter() on the viewport rather than on the editor widget
    // itself.
    editor.viewport()->installEventFilter(this);
}

AnalysisOverlays::~AnalysisOverlays()
{
    close();
}

// Relies on the object name set in the constructor; only direct children of the editor are
// searched.
AnalysisOverlays *AnalysisOverlays::of(const PagedEditor &editor)
{
    return editor.findChild<AnalysisOverlays *>(QStringLiteral("analysisOverlays"), Qt::FindDirectChildrenOnly);
}

// Dropping m_job means a running task's result is never collected; the worker is released without
// waiting, and with m_worker null later schedule() and submit() calls return early.
void AnalysisOverlays::close()
{
    m_pause.stop();
    m_poll.stop();
    m_job.reset();
    if (m_worker)
        SerialWorker::release_without_waiting(std::move(m_worker));
}

void AnalysisOverlays::set_sensitivity(const QString &level)
{
    m_policy.set_sensitivity(level);
    refilter();
}

// Unknown layer names are ignored. Disabling a layer drops its hits from both caches and clears
// its overlay at once instead of waiting for the next engine run.
void AnalysisOverlays::set_enabled(const QString &layer, bool on)
{
    if (!analysis::all_layers().contains(layer))
        return;
    if (on) {
        m_enabled.insert(layer);
    } else {
        m_enabled.remove(layer);
        auto other = [&](const Hit &hit) { return hit.layer == layer; };
        m_raw.erase(std::remove_if(m_raw.begin(), m_raw.end(), other), m_raw.end());
        m_shown.erase(std::remove_if(m_shown.begin(), m_shown.end(), other), m_shown.end());
        if (m_editor)
            m_editor->overlays.set(layer, {});
    }
    schedule();
}

// With no layer enabled, schedule() takes its early branch and clears the painted overlays right
// away.
void AnalysisOverlays::reset()
{
    m_enabled.clear();
    m_raw.clear();
    m_shown.clear();
    m_policy.reset_session();
    schedule();
}

// The epoch rises on every call, so a job submitted before this call is dropped by collect() as
// stale.
void AnalysisOverlays::schedule()
{
    ++m_epoch;
    if (!m_worker)
        return;
    // Nothing to analyse: the caches are cleared and render() paints empty layers, with no job
    // submitted.
    if (m_enabled.isEmpty()) {
        m_raw.clear();
        m_shown.clear();
        m_pause.stop();
        render();
        return;
    }
    const bool side_by_side = m_editor && m_editor->multiple_pages;
    // Restarting the single-shot timer pushes submit() back on each change.
    m_pause.start(side_by_side ? m_intervals.pause_side_by_side : m_intervals.pause);
}

// Side effect: stores the visible character range in m_visible, which apply() later uses to keep
// only hits on screen.
std::vector<ParagraphRecord> AnalysisOverlays::sample()
{
    std::vector<ParagraphRecord> records;
    if (!m_editor || !m_editor->page_layout)
        return records;
    PagedEditor &editor = *m_editor;
    const std::vector<int> pages = editor.visible_pages();
    if (pages.empty())
        return records;
    const auto [top, bottom] = editor.page_layout->source_bounds({ pages.front(), pages.back() });
    BodyGeometry geometry = editor.page_layout->geometry();
    // Whole paragraphs: a hit test at the left edge lands on a line's start, which would leave out the rest
    // of the last visible line (with text flowing round a picture it is the start of the last line).
    QTextDocument &document = *editor.document;
    // Negative hit-test results are raised to 0 so findBlock() gets a valid position.
    const QTextBlock first_block = document.findBlock(std::max(0, geometry.hit_test(QPointF(0, top), Qt::FuzzyHit)));
    const QTextBlock last_block = document.findBlock(std::max(0, geometry.hit_test(QPointF(0, bottom), Qt::FuzzyHit)));
    const qint64 low = first_block.isValid() ? first_block.position() : 0;
    // high is at least low + 1, so the visible range is never empty, even when the last block is
    // invalid.
    const qint64 high
        = std::max<qint64>(low + 1, last_block.isValid() ? last_block.position() + last_block.length() : 0);
    m_visible = { low, high };

    const bool side_by_side = editor.multiple_pages;
    const qint64 context = side_by_side ? CONTEXT_SIDE_BY_SIDE : CONTEXT;
    const qint64 cap = side_by_side ? CAP_SIDE_BY_SIDE : CAP;
    const qint64 last = std::max(0, editor.document->characterCount() - 1);
    const qint64 sample_low = std::max<qint64>(0, low - context);
    // Example on single pages: low 12000 and high 14000 give sample_low 7000 and sample_high
    // min(last, 19000, 67000). Side by side with low 2000: sample_low 0 and sample_high at most
    // 36000.
    const qint64 sample_high = std::min({ last, high + context, sample_low + cap });
    // Every block that starts at or before sample_high is taken, each clipped by paragraph_data()
    // to the sample range.
    for (QTextBlock block = editor.document->findBlock(int(sample_low));
         block.isValid() && block.position() <= sample_high; block = block.next())
        records.push_back(paragraph_data(block, sample_low, sample_high));
    return records;
}

// Only one job is in flight at a time: while one runs, the pause timer is rearmed with the retry
// interval instead.
void AnalysisOverlays::submit()
{
    if (m_enabled.isEmpty() || !m_worker)
        return;
    if (m_job) {
        m_pause.start(m_intervals.retry);
        return;
    }
    std::vector<ParagraphRecord> records = sample();
    // Sorted so the engine receives the layer names in a fixed order whatever the set's iteration
    // order.
    QStringList layers(m_enabled.begin(), m_enabled.end());
    layers.sort();
    // The worker gets copies only: the records, the layer names and the engine.
    m_job
        = Job { m_worker->submit([records = std::move(records), layers, run = engine] { return run(records, layers); }),
              m_epoch };
    ++m_runs;
    m_poll.start();
}

// The job is copied out and cleared before the failure and epoch checks, so a failed or stale job
// never blocks the next submit().
void AnalysisOverlays::collect()
{
    if (!m_job || !m_job->task.ready())
        return;
    const Job job = *m_job;
    m_job.reset();
    m_poll.stop();
    if (job.task.failed()) {
        // A failed task is only logged; the hits on screen stay as they were.
        qWarning().noquote() << "Author Tools analysis failed:" << job.task.error();
        return;
    }
    // A schedule() since submission changed the epoch, so results from an older sample are dropped
    // and the pending submit() sends a fresh one.
    if (job.epoch != m_epoch)
        return;
    apply(job.task.get());
}

// Hits are kept when they overlap the half-open visible range and their layer is still enabled;
// hits outside are discarded, not kept for scrolling.
void AnalysisOverlays::apply(const std::vector<Hit> &hits)
{
    m_raw.clear();
    for (const Hit &hit : hits) {
        if (hit.end > m_visible.first && hit.start < m_visible.second && m_enabled.contains(hit.layer))
            m_raw.push_back(hit);
    }
    refilter();
}

void AnalysisOverlays::refilter()
{
    m_shown = m_policy.filter_hits(m_raw);
    render();
}

// Every layer in analysis_layer_colors() gets an entry, empty ones included, so set_many() also
// clears layers that lost all their hits.
void AnalysisOverlays::render()
{
    if (!m_editor)
        return;
    QTextDocument *document = m_editor->document;
    const int last = std::max(0, document->characterCount() - 1);
    std::map<QString, Selections> layers;
    std::map<QString, QColor> colors;
    for (const auto &[layer, color] : analysis_layer_colors()) {
        layers[layer];
        colors[layer] = QColor(color);
    }
    for (const Hit &hit : m_shown) {
        if (!m_enabled.contains(hit.layer) || !layers.count(hit.layer))
            continue;
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = QTextCursor(document);
        // Positions are clamped into the document, so hits from a sample taken before text was
        // deleted cannot point past its end.
        selection.cursor.setPosition(int(std::clamp<qint64>(hit.start, 0, last)));
        selection.cursor.setPosition(int(std::clamp<qint64>(hit.end, 0, last)), QTextCursor::KeepAnchor);
        // The editor picks the readable text colour (night or day) when painting.
        selection.format.setBackground(colors[hit.layer]);
        layers[hit.layer].append(selection);
    }
    m_editor->overlays.set_many(layers);
    emit rendered();
}

// Ranges are half-open: a hit [10, 15) covers 10 through 14. Ties in length go to the higher
// confidence rank, and stable_sort keeps the policy's order after that.
std::vector<Hit> AnalysisOverlays::hits_at(qint64 position) const
{
    std::vector<Hit> found;
    for (const Hit &hit : m_shown) {
        if (hit.start <= position && position < hit.end)
            found.push_back(hit);
    }
    std::stable_sort(found.begin(), found.end(), [](const Hit &a, const Hit &b) {
        if (a.end - a.start != b.end - b.start)
            return a.end - a.start < b.end - b.start;
        return analysis::confidence_rank(a.confidence) > analysis::confidence_rank(b.confidence);
    });
    return found;
}

// The first entry of hits_at(), the shortest and then most confident hit.
std::optional<Hit> AnalysisOverlays::hit_at(qint64 position) const
{
    std::vector<Hit> found = hits_at(position);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

// Like the other policy actions below, this refilters the cached raw hits, so the change shows
// without a new engine run.
void AnalysisOverlays::ignore_hit(const Hit &hit)
{
    m_policy.ignore_once(hit);
    refilter();
}

bool AnalysisOverlays::allow_word(const Hit &hit)
{
    const bool added = m_policy.allow_word(hit);
    refilter();
    return added;
}

bool AnalysisOverlays::mute_rule_in_dialogue(const Hit &hit)
{
    const bool added = m_policy.mute_rule_in_dialogue(hit);
    refilter();
    return added;
}

bool AnalysisOverlays::reset_learning()
{
    const bool done = m_policy.reset_project_learning();
    refilter();
    return done;
}

bool AnalysisOverlays::eventFilter(QObject *watched, QEvent *event)
{
    // Only tooltip events on the viewport while hits are shown are handled; everything else goes
    // to the base class.
    if (event->type() != QEvent::ToolTip || !m_editor || watched != m_editor->viewport() || m_shown.empty())
        return QObject::eventFilter(watched, event);
    auto *help = static_cast<QHelpEvent *>(event);
    QStringList labels;
    // Overlapping hits with the same label show it once, in hits_at() order; with no labels the
    // event passes on, otherwise returning true marks it handled.
    for (const Hit &hit : hits_at(m_editor->hit(help->pos()))) {
        if (!labels.contains(hit.label))
            labels.append(hit.label);
    }
    if (labels.isEmpty())
        return QObject::eventFilter(watched, event);
    QToolTip::showText(help->globalPos(), labels.join(QLatin1Char('\n')), m_editor->viewport());
    return true;
}

} // namespace ombrine
