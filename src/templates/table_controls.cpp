/*
 * Connects table editing to the paged editor: the constructor installs a context-menu hook and a
 * cell-navigation hook, and the destructor removes them. Every change goes through edit, which
 * ends the typing group, applies the change to a copy of the caret inside one EditStep, then
 * copies the caret back, repaginates and refocuses. selection works out which table and which
 * rectangle of cells the caret covers, and command, shade and apply_properties act on that
 * rectangle. The dialog methods ask the optional dialogs callbacks for values and do nothing when
 * the callback is unset.
 */
#include "templates/table_controls.h"

#include "templates/table_edits.h"
#include "editor/editing_commands.h"
#include "editor/paged_editor.h"
#include "layout/book_layout.h"
#include "model/tables.h"
#include "model/text_formats.h"

#include <QMenu>
#include <QTextCursor>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace ombrine {
namespace {

// 72 / 96 = 0.75 points per pixel: padding and border thickness are shown in points but stored in
// pixels, so 4 pt becomes 4 / 0.75 ≈ 5.33.
constexpr double POINTS_PER_PIXEL = 72.0 / 96.0;

struct Entry
{
    const char *name;
    const char *title;
};

// The menu lists these in this order; name is the key that command matches, title is the menu
// text.
const Entry COMMANDS[]
    = { { "above", "Insert Row Above" }, { "below", "Insert Row Below" }, { "left", "Insert Column Left" },
          { "right", "Insert Column Right" }, { "delete_row", "Delete Row" }, { "delete_column", "Delete Column" },
          { "delete_table", "Delete Table" }, { "merge", "Merge Cells" }, { "split", "Split Cells" } };

// True when any selected cell spans more than one row or column, the only case in which split has
// something to separate.
bool spans(const TableSelection &selection)
{
    return std::any_of(selection.cells.begin(), selection.cells.end(),
        [](const QTextTableCell &cell) { return cell.rowSpan() > 1 || cell.columnSpan() > 1; });
}

void select_cell(QTextCursor &cursor, const QTextTableCell &cell)
{
    cursor.setPosition(cell.firstPosition());
    cursor.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
}

// Reduces an alignment to one of three values, testing centre before right, so anything else, such
// as justify or no flag, reads as left.
int alignment_value(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignHCenter)
        return int(Qt::AlignHCenter);
    if (alignment & Qt::AlignRight)
        return int(Qt::AlignRight);
    return int(Qt::AlignLeft);
}

} // namespace

// Accepts exactly columns comma-separated values, each finite, above 0 and at most 100000: "1, 2,
// 1" for 3 columns gives {1, 2, 1}, while "1, 2" or "1, 0, 1" gives none.
std::optional<std::vector<double>> parse_weights(const QString &text, int columns)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != columns)
        return std::nullopt;
    std::vector<double> weights;
    for (const QString &part : parts) {
        bool ok = false;
        const double value = part.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value) || value <= 0 || value > 100000)
            return std::nullopt;
        weights.push_back(value);
    }
    return weights;
}

TableControls::TableControls(PagedEditor &editor)
    : editor_(&editor)
{
    // Both hooks capture this, which is why the destructor resets them while the editor pointer is
    // set.
    editor.menu_hooks.table = [this](QMenu &menu) { this->menu(menu); };
    editor.table_navigation = [this](bool backwards) { return navigate(backwards); };
}

TableControls::~TableControls()
{
    if (editor_) {
        editor_->menu_hooks.table = nullptr;
        editor_->table_navigation = nullptr;
    }
}

// True only when the editor is writable and the caret is inside a table.
bool TableControls::editable_table() const
{
    return editor_ && !editor_->read_only && editor_->cursor.currentTable();
}

// Returns what change reports; a read-only editor is refused before any step opens.
bool TableControls::edit(const std::function<bool(QTextCursor &)> &change)
{
    if (!editor_ || editor_->read_only)
        return false;
    PagedEditor &editor = *editor_;
    editor.end_typing_group();
    // The caret joins the edit only once it is closed: listeners of the
    // document's change may ask where the caret is before new cells are laid out.
    QTextCursor work = editor.cursor;
    bool changed = false;
    {
        const EditStep step(work);
        changed = change(work);
    }
    editor.cursor = work;
    // Repagination comes before cursor_updated, so the caret is reported against pages that
    // already hold the changed cells.
    editor.repaginate();
    editor.cursor_updated();
    editor.setFocus(Qt::OtherFocusReason);
    return changed;
}

