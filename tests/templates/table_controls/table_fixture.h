#pragma once

#include "editor/editing_fixture.h"
#include "model/manuscript_hooks.h"
#include "model/tables.h"
#include "templates/table_controls.h"

#include <QTextTable>

#include <cmath>

namespace ombrine::test {

// Blocks of a table with a cell text "r<row>c<column>" in every cell that
// starts at its grid position; every edge 1 px (15 twips) "#606060".
inline std::vector<Json> table_blocks(int rows, int columns, std::vector<double> widths, Json merged = Json::array())
{
    Json edge = { { "border", 15 }, { "style", 3 }, { "color", "#606060" } };
    Json formats = Json::array();
    std::vector<std::vector<bool>> covered(std::size_t(rows), std::vector<bool>(std::size_t(columns), false));
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            if (covered[std::size_t(row)][std::size_t(column)])
                continue;
            Json cell = { { "row", row }, { "column", column }, { "vertical", 4 } };
            for (const Json &merge : merged) {
                if (merge["row"] == row && merge["column"] == column) {
                    cell["rowSpan"] = merge["rowSpan"];
                    cell["columnSpan"] = merge["columnSpan"];
                    for (int r = row; r < row + merge["rowSpan"].get<int>(); ++r)
                        for (int c = column; c < column + merge["columnSpan"].get<int>(); ++c)
                            covered[std::size_t(r)][std::size_t(c)] = true;
                }
            }
            for (const char *side : { "top", "bottom", "left", "right" })
                cell[side] = edge;
            formats.push_back(cell);
        }
    }
    Json lengths = Json::array();
    for (double width : widths)
        lengths.push_back(Json::array({ 2, width }));
    std::vector<Json> blocks;
    std::string table_id;
    for (const Json &cell : formats) {
        const int row = cell["row"], column = cell["column"];
        Json block = paragraph("r" + std::to_string(row) + "c" + std::to_string(column));
        if (table_id.empty()) {
            table_id = block["id"];
            block["tableSpec"] = { { "rows", rows }, { "columns", columns }, { "widths", lengths }, { "cells", formats } };
        }
        block["tableCell"] = { { "tableId", table_id }, { "row", row }, { "column", column } };
        blocks.push_back(block);
    }
    return blocks;
}

inline std::vector<double> rounded_widths(const Json &spec)
{
    std::vector<double> widths;
    for (const Json &width : spec["widths"])
        widths.push_back(std::round(width[1].get<double>() * 100) / 100);
    return widths;
}

class TableTest : public EditingTest
{
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        controls = std::make_unique<TableControls>(*editor);
    }
    void TearDown() override { controls.reset(); }

    // "Middle", the table, "After.".
    void install_table(const std::vector<Json> &table)
    {
        std::vector<Json> blocks = { paragraph("Middle") };
        blocks.insert(blocks.end(), table.begin(), table.end());
        blocks.push_back(paragraph("After."));
        install(blocks);
    }

    QTextTable *table(std::size_t index = 0) const
    {
        const std::vector<QTextTable *> found = tables(editor->document);
        return index < found.size() ? found[index] : nullptr;
    }
    Json spec() const { return table() ? ombrine::describe(table()) : Json(); }

    void caret_in(int row, int column)
    {
        editor->cursor.setPosition(table()->cellAt(row, column).firstPosition());
        editor->end_typing_group();
    }
    void select_cells(int row, int column, int to_row, int to_column)
    {
        editor->cursor.setPosition(table()->cellAt(row, column).firstPosition());
        editor->cursor.setPosition(table()->cellAt(to_row, to_column).firstPosition(), QTextCursor::KeepAnchor);
    }

    // Everything undo must bring back: paragraphs with ids and formats, and
    // every table's structure and cell formats.
    std::vector<std::string> state() const
    {
        std::vector<std::string> lines = snapshot(*editor->document);
        for (QTextTable *each : tables(editor->document))
            lines.push_back(ombrine::describe(each).dump());
        return lines;
    }

    // The document as it would be saved; throws UserError when it would not be.
    Project saved() const
    {
        CaptureOptions options;
        options.hooks = manuscript_hooks();
        Project project = capture(*editor->document, editor->project, options);
        validate(project);
        return project;
    }

    std::unique_ptr<TableControls> controls;
};

} // namespace ombrine::test
