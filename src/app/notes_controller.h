#pragma once

#include "app/note_rows.h"
#include "app/reader_comments.h"
#include "common/json.h"

#include <QObject>
#include <QTextCursor>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QListWidgetItem;

namespace ombrine {

class MainWindow;
class NotesPanel;

// The window's note commands and the notes panel they drive. Everything acts
// on the window's active session at the moment it runs.
class NotesController : public QObject
{
    Q_OBJECT
public:
    explicit NotesController(MainWindow &window);

    NotesPanel *panel() const { return m_panel; }
    int preferred_width() const { return m_preferred; }

    // Adds the panel as the last child of the workspace splitter.
    void build_notes();
    void toggle_notes(bool checked);
    void refresh_notes();
    // A passage note when `selection` selects text, else a note at the caret.
    void add_note(const std::optional<QTextCursor> &selection = std::nullopt);
    void edit_note(QListWidgetItem *item);
    // Without an id: the panel's selected note.
    void delete_note(const std::optional<std::string> &id = std::nullopt);
    void navigate_note(QListWidgetItem *item);
    // The stored note or row an item stands for; the panel's current item
    // when none is given.
    std::optional<Json> selected_note(QListWidgetItem *item = nullptr) const;
    // The rows the panel would show, filtered and in display order. Reader
    // rows are kept in `reader_rows`, which must outlive the entries.
    std::vector<notes::Entry> entries(std::vector<Json> &reader_rows) const;

    // The writer's actions on reader comments: recorded in the manuscript's
    // review state first, then handed to the reader integration. A reply
    // without text asks for one.
    void reply_reader_comment(const std::string &id, const QString &text = {});
    void reader_comment_action(const std::string &id, const std::string &action, const QString &text = {});
    // Hands a recorded action that never reached the reader integration over again.
    CommentActionOutcome retry_reader_action(const std::string &id);

private:
    // Where a passage starts, as a page and a y within it: unchanged by
    // scrolling and zooming, so a refresh after a scroll reuses them until
    // the text or the page setup changes.
    struct Places
    {
        int revision = -1;
        int pages = -1;
        Json settings;
        std::unordered_map<int, std::pair<int, double>> at;
        // Page tops in the viewport, for one refresh only.
        std::unordered_map<int, double> page_tops;
    };

    void check_places() const;
    std::optional<double> viewport_y(const QTextCursor &cursor) const;
    void show_in_editor(const QTextCursor &cursor);
    void report_change();

    MainWindow &m_window;
    NotesPanel *m_panel = nullptr;
    int m_preferred;
    mutable Places m_places;
};

} // namespace ombrine
