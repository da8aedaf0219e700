/*
 * Validates the table records attached to stored blocks, rebuilds tables while a document is
 * restored, and captures live tables back into such records. capture_membership() tags each block
 * inside a table with a "tableCell" record, and the first block of each table also with a
 * "tableSpec" built by describe(). validate_tables() checks those records in block order before
 * anything is built. RestoreTables::position() is then called once per block in the same order; it
 * builds each table with construct() when its first cell record appears and moves the cursor into
 * the right cell. borders(), set_widths() and column_weights() edit tables that already exist.
 */
#include "model/tables.h"

#include "model/format_properties.h"
#include "model/project.h"
#include "model/units.h"

#include "common/errors.h"
#include "common/ids.h"

#include <QColor>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <unordered_set>

namespace ombrine {
namespace {

// Throws UserError; [[noreturn]] lets callers use it where a value would otherwise be returned.
[[noreturn]] void invalid(const char *message) { throw UserError(message); }

[[noreturn]] void missing(const char *what, const char *key)
{
    throw UserError(std::string("The document's ") + what + " has no \"" + key
                    + "\" value. Original file was not changed.");
}

// Returns a reference into `record`, and throws with the owner (`what`) and key named when the key
// is absent.
const Json &required(const Json &record, const char *key, const char *what)
{
    const Json *value = member_or_null(record, key);
    if (!value)
        missing(what, key);
    return *value;
}

// An absent key gives `fallback`, but a present value that is not an integer, such as 1.5 or "1",
// throws `message`.
long long integer_or(const Json &record, const char *key, long long fallback, const char *message)
{
    const Json *value = member_or_null(record, key);
    if (!value)
        return fallback;
    if (!value->is_number_integer())
        invalid(message);
    return value->get<long long>();
}

long long required_integer(const Json &record, const char *key, const char *what, const char *message)
{
    const Json &value = required(record, key, what);
    if (!value.is_number_integer())
        invalid(message);
    return value.get<long long>();
}

// A non-string identifier is dumped as JSON for the message, and the shown text is cut to 80
// characters.
void require_table_uuid(const Json &value)
{
    if (value.is_string() && parses_as_uuid(value.get_ref<const std::string &>()))
        return;
    const std::string shown = value.is_string() ? value.get<std::string>() : value.dump();
    throw UserError("The document contains a malformed identifier (" + shown.substr(0, 80)
                    + "). Original file was not changed.");
}

// One table while validation walks its member blocks. `cover` holds, for each
// grid position, the index of the top-left position of the cell covering it.
struct ActiveTable
{
    // Empty when no table is active; validate_tables() clears it at every block outside a table.
    std::string id;
    long long rows = 0;
    long long columns = 0;
    // rows × columns entries in row-major order, -1 where no listed cell covers the position.
    // Example: 3 columns with a cell at (0,1) spanning 2 rows stores 1 at indexes 1 and 4.
    std::vector<int> cover;
    long long last_cell = -1; // row-major index of the cell written last
};

// Reads the table's dimensions and merged cells from the "tableSpec" of the block that starts it
// and resets the walk state.
void start_table(ActiveTable &table, const Json &cell_record, const Json &block)
{
    const Json &table_spec = required(block, "tableSpec", "table");
    if (!table_spec.is_object())
        invalid("Invalid table dimensions");
    const long long rows = required_integer(table_spec, "rows", "table structure", "Invalid table dimensions");
    const long long columns = required_integer(table_spec, "columns", "table structure", "Invalid table dimensions");
    // The product is checked on its own, so a table within both single limits can still be refused
    // for too many cells.
    if (rows < 1 || rows > MAX_TABLE_ROWS || columns < 1 || columns > MAX_TABLE_COLUMNS
        || rows * columns > MAX_TABLE_CELLS)
        invalid("Invalid table dimensions");
    // The caller has already required this id to be a well-formed string.
    table.id = cell_record["tableId"].get<std::string>();
    table.rows = rows;
    table.columns = columns;
    table.cover.assign(std::size_t(rows * columns), -1);
    table.last_cell = -1;

    const Json *formats = member_or_null(table_spec, "cells");
    if (!formats)
        return;
    if (!formats->is_array())
        invalid("Invalid merged cell");
    for (const Json &format : *formats) {
        if (!format.is_object())
            invalid("Invalid merged cell");
        const long long row = required_integer(format, "row", "table cell", "Invalid merged cell");
        const long long column = required_integer(format, "column", "table cell", "Invalid merged cell");
        const long long row_span = integer_or(format, "rowSpan", 1, "Invalid merged cell");
        const long long column_span = integer_or(format, "columnSpan", 1, "Invalid merged cell");
        // Spans must stay inside the grid: with 3 rows, a cell in row 2 may span only 1 row.
        if (row < 0 || row >= rows || column < 0 || column >= columns || row_span < 1 || row_span > rows - row
            || column_span < 1 || column_span > columns - column)
            invalid("Invalid merged cell");
        const int top_left = int(row * columns + column);
        for (long long r = row; r < row + row_span; ++r) {
            for (long long c = column; c < column + column_span; ++c) {
                // Each position may be claimed once, so two merged areas that overlap, or the same
                // cell listed twice, are refused.
                int &covered_by = table.cover[std::size_t(r * columns + c)];
                if (covered_by != -1)
                    invalid("Overlapping table cells");
                covered_by = top_left;
            }
        }
    }
}

// Checks one cell paragraph against the active table: a known position, not hidden by a merge, and
// in row-major order.
void check_member(ActiveTable &table, const Json &cell_record)
{
    const Json *found_row = member_or_null(cell_record, "row");
    const Json *found_column = member_or_null(cell_record, "column");
    if (!found_row)
        missing("table cell paragraph", "row");
    if (!found_column)
        missing("table cell paragraph", "column");
    const Json &row = *found_row;
    const Json &column = *found_column;
    if (!row.is_number_integer() || !column.is_number_integer())
        invalid("Invalid cell paragraph");
    const long long r = row.get<long long>();
    const long long c = column.get<long long>();
    if (r < 0 || r >= table.rows || c < 0 || c >= table.columns)
        invalid("Invalid cell paragraph");
    const long long index = r * table.columns + c;
    const int covered_by = table.cover[std::size_t(index)];
    // A position covered by another cell's merge is refused. In the example above, a paragraph at
    // (1,1), index 4, is refused because index 4 holds 1.
    if (covered_by != -1 && covered_by != index)
        invalid("Invalid cell paragraph");
    // Restoring appends each paragraph to its cell in stored order; a cell
    // written out of order would have its text run into another paragraph.
    if (index < table.last_cell)
        invalid("Table paragraphs are out of order");
    // Equal indexes are accepted, which lets a cell hold several consecutive paragraphs.
    table.last_cell = index;
}

// Reads a [kind, amount] pair. Fixed amounts go through units(); an unknown kind becomes a
// variable length, and a malformed pair gives `fallback`.
QTextLength length_from(const Json &value, QTextLength fallback)
{
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
        return fallback;
    const int kind = value[0].get<int>();
    const double amount = value[1].get<double>();
    switch (kind) {
    case QTextLength::FixedLength:
        return QTextLength(QTextLength::FixedLength, units(amount));
    case QTextLength::PercentageLength:
        return QTextLength(QTextLength::PercentageLength, amount);
    default:
        return QTextLength(QTextLength::VariableLength, amount);
    }
}

// Inverse of length_from(). Fixed lengths go through twips(), and whole amounts are stored as
// integers: 50.0 is written as 50, while 33.5 stays as it is.
Json length_record(const QTextLength &length)
{
    if (length.type() == QTextLength::FixedLength)
        return Json::array({int(length.type()), twips(length.rawValue())});
    const double raw = length.rawValue();
    if (raw == double((long long)raw))
        return Json::array({int(length.type()), (long long)raw});
    return Json::array({int(length.type()), raw});
}

double number_or(const Json &record, const char *key, double fallback)
{
    const Json *value = member_or_null(record, key);
    return value && value->is_number() ? value->get<double>() : fallback;
}

int int_or(const Json &record, const char *key, int fallback)
{
    const Json *value = member_or_null(record, key);
    return value && value->is_number() ? value->get<int>() : fallback;
}

// Text that does not parse as a colour, or a missing value, gives the `fallback` colour.
QColor color_or(const Json &record, const char *key, const char *fallback)
{
    const Json *value = member_or_null(record, key);
    QColor color(value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString());
    return color.isValid() ? color : QColor(QString::fromLatin1(fallback));
}

std::string color_text(const QBrush &brush) { return brush.color().name(QColor::HexRgb).toStdString(); }

// The four per-side cell properties. SIDES lists top, bottom, left, right, and borders() indexes
// its `outer` flags in that same order.
struct Side
{
    const char *key;
    QTextFormat::Property width, style, brush, padding;
};

const Side SIDES[] = {
    {"top", QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderStyle, QTextFormat::TableCellTopBorderBrush,
     QTextFormat::TableCellTopPadding},
    {"bottom", QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderStyle,
     QTextFormat::TableCellBottomBorderBrush, QTextFormat::TableCellBottomPadding},
    {"left", QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderStyle,
     QTextFormat::TableCellLeftBorderBrush, QTextFormat::TableCellLeftPadding},
    {"right", QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderStyle,
     QTextFormat::TableCellRightBorderBrush, QTextFormat::TableCellRightPadding},
};

// A side without its own border is drawn with the table's border, so that is
// what gets recorded: an explicit 0 would erase the grid on the next opening.
Json describe_cell(const QTextTableCell &cell, const QTextTableFormat &table)
{
    const QTextTableCellFormat format = cell.format().toTableCellFormat();
    Json record = {{"row", cell.row()},
                   {"column", cell.column()},
                   {"rowSpan", cell.rowSpan()},
                   {"columnSpan", cell.columnSpan()},
                   {"vertical", int(format.verticalAlignment())}};
    // A background is recorded only when one is set, so restoring leaves cells without one
    // unchanged.
    if (format.background().style() != Qt::NoBrush)
        record["background"] = color_text(format.background());
    for (const Side &side : SIDES) {
        const double width = format.hasProperty(side.width) ? format.doubleProperty(side.width) : table.border();
        const int style = format.hasProperty(side.style) ? format.intProperty(side.style) : int(table.borderStyle());
        const QBrush brush = format.hasProperty(side.brush) ? format.brushProperty(side.brush) : table.borderBrush();
        Json edge = {{"border", twips(width)}, {"style", style}, {"color", color_text(brush)}};
        // Padding is recorded only when the cell has its own; otherwise the table's padding
        // applies after restore.
        if (format.hasProperty(side.padding))
            edge["padding"] = twips(format.doubleProperty(side.padding));
        record[side.key] = std::move(edge);
    }
    return record;
}

void format_cell(QTextTable *table, const Json &record)
{
    // Missing coordinates mean (0,0); a position outside the table leaves it unchanged.
    QTextTableCell cell = table->cellAt(int_or(record, "row", 0), int_or(record, "column", 0));
    if (!cell.isValid())
        return;
    QTextTableCellFormat format = cell.format().toTableCellFormat();
    format.setVerticalAlignment(QTextCharFormat::VerticalAlignment(int_or(record, "vertical", 4)));
    if (const Json *background = member_or_null(record, "background"); background && background->is_string()) {
        if (const QColor color(QString::fromStdString(background->get<std::string>())); color.isValid())
            format.setBackground(color);
    }
    // All four sides are always written. A side missing from the record gets border width 0, a
    // solid style and TABLE_BORDER_COLOR.
    for (const Side &side : SIDES) {
        static const Json no_edge = Json::object();
        const Json *found = member_or_null(record, side.key);
        const Json &edge = found && found->is_object() ? *found : no_edge;
        format.setProperty(side.width, units(number_or(edge, "border", 0)));
        format.setProperty(side.style, int_or(edge, "style", QTextFrameFormat::BorderStyle_Solid));
        format.setProperty(side.brush, QBrush(color_or(edge, "color", TABLE_BORDER_COLOR)));
        if (const Json *padding = member_or_null(edge, "padding"); padding && padding->is_number())
            format.setProperty(side.padding, units(padding->get<double>()));
    }
    cell.setFormat(format);
}

} // namespace

// Walks every block in stored order and throws a UserError at the first broken table record,
// before anything is built.
void validate_tables(const Project &project)
{
    ActiveTable active;
    std::unordered_set<std::string> seen;
    for (const Json &block : project.blocks) {
        const Json *cell_record = member_or_null(block, "tableCell");
        if (!cell_record) {
            active.id.clear();
            // A "tableSpec" counts only on a block that also has a "tableCell" record.
            if (member_or_null(block, "tableSpec"))
                invalid("Table structure has no cell");
            continue;
        }
        if (!cell_record->is_object())
            invalid("Invalid cell paragraph");
        const Json *table_id = member_or_null(*cell_record, "tableId");
        if (!table_id)
            missing("table cell paragraph", "tableId");
        // The id was checked when its table started.
        if (active.id.empty() || !table_id->is_string() || table_id->get_ref<const std::string &>() != active.id) {
            require_table_uuid(*table_id);
            // An id seen before means the table was interrupted and resumed: table A, a plain
            // paragraph, then A again is refused.
            if (!seen.insert(table_id->get<std::string>()).second)
                invalid("Discontinuous table");
            start_table(active, *cell_record, block);
        }
        check_member(active, *cell_record);
    }
    // The schema check runs only when the document contains at least one table; a missing or
    // non-numeric version counts as below 2.
    if (!seen.empty()) {
        const Json schema = value_or(project.manifest, "schemaVersion", Json(0));
        if (!schema.is_number() || schema.get<double>() < 2)
            invalid("Tables require document schema 2");
    }
}

std::vector<QTextTable *> tables(const QTextDocument *document)
{
    std::vector<QTextTable *> found;
    // Only direct children of the root frame are listed, so a table nested in a cell is not
    // included.
    const QList<QTextFrame *> children = document->rootFrame()->childFrames();
    for (QTextFrame *frame : children) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            found.push_back(table);
    }
    return found;
}

