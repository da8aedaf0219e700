#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QTextTableCell>

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QTextCursor;
class QTextTable;

namespace ombrine {

class PagedEditor;

inline constexpr int MAX_INSERTED_ROWS = 100;
inline constexpr int MAX_INSERTED_COLUMNS = 20;
inline constexpr const char *DEFAULT_SHADING = "#e8eef4";
inline constexpr const char *WEIGHTS_TITLE = "Column widths";
inline constexpr const char *WEIGHTS_WARNING = "Enter one positive number for each column, separated by commas.";

// The caret's table and the cells a command works on: those whose top-left
// position lies in the selected rows and columns, or the caret's own cell.
struct TableSelection
{
    QTextTable *table = nullptr;
    std::vector<QTextTableCell> cells;
    int first_row = 0, last_row = -1;
    int first_column = 0, last_column = -1;
};

// What the "Table Properties" form shows and what the writer chose. Lengths in
// points, width in percent of the text width; `vertical` 0 and an empty
// `borders` keep what the cells have.
struct TableProperties
{
    double width = 100;
    int alignment = 1; // Qt flags: 1 left, 4 centre, 2 right
    double padding = 3;
    int vertical = 0; // 4 top, 3 middle, 5 bottom
    QString borders; // "all", "outer", "inner", "none"
    double thickness = 0.75;
    QString weights;
};

// One positive finite number (at most 100,000) per column, comma-separated;
// nullopt for anything else.
std::optional<std::vector<double>> parse_weights(const QString &text, int columns);

// The table commands of one editor: insertion, Tab between cells, rows,
// columns, merging, shading and properties. Each change is one undo step of
// the editor and does nothing while it is read-only. Attaches itself to the
// editor's Tab key and its context menu's "Table" submenu.
class TableControls
{
public:
    // The window's forms; empty ones leave their commands doing nothing.
    struct Dialogs
    {
        std::function<std::optional<std::pair<int, int>>()> insert_size; // rows, columns
        std::function<std::optional<TableProperties>(const TableProperties &current, int columns)> properties;
        // An invalid colour when cancelled.
        std::function<QColor(const QColor &initial)> shading;
    };

    explicit TableControls(PagedEditor &editor);
    ~TableControls();
    TableControls(const TableControls &) = delete;
    TableControls &operator=(const TableControls &) = delete;

    Dialogs dialogs;

    void insert_dialog();
    // Refused inside a table and outside 1-100 rows or 1-20 columns.
    bool insert(int rows, int columns);
    // Tab (or Shift+Tab): whether the caret was in a table.
    bool navigate(bool backwards);
    // "above", "below", "left", "right", "delete_row", "delete_column",
    // "delete_table", "merge", "split". False when nothing changed.
    bool command(const QString &name);
    // An invalid colour clears the shading.
    bool shade(const QColor &colour);
    void shade_dialog();
    void properties();
    bool apply_properties(const TableProperties &before, const TableProperties &chosen);
    TableProperties current_properties() const;
    void menu(QMenu &menu);
    TableSelection selection() const;

private:
    bool edit(const std::function<bool(QTextCursor &)> &change);
    bool editable_table() const;

    QPointer<PagedEditor> editor_;
};

} // namespace ombrine