// A multi-cell selection gives its rectangle from selectedTableCells; a plain caret gives its one
// cell and the rows and columns that cell spans, e.g. a cell at row 2 spanning 2 rows yields rows
// 2 to 3. A caret outside any valid cell returns no table.
TableSelection TableControls::selection() const
{
    TableSelection found;
    if (!editor_)
        return found;
    const QTextCursor &cursor = editor_->cursor;
    found.table = cursor.currentTable();
    if (!found.table)
        return found;
    if (cursor.hasComplexSelection()) {
        int rows = 0, columns = 0;
        cursor.selectedTableCells(&found.first_row, &rows, &found.first_column, &columns);
        found.last_row = found.first_row + rows - 1;
        found.last_column = found.first_column + columns - 1;
        // Cells are matched by their top-left row and column, so a merged cell starting outside
        // the rectangle is left out.
        for (const QTextTableCell &cell : cells(found.table)) {
            if (cell.row() >= found.first_row && cell.row() <= found.last_row && cell.column() >= found.first_column
                && cell.column() <= found.last_column)
                found.cells.push_back(cell);
        }
        return found;
    }
    const QTextTableCell cell = found.table->cellAt(cursor);
    if (!cell.isValid()) {
        found.table = nullptr;
        return found;
    }
    found.cells = { cell };
    found.first_row = cell.row();
    found.last_row = cell.row() + cell.rowSpan() - 1;
    found.first_column = cell.column();
    found.last_column = cell.column() + cell.columnSpan() - 1;
    return found;
}

void TableControls::insert_dialog()
{
    // Nothing happens in a read-only editor, with the caret already inside a table, or without a
    // size callback.
    if (!editor_ || editor_->read_only || editor_->cursor.currentTable() || !dialogs.insert_size)
        return;
    if (const std::optional<std::pair<int, int>> size = dialogs.insert_size())
        insert(size->first, size->second);
}

bool TableControls::insert(int rows, int columns)
{
    // Sizes outside 1..MAX_INSERTED_ROWS and 1..MAX_INSERTED_COLUMNS are refused; read-only is
    // still refused later by edit.
    if (!editor_ || editor_->cursor.currentTable() || rows < 1 || rows > MAX_INSERTED_ROWS || columns < 1
        || columns > MAX_INSERTED_COLUMNS)
        return false;
    const Json settings = editor_->live_settings();
    return edit([&](QTextCursor &cursor) {
        cursor.clearSelection();
        leave_scene_marker(cursor, settings);
        Json widths = Json::array();
        for (int column = 0; column < columns; ++column)
            widths.push_back(Json::array({ int(QTextLength::PercentageLength), 100.0 / columns }));
        QTextTable *table = construct(cursor, { { "rows", rows }, { "columns", columns }, { "widths", widths } });
        borders(table, "all", 1, QTextFrameFormat::BorderStyle_Solid);
        const QTextCharFormat font = default_char_format(settings);
        for (const QTextTableCell &cell : cells(table)) {
            QTextTableCell each = cell;
            QTextTableCellFormat format = each.format().toTableCellFormat();
            format.setVerticalAlignment(QTextCharFormat::AlignTop);
            each.setFormat(format);
            prepare_cell(each, QTextTableCell());
            QTextCursor first = each.firstCursorPosition();
            // The first block of each cell takes the default character format built from the live
            // settings.
            set_block_char_format(first, font, table->cellAt(each.row(), each.column()));
        }
        // The caret ends in the first cell, so typing starts there.
        cursor = table->cellAt(0, 0).firstCursorPosition();
        return true;
    });
}

