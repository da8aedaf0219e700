#pragma once

#include "common/json.h"
#include "common/serial_worker.h"
#include "publishing/book_model.h"
#include "publishing/print_layout.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

namespace ombrine {

class DocumentSession;
class FormatterCanvas;
class MainWindow;

// The book formatter of one document session: preflight, book setup, front
// matter, publishing editions and a real Chapter One preview. It never edits
// the manuscript; everything it keeps is the formatter metadata in the
// project's settings, written back whole on every change.
class FormatterWindow : public QWidget
{
    Q_OBJECT
public:
    // Tab order; each is also the index in `tabs`.
    enum Tab { PREPARATION, REVIEW, SETUP, FRONT, EDITIONS, PREVIEW };
    static constexpr int POLL_MS = 20;
    static constexpr int SLICE_MS = 12;

    // Throws UserError when the stored formatter metadata cannot be used; the
    // stored value is left as it was.
    FormatterWindow(MainWindow &window, DocumentSession &session);
    ~FormatterWindow() override;

    DocumentSession *session() const { return m_session; }
    const Json &metadata() const { return m_meta; }
    const std::optional<publishing::Book> &book() const { return m_book; }
    bool preflight_running() const { return m_parse.valid(); }
    bool building() const { return bool(m_build); }
    // The complete layout the canvas shows, or null.
    const publishing::PrintLayout *rendering() const { return m_rendering.get(); }
    int page() const { return m_page; }
    std::string shown_edition() const { return m_shown_edition; }

    void run_preflight();
    // To the issue's source block, or just to the manuscript without one.
    void go_to_manuscript(bool to_issue);
    void toggle_intentional();
    void create_edition();
    void update_edition();
    void copy_setup();
    void build_preview(const std::string &edition_id);
    void show_page(int page);
    void flag_location();
    void toggle_flag();
    void set_indent(bool indent);
    void swap_running_heads();
    // Stops everything, detaches from the session and deletes the window.
    void retire();

    QLabel *status = nullptr;
    QTabWidget *tabs = nullptr;
    // Preparation
    QPushButton *review_manuscript = nullptr;
    QPushButton *proceed = nullptr;
    // Manuscript Review
    QLabel *summary = nullptr;
    QTreeWidget *issues = nullptr;
    QLabel *detail = nullptr;
    QPushButton *go_to = nullptr;
    QPushButton *intentional = nullptr;
    QPushButton *rerun = nullptr;
    QPushButton *continue_setup = nullptr;
    // Book Setup
    QLineEdit *title = nullptr;
    QLineEdit *author = nullptr;
    QComboBox *trim = nullptr;
    QComboBox *body_font = nullptr;
    QComboBox *body_size = nullptr;
    QComboBox *chapter_style = nullptr;
    QPushButton *continue_front = nullptr;
    // Front Matter: check boxes in FRONT_KINDS order; fields by key.
    std::vector<QCheckBox *> front_kinds;
    std::map<std::string, QWidget *> front_fields;
    QPushButton *create_button = nullptr;
    // Publishing Editions
    QListWidget *editions = nullptr;
    QPushButton *update_button = nullptr;
    QPushButton *copy_button = nullptr;
    QPushButton *create_files = nullptr;
    // Preview / Review
    QLabel *note_line = nullptr;
    QPushButton *previous = nullptr;
    QLabel *page_label = nullptr;
    QPushButton *next = nullptr;
    QSpinBox *zoom = nullptr;
    FormatterCanvas *canvas = nullptr;
    QListWidget *sources = nullptr;
    QPushButton *flag = nullptr;
    QPushButton *indent = nullptr;
    QPushButton *restore = nullptr;
    QPushButton *swap = nullptr;
    QListWidget *flags = nullptr;
    QPushButton *resolve = nullptr;

private:
    // formatter_tabs.cpp: the six pages and their forms.
    QWidget *build_preparation();
    QWidget *build_review();
    QWidget *build_setup();
    QWidget *build_front();
    QWidget *build_editions();
    QWidget *build_preview_tab();
    void fill_controls();
    void save_setup();
    void save_front();

    void save();
    void fail(const QString &message);
    void tick();
    void finish_preflight();
    void finish_build();
    void source_changed();
    void show_issues();
    void issue_selected();
    void refresh_editions();
    void refresh_flags();
    bool usable_book() const;
    Json *edition(const std::string &id);
    Json *selected_edition();
    const publishing::Issue *selected_issue() const;
    void stop_build();

    MainWindow &m_window;
    DocumentSession *m_session = nullptr;
    Json m_meta;
    std::optional<publishing::Book> m_book;
    // The rows of the review list; kept when an edit drops the book so that
    // "Go to Manuscript" still finds surviving paragraphs.
    std::vector<publishing::Issue> m_issues;
    Task<std::shared_ptr<publishing::Book>> m_parse;
    long long m_parse_generation = 0;
    std::unique_ptr<publishing::PrintLayout> m_build;
    std::optional<publishing::PrintLayout::Steps> m_steps;
    std::string m_build_edition;
    std::unique_ptr<publishing::PrintLayout> m_rendering;
    std::string m_shown_edition;
    int m_page = 0;
    long long m_generation = 0;
    // When this window last captured the document: its own and the session's count.
    long long m_captured_generation = -1;
    long long m_captured_session = -1;
    bool m_loading = false;
    bool m_retired = false;
    QTimer m_poll;
};

// "Format Book…": the session's formatter, shown, raised and activated; a
// read-only or closed session is refused and a window that cannot open says
// why. Returns the window, or null.
FormatterWindow *open_formatter(MainWindow &window);

} // namespace ombrine