// Lists each cell once, in row-major order of its top-left position.
std::vector<QTextTableCell> cells(const QTextTable *table)
{
    std::vector<QTextTableCell> found;
    const int rows = table->rows();
    const int columns = table->columns();
    found.reserve(std::size_t(rows * columns));
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            // cellAt() on a position inside a merge returns the spanning cell, so keeping only
            // positions where the cell starts skips the duplicates.
            if (cell.row() == row && cell.column() == column)
                found.push_back(cell);
        }
    }
    return found;
}

// Builds the "tableSpec" record that construct() reads back, with lengths through twips() and
// cells through describe_cell().
Json describe(const QTextTable *table)
{
    const QTextTableFormat format = table->format();
    Json widths = Json::array();
    for (const QTextLength &length : format.columnWidthConstraints())
        widths.push_back(length_record(length));
    Json cell_records = Json::array();
    for (const QTextTableCell &cell : cells(table))
        cell_records.push_back(describe_cell(cell, format));
    return {{"rows", table->rows()},
            {"columns", table->columns()},
            {"width", length_record(format.width())},
            {"widths", std::move(widths)},
            {"alignment", int(format.alignment())},
            {"padding", twips(format.cellPadding())},
            {"spacing", twips(format.cellSpacing())},
            {"border", twips(format.border())},
            {"borderStyle", int(format.borderStyle())},
            {"borderColor", color_text(format.borderBrush())},
            {"collapse", format.borderCollapse()},
            {"headerRows", format.headerRowCount()},
            {"cells", std::move(cell_records)}};
}

