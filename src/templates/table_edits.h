#pragma once

#include <QTextTableCell>

#include <vector>

class QTextCursor;
class QTextTable;

namespace ombrine {

// Structural edits of a live table. Each runs inside the caller's edit block,
// gives every paragraph it creates a fresh id, and leaves a table that
// capture and validation accept.

// The paragraph format of a new cell: a fresh id, first-line indent 0 and
// single line spacing on top of `like` (the neighbour's first paragraph).
void prepare_cell(const QTextTableCell &cell, const QTextTableCell &like);

// `count` rows at `at` whose cells copy the cell format (borders, shading,
// alignment, never spans) of row `like`, counted before the insertion.
void insert_rows(QTextTable *table, int at, int like, int count = 1);
// One column at `at` whose cells copy the format of column `like` and whose
// width copies column `width_from` (both counted before the insertion).
// Widths end up as percentages.
void insert_column(QTextTable *table, int at, int like, int width_from);
// Removing every row or column deletes the table; the cursor ends where the
// table was.
void remove_rows(QTextCursor &cursor, QTextTable *table, int first, int count);
void remove_columns(QTextCursor &cursor, QTextTable *table, int first, int count);
// Removes only the table: the paragraphs before and after it stay separate,
// with their ids and formats. The cursor ends at the start of the paragraph
// that followed the table.
void delete_table(QTextCursor &cursor, QTextTable *table);
// Splits each merged cell back into single cells shaped like it.
void split_cells(QTextTable *table, const std::vector<QTextTableCell> &cells);

} // namespace ombrine