// Moves through cells in the order cells() returns them. Back from the first cell puts the caret
// just before the table; forward from the last cell appends a row through edit and moves to its
// first column. Returns true whenever the caret was in a table, even if its cell is not found.
bool TableControls::navigate(bool backwards)
{
    if (!editor_)
        return false;
    PagedEditor &editor = *editor_;
    QTextTable *table = editor.cursor.currentTable();
    if (!table)
        return false;
    const QTextTableCell current = table->cellAt(editor.cursor);
    const std::vector<QTextTableCell> all = cells(table);
    const auto at = std::find_if(all.begin(), all.end(),
        [&](const QTextTableCell &cell) { return cell.row() == current.row() && cell.column() == current.column(); });
    if (at == all.end())
        return true;
    const std::size_t index = std::size_t(at - all.begin());
    editor.end_typing_group();
    if (backwards && index == 0) {
        editor.cursor.setPosition(table->firstPosition() - 1);
    } else if (backwards || index + 1 < all.size()) {
        select_cell(editor.cursor, all[backwards ? index - 1 : std::min(index + 1, all.size() - 1)]);
    } else {
        edit([&](QTextCursor &cursor) {
            const int rows = table->rows();
            // The new row goes at index rows, just past the old last row, whose index rows - 1 is
            // passed alongside it.
            insert_rows(table, rows, rows - 1);
            cursor = table->cellAt(rows, 0).firstCursorPosition();
            return true;
        });
    }
    editor.cursor_updated();
    return true;
}

// merge needs at least two selected cells and split a spanning cell; an unknown name still runs
// edit but reports false.
bool TableControls::command(const QString &name)
{
    const TableSelection chosen = selection();
    QTextTable *table = chosen.table;
    if (!table)
        return false;
    if (name == QLatin1String("merge") && chosen.cells.size() < 2)
        return false;
    if (name == QLatin1String("split") && !spans(chosen))
        return false;
    // Rectangle size, e.g. rows 1 to 3 gives 3; delete_row and delete_column remove that many.
    const int rows = chosen.last_row - chosen.first_row + 1;
    const int columns = chosen.last_column - chosen.first_column + 1;
    return edit([&](QTextCursor &cursor) {
        if (name == QLatin1String("above"))
            insert_rows(table, chosen.first_row, chosen.first_row);
        else if (name == QLatin1String("below"))
            insert_rows(table, chosen.last_row + 1, chosen.last_row);
        else if (name == QLatin1String("left"))
            insert_column(table, chosen.first_column, chosen.first_column, chosen.first_column);
        else if (name == QLatin1String("right"))
            insert_column(table, chosen.last_column + 1, chosen.last_column, chosen.first_column);
        else if (name == QLatin1String("delete_row"))
            remove_rows(cursor, table, chosen.first_row, rows);
        else if (name == QLatin1String("delete_column"))
            remove_columns(cursor, table, chosen.first_column, columns);
        else if (name == QLatin1String("delete_table"))
            delete_table(cursor, table);
        else if (name == QLatin1String("merge"))
            table->mergeCells(chosen.first_row, chosen.first_column, rows, columns);
        else if (name == QLatin1String("split"))
            split_cells(table, chosen.cells);
        else
            return false;
        return true;
    });
}

// An invalid colour clears the background instead of setting one, which is how "Clear Cell
// Shading" works.
bool TableControls::shade(const QColor &colour)
{
    const TableSelection chosen = selection();
    if (!chosen.table)
        return false;
    return edit([&](QTextCursor &) {
        for (QTextTableCell cell : chosen.cells) {
            QTextTableCellFormat format = cell.format().toTableCellFormat();
            if (colour.isValid())
                format.setBackground(colour);
            else
                format.clearBackground();
            cell.setFormat(format);
        }
        return true;
    });
}

void TableControls::shade_dialog()
{
    if (!editable_table() || !dialogs.shading)
        return;
    // The dialog opens on DEFAULT_SHADING; an invalid result changes nothing.
    const QColor chosen = dialogs.shading(QColor(QString::fromLatin1(DEFAULT_SHADING)));
    if (chosen.isValid())
        shade(chosen);
}

