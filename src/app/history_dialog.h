#pragma once

#include "history/history_store.h"

#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTextDocument;

namespace ombrine {

class ComparisonView;
class DocumentSession;
class Prompter;
class SerialWorker;
struct Project;

// The revision history browser: a timeline of the session's stored versions
// and the writing open now, previews with notes, inline and side-by-side
// comparisons, naming, deleting and restoring. Store reads and comparisons
// run on the dialog's own worker; the GUI thread only builds documents from
// their results. Nothing here changes the writing except a confirmed restore.
class HistoryDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int POLL_INTERVAL = 60;
    static constexpr std::size_t CACHE_SIZE = 3;
    enum Mode { Preview = 0, Inline = 1, SideBySide = 2 };

    HistoryDialog(DocumentSession &session, Prompter &prompter, QWidget *parent = nullptr);
    ~HistoryDialog() override;

    QLabel *message = nullptr;
    QListWidget *timeline = nullptr;
    QStackedWidget *pages = nullptr;
    ComparisonView *preview = nullptr;
    QListWidget *notes = nullptr;
    ComparisonView *earlier = nullptr;
    ComparisonView *later = nullptr;
    QPushButton *compare_current = nullptr;
    QPushButton *compare_previous = nullptr;
    QPushButton *select_for_comparison = nullptr;
    QPushButton *name_version = nullptr;
    QPushButton *restore_version = nullptr;
    QPushButton *delete_version = nullptr;
    QComboBox *mode = nullptr;
    QComboBox *sections = nullptr;
    QPushButton *previous_change = nullptr;
    QPushButton *next_change = nullptr;
    QLabel *position = nullptr;
    QPushButton *stored_history = nullptr;
    QPushButton *close_button = nullptr;

    // Work queued or finished but not yet shown.
    bool busy() const { return !m_jobs.empty(); }
    const std::vector<history::VersionListing> &versions() const { return m_versions; }
    int change_index() const { return m_change; }

    void load_timeline();
    // Lists `versions` (newest first) under the writing open now and selects it.
    void fill_timeline(std::vector<history::VersionListing> versions);
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Job
    {
        std::function<bool()> ready;
        std::function<void()> complete;
    };
    struct Shown;
    // A stored version's id, or nothing for the writing open now.
    using Entry = std::optional<std::string>;

    template <class R>
    void submit(std::function<R()> work, std::function<void(R)> done);
    void poll_jobs();
    void fail(const QString &error);

    Entry selected() const;
    int row_of(const Entry &entry) const;
    QString warning() const;
    void request_preview();
    void show_preview(const Project &project, const QString &note);
    void compare_entries(const Entry &first, const Entry &second);
    void show_comparison(const std::shared_ptr<const Shown> &shown);
    void set_mode(int index);
    void show_change(int index);
    void scroll_to(const QString &anchor);
    // The selected stored version once the writer confirmed acting on it.
    Entry confirmed(const QString &verb, QMessageBox::Icon icon, const QString &title, const QString &text);
    // Runs `change` on the worker, then lists the versions again.
    void change_store(std::function<void(history::HistoryStore &)> change);
    void on_compare_current();
    void on_compare_previous();
    void on_select_for_comparison();
    void on_name();
    void on_restore();
    void on_delete();
    void on_stored_history();

    DocumentSession &m_session;
    Prompter &m_prompter;
    std::string m_document;
    std::shared_ptr<const Project> m_current;
    std::vector<history::VersionListing> m_versions;
    std::optional<Entry> m_remembered;
    std::vector<std::pair<std::string, std::shared_ptr<const Shown>>> m_cache;
    std::shared_ptr<const Shown> m_shown;
    int m_change = 0;
    QTextDocument *m_preview_document = nullptr;
    QTextDocument *m_inline_document = nullptr;
    QTimer m_poll;
    std::deque<Job> m_jobs;
    std::shared_ptr<std::atomic_bool> m_cancelled;
    std::unique_ptr<SerialWorker> m_worker; // last: joined before the rest goes
};

// Opens the browser on the session's history, or tells the writer why not.
void open_history(DocumentSession &session, Prompter &prompter, QWidget *parent);

} // namespace ombrine
