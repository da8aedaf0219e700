/*
 * A gtest fixture for table-editing tests, built on the editing fixture. SetUp builds the base
 * editor first and then a TableControls bound to it, and TearDown destroys the controls. Helpers
 * install a table between two paragraphs, find tables by position, and put the caret or a cell
 * selection inside one. Others read back a table description, a state list for undo comparisons,
 * or a validated saved project.
 */
#pragma once

#include "editor/editing_fixture.h"
#include "editor/table_blocks.h"
#include "model/manuscript_hooks.h"
#include "model/tables.h"
#include "templates/table_controls.h"

#include <QTextTable>

#include <cmath>

namespace ombrine::test {

// Rounds the second element of each "widths" entry to two decimals so tests compare widths without
// float noise. For example, 0.33333 scales to 33.333, rounds to 33, then divides back to 0.33.
inline std::vector<double> rounded_widths(const Json &description)
{
    std::vector<double> widths;
    for (const Json &width : description["widths"])
        widths.push_back(std::round(width[1].get<double>() * 100) / 100);
    return widths;
}

class TableTest : public EditingTest
{
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        // Needs the *editor that the base SetUp creates, so it must come after that call.
        controls = std::make_unique<TableControls>(*editor);
    }
    void TearDown() override { controls.reset(); }

    // "Middle", the table, "After.".
    void install_table(const std::vector<Json> &table)
    {
        std::vector<Json> blocks = { paragraph("Middle") };
        // The table blocks keep their given order between the two paragraphs, so the first one
        // installed is index 0 for table().
        blocks.insert(blocks.end(), table.begin(), table.end());
        blocks.push_back(paragraph("After."));
        install(blocks);
    }

    QTextTable *table(std::size_t index = 0) const
    {
        const std::vector<QTextTable *> found = tables(editor->document);
        // An out-of-range index gives nullptr rather than throwing; described() relies on this to
        // return an empty Json when there is no table.
        return index < found.size() ? found[index] : nullptr;
    }
    Json described() const { return table() ? ombrine::describe(table()) : Json(); }

    void caret_in(int row, int column)
    {
        editor->cursor.setPosition(table()->cellAt(row, column).firstPosition());
        editor->end_typing_group();
    }
    void select_cells(int row, int column, int to_row, int to_column)
    {
        editor->cursor.setPosition(table()->cellAt(row, column).firstPosition());
        // The anchor stays at the first cell's start and the position moves to the second cell's
        // start, so the selection runs from one corner cell to the other.
        editor->cursor.setPosition(table()->cellAt(to_row, to_column).firstPosition(), QTextCursor::KeepAnchor);
    }

    // Everything undo must bring back: paragraphs with ids and formats, and
    // every table's structure and cell formats.
    std::vector<std::string> state() const
    {
        std::vector<std::string> lines = snapshot(*editor->document);
        // Table descriptions follow the paragraph snapshot in document order, so any change to a
        // table shows up as a differing line.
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
        // Validation runs after capture, so an unsaveable document surfaces as the thrown error
        // rather than as a returned project.
        validate(project);
        return project;
    }

    std::unique_ptr<TableControls> controls;
};

} // namespace ombrine::test
