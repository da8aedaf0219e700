#pragma once

#include "analysis/author_policy.h"
#include "analysis/paragraph_record.h"
#include "analysis/writing_analysis.h"
#include "common/serial_worker.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTextBlock;

namespace ombrine {

class PagedEditor;

// Tests shorten the intervals and keep their preferences in a private file.
struct AnalysisOptions
{
    int pause = 300; // after the last change, ms
    int pause_side_by_side = 500;
    int retry = 100; // while a job is still running
    int poll = 75;
    QString settings_file; // empty: the application's settings store
};

// Layer colours, in painting order.
const std::vector<std::pair<QString, QString>> &analysis_layer_colors();

// A text block as the analysis reads it, clipped to [low, high) without ever
// cutting a surrogate pair.
analysis::ParagraphRecord paragraph_data(const QTextBlock &block, qint64 low, qint64 high);
analysis::ParagraphRecord paragraph_data(const QTextBlock &block);

// The style observations of the visible pages, shown as screen-only overlay
// layers of one editor. Sampling happens on the GUI thread, the engine runs on
// the overlays' own worker, and a result is shown only when nothing changed
// while it was computed. Nothing here touches the document or its undo stack.
class AnalysisOverlays : public QObject
{
    Q_OBJECT
public:
    using Engine = std::function<std::vector<analysis::Hit>(
        const std::vector<analysis::ParagraphRecord> &, const QStringList &)>;

    // Becomes a child of the editor, where of() finds it.
    explicit AnalysisOverlays(PagedEditor &editor, const AnalysisOptions &options = {});
    ~AnalysisOverlays() override;
    static AnalysisOverlays *of(const PagedEditor &editor);

    const QSet<QString> &enabled() const { return m_enabled; }
    QString sensitivity() const { return m_policy.sensitivity(); }
    void set_sensitivity(const QString &level);
    void set_enabled(const QString &layer, bool on);
    void reset();
    void schedule();

    // Shown hits covering `position`, shortest first, then most confident.
    std::vector<analysis::Hit> hits_at(qint64 position) const;
    std::optional<analysis::Hit> hit_at(qint64 position) const;
    void ignore_hit(const analysis::Hit &hit);
    bool allow_word(const analysis::Hit &hit);
    bool mute_rule_in_dialogue(const analysis::Hit &hit);
    bool reset_learning();
    // Shows an engine result: the hits on the visible pages, filtered.
    void apply(const std::vector<analysis::Hit> &hits);
    // Stops the timers and lets a running job finish unwatched.
    void close();

    const std::vector<analysis::Hit> &shown() const { return m_shown; }
    std::pair<qint64, qint64> visible_range() const { return m_visible; }
    std::vector<analysis::ParagraphRecord> sample();
    bool busy() const { return m_job.has_value() || m_pause.isActive(); }
    int runs() const { return m_runs; }
    analysis::AuthorPolicy &policy() { return m_policy; }
    // Replaceable so that tests can hold a job; runs on the worker thread.
    Engine engine;

signals:
    void rendered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Job
    {
        Task<std::vector<analysis::Hit>> task;
        long long epoch = 0;
    };

    void submit();
    void collect();
    void refilter();
    void render();

    QPointer<PagedEditor> m_editor;
    AnalysisOptions m_intervals;
    analysis::AuthorPolicy m_policy;
    QSet<QString> m_enabled;
    long long m_epoch = 0;
    std::vector<analysis::Hit> m_raw;
    std::vector<analysis::Hit> m_shown;
    std::pair<qint64, qint64> m_visible { 0, 0 };
    std::optional<Job> m_job;
    std::unique_ptr<SerialWorker> m_worker;
    QTimer m_pause;
    QTimer m_poll;
    int m_runs = 0;
};

} // namespace ombrine