QTextTable *construct(QTextCursor &cursor, const Json &structure)
{
    QTextTableFormat format;
    // Defaults when a key is missing: 100% width, padding of 60 before units(), no spacing or
    // border, and a solid border in TABLE_BORDER_COLOR.
    format.setWidth(length_from(value_or(structure, "width", Json()), QTextLength(QTextLength::PercentageLength, 100)));
    QList<QTextLength> constraints;
    if (const Json *widths = member_or_null(structure, "widths"); widths && widths->is_array()) {
        for (const Json &width : *widths)
            constraints.append(length_from(width, QTextLength()));
    }
    format.setColumnWidthConstraints(constraints);
    format.setAlignment(Qt::Alignment(int_or(structure, "alignment", Qt::AlignLeft)));
    format.setCellPadding(units(number_or(structure, "padding", 60)));
    format.setCellSpacing(units(number_or(structure, "spacing", 0)));
    format.setBorder(units(number_or(structure, "border", 0)));
    format.setBorderStyle(
        QTextFrameFormat::BorderStyle(int_or(structure, "borderStyle", QTextFrameFormat::BorderStyle_Solid)));
    format.setBorderBrush(color_or(structure, "borderColor", TABLE_BORDER_COLOR));
    const Json collapse = value_or(structure, "collapse", Json(true));
    // Only an explicit false turns collapsing off; a missing or non-boolean value keeps it on.
    format.setBorderCollapse(!collapse.is_boolean() || collapse.get<bool>());
    format.setHeaderRowCount(int_or(structure, "headerRows", 0));

    QTextTable *table = cursor.insertTable(int_or(structure, "rows", 1), int_or(structure, "columns", 1), format);
    if (const Json *records = member_or_null(structure, "cells"); records && records->is_array()) {
        for (const Json &record : *records) {
            const int row_span = int_or(record, "rowSpan", 1);
            const int column_span = int_or(record, "columnSpan", 1);
            // Every merge is done before any cell is formatted, so format_cell() finds each merged
            // cell at its top-left position.
            if (row_span > 1 || column_span > 1)
                table->mergeCells(int_or(record, "row", 0), int_or(record, "column", 0), row_span, column_span);
        }
        for (const Json &record : *records)
            format_cell(table, record);
    }
    return table;
}

