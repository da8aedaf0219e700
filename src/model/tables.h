#pragma once

#include "common/json.h"
#include "model/mapping.h"

#include <QTextFrameFormat>
#include <QTextTableCell>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTextCursor;
class QTextDocument;
class QTextTable;

namespace ombrine {

struct Project;

inline constexpr int MAX_TABLE_ROWS = 10000;
inline constexpr int MAX_TABLE_COLUMNS = 100;
inline constexpr int MAX_TABLE_CELLS = 100000;
inline constexpr const char *TABLE_BORDER_COLOR = "#606060";

// Table records and membership; throws UserError with the writer-facing
// message of the first broken rule.
void validate_tables(const Project &project);

// The tables that are direct children of the root frame, in document order.
std::vector<QTextTable *> tables(const QTextDocument *document);

// Row-major, each merged cell once at its top-left position.
std::vector<QTextTableCell> cells(const QTextTable *table);

// The structure record ("tableSpec") of a live table; lengths in twips.
Json describe(const QTextTable *table);

// Inserts a table built from a structure record at the cursor. The record must
// have passed validation (dimensions and merges are trusted).
QTextTable *construct(QTextCursor &cursor, const Json &structure);

// Border presets: "all", "outer", "inner"; any other mode hides every side.
void borders(QTextTable *table, std::string_view mode, double thickness = 1,
             QTextFrameFormat::BorderStyle style = QTextFrameFormat::BorderStyle_Solid);

// Writes the widths as percentage column constraints: each raw value over
// their sum (a zero sum counts as 1).
void set_widths(QTextTable *table, const std::vector<double> &widths);

// The raw values of the column constraints when there is one per column (each
// at least 0.0001), else 1 per column.
std::vector<double> column_weights(const QTextTable *table);

// Rebuilds tables while a live document is populated from blocks. Call
// position() for every block, in order, before writing that block's format and
// runs at the cursor; it leaves the cursor where the block's content belongs.
class RestoreTables : public TableRestorer
{
public:
    void position(QTextCursor &cursor, const Json &block, std::size_t index) override;
    std::optional<QTextTableCell> current_cell() const override;

private:
    void leave_table(QTextCursor &cursor);

    QTextTable *m_table = nullptr;
    std::string m_table_id;
    int m_row = -1;
    int m_column = -1;
    std::vector<std::vector<char>> m_visited; // [row][column] of cells already written
};

// Block start position -> the keys ("tableCell", and "tableSpec" on a table's
// first paragraph) to merge into that block's captured record. Throws
// UserError for a table nested in a cell.
std::map<int, Json> capture_membership(const QTextDocument *document);

} // namespace ombrine
