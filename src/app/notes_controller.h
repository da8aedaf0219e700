#pragma once

#include "app/note_rows.h"
#include "common/json.h"

#include <QObject>
#include <QTextCursor>

#include <optional>
#include <string>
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
    // The rows the panel would show, filtered and in display order.
    std::vector<notes::Entry> entries() const;

private:
    std::optional<double> viewport_y(const QTextCursor &cursor) const;
    void show_in_editor(const QTextCursor &cursor);
    void report_change();

    MainWindow &m_window;
    NotesPanel *m_panel = nullptr;
    int m_preferred;
};

} // namespace ombrine