// Zeroes the table's own border so only cell borders are drawn, then sets all four sides of every
// cell. Modes are "all", "outer" and "inner"; any other mode leaves every side at width 0.
void borders(QTextTable *table, std::string_view mode, double thickness, QTextFrameFormat::BorderStyle style)
{
    QTextTableFormat format = table->format();
    format.setBorder(0);
    table->setFormat(format);
    const int rows = table->rows();
    const int columns = table->columns();
    const QBrush brush{QColor(QString::fromLatin1(TABLE_BORDER_COLOR))};
    for (QTextTableCell &cell : cells(table)) {
        // Spans count here: a cell whose row span reaches the last row has an outer bottom. In a
        // 2×2 table with "outer", cell (0,0) shows top and left only.
        const bool outer[4] = {cell.row() == 0, cell.row() + cell.rowSpan() == rows, cell.column() == 0,
                               cell.column() + cell.columnSpan() == columns};
        QTextTableCellFormat cell_format = cell.format().toTableCellFormat();
        for (int i = 0; i < 4; ++i) {
            const bool visible = mode == "all" || (mode == "outer" && outer[i]) || (mode == "inner" && !outer[i]);
            cell_format.setProperty(SIDES[i].width, visible ? thickness : 0.0);
            cell_format.setProperty(SIDES[i].style, int(style));
            cell_format.setProperty(SIDES[i].brush, brush);
        }
        cell.setFormat(cell_format);
    }
}

