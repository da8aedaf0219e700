/*
 * Writes a Word table for a table structure record: table properties, a grid of column widths,
 * then one w:tr per grid row with cells carrying spans, borders, shading and margins. Cell format
 * records are first mapped onto a coverage array, so each grid position knows which format covers
 * it. The row walk then emits a cell at each horizontal span start and skips the columns that span
 * covers. Positions below a vertical span's first row get a continuation cell holding an empty
 * paragraph. Only first-row cells are returned, so the caller can fill them.
 */
#include "export/docx_table.h"

#include "export/record_values.h"
#include "export/word_xml.h"
#include "export/xml_text.h"

#include <algorithm>
#include <array>
#include <vector>

namespace ombrine::docx {
namespace {

// Length records are [kind, amount] pairs: kind 2 means a percentage, and any other kind an
// absolute amount in twentieths of a point.
constexpr int PERCENT = 2;

struct Length
{
    int kind = PERCENT;
    double amount = 100;
};

Length length(const Json &value, Length fallback)
{
    // Anything but a two-number array yields the fallback, so a damaged width does not stop the
    // export.
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
        return fallback;
    return { value[0].get<int>(), value[1].get<double>() };
}

const char *border_style(int style)
{
    switch (style) {
    case 1:
        return "dotted";
    case 2:
        return "dashed";
    case 4:
        return "double";
    default:
        return "single";
    }
}

const char *vertical_alignment(int value)
{
    // Only 3 and 5 are mapped; every other value, including the default 4 used below, gives top.
    return value == 3 ? "center" : value == 5 ? "bottom" : "top";
}

const char *table_alignment(int value)
{
    return value == 4 ? "center" : value == 2 ? "right" : "left";
}

void margins(pugi::xml_node parent, const char *name, const Json &cell, double table_padding)
{
    pugi::xml_node box = element(parent, name);
    for (const char *side : { "top", "left", "bottom", "right" }) {
        // Each side takes the padding from the cell's own side object, else the table's padding.
        const double padding = number(object_member(cell, side), "padding", table_padding);
        element(box, side, { { "w", whole(padding) }, { "type", "dxa" } });
    }
}

} // namespace

CellElements export_table(pugi::xml_node body, const Json &structure, double text_width)
{
    // These bounds cap the coverage array at a million entries; missing_structure in the writer
    // applies the same caps.
    const int rows = std::clamp(int(number(structure, "rows", 1)), 1, 10000);
    const int columns = std::clamp(int(number(structure, "columns", 1)), 1, 100);
    const double padding = number(structure, "padding", 60);
    const double table_border = number(structure, "border", 0);
    const Length width = length(structure.is_object() ? structure.value("width", Json()) : Json(), Length {});

    pugi::xml_node table = element(body, "tbl");
    pugi::xml_node properties = element(table, "tblPr");
    // pct widths are in fiftieths of a percent, so 100 percent becomes 5000.
    if (width.kind == PERCENT)
        element(properties, "tblW", { { "w", whole(width.amount * 50) }, { "type", "pct" } });
    else
        element(properties, "tblW", { { "w", whole(width.amount) }, { "type", "dxa" } });
    element(properties, "jc", { { "val", table_alignment(int(number(structure, "alignment", 1))) } });
    element(properties, "tblLayout", { { "type", "fixed" } });
    pugi::xml_node cell_margins = element(properties, "tblCellMar");
    for (const char *side : { "top", "left", "bottom", "right" })
        element(cell_margins, side, { { "w", whole(padding) }, { "type", "dxa" } });

    // Column widths are worked out in twentieths of a point: 50 percent of a 9360 text width gives
    // 4680, and a fixed width of 0 means the full text width.
    double total = width.kind == PERCENT ? text_width * width.amount / 100 : width.amount;
    if (width.kind != PERCENT && width.amount == 0)
        total = text_width;
    std::vector<double> grid;
    if (const Json *constraints = structure.is_object() ? member_or_null(structure, "widths") : nullptr;
        constraints && constraints->is_array() && int(constraints->size()) == columns) {
        for (const Json &constraint : *constraints) {
            const Length column = length(constraint, Length { PERCENT, 0 });
            grid.push_back(column.kind == PERCENT ? total * column.amount / 100 : column.amount);
        }
    }
    double sum = 0;
    for (const double column : grid)
        sum += column;
    // A mismatched or all-zero list falls back to equal columns; for example, 9360 over 3 columns
    // gives 3120 each.
    if (int(grid.size()) != columns || sum == 0)
        grid.assign(std::size_t(columns), total / columns);
    pugi::xml_node grid_node = element(table, "tblGrid");
    for (const double column : grid)
        element(grid_node, "gridCol", { { "w", whole(column) } });

    // Every grid position points at the cell format that covers it.
    std::vector<const Json *> formats;
    std::vector<int> cover(std::size_t(rows) * std::size_t(columns), -1);
    if (const Json *cells = structure.is_object() ? member_or_null(structure, "cells") : nullptr;
        cells && cells->is_array()) {
        for (const Json &cell : *cells) {
            const int row = int(number(cell, "row", -1));
            const int column = int(number(cell, "column", -1));
            if (row < 0 || row >= rows || column < 0 || column >= columns)
                continue;
            // Spans are clamped to the table's edge: rowSpan 5 starting at row 1 of a 3-row table
            // becomes 2.
            const int row_span = std::clamp(int(number(cell, "rowSpan", 1)), 1, rows - row);
            const int column_span = std::clamp(int(number(cell, "columnSpan", 1)), 1, columns - column);
            const int index = int(formats.size());
            formats.push_back(&cell);
            for (int r = row; r < row + row_span; ++r) {
                for (int c = column; c < column + column_span; ++c) {
                    int &slot = cover[std::size_t(r) * std::size_t(columns) + std::size_t(c)];
                    // Where formats overlap, the one listed first keeps the position.
                    if (slot < 0)
                        slot = index;
                }
            }
        }
    }

    const int header_rows = int(number(structure, "headerRows", 0));
    CellElements origins;
    for (int row = 0; row < rows; ++row) {
        pugi::xml_node row_node = element(table, "tr");
        // Rows before headerRows are marked to repeat as table headers.
        if (row < header_rows)
            element(element(row_node, "trPr"), "tblHeader");
        int column = 0;
        while (column < columns) {
            const int index = cover[std::size_t(row) * std::size_t(columns) + std::size_t(column)];
            const Json &cell = index >= 0 ? *formats[std::size_t(index)] : empty_object();
            int origin_row = row, origin_column = column, row_span = 1, column_span = 1;
            if (index >= 0) {
                origin_row = int(number(cell, "row", row));
                origin_column = int(number(cell, "column", column));
                row_span = std::clamp(int(number(cell, "rowSpan", 1)), 1, rows - origin_row);
                column_span = std::clamp(int(number(cell, "columnSpan", 1)), 1, columns - origin_column);
            }
            // A position inside someone else's span but not at its left edge
            // only happens in damaged records; it stands as its own cell.
            if (origin_column != column) {
                origin_row = row, origin_column = column, row_span = 1, column_span = 1;
            }
            column_span = std::min(column_span, columns - column);
            const Json &format = origin_column == column && index >= 0 ? cell : empty_object();

            pugi::xml_node cell_node = element(row_node, "tc");
            pugi::xml_node cell_properties = element(cell_node, "tcPr");
            double cell_width = 0;
            // A spanned cell's width is the sum of its grid columns, so tcW agrees with tblGrid.
            for (int c = column; c < column + column_span; ++c)
                cell_width += grid[std::size_t(c)];
            element(cell_properties, "tcW", { { "w", whole(cell_width) }, { "type", "dxa" } });
            if (column_span > 1)
                element(cell_properties, "gridSpan", { { "val", std::to_string(column_span) } });
            if (row_span > 1)
                element(cell_properties, "vMerge", { { "val", origin_row == row ? "restart" : "continue" } });
            pugi::xml_node borders = element(cell_properties, "tcBorders");
            for (const char *side : { "top", "left", "bottom", "right" }) {
                const Json &edge = object_member(format, side);
                const double border = number(edge, "border", table_border);
                // Every side is written explicitly, with the width defaulting to the table's
                // border and the colour to 606060.
                const std::string colour = word_colour(edge.value("color", Json())).value_or("606060");
                // Border widths convert from twentieths to eighths of a point, with a minimum of
                // 2: 20 gives 8, while 0 or less writes nil.
                element(borders, side,
                    { { "val", border <= 0 ? "nil" : border_style(int(number(edge, "style", 3))) },
                        { "sz", std::to_string(std::max(2LL, rounded(border * 8 / 20))) }, { "color", colour } });
            }
            if (const auto fill = word_colour(format.value("background", Json())))
                element(cell_properties, "shd", { { "val", "clear" }, { "fill", *fill } });
            margins(cell_properties, "tcMar", format, padding);
            element(cell_properties, "vAlign", { { "val", vertical_alignment(int(number(format, "vertical", 4))) } });
            // Only a merge's first row is returned for content; continuation cells get their empty
            // paragraph here, since nothing else writes to them.
            if (origin_row == row)
                origins[{ row, column }] = cell_node;
            else
                cell_node.append_child("w:p");
            // Advancing by the span skips the positions a horizontal merge covers, which get no
            // w:tc of their own.
            column += column_span;
        }
    }
    return origins;
}

} // namespace ombrine::docx
