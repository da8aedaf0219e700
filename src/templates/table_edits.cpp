/*
 * Implements the structural edits on a live QTextTable: inserting rows and columns shaped like a
 * neighbour, removing rows or columns, deleting a whole table while keeping the paragraphs around
 * it apart, and splitting merged cells. New cells take their cell format from a neighbour through
 * shape_like, and prepare_cell resets their first paragraph and stamps it with a fresh BLOCK_ID
 * from uid(). Column widths are read through column_weights or widths_or_equal and written back
 * with set_widths, so insertions and removals keep one width per column. remove_rows and
 * remove_columns hand over to delete_table when their range covers the whole table.
 */
#include "templates/table_edits.h"

#include "common/ids.h"
#include "common/json.h"
#include "model/format_properties.h"
#include "model/tables.h"
#include "model/text_formats.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>

namespace ombrine {
namespace {

// Cells covered by a span report their owner's position, so this is true only at the owner's own
// top-left, and each merged cell is shaped once.
bool top_left(const QTextTableCell &cell, int row, int column)
{
    return cell.isValid() && cell.row() == row && cell.column() == column;
}

// setFormat keeps the target's own spans, so a spanning neighbour is safe.
void shape_like(const QTextTableCell &target, const QTextTableCell &like)
{
    // QTextTableCell::setFormat is not const, so a copy of the handle is needed to change the
    // cell; when `like` is invalid only the paragraph is prepared.
    QTextTableCell cell = target;
    if (like.isValid())
        cell.setFormat(like.format());
    prepare_cell(cell, like);
}

// Returns the stored weights only when there is exactly one constraint per column, otherwise equal
// shares, e.g. 4 columns give 25 each.
std::vector<double> widths_or_equal(const QTextTable *table)
{
    if (table->format().columnWidthConstraints().size() == table->columns())
        return column_weights(table);
    return std::vector<double>(std::size_t(table->columns()), 100.0 / table->columns());
}

} // namespace

void prepare_cell(const QTextTableCell &cell, const QTextTableCell &like)
{
    QTextCursor at = cell.firstCursorPosition();
    // Without a valid neighbour a plain "paragraph" block format is built instead of copying one.
    QTextBlockFormat format
        = like.isValid() ? like.firstCursorPosition().blockFormat() : block_format({ { "type", "paragraph" } });
    // The copied format carries the neighbour's id, so a fresh one replaces it to keep ids unique.
    format.setProperty(BLOCK_ID, QString::fromStdString(uid()));
    format.setTextIndent(0);
    format.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
    at.setBlockFormat(format);
}

void insert_rows(QTextTable *table, int at, int like, int count)
{
    // `like` is counted before the insertion and moves down by `count` when it is at or below
    // `at`: at 2, like 3, count 2 gives row 5.
    const int like_row = like >= at ? like + count : like;
    table->insertRows(at, count);
    for (int row = at; row < at + count; ++row) {
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            if (top_left(cell, row, column))
                shape_like(cell, table->cellAt(like_row, column));
        }
    }
}

void insert_column(QTextTable *table, int at, int like, int width_from)
{
    std::vector<double> widths = widths_or_equal(table);
    // The index is clamped into 0..columns-1 before the insertion, so an out-of-range value takes
    // the first or last width.
    const double width = widths[std::size_t(std::clamp(width_from, 0, table->columns() - 1))];
    const int like_column = like >= at ? like + 1 : like;
    table->insertColumns(at, 1);
    // Inserting at the new column's index makes the vector match the grown column count again.
    widths.insert(widths.begin() + at, width);
    set_widths(table, widths);
    for (int row = 0; row < table->rows(); ++row) {
        const QTextTableCell cell = table->cellAt(row, at);
        if (top_left(cell, row, at))
            shape_like(cell, table->cellAt(row, like_column));
    }
}

void remove_rows(QTextCursor &cursor, QTextTable *table, int first, int count)
{
    // A range starting at or before 0 that reaches the row count removes the whole table instead.
    if (first <= 0 && count >= table->rows())
        return delete_table(cursor, table);
    table->removeRows(first, count);
}

void remove_columns(QTextCursor &cursor, QTextTable *table, int first, int count)
{
    if (first <= 0 && count >= table->columns())
        return delete_table(cursor, table);
    // Records before removal whether widths were stored per column; only then are the trimmed
    // widths written back.
    const bool matched = table->format().columnWidthConstraints().size() == table->columns();
    std::vector<double> widths = column_weights(table);
    // The end is clamped to the vector size, so a count running past the last column erases only
    // to the end.
    widths.erase(widths.begin() + first, widths.begin() + std::min<int>(first + count, int(widths.size())));
    table->removeColumns(first, count);
    if (matched)
        set_widths(table, widths);
}

// Removing the frame takes the paragraph separator after it, which would join
// the paragraphs around the table; the paragraph after is split off again
// with its own format, so its id, format and anchored notes survive.
void delete_table(QTextCursor &cursor, QTextTable *table)
{
    QTextDocument *document = table->document();
    // The selection from just before the first cell to one past lastPosition covers the whole
    // table frame.
    const int join = table->firstPosition() - 1;
    // The following paragraph and its formats are captured now because removal merges that block
    // away.
    const QTextBlock after = document->findBlock(table->lastPosition() + 1);
    const QTextBlockFormat after_format = after.blockFormat();
    const QTextCharFormat after_char = after.charFormat();
    cursor.setPosition(join);
    cursor.setPosition(table->lastPosition() + 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setPosition(join);
    // Re-splitting at `join` recreates the following paragraph with its saved block and character
    // formats.
    cursor.insertBlock(after_format, after_char);
}

void split_cells(QTextTable *table, const std::vector<QTextTableCell> &cells)
{
    struct Merged
    {
        int row, column, rows, columns;
    };
    // Spans are recorded before any split, since splitting changes what the passed cells report.
    std::vector<Merged> merged;
    for (const QTextTableCell &cell : cells) {
        if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
            merged.push_back({ cell.row(), cell.column(), cell.rowSpan(), cell.columnSpan() });
    }
    for (const Merged &each : merged) {
        // After splitting to 1×1 the original stays at the top-left, and each freed position
        // inside the old span is shaped like it.
        table->splitCell(each.row, each.column, 1, 1);
        const QTextTableCell original = table->cellAt(each.row, each.column);
        for (int row = each.row; row < each.row + each.rows; ++row) {
            for (int column = each.column; column < each.column + each.columns; ++column) {
                if (row == each.row && column == each.column)
                    continue;
                const QTextTableCell cell = table->cellAt(row, column);
                if (top_left(cell, row, column))
                    shape_like(cell, original);
            }
        }
    }
}

} // namespace ombrine