// Scales the weights to percentages that add up to 100: {1, 1, 2} gives 25%, 25% and 50%. An
// all-zero list gives every column 0%.
void set_widths(QTextTable *table, const std::vector<double> &widths)
{
    double sum = 0;
    for (double width : widths)
        sum += width;
    if (sum == 0)
        sum = 1;
    QList<QTextLength> constraints;
    for (double width : widths)
        constraints.append(QTextLength(QTextLength::PercentageLength, width / sum * 100));
    QTextTableFormat format = table->format();
    format.setColumnWidthConstraints(constraints);
    table->setFormat(format);
}

std::vector<double> column_weights(const QTextTable *table)
{
    const QList<QTextLength> constraints = table->format().columnWidthConstraints();
    // Constraints that do not match the column count give equal weights of 1.0.
    if (constraints.size() != table->columns())
        return std::vector<double>(std::size_t(table->columns()), 1.0);
    std::vector<double> weights;
    for (const QTextLength &length : constraints)
        weights.push_back(std::max(0.0001, length.rawValue()));
    return weights;
}

// Moves the cursor to the first position after the table frame and clears all per-table state, so
// the next cell record starts a new table.
void RestoreTables::leave_table(QTextCursor &cursor)
{
    cursor.setPosition(m_table->lastPosition() + 1);
    m_table = nullptr;
    m_table_id.clear();
    m_row = m_column = -1;
    m_visited.clear();
}

