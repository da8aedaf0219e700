/*
 * Converts a Word table into a flat list of paragraph blocks, each tagged with its cell, with the
 * table's layout attached to the first block. import_table gathers rows, including rows wrapped in
 * content controls, and sizes the grid from tblGrid and each row's gridBefore and spans, rejecting
 * oversized tables. It then builds each cell's format with borders and padding, joins vertically
 * merged cells and fills uncovered positions with blank cells. Cell text comes through
 * WordReader::blocks, so cell paragraphs are formatted like body paragraphs. The paragraphs are
 * then sorted row by row and column by column.
 */
#include "importers/word_table.h"

#include "common/errors.h"
#include "common/ids.h"
#include "importers/word_reader.h"
#include "importers/word_xml.h"
#include "model/package.h"

#include <algorithm>
#include <cmath>

namespace ombrine {
namespace {

using word::attribute;
using word::child;
using word::hex_colour;
using word::is;
using word::value;

// Row and column limits apply separately; MAX_POSITIONS limits rows × columns.
constexpr long MAX_ROWS = 10000;
constexpr long MAX_COLUMNS = 100;
constexpr long MAX_POSITIONS = 100000;

// A paragraph block together with the grid position of the cell that owns it, kept so blocks can
// be sorted by position.
struct Member
{
    long row, column;
    Json block;
};

// Integer attribute within [low, high], `fallback` when unreadable.
long integer(pugi::xml_node element, std::string_view name, long low, long high, long fallback)
{
    // Rounds to the nearest whole number and then clamps: "2.6" gives 3, and "150" with high 100
    // gives 100. A missing or empty attribute, trailing characters, or infinity and NaN give
    // fallback.
    const pugi::xml_attribute found = attribute(element, name);
    if (!found)
        return fallback;
    char *end = nullptr;
    const double parsed = std::strtod(found.value(), &end);
    if (*found.value() == '\0' || *end != '\0' || !std::isfinite(parsed))
        return fallback;
    return long(std::clamp(std::round(parsed), double(low), double(high)));
}

// Edges under their transitional and strict names.
pugi::xml_node edge_of(pugi::xml_node container, std::string_view name)
{
    if (pugi::xml_node found = child(container, name))
        return found;
    if (name == "left")
        return child(container, "start");
    if (name == "right")
        return child(container, "end");
    return {};
}

// Without an edge, the record is width 0, style 3 and grey. sz is in eighths of a point and
// becomes twips: sz 4 gives 4 × 20 / 8 = 10. "nil" and "none" keep width 0, but style and colour
// are still read.
Json border(pugi::xml_node edge)
{
    Json out { { "border", 0 }, { "style", 3 }, { "color", "#606060" } };
    if (!edge)
        return out;
    const std::string_view kind = value(edge, "val");
    if (kind != "nil" && kind != "none") {
        const long eighths = integer(edge, "sz", 0, 96, 4);
        out["border"] = std::lround(eighths * 20.0 / 8.0);
    }
    // Style codes are dotted 1, dashed 2, double 4, and 3 for any other kind.
    out["style"] = kind == "dotted" ? 1 : kind == "dashed" ? 2 : kind == "double" ? 4 : 3;
    if (const auto colour = hex_colour(value(edge, "color")))
        out["color"] = *colour;
    return out;
}

int vertical_alignment(pugi::xml_node cell_properties)
{
    const std::string_view kind = value(child(cell_properties, "vAlign"), "val");
    // Vertical codes are center 3, bottom 5, and 4 for top or no vAlign.
    return kind == "center" ? 3 : kind == "bottom" ? 5 : 4;
}

Json empty_member()
{
    // Each call draws a fresh uid, so every blank cell gets its own paragraph id.
    return Json { { "id", uid() }, { "type", "paragraph" }, { "paragraph", { { "firstLine", 0 } } },
        { "runs", Json::array() } };
}

// The paragraphs a cell holds; content controls are opened, nested tables
// give their paragraphs' content as paragraphs of this cell.
void cell_paragraphs(WordReader &reader, pugi::xml_node container, std::vector<Json> &out, int depth)
{
    // Wrappers may nest at most 32 deep; content below that is dropped without a warning.
    if (depth > 32)
        return;
    for (pugi::xml_node item : container.children()) {
        if (is(item, "p")) {
            for (Json &block : reader.blocks(item))
                out.push_back(std::move(block));
        } else if (is(item, "tbl")) {
            reader.warn("nested tables (text retained)");
            // Paragraphs found while walking a nested table become paragraphs of this cell, in the
            // walk's order; the nested table's structure is lost.
            word::walk(item, [&](pugi::xml_node node) {
                if (!is(node, "p"))
                    return true;
                for (Json &block : reader.blocks(node))
                    out.push_back(std::move(block));
                return false;
            });
        } else if (is(item, "sdt")) {
            cell_paragraphs(reader, child(item, "sdtContent"), out, depth + 1);
        } else if (is(item, "customXml")) {
            cell_paragraphs(reader, item, out, depth + 1);
        }
    }
}

} // namespace

std::vector<Json> import_table(WordReader &reader, pugi::xml_node table)
{
    const pugi::xml_node properties = child(table, "tblPr");
    std::vector<pugi::xml_node> rows;
    // Throws as soon as the count passes MAX_ROWS, so a huge table fails early.
    auto add_row = [&](pugi::xml_node row) {
        rows.push_back(row);
        if (long(rows.size()) > MAX_ROWS)
            throw UserError("Word table exceeds supported dimensions");
    };
    for (pugi::xml_node item : table.children()) {
        if (is(item, "tr")) {
            add_row(item);
        } else if (is(item, "sdt") || is(item, "customXml")) { // rows inside a content control
            const pugi::xml_node content = is(item, "sdt") ? child(item, "sdtContent") : item;
            for (pugi::xml_node row : content.children()) {
                if (is(row, "tr"))
                    add_row(row);
            }
        }
    }
    std::vector<double> grid;
    for (pugi::xml_node column : child(table, "tblGrid").children()) {
        if (!is(column, "gridCol"))
            continue;
        // Widths are in twips, clamped to 0–100000; an unreadable width counts as 1440.
        grid.push_back(double(integer(column, "w", 0, 100000, 1440)));
        if (long(grid.size()) > MAX_COLUMNS)
            throw UserError("Word table exceeds supported dimensions");
    }
    auto grid_before
        = [](pugi::xml_node row) { return integer(child(child(row, "trPr"), "gridBefore"), "val", 0, 100, 0); };
    auto span_of
        = [](pugi::xml_node cell) { return integer(child(child(cell, "tcPr"), "gridSpan"), "val", 1, 100, 1); };
    // columns is the larger of the grid's count and the widest row (gridBefore plus spans), so a
    // row wider than the grid extends it.
    long columns = long(grid.size());
    for (pugi::xml_node row : rows) {
        long used = grid_before(row);
        for (pugi::xml_node cell : row.children()) {
            if (is(cell, "tc"))
                used += span_of(cell);
            // Checked per cell, so a row fails as soon as its running total passes the limit.
            if (used > MAX_COLUMNS)
                throw UserError("Word table exceeds supported dimensions");
        }
        columns = std::max(columns, used);
    }
    const long row_count = long(rows.size());
    // A table with no rows, or with no grid and no cells, is rejected with the same error as an
    // oversized one.
    if (row_count == 0 || columns == 0 || row_count * columns > MAX_POSITIONS)
        throw UserError("Word table exceeds supported dimensions");
    reader.reserve_table_positions(row_count * columns);

    pugi::xml_node table_borders = child(properties, "tblBorders");
    // A table style contributes only its borders, and only when the table declares none of its
    // own.
    if (const pugi::xml_node style = child(properties, "tblStyle")) {
        reader.warn("conditional Word table styles");
        if (!table_borders)
            table_borders = child(child(reader.word_style(value(style, "val")), "tblPr"), "tblBorders");
    }

    // Width is a unit code and an amount: 2 means percent, as in the pct branch, and 1 means
    // twips, as in the dxa branch.
    Json width { 2, 100 };
    if (const pugi::xml_node given = child(properties, "tblW")) {
        const std::string_view type = value(given, "type");
        std::string amount(value(given, "w"));
        const bool percent_sign = !amount.empty() && amount.back() == '%';
        if (percent_sign)
            amount.pop_back();
        char *end = nullptr;
        const double parsed = std::strtod(amount.c_str(), &end);
        if (!amount.empty() && *end == '\0' && std::isfinite(parsed) && parsed > 0) {
            // A pct width without a % sign is in fiftieths of a percent: "5000" gives 100, while
            // "50%" gives 50; both are capped at 100. A dxa width is capped at the text width. Any
            // other type keeps the default of 100%.
            if (type == "pct")
                width = Json { 2, std::min(100.0, percent_sign ? parsed : parsed / 50) };
            else if (type == "dxa")
                width = Json { 1, std::lround(std::min(parsed, reader.text_width())) };
        }
    }

    Json widths = Json::array();
    double total = 0;
    for (double column : grid)
        total += column;
    for (long column = 0; column < columns; ++column) {
        // Grid widths become percentages when the grid matches the column count: 2880 and 1440
        // give 66.67 and 33.33. Otherwise the columns share equally.
        const double percent = long(grid.size()) == columns && total > 0 ? grid[std::size_t(column)] / total * 100
                                                                         : 100.0 / double(columns);
        widths.push_back(Json { 2, percent });
    }

    const std::string_view jc = value(child(properties, "jc"), "val");
    Json structure {
        { "rows", row_count },
        { "columns", columns },
        { "width", width },
        { "widths", widths },
        { "padding", 60 },
        { "border", 0 },
        { "alignment",
            jc == "center"                       ? 4
                : (jc == "right" || jc == "end") ? 2
                                                 : 1 },
    };

    const pugi::xml_node table_margins = child(properties, "tblCellMar");
    std::vector<Json> cells;
    // owner maps each position r × columns + c to an index in cells; -1 marks a position no cell
    // covers yet.
    std::vector<long> owner(std::size_t(row_count * columns), -1);
    std::vector<Member> members;
    for (long r = 0; r < row_count; ++r) {
        // gridBefore leaves the leading positions without an owner; the pass below fills them.
        long column = grid_before(rows[std::size_t(r)]);
        for (pugi::xml_node cell : rows[std::size_t(r)].children()) {
            if (!is(cell, "tc"))
                continue;
            if (column >= columns)
                break;
            const long span = std::min(span_of(cell), columns - column);
            const pugi::xml_node cell_properties = child(cell, "tcPr");
            const pugi::xml_node merge = child(cell_properties, "vMerge");
            // A vMerge continuation joins the cell above only when that cell has the same column
            // and span and ends on the previous row. The continuation's own paragraphs are then
            // dropped. Otherwise, as in row 0, it becomes a cell of its own.
            if (merge && value(merge, "val") != "restart" && r > 0) {
                const long above = owner[std::size_t((r - 1) * columns + column)];
                if (above >= 0) {
                    Json &format = cells[std::size_t(above)];
                    if (format["column"] == column && format["columnSpan"] == span
                        && format["row"].get<long>() + format["rowSpan"].get<long>() == r) {
                        format["rowSpan"] = format["rowSpan"].get<long>() + 1;
                        for (long k = 0; k < span; ++k)
                            owner[std::size_t(r * columns + column + k)] = above;
                        column += span;
                        continue;
                    }
                }
            }
            Json format { { "row", r }, { "column", column }, { "rowSpan", 1 }, { "columnSpan", span },
                { "vertical", vertical_alignment(cell_properties) } };
            if (const auto fill = hex_colour(value(child(cell_properties, "shd"), "fill")))
                format["background"] = *fill;
            const pugi::xml_node own_borders = child(cell_properties, "tcBorders");
            const pugi::xml_node own_margins = child(cell_properties, "tcMar");
            // The flags mark sides on the table's outer edge: top on the first row, bottom on the
            // last, left at column 0, and right when the span reaches the last column.
            const bool outer[4] = { r == 0, r == row_count - 1, column == 0, column + span == columns };
            static const char *const sides[4] = { "top", "bottom", "left", "right" };
            for (int side = 0; side < 4; ++side) {
                // A cell's own edge wins. Otherwise an outer side takes the table's edge and an
                // inner side takes insideH or insideV.
                pugi::xml_node edge = edge_of(own_borders, sides[side]);
                if (!edge)
                    edge = outer[side] ? edge_of(table_borders, sides[side])
                                       : child(table_borders, side < 2 ? "insideH" : "insideV");
                Json record = border(edge);
                pugi::xml_node margin = edge_of(own_margins, sides[side]);
                if (!margin)
                    margin = edge_of(table_margins, sides[side]);
                if (margin)
                    record["padding"] = integer(margin, "w", 0, 1440, 60);
                format[sides[side]] = std::move(record);
            }
            const long index = long(cells.size());
            cells.push_back(std::move(format));
            // Every column the span covers points to this cell, so a continuation in the next row
            // can find it.
            for (long k = 0; k < span; ++k)
                owner[std::size_t(r * columns + column + k)] = index;
            std::vector<Json> paragraphs;
            cell_paragraphs(reader, cell, paragraphs, 0);
            // A cell with no paragraphs gets a blank one, so every cell owns at least one member.
            if (paragraphs.empty())
                paragraphs.push_back(empty_member());
            for (Json &block : paragraphs) {
                Json &map = block["paragraph"];
                map.erase("pageBreakBefore"); // a page break cannot fall inside a cell
                members.push_back(Member { r, column, std::move(block) });
            }
            column += span;
        }
    }
    // Positions that no cell covers, from gridBefore or short rows, get a blank cell with default
    // borders and a blank paragraph.
    for (long r = 0; r < row_count; ++r) {
        for (long column = 0; column < columns; ++column) {
            if (owner[std::size_t(r * columns + column)] >= 0)
                continue;
            owner[std::size_t(r * columns + column)] = long(cells.size());
            Json edge { { "border", 0 }, { "style", 3 }, { "color", "#606060" } };
            cells.push_back(Json { { "row", r }, { "column", column }, { "rowSpan", 1 }, { "columnSpan", 1 },
                { "vertical", 4 }, { "top", edge }, { "bottom", edge }, { "left", edge }, { "right", edge } });
            members.push_back(Member { r, column, empty_member() });
        }
    }
    // The sort is stable, so paragraphs keep their order within a cell while cells follow
    // row-major order.
    std::stable_sort(members.begin(), members.end(),
        [](const Member &a, const Member &b) { return std::tie(a.row, a.column) < std::tie(b.row, b.column); });
    structure["cells"] = std::move(cells);

    // The table is known by the id of its first paragraph.
    const Json table_id = members.front().block["id"];
    std::vector<Json> out;
    out.reserve(members.size());
    for (Member &member : members) {
        member.block["tableCell"]
            = Json { { "tableId", table_id }, { "row", member.row }, { "column", member.column } };
        out.push_back(std::move(member.block));
    }
    // Only the first block carries the table's structure; the others refer to it through tableId.
    out.front()["tableSpec"] = std::move(structure);
    // Importing a table raises the project's schema version to the one that supports tables.
    reader.project().manifest["schemaVersion"] = TABLES_SCHEMA;
    return out;
}

} // namespace ombrine
