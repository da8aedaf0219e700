/*
 * Builds the JSON blocks of a table: one paragraph block for each cell that starts at a grid
 * position. Each block is tagged with the shared table id and its row and column, and the first
 * block also carries the whole table spec with the cell formats.
 */
#pragma once

#include "editor/editing_fixture.h"

#include <string>
#include <vector>

namespace ombrine::test {

// Blocks of a table with a cell text "r<row>c<column>" in every cell that
// starts at its grid position; every edge 1 px (15 twips) "#606060".
inline std::vector<Json> table_blocks(int rows, int columns, std::vector<double> widths, Json merged = Json::array())
{
    Json edge = { { "border", 15 }, { "style", 3 }, { "color", "#606060" } };
    Json formats = Json::array();
    // Marks grid positions covered by a merge, so only a merge's top-left cell gets a format and a
    // block.
    std::vector<std::vector<bool>> covered(std::size_t(rows), std::vector<bool>(std::size_t(columns), false));
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            if (covered[std::size_t(row)][std::size_t(column)])
                continue;
            Json cell = { { "row", row }, { "column", column }, { "vertical", 4 } };
            for (const Json &merge : merged) {
                // A merge here sets the spans and covers rowSpan by columnSpan positions. For
                // example, rowSpan 2 and columnSpan 1 at (0, 0) cover (0, 0) and (1, 0).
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
        std::string text = "r";
        text += std::to_string(row);
        text += 'c';
        text += std::to_string(column);
        Json block = paragraph(text);
        // The first block's id becomes the table id, and only that block carries tableSpec.
        if (table_id.empty()) {
            table_id = block["id"];
            block["tableSpec"]
                = { { "rows", rows }, { "columns", columns }, { "widths", lengths }, { "cells", formats } };
        }
        block["tableCell"] = { { "tableId", table_id }, { "row", row }, { "column", column } };
        blocks.push_back(block);
    }
    return blocks;
}

} // namespace ombrine::test
