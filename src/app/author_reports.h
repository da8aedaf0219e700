#pragma once

#include "analysis/manuscript_statistics.h"
#include "analysis/paragraph_record.h"
#include "common/serial_worker.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QLabel;
class QListWidget;
class QPushButton;

namespace ombrine {

class DocumentSession;
class MainWindow;

// Summary lines of the statistics report; shared with the command line.
QStringList statistics_summary(const analysis::Statistics &statistics, int pages);
QStringList frequency_lines(const analysis::Statistics &statistics);

// The non-modal Writing Statistics and Dialogue Tag Review dialogs. The live
// document is read on the GUI thread in slices so the writer keeps typing;
// only plain paragraph records reach the reports worker, and a result that a
// later edit made obsolete is never shown.
class AuthorReports : public QObject
{
    Q_OBJECT
public:
    static constexpr int BLOCKS_PER_TICK = 80;

    struct Job
    {
        QPointer<QDialog> dialog;
        QLabel *summary = nullptr;
        QListWidget *list = nullptr;
        QPushButton *next = nullptr;
        QPushButton *refresh = nullptr;
        QPointer<DocumentSession> session;
        bool dialogue = false;
        long long generation = 0;
        int next_block = 0;
        std::vector<analysis::ParagraphRecord> records;
        bool collecting = false;
        bool stale = false;
        std::optional<Task<analysis::Statistics>> task;
        std::optional<analysis::Statistics> result;
    };

    explicit AuthorReports(MainWindow &window, int tick = 60);
    ~AuthorReports() override;

    Job &open(bool dialogue);
    void start(Job &job);
    void poll();
    void next_occurrence(Job &job);
    void close();
    const std::vector<std::unique_ptr<Job>> &jobs() const { return m_jobs; }

private:
    void display(Job &job);

    MainWindow &m_window;
    std::vector<std::unique_ptr<Job>> m_jobs;
    std::unique_ptr<SerialWorker> m_worker;
    QTimer m_timer;
};

} // namespace ombrine
