/*
 * Builds the Json descriptions of the tables used by templates: recipe, meeting, résumé, invoice
 * and recipe-card layouts. Small helpers compose a cell object in stages, with cell giving the
 * position and optional content and spanning, boxed, on and the card's sides lambda adding spans,
 * borders, background and chosen edges. table then wraps the cells with row and column counts,
 * percentage widths, padding and left alignment. Each public function returns one complete table
 * object, and paragraphs inside cells come from paragraph_entry and heading_entry.
 */
#include "templates/table_recipes.h"

#include "templates/content_entries.h"
#include "model/text_formats.h"

#include <initializer_list>
#include <vector>

namespace ombrine {
namespace {

constexpr int SOLID = 3;
// The alignment codes match TableProperties: 1 left, 2 right, 4 centre.
constexpr int LEFT = 1;
constexpr int RIGHT = 2;
constexpr int CENTRE = 4;

// The invoice's item and total tables share one palette.
constexpr const char *INVOICE_RULE = "#c5ced3";
constexpr const char *INVOICE_STRONG_RULE = "#9aaab3";
constexpr const char *INVOICE_FILL = "#dce9ee";

Json percent(double value)
{
    // A percentage length is written as the pair [2, value], the form table uses for both the
    // table width and the column widths.
    return Json::array({ 2, json_number(value) });
}

Json edge(int border, const std::string &color)
{
    return { { "border", border }, { "style", SOLID }, { "color", color } };
}

Json cell(int row, int column, std::vector<Json> content = {})
{
    Json made = { { "row", row }, { "column", column } };
    // The content key is left out when empty, so cell(1, 1) yields a blank cell carrying only its
    // position.
    if (!content.empty())
        made["content"] = std::move(content);
    return made;
}

Json spanning(Json made, int rows, int columns)
{
    // Each helper takes the object by value and returns it, so they nest, e.g.
    // on(boxed(cell(...)), colour).
    made["rowSpan"] = rows;
    made["columnSpan"] = columns;
    return made;
}

Json boxed(Json made, const std::string &color = BOX_COLOR, int border = BOX_BORDER)
{
    // The same edge goes on all four sides, defaulting to BOX_COLOR and BOX_BORDER.
    for (const char *side : { "top", "bottom", "left", "right" })
        made[side] = edge(border, color);
    return made;
}

Json on(Json made, const std::string &background)
{
    made["background"] = background;
    return made;
}

Json table(int rows, int columns, std::initializer_list<double> widths, int padding, std::vector<Json> cells,
    double width = 100)
{
    Json column_widths = Json::array();
    // One width per initializer entry in order; callers pass as many as there are columns.
    for (double each : widths)
        column_widths.push_back(percent(each));
    return { { "rows", rows }, { "columns", columns }, { "width", percent(width) }, { "widths", column_widths },
        { "padding", padding }, { "alignment", LEFT }, { "cells", std::move(cells) } };
}

Json label(const std::string &text, Json overrides = Json::object())
{
    // Cell labels are heading2 paragraphs, with optional overrides such as centring.
    return paragraph_entry(text, "heading2", std::move(overrides));
}

Json centred()
{
    return { { "alignment", CENTRE } };
}

// A boxed row of H2 labels over Normal values.
std::vector<Json> labelled_row(
    std::initializer_list<std::pair<const char *, const char *>> pairs, const std::string &background, bool centre)
{
    std::vector<Json> cells;
    int column = 0;
    for (const auto &[name, value] : pairs) {
        // The same overrides go on both paragraphs so label and value are centred together.
        const Json overrides = centre ? centred() : Json::object();
        cells.push_back(
            on(boxed(cell(0, column++, { label(name, overrides), paragraph_entry(value, "normal", overrides) })),
                background));
    }
    return cells;
}

} // namespace

Json recipe_information_table()
{
    // The three widths add up to exactly 100 percent.
    return table(1, 3, { 33.34, 33.33, 33.33 }, 100,
        labelled_row(
            { { "PREP TIME", "15 minutes" }, { "COOK TIME", "30 minutes" }, { "SERVINGS", "4" } }, "#eef2f3", true));
}

Json meeting_details_table()
{
    return table(1, 3, { 25, 25, 50 }, 90,
        labelled_row({ { "DATE", "Date" }, { "TIME", "Time" }, { "LOCATION / METHOD", "Room, phone, or video link" } },
            "#f2f4f5", false));
}

Json action_items_table()
{
    std::vector<Json> cells;
    int column = 0;
    for (const char *heading : { "ACTION ITEM", "OWNER", "DUE" })
        cells.push_back(on(boxed(cell(0, column++, { label(heading) })), "#e4eaed"));
    int row = 1;
    // Two placeholder actions fill rows 1 and 2, matching the 3 rows declared below.
    for (const char *action : { "Describe the next action.", "Add another action." }) {
        cells.push_back(boxed(cell(row, 0, { paragraph_entry(action) })));
        cells.push_back(boxed(cell(row, 1, { paragraph_entry("Name") })));
        cells.push_back(boxed(cell(row, 2, { paragraph_entry("Date") })));
        ++row;
    }
    return table(3, 3, { 60, 22, 18 }, 85, std::move(cells));
}

Json position_table(const std::string &role, const std::string &dates, const std::string &location)
{
    // Role and dates are labels on row 0, the location goes under the role, and the cell under the
    // dates stays blank.
    return table(2, 2, { 76, 24 }, 20,
        { cell(0, 0, { label(role) }), cell(0, 1, { label(dates) }), cell(1, 0, { paragraph_entry(location) }),
            cell(1, 1) });
}

Json education_table()
{
    return table(2, 2, { 76, 24 }, 20,
        { cell(0, 0, { label("Degree, Certificate, or Qualification") }), cell(0, 1, { label("20XX") }),
            cell(1, 0, { paragraph_entry("Institution — City, State") }), cell(1, 1) });
}

Json invoice_identity_table()
{
    return table(1, 2, { 62, 38 }, 45,
        { cell(0, 0,
              { heading_entry("Business / Individual Name"), paragraph_entry("Address"),
                  paragraph_entry("Phone · Email · Website") }),
            cell(0, 1, { heading_entry("INVOICE", { { "alignment", RIGHT } }) }) });
}

Json invoice_dates_table()
{
    return table(1, 3, { 33.34, 33.33, 33.33 }, 85,
        labelled_row({ { "INVOICE #", "0001" }, { "INVOICE DATE", "Date" }, { "DUE DATE", "Date" } }, "#eef2f3", true));
}

Json bill_to_table()
{
    return table(1, 2, { 60, 40 }, 90,
        { boxed(cell(0, 0,
              { label("CLIENT / COMPANY"), paragraph_entry("Client or Company Name"), paragraph_entry("Street Address"),
                  paragraph_entry("City, State ZIP") })),
            boxed(cell(0, 1,
                { label("CONTACT"), paragraph_entry("Contact Name"), paragraph_entry("Email"),
                    paragraph_entry("Phone") })) });
}

Json items_table()
{
    std::vector<Json> cells;
    int column = 0;
    for (const char *heading : { "DESCRIPTION", "QTY", "RATE", "AMOUNT" })
        cells.push_back(on(boxed(cell(0, column++, { label(heading) }), INVOICE_STRONG_RULE), INVOICE_FILL));
    // The all-null third row becomes four boxed blank cells, a spare line item.
    const std::vector<std::vector<const char *>> rows = {
        { "Service or product description", "1", "$0.00", "$0.00" },
        { "Additional service or product", "1", "$0.00", "$0.00" },
        { nullptr, nullptr, nullptr, nullptr },
    };
    int row = 1;
    for (const auto &values : rows) {
        // `column` is reused from the header loop and reset to 0 for each row.
        for (column = 0; column < 4; ++column) {
            const char *text = values[std::size_t(column)];
            cells.push_back(
                boxed(text ? cell(row, column, { paragraph_entry(text) }) : cell(row, column), INVOICE_RULE));
        }
        ++row;
    }
    return table(4, 4, { 55, 10, 17.5, 17.5 }, 75, std::move(cells));
}

Json totals_table()
{
    std::vector<Json> cells;
    int row = 0;
    for (const char *name : { "Subtotal", "Tax" }) {
        cells.push_back(boxed(cell(row, 0, { paragraph_entry(name) }), INVOICE_RULE));
        cells.push_back(boxed(cell(row, 1, { paragraph_entry("$0.00") }), INVOICE_RULE));
        ++row;
    }
    cells.push_back(on(boxed(cell(row, 0, { label("TOTAL") }), INVOICE_STRONG_RULE), INVOICE_FILL));
    cells.push_back(on(boxed(cell(row, 1, { label("$0.00") }), INVOICE_STRONG_RULE), INVOICE_FILL));
    // The table is 45 percent of the text width, and table's LEFT alignment is overwritten
    // afterwards.
    Json made = table(3, 2, { 55, 45 }, 75, std::move(cells), 45);
    // A narrow totals block sits under the amounts column.
    made["alignment"] = RIGHT;
    return made;
}

Json printable_recipe_card_table()
{
    // Rows 3 to 20 are ingredient lines; the notes cell starts at row 21 and spans the remaining
    // 30 - 21 = 9 rows of the first two columns.
    constexpr int ROWS = 30;
    constexpr int NOTES_ROW = 21;
    constexpr const char *STRONG_COLOR = "#9aa0a3";
    constexpr int STRONG_BORDER = 6;
    const Json strong = edge(STRONG_BORDER, STRONG_COLOR);
    const Json line = edge(5, "#b0b5b8");
    // Sets only the listed edges, leaving the other sides as the cell has them.
    auto sides = [](Json made, std::initializer_list<std::pair<const char *, Json>> edges) {
        for (const auto &[side, value] : edges)
            made[side] = value;
        return made;
    };
    const Json empty = paragraph_entry("");
    std::vector<Json> cells;
    // Row 0 holds one 6-column name cell; row 1 holds three 2-column headings at columns 0, 2 and
    // 4.
    cells.push_back(boxed(spanning(cell(0, 0, { label("NAME OF RECIPE"), empty }), 1, 6), STRONG_COLOR, STRONG_BORDER));
    int column = 0;
    for (const char *heading : { "CATEGORY", "PREP TIME", "COOK TIME" }) {
        cells.push_back(boxed(spanning(cell(1, column, { label(heading), empty }), 1, 2), STRONG_COLOR, STRONG_BORDER));
        column += 2;
    }
    // These headings have no bottom edge, so they run into the ruled lines beneath them.
    cells.push_back(sides(spanning(cell(2, 0, { label("INGREDIENTS") }), 1, 2),
        { { "top", strong }, { "left", strong }, { "right", strong } }));
    cells.push_back(sides(spanning(cell(2, 2, { label("DIRECTIONS") }), 1, 4),
        { { "top", strong }, { "left", strong }, { "right", strong } }));
    for (int row = 3; row < ROWS; ++row) {
        if (row < NOTES_ROW) {
            cells.push_back(
                sides(spanning(cell(row, 0), 1, 2), { { "left", strong }, { "right", strong }, { "bottom", line } }));
        } else if (row == NOTES_ROW) {
            std::vector<Json> notes { label("NOTES") };
            // The notes label is followed by 8 empty paragraphs to give writing space.
            notes.insert(notes.end(), 8, empty);
            cells.push_back(
                boxed(spanning(cell(row, 0, std::move(notes)), ROWS - NOTES_ROW, 2), STRONG_COLOR, STRONG_BORDER));
        }
        // Only the last directions row gets the strong bottom edge that closes the box.
        const bool last = row == ROWS - 1;
        cells.push_back(sides(spanning(cell(row, 2), 1, 4),
            { { "left", strong }, { "right", strong }, { "bottom", last ? strong : line } }));
    }
    // Four widths of 16.67 and two of 16.66 add up to 100 percent.
    return table(ROWS, 6, { 16.67, 16.66, 16.67, 16.66, 16.67, 16.67 }, 65, std::move(cells));
}

} // namespace ombrine