// Called once per stored block, in order, before its text is inserted; it places the cursor where
// that paragraph belongs.
void RestoreTables::position(QTextCursor &cursor, const Json &block, std::size_t index)
{
    const Json *cell_record = member_or_null(block, "tableCell");
    if (cell_record && cell_record->is_object()) {
        const Json id_value = value_or(*cell_record, "tableId", Json(""));
        // A non-string id is compared by its JSON dump, so blocks with the same malformed id still
        // count as one table.
        const std::string id = id_value.is_string() ? id_value.get<std::string>() : id_value.dump();
        if (!m_table || id != m_table_id) {
            // Directly adjacent tables: step out of the first, or the second
            // would be built inside its last cell.
            if (m_table)
                leave_table(cursor);
            m_table = construct(cursor, value_or(block, "tableSpec", Json::object()));
            m_table_id = id;
            m_row = m_column = -1;
            // One flag per grid position; flags are set only at each cell's top-left position.
            m_visited.assign(std::size_t(m_table->rows()), std::vector<char>(std::size_t(m_table->columns()), 0));
        }
        const int row = int_or(*cell_record, "row", 0);
        const int column = int_or(*cell_record, "column", 0);
        // A paragraph following another in the same cell opens a new block inside that cell.
        if (row == m_row && column == m_column) {
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
            return;
        }
        const QTextTableCell cell = m_table->cellAt(row, column);
        if (!cell.isValid())
            return; // validation refuses such blocks; keep the text in the current cell
        // Indexed by the cell's own top-left position, so a record that points inside a merged
        // area marks the spanning cell.
        char &visited = m_visited[std::size_t(cell.row())][std::size_t(cell.column())];
        if (visited) {
            // A cell met again after others: add a paragraph, never merge text.
            cursor.setPosition(cell.lastPosition());
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        } else {
            // A cell's first paragraph reuses the empty block the cell was created with.
            cursor.setPosition(cell.firstPosition());
        }
        visited = 1;
        m_row = row;
        m_column = column;
        return;
    }
    // The first plain block after a table starts at the position leave_table() chose, with no
    // extra block inserted.
    if (m_table) {
        leave_table(cursor);
        return;
    }
    // Block 0 reuses the document's existing first block.
    if (index > 0)
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
}

std::optional<QTextTableCell> RestoreTables::current_cell() const
{
    // Empty outside a table and before the first cell of the current table has been reached.
    if (!m_table || m_row < 0)
        return std::nullopt;
    const QTextTableCell cell = m_table->cellAt(m_row, m_column);
    return cell.isValid() ? std::optional<QTextTableCell>(cell) : std::nullopt;
}

std::map<int, Json> capture_membership(const QTextDocument *document)
{
    std::map<int, Json> membership;
    for (QTextTable *table : tables(document)) {
        if (!table->childFrames().isEmpty())
            throw UserError("Nested tables are not supported; use separate tables.");
        // The table id is the block id of the first block in the table's first cell.
        const QTextBlock first_block = document->findBlock(table->firstPosition());
        const std::string table_id = first_block.blockFormat().stringProperty(BLOCK_ID).toStdString();
        bool first = true;
        for (const QTextTableCell &cell : cells(table)) {
            const int last = cell.lastPosition();
            // Visits every block from the cell's first position through its last, so each
            // paragraph of a cell gets its own entry keyed by block position.
            for (QTextBlock block = document->findBlock(cell.firstPosition()); block.isValid() && block.position() <= last;
                 block = block.next()) {
                Json keys = {{"tableCell", {{"tableId", table_id}, {"row", cell.row()}, {"column", cell.column()}}}};
                // Only the first block of the first cell carries the full "tableSpec", which is
                // where start_table() and construct() expect it.
                if (first) {
                    keys["tableSpec"] = describe(table);
                    first = false;
                }
                membership[block.position()] = std::move(keys);
            }
        }
    }
    return membership;
}

} // namespace ombrine
