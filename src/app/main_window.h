#pragma once

#include "app/build_switch.h"
#include "app/document_session.h"
#include "app/publish_upload.h"
#include "app/session_host.h"
#include "model/project.h"

#include <QMainWindow>
#include <QTextCursor>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class QSplitter;
class QStackedWidget;

namespace ombrine {

class AuthorTools;
class AuthorWorkspace;
class CommandToolbar;
class FocusMode;
class NavigationPane;
class SplitView;
class HelpService;
class Prompter;
class PagedEditor;
class NotesController;
class PageAppearance;
class ReaderComments;
class ReaderController;
class ReaderSetup;
class SyncController;
class StyleLibrary;

// Commands whose owners are not built yet carry this mark: present, disabled.
inline constexpr const char *NOT_YET_AVAILABLE = "Not available in this version of Ombrine.";
inline constexpr const char *AUTHOR_BETA_TOOLTIP = "Author tools are not included in this processor beta.";

// The single top-level window: menus and the command registry, the status bar,
// view preferences and the close flow, around one document session.
class MainWindow : public QMainWindow, public SessionHost
{
    Q_OBJECT
public:
    struct Options
    {
        QString location; // empty: the application's local data location
        bool offer_recovery = false;
        Prompter *prompter = nullptr; // null: real dialogs
        SessionIntervals intervals;
        // The author, publishing and beta-reading entries; off in the default build.
        bool author_tools = author_tools_default();
    };
    static constexpr int ZOOM_LEVELS[] = { 50, 75, 90, 100, 110, 125, 150, 200 };
    static constexpr int DEFAULT_ZOOM_INDEX = 3;

    MainWindow();
    explicit MainWindow(const Options &options);
    ~MainWindow() override;

    QString location;
    std::vector<DocumentSession *> sessions;
    DocumentSession *session = nullptr; // the active session
    // Keyed by the title the command was created with; other parts look commands up here.
    std::map<QString, QAction *> command_actions;

    QLabel *status = nullptr;
    QPushButton *page_size_status = nullptr;
    QPushButton *margin_status = nullptr;
    QLabel *save_status = nullptr;
    QLabel *mode_label = nullptr;
    QComboBox *font_picker = nullptr;
    QSpinBox *size_box = nullptr;
    QComboBox *zoom_box = nullptr;
    QComboBox *page_view_box = nullptr;
    QStackedWidget *main_workspace = nullptr;
    QSplitter *workspace_splitter = nullptr;
    std::unique_ptr<ReaderSetup> reader;
    std::unique_ptr<SyncController> sync;
    // After `reader`, so it is gone before the journal it uses.
    std::unique_ptr<ReaderController> readers;
    NotesController *notes = nullptr;
    // Installed by the reader integration; null without one.
    ReaderComments *reader_comments = nullptr;
    QMenu *beta_read_menu = nullptr;
    HelpService *help_service = nullptr;
    PageAppearance *appearance = nullptr;
    // The command rows and essential controls; also holds the size box's
    // numeric state in `size_box` (hidden).
    CommandToolbar *command_toolbar = nullptr;
    // "My Ombrine Styles", one per window.
    std::unique_ptr<StyleLibrary> personal_library;
    SplitView *split_view = nullptr;
    NavigationPane *navigation_pane = nullptr;
    FocusMode *focus_mode = nullptr;
    AuthorTools *author_tools = nullptr;
    // The author hub page and the publish command; installed after the toolbar.
    AuthorWorkspace *author_workspace = nullptr;
    // What the publish wizard gathered, and the manuscript it belongs to.
    PublishSections publish_sections;
    std::string publish_project;

    PagedEditor *editor() const;
    const Project &project() const;
    Prompter &prompter() const { return *m_prompter; }
    bool author_tools_enabled() const { return m_author_tools; }

    QAction *action(
        QMenu *menu, const QString &title, std::function<void()> callback, const QKeySequence &shortcut = {});
    QAction *command(const QString &title) const;
    // A command whose owner is not built yet: present, disabled, NOT_YET_AVAILABLE.
    QAction *unavailable(QMenu *menu, const QString &title, const QKeySequence &shortcut = {});

    void session_changed(DocumentSession *changed);
    // A new session on the window's location with its editor wired to the
    // window; the split view gives it a pane.
    DocumentSession *create_session();
    // The documents named on the command line: the first here, the second beside it.
    void open_arguments(const QStringList &files);
    void set_navigation_visible(bool visible);
    bool navigation_visible() const;
    bool path_in_use(const QString &path, const DocumentSession *exclude = nullptr) const override;
    bool document_in_use(const std::string &project_id, const DocumentSession *exclude = nullptr) const override;
    DocumentSession *active_session() const override { return session; }
    bool window_complete() const override { return m_complete; }
    void update_mode(bool update_notes = true) override;

    bool install_project(const Project &project, const std::optional<QString> &path, bool recovered = false);
    void update_status();
    void set_document_view(const QString &mode);
    QString current_document_view() const;
    void sync_view_mode_controls();
    void step_zoom(int direction);
    // Every toolbar control and formatting command shows the caret's formatting.
    void sync_toolbar();
    void apply_zoom_index(int index);
    void load_view_preferences();
    void save_view_preferences();
    QString preferences_path() const;

    // "new" for "document" or "book".
    void new_document(const QString &mode);
    void offer_recovery();
    void save_as_template();
    void export_pdf();
    // Writes every page through the page renderer; throws UserError.
    void write_pdf(const QString &target);
    void export_docx();
    void export_epub();
    void print_preview();
    void print_document();
    // The notes panel; the other note commands are on `notes`.
    void build_notes();
    void toggle_notes(bool checked);
    void refresh_notes();
    void add_note(const std::optional<QTextCursor> &selection = std::nullopt);

    void toggle_markers(bool checked);
    void toggle_spelling(bool checked);
    // Runs once after start-up: the recovery offer, then a fresh document when
    // nothing was opened or recovered.
    void welcome(bool started_with_arguments);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void build_menus();

    Prompter *m_prompter = nullptr;
    bool m_author_tools = false;
    bool m_complete = false;
    SessionIntervals m_intervals;
    QActionGroup *m_view_group = nullptr;
};

} // namespace ombrine
