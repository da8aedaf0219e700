#pragma once

#include "common/json.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace ombrine {

class Prompter;

enum class AuthorProjectKind { book, beta };

enum class AuthorProjectStatus { draft, published, pulled, archived, active_beta, beta_draft, completed_beta };

// The shown text of a status ("Draft", "Active Beta" …).
QString status_text(AuthorProjectStatus status);

// One book or beta-reading round on the author's dashboard.
struct AuthorProject
{
    QString project_id;
    QString title;
    AuthorProjectKind kind = AuthorProjectKind::book;
    AuthorProjectStatus status = AuthorProjectStatus::draft;
    QString subtitle;
    QString cover_path;
    QString price_text;
    QString version_text;
    QString readers_text;
    QString updated_text;
    QString manuscript_path;
    QString remote_id;
    Json extra = Json::object(); // "reader_count" feeds the dashboard
};

// Everything the hub does beyond showing is one of these; an absent one leaves
// its controls disabled. `account_summary` answers with signedIn, email,
// emailVerified and cloudReady (or checking while the answer is on its way).
struct AuthorHubCallbacks
{
    std::function<std::vector<AuthorProject>()> load_projects;
    std::function<void(const AuthorProject &)> open_in_write;
    std::function<void()> new_publication;
    std::function<void(const AuthorProject &)> manage_publication;
    std::function<void(const AuthorProject &)> view_as_reader;
    std::function<void()> new_beta;
    std::function<void(const AuthorProject &)> manage_beta;
    std::function<void(const AuthorProject &)> open_feedback;
    std::function<void(const AuthorProject *)> open_formatter;
    std::function<void(const AuthorProject *)> open_query;
    std::function<Json()> account_summary;
};

struct AuthorCounters
{
    int published = 0;
    int active_betas = 0;
    int drafts = 0;
    int readers = 0;
};

AuthorCounters author_counters(const std::vector<AuthorProject> &projects);
// The account card's line for a summary map.
QString account_line(const Json &summary);
// Version, price, readers and updated, the non-empty ones joined by a bullet.
QString project_details(const AuthorProject &project);
// The projects a list page shows, in loading order: `filter` is a status text or "All".
std::vector<AuthorProject> filter_projects(
    const std::vector<AuthorProject> &projects, AuthorProjectKind kind, const QString &search, const QString &filter);
// "#rrggbb" of a card's status text.
QString status_colour(AuthorProjectStatus status);

// The author workspace's dashboard: a sidebar of pages (home, books, betas and
// the tool pages), counters, the account line and project cards. It only
// presents; every operation is a callback of its owner. GUI thread only.
class AuthorHub : public QWidget
{
    Q_OBJECT
public:
    enum Page { HOME, BOOKS, BETAS, FORMATTER, PUBLISH, QUERY };

    // `prompter` shows the load failure; null takes the process-wide one.
    AuthorHub(AuthorHubCallbacks callbacks, Prompter *prompter = nullptr, QWidget *parent = nullptr);

    void refresh();
    void show_page(int index);
    int current_page() const;
    // Shows an account summary that arrived after refresh asked for it.
    void set_account_summary(const Json &summary);
    QWidget *make_project_card(const AuthorProject &project);
    const std::vector<AuthorProject> &projects() const { return m_projects; }

    void start_publication();
    void start_beta();
    void open_formatter(const AuthorProject *project = nullptr);
    void open_query(const AuthorProject *project = nullptr);
    void open_in_write(const AuthorProject &project);
    void open_feedback(const AuthorProject &project);
    void view_as_reader(const AuthorProject &project);
    void manage_project(const AuthorProject &project);

    QLabel *account_label = nullptr;
    // Published, Active Betas, Drafts, Readers.
    std::array<QLabel *, 4> counter_labels {};
    std::array<QPushButton *, 6> nav_buttons {};
    QPushButton *back_button = nullptr;
    QPushButton *refresh_button = nullptr;
    QLineEdit *books_search = nullptr;
    QComboBox *books_filter = nullptr;
    QLineEdit *betas_search = nullptr;
    QComboBox *betas_filter = nullptr;
    QWidget *books_list = nullptr;
    QWidget *betas_list = nullptr;
    QWidget *recent_list = nullptr;

signals:
    void exit_requested();

private:
    struct ListPage
    {
        AuthorProjectKind kind;
        QLineEdit *search = nullptr;
        QComboBox *filter = nullptr;
        QVBoxLayout *rows = nullptr;
    };

    QWidget *build_sidebar();
    QWidget *build_home();
    QWidget *build_list(ListPage &page, const QString &title, const QString &action, const QStringList &filters);
    QWidget *build_tool_page(const QString &title, const QString &text, const QString &action, int tool);
    QWidget *tool_card(const QString &title, const QString &text, const QString &action, int tool);
    void rebuild_home();
    void rebuild_list(ListPage &page);
    void enable_tools();

    AuthorHubCallbacks m_callbacks;
    Prompter *m_prompter;
    std::vector<AuthorProject> m_projects;
    QStackedWidget *m_pages = nullptr;
    ListPage m_books { AuthorProjectKind::book };
    ListPage m_betas { AuthorProjectKind::beta };
    QVBoxLayout *m_recent_rows = nullptr;
    // Buttons of the tool cards and pages by tool (0 publish, 1 beta, 2 formatter, 3 query).
    std::vector<std::pair<int, QPushButton *>> m_tool_buttons;
    std::vector<std::pair<AuthorProjectKind, QPushButton *>> m_new_buttons;
};

} // namespace ombrine