// Width is given as a percentage of the page body: a fixed width of 300 in a body of 600 reads as
// 50, then clamped to 5..100. Padding is converted to points. Weights are the column constraints
// with three decimals, or "1" per column when their count differs from the column count, e.g. "1,
// 1, 1".
TableProperties TableControls::current_properties() const
{
    TableProperties current;
    const TableSelection chosen = selection();
    if (!chosen.table)
        return current;
    const QTextTableFormat format = chosen.table->format();
    const QTextLength width = format.width();
    const double body = editor_->page_layout ? editor_->page_layout->body_width() : 0;
    if (width.type() == QTextLength::PercentageLength)
        current.width = width.rawValue();
    else if (width.type() == QTextLength::FixedLength && body > 0)
        current.width = width.rawValue() / body * 100;
    current.width = std::clamp(current.width, 5.0, 100.0);
    current.alignment = alignment_value(format.alignment());
    current.padding = format.cellPadding() * POINTS_PER_PIXEL;
    QStringList weights;
    if (format.columnWidthConstraints().size() == chosen.table->columns()) {
        for (const QTextLength &length : format.columnWidthConstraints())
            weights << QString::number(length.rawValue(), 'f', 3);
    } else {
        for (int column = 0; column < chosen.table->columns(); ++column)
            weights << QStringLiteral("1");
    }
    current.weights = weights.join(QStringLiteral(", "));
    return current;
}

void TableControls::properties()
{
    if (!editable_table() || !dialogs.properties)
        return;
    const TableProperties before = current_properties();
    if (const std::optional<TableProperties> chosen = dialogs.properties(before, selection().table->columns()))
        apply_properties(before, *chosen);
}

// Weights are parsed only when their text changed, and unreadable weights refuse the whole change
// before any edit. Width is rewritten only when it moved by more than 1e-9, so an unchanged fixed
// width is not turned into a percentage; alignment and padding are always written.
bool TableControls::apply_properties(const TableProperties &before, const TableProperties &chosen)
{
    const TableSelection selected = selection();
    QTextTable *table = selected.table;
    if (!table)
        return false;
    std::optional<std::vector<double>> weights;
    if (chosen.weights != before.weights) {
        weights = parse_weights(chosen.weights, table->columns());
        if (!weights)
            return false;
    }
    return edit([&](QTextCursor &) {
        QTextTableFormat format = table->format();
        if (std::abs(chosen.width - before.width) > 1e-9)
            format.setWidth(QTextLength(QTextLength::PercentageLength, std::clamp(chosen.width, 5.0, 100.0)));
        format.setAlignment(Qt::Alignment(chosen.alignment));
        format.setCellPadding(chosen.padding / POINTS_PER_PIXEL);
        table->setFormat(format);
        if (weights)
            set_widths(table, *weights);
        // An empty borders text leaves borders alone; thickness goes from points to pixels.
        if (!chosen.borders.isEmpty())
            borders(table, chosen.borders.toStdString(), chosen.thickness / POINTS_PER_PIXEL);
        // A vertical value of 0 leaves cell alignment unchanged; otherwise only the selected cells
        // take it.
        if (chosen.vertical != 0) {
            for (QTextTableCell cell : selected.cells) {
                QTextTableCellFormat cell_format = cell.format().toTableCellFormat();
                cell_format.setVerticalAlignment(QTextCharFormat::VerticalAlignment(chosen.vertical));
                cell.setFormat(cell_format);
            }
        }
        return true;
    });
}

// Every entry is added even when unusable; entries are enabled only in a writable editor with the
// caret in a table, with merge needing more than one cell and split a spanning cell, the same
// checks command makes.
void TableControls::menu(QMenu &menu)
{
    const TableSelection chosen = selection();
    const bool enabled = chosen.table && editor_ && !editor_->read_only;
    const auto add = [&](const QString &title, bool on, std::function<void()> run) {
        QAction *action = menu.addAction(title);
        action->setEnabled(enabled && on);
        // The menu is the connection's context object, so the connection ends when the menu is
        // destroyed.
        QObject::connect(action, &QAction::triggered, &menu, std::move(run));
    };
    for (const Entry &entry : COMMANDS) {
        const QString name = QString::fromLatin1(entry.name);
        bool on = true;
        if (name == QLatin1String("merge"))
            on = chosen.cells.size() > 1;
        else if (name == QLatin1String("split"))
            on = spans(chosen);
        add(QString::fromUtf8(entry.title), on, [this, name] { command(name); });
    }
    menu.addSeparator();
    add(QStringLiteral("Cell Shading…"), true, [this] { shade_dialog(); });
    add(QStringLiteral("Clear Cell Shading"), true, [this] { shade(QColor()); });
    add(QStringLiteral("Table Properties…"), true, [this] { properties(); });
    menu.setEnabled(enabled);
}

} // namespace ombrine
