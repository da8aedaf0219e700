/*
 * Tests the table controls through the TableTest fixture's editor: each row, column, merge and
 * split command with undo and redo as single steps, which menu entries are enabled, deleting a
 * table without disturbing the paragraphs around it, inserting tables within limits, Tab and
 * Shift+Tab movement, shading, column weight parsing and the properties dialog. described() gives
 * the table as JSON for exact checks, and the state() values taken before and after a command are
 * what undo and redo must reproduce.
 */
#include "table_fixture.h"

#include <QMenu>

namespace ombrine::test {
namespace {

// ---- the nine commands -------------------------------------------------------

// A 2 x 3 table, widths 50/25/25, whose second row ends in a cell spanning
// two columns; the caret (or selection) is set by each case.
struct CommandCase
{
    // The label names the test case; name is passed to controls->command.
    const char *label;
    const char *name;
    // to_row and to_column stay -1 for a caret case; otherwise the cells from (row, column) to
    // them are selected.
    int row, column, to_row = -1, to_column = -1;
    // Expected rows, columns and described cell count after the command; a merged cell counts
    // once.
    int rows, columns;
    std::vector<double> widths; // after, rounded to 0.01
    int cells;
};

class TableCommand : public TableTest, public ::testing::WithParamInterface<CommandCase>
{
};

TEST_P(TableCommand, ChangesTheTableAndUndoesInOneStep)
{
    const CommandCase &c = GetParam();
    // Row 1's cell at column 1 spans two columns, so the table starts with 5 cells: 3 in row 0 and
    // 2 in row 1.
    install_table(table_blocks(2, 3, { 50, 25, 25 },
        Json::array({ { { "row", 1 }, { "column", 1 }, { "rowSpan", 1 }, { "columnSpan", 2 } } })));
    ASSERT_NE(table(), nullptr);
    if (c.to_row >= 0)
        select_cells(c.row, c.column, c.to_row, c.to_column);
    else
        caret_in(c.row, c.column);
    const std::vector<std::string> before = state();

    ASSERT_TRUE(controls->command(QString::fromLatin1(c.name)));
    const Json after = described();
    EXPECT_EQ(after["rows"], c.rows);
    EXPECT_EQ(after["columns"], c.columns);
    EXPECT_EQ(rounded_widths(after), c.widths);
    EXPECT_EQ(after["cells"].size(), std::size_t(c.cells));
    // A bordered table never grows an unbordered cell.
    for (const Json &cell : after["cells"]) {
        for (const char *side : { "top", "bottom", "left", "right" })
            EXPECT_EQ(cell[side]["border"], 15) << cell.dump();
    }
    // The changed table must still save, and one undo and one redo must bring back the exact
    // snapshots.
    EXPECT_NO_THROW(saved());
    const std::vector<std::string> changed = state();

    editor->undo();
    EXPECT_EQ(state(), before);
    editor->redo();
    EXPECT_EQ(state(), changed);
}

// A new column copies its neighbour's width and all are rescaled to 100: Left beside a 25 gives
// 50+25+25+25=125, so 40/20/20/20; Right beside the 50 gives 150, so 33.33/33.33/16.67/16.67.
// Deleting row 0 leaves row 1's 2 cells; deleting column 0 leaves 25/25, rescaled to 50/50, with 3
// cells. Merging (0,0) to (1,0) gives 4 cells, splitting the spanning cell 6.
INSTANTIATE_TEST_SUITE_P(Commands, TableCommand,
    ::testing::Values(CommandCase { "RowAbove", "above", 1, 0, -1, -1, 3, 3, { 50, 25, 25 }, 8 },
        CommandCase { "RowBelowAppends", "below", 1, 1, -1, -1, 3, 3, { 50, 25, 25 }, 8 },
        CommandCase { "ColumnLeft", "left", 0, 1, -1, -1, 2, 4, { 40, 20, 20, 20 }, 7 },
        CommandCase { "ColumnRight", "right", 0, 0, -1, -1, 2, 4, { 33.33, 33.33, 16.67, 16.67 }, 7 },
        CommandCase { "DeleteRow", "delete_row", 0, 2, -1, -1, 1, 3, { 50, 25, 25 }, 2 },
        CommandCase { "DeleteColumn", "delete_column", 0, 0, -1, -1, 2, 2, { 50, 50 }, 3 },
        CommandCase { "MergeSelection", "merge", 0, 0, 1, 0, 2, 3, { 50, 25, 25 }, 4 },
        CommandCase { "SplitMergedCell", "split", 1, 1, -1, -1, 2, 3, { 50, 25, 25 }, 6 }),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(TableTest, RowAndColumnInsertsCopyTheNeighboursShadingAndAlignment)
{
    // Row 1 is shaded first; a row is then added below and a column to the right from cell (1,1),
    // so the new cells in rows 1 and 2 take that shading while row 0's new cell stays plain. The
    // widths 50/50 plus a copied 50 rescale to thirds.
    install_table(table_blocks(2, 2, { 50, 50 }));
    select_cells(1, 0, 1, 1);
    ASSERT_TRUE(controls->shade(QColor("#336699")));
    caret_in(1, 1);
    ASSERT_TRUE(controls->command(QStringLiteral("below")));
    ASSERT_TRUE(controls->command(QStringLiteral("right")));
    const Json after = described();
    for (const Json &cell : after["cells"]) {
        if (cell["row"].get<int>() >= 1)
            EXPECT_EQ(value_or(cell, "background", Json()), "#336699") << cell.dump();
        else
            EXPECT_FALSE(cell.contains("background")) << cell.dump();
        EXPECT_EQ(cell["vertical"], 4);
    }
    EXPECT_EQ(rounded_widths(after), (std::vector<double> { 33.33, 33.33, 33.33 }));
}

TEST_F(TableTest, SplitCellsSplitsEveryMergedCellSelected)
{
    install_table(table_blocks(3, 3, { 40, 30, 30 },
        Json::array({ { { "row", 0 }, { "column", 0 }, { "rowSpan", 2 }, { "columnSpan", 1 } },
            { { "row", 0 }, { "column", 1 }, { "rowSpan", 1 }, { "columnSpan", 2 } } })));
    // Selecting the whole 3 by 3 table splits both the two-row merge and the two-column merge,
    // leaving 9 single cells.
    select_cells(0, 0, 2, 2);
    ASSERT_TRUE(controls->command(QStringLiteral("split")));
    for (const Json &cell : described()["cells"]) {
        EXPECT_EQ(cell["rowSpan"], 1) << cell.dump();
        EXPECT_EQ(cell["columnSpan"], 1) << cell.dump();
    }
    EXPECT_EQ(described()["cells"].size(), 9u);
    const Project project = saved();
    // Every block of the saved project, including the paragraphs made by splitting, must have a
    // distinct id.
    std::set<std::string> ids;
    for (const Json &block : project.blocks)
        EXPECT_TRUE(ids.insert(block["id"].get<std::string>()).second);
}

TEST_F(TableTest, MergeAndSplitAreOnlyOfferedWhenTheyApply)
{
    install_table(table_blocks(
        2, 2, { 50, 50 }, Json::array({ { { "row", 1 }, { "column", 0 }, { "rowSpan", 1 }, { "columnSpan", 2 } } })));
    // Builds the context menu afresh and reports whether the entry with this exact title is
    // enabled; a missing title counts as a failure.
    const auto enabled = [&](const char *title) {
        QMenu menu;
        controls->menu(menu);
        for (QAction *action : menu.actions()) {
            if (action->text() == QString::fromUtf8(title))
                return action->isEnabled();
        }
        ADD_FAILURE() << title;
        return false;
    };
    // A caret in one cell offers neither merge nor split, and the merge command itself is refused;
    // a two-cell selection enables merge, and a caret in the spanning cell enables split.
    caret_in(0, 0);
    EXPECT_FALSE(enabled("Merge Cells"));
    EXPECT_FALSE(enabled("Split Cells"));
    EXPECT_TRUE(enabled("Delete Table"));
    EXPECT_FALSE(controls->command(QStringLiteral("merge")));
    select_cells(0, 0, 0, 1);
    EXPECT_TRUE(enabled("Merge Cells"));
    caret_in(1, 0);
    EXPECT_TRUE(enabled("Split Cells"));

    QMenu menu;
    controls->menu(menu);
    QStringList titles;
    for (QAction *action : menu.actions())
        titles << action->text();
    // The empty title is the separator between the structure commands and the shading and
    // properties entries.
    EXPECT_EQ(titles,
        (QStringList { "Insert Row Above", "Insert Row Below", "Insert Column Left", "Insert Column Right",
            "Delete Row", "Delete Column", "Delete Table", "Merge Cells", "Split Cells", "", "Cell Shading…",
            "Clear Cell Shading", "Table Properties…" }));

    // In read-only mode Delete Table is disabled and the command is refused, so the table stays.
    editor->read_only = true;
    EXPECT_FALSE(enabled("Delete Table"));
    EXPECT_FALSE(controls->command(QStringLiteral("delete_table")));
    EXPECT_NE(table(), nullptr);
}

// ---- Delete Table ------------------------------------------------------------

struct DeleteCase
{
    const char *label;
    bool before, after;
    std::vector<QString> texts;
};

class DeleteTable : public TableTest, public ::testing::WithParamInterface<DeleteCase>
{
};

// Regression for issue 17: the paragraphs around the table were joined.
TEST_P(DeleteTable, LeavesTheParagraphsAroundItUntouched)
{
    const DeleteCase &c = GetParam();
    std::vector<Json> blocks;
    // The table gets an optional centred paragraph before it and an optional right-aligned one
    // after; ids of non-empty paragraphs outside the table are remembered by their text.
    if (c.before)
        blocks.push_back(paragraph("Middle", { { "paragraph", { { "alignment", 4 } } } }));
    for (const Json &cell : table_blocks(2, 2, { 50, 50 }))
        blocks.push_back(cell);
    if (c.after)
        blocks.push_back(paragraph("After.", { { "paragraph", { { "alignment", 2 } } } }));
    install(blocks);
    std::map<QString, QString> ids; // text -> id
    for (QTextBlock each = editor->document->begin(); each.isValid(); each = each.next())
        if (!QTextCursor(each).currentTable() && !each.text().isEmpty())
            ids[each.text()] = block_id(each);
    // After deletion this cursor must still select "After", in a block still aligned right.
    QTextCursor note = editor->document->find(QStringLiteral("After"));
    const std::vector<std::string> before = state();

    caret_in(1, 1);
    ASSERT_TRUE(controls->command(QStringLiteral("delete_table")));
    EXPECT_EQ(table(), nullptr);
    // Kept paragraphs must keep their ids and alignment; where the table began or ended the
    // document, an empty paragraph takes its place, as the expected texts show.
    EXPECT_EQ(texts(*editor->document), c.texts);
    for (QTextBlock each = editor->document->begin(); each.isValid(); each = each.next()) {
        if (ids.count(each.text()))
            EXPECT_EQ(block_id(each), ids[each.text()]) << each.text().toStdString();
    }
    if (c.after) {
        EXPECT_EQ(note.selectedText(), QStringLiteral("After"));
        EXPECT_EQ(editor->document->findBlock(note.position()).blockFormat().alignment(), Qt::AlignRight);
    }
    if (c.before)
        EXPECT_EQ(editor->document->begin().blockFormat().alignment(), Qt::AlignHCenter);
    EXPECT_NO_THROW(saved());

    editor->undo();
    EXPECT_EQ(state(), before);
}

INSTANTIATE_TEST_SUITE_P(Places, DeleteTable,
    ::testing::Values(DeleteCase { "Between", true, true, { "Middle", "After." } },
        DeleteCase { "AtTheStart", false, true, { "", "After." } },
        DeleteCase { "AtTheEnd", true, false, { "Middle", "" } }),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(TableTest, DeletingEveryRowOrColumnDeletesOnlyTheTable)
{
    // The expected texts show the table sits between Middle and After., so deleting all rows or
    // all columns removes the table and leaves exactly those two paragraphs.
    for (const char *command : { "delete_row", "delete_column" }) {
        install_table(table_blocks(2, 2, { 50, 50 }));
        select_cells(0, 0, 1, 1);
        ASSERT_TRUE(controls->command(QString::fromLatin1(command)));
        EXPECT_EQ(table(), nullptr) << command;
        EXPECT_EQ(texts(*editor->document), (std::vector<QString> { "Middle", "After." })) << command;
    }
}

// ---- insertion ---------------------------------------------------------------

TEST_F(TableTest, InsertMakesABorderedTableWithTheCaretInTheFirstCell)
{
    install({ paragraph("Before.") });
    // The caret goes to the end of "Before.", offset 7.
    place(0, 7);
    // A 4 by 3 table gets three equal columns of 33.33 percent.
    ASSERT_TRUE(controls->insert(4, 3));
    ASSERT_NE(table(), nullptr);
    const Json made = described();
    EXPECT_EQ(made["rows"], 4);
    EXPECT_EQ(rounded_widths(made), (std::vector<double> { 33.33, 33.33, 33.33 }));
    std::set<QString> ids;
    for (const QTextTableCell &cell : cells(table())) {
        // Described cells are listed row by row, so cell (r, c) of this 3-column table is at index
        // r*3 + c.
        const Json format = made["cells"][std::size_t(cell.row() * 3 + cell.column())];
        EXPECT_EQ(format["vertical"], 4);
        for (const char *side : { "top", "bottom", "left", "right" })
            EXPECT_EQ(format[side]["border"], 15);
        const QTextBlock first = editor->document->findBlock(cell.firstPosition());
        EXPECT_EQ(first.blockFormat().textIndent(), 0);
        EXPECT_EQ(first.blockFormat().lineHeight(), 100);
        EXPECT_EQ(first.charFormat().font().family(), QStringLiteral("EB Garamond"));
        // Each cell's first paragraph must get its own non-empty id, with no first-line indent,
        // line height 100 and the expected font family.
        EXPECT_TRUE(ids.insert(block_id(first)).second);
        EXPECT_FALSE(block_id(first).isEmpty());
    }
    const QTextTableCell caret = table()->cellAt(editor->cursor);
    EXPECT_EQ(caret.row(), 0);
    EXPECT_EQ(caret.column(), 0);
    EXPECT_NO_THROW(saved());
    editor->undo();
    EXPECT_EQ(table(), nullptr);
}

TEST_F(TableTest, InsertIsRefusedInsideATableAndOutsideItsLimits)
{
    install({ paragraph("Before.") });
    // Zero or more than 100 rows, and zero or more than 20 columns, are refused; 100 by 20 is
    // accepted.
    for (const auto &[rows, columns] : { std::pair { 0, 3 }, { 101, 3 }, { 4, 0 }, { 4, 21 } })
        EXPECT_FALSE(controls->insert(rows, columns)) << rows << "x" << columns;
    EXPECT_EQ(table(), nullptr);
    EXPECT_TRUE(controls->insert(100, 20));
    const std::vector<std::string> before = state();
    // The caret is now inside the new table, so a further insert is refused and changes nothing.
    EXPECT_FALSE(controls->insert(2, 2));
    EXPECT_EQ(state(), before);
}

// ---- Tab ---------------------------------------------------------------------

TEST_F(TableTest, TabWalksTheCellsAndGrowsTheTableInTheLastOne)
{
    install_table(table_blocks(2, 2, { 50, 50 }));
    // Tab from (0,0) moves to (0,1) and selects its text; a second Tab goes on and Shift+Tab comes
    // back to (0,1).
    caret_in(0, 0);
    key(Qt::Key_Tab);
    EXPECT_EQ(table()->cellAt(editor->cursor).column(), 1);
    EXPECT_EQ(editor->cursor.selectedText(), QStringLiteral("r0c1"));
    key(Qt::Key_Tab);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(editor->cursor.selectedText(), QStringLiteral("r0c1"));

    // Tab in the last cell adds a third row and puts the caret in its first cell; every cell keeps
    // bottom border 15, and one undo removes the row again.
    caret_in(1, 1);
    const std::vector<std::string> before = state();
    key(Qt::Key_Tab);
    EXPECT_EQ(table()->rows(), 3);
    const QTextTableCell now = table()->cellAt(editor->cursor);
    EXPECT_EQ(now.row(), 2);
    EXPECT_EQ(now.column(), 0);
    for (const Json &cell : described()["cells"])
        EXPECT_EQ(cell["bottom"]["border"], 15);
    EXPECT_NO_THROW(saved());
    editor->undo();
    EXPECT_EQ(state(), before);
}

TEST_F(TableTest, ShiftTabInTheFirstCellLeavesTheTableBeforeIt)
{
    install_table(table_blocks(2, 2, { 50, 50 }));
    // Shift+Tab in the first cell leaves the table with the caret at the end of Middle, offset 6.
    caret_in(0, 0);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(editor->cursor.currentTable(), nullptr);
    EXPECT_EQ(editor->cursor.block().text(), QStringLiteral("Middle"));
    EXPECT_EQ(editor->cursor.positionInBlock(), 6);
    // Outside a table Tab is text again.
    key(Qt::Key_Tab);
    EXPECT_EQ(editor->cursor.block().text(), QStringLiteral("Middle\t"));
}

// ---- shading and properties --------------------------------------------------

TEST_F(TableTest, ShadingColoursTheSelectedCellsAndClearsThem)
{
    install_table(table_blocks(2, 2, { 50, 50 }));
    QColor offered;
    // The dialog is replaced by a lambda that records the colour it is offered and returns
    // #e8eef4; with nothing shaded yet, the offered colour must already be #e8eef4.
    controls->dialogs.shading = [&](const QColor &initial) {
        offered = initial;
        return QColor("#e8eef4");
    };
    select_cells(0, 0, 0, 1);
    controls->shade_dialog();
    EXPECT_EQ(offered, QColor("#e8eef4"));
    // Only the row 0 cells were selected, so only they gain a background.
    for (const Json &cell : described()["cells"])
        EXPECT_EQ(cell.contains("background"), cell["row"] == 0) << cell.dump();
    const std::vector<std::string> shaded = state();
    caret_in(0, 1);
    // An invalid QColor clears shading, here only in the caret cell (0,1); undo then brings back
    // the shaded snapshot.
    ASSERT_TRUE(controls->shade(QColor()));
    EXPECT_FALSE(described()["cells"][1].contains("background"));
    EXPECT_TRUE(described()["cells"][0].contains("background"));
    editor->undo();
    EXPECT_EQ(state(), shaded);
}

struct WeightsCase
{
    const char *label;
    const char *text;
    bool accepted;
};

class Weights : public ::testing::TestWithParam<WeightsCase>
{
};

TEST_P(Weights, AreOnePositiveNumberPerColumn)
{
    // With 3 columns, only three comma-separated finite numbers above 0 and at most 100000 are
    // accepted, spaces around them allowed; the cases below mark each edge.
    EXPECT_EQ(parse_weights(QString::fromUtf8(GetParam().text), 3).has_value(), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Texts, Weights,
    ::testing::Values(WeightsCase { "ThreeOneOne", "3, 1, 1", true },
        WeightsCase { "Decimals", " 0.5,2.25 ,100000", true }, WeightsCase { "Empty", "", false },
        WeightsCase { "Letters", "abc", false }, WeightsCase { "Zero", "0, 1, 1", false },
        WeightsCase { "Negative", "-1, 1, 1", false }, WeightsCase { "Overflow", "1e400, 1, 1", false },
        WeightsCase { "NotANumber", "nan, 1, 1", false }, WeightsCase { "Infinite", "inf, 1, 1", false },
        WeightsCase { "TooLarge", "100001, 1, 1", false }, WeightsCase { "TooFew", "3, 1", false },
        WeightsCase { "TooMany", "1, 1, 1, 1", false }, WeightsCase { "EmptyPart", "1,,1", false }),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(TableTest, PropertiesChangeOnlyWhatTheWriterChanged)
{
    install_table(table_blocks(2, 3, { 50, 25, 25 }));
    // The width is set to 66.7 percent directly on the live table, so the properties must read it
    // back unchanged.
    QTextTableFormat format = table()->format();
    format.setWidth(QTextLength(QTextLength::PercentageLength, 66.7));
    table()->setFormat(format);
    caret_in(0, 0);
    const TableProperties before = controls->current_properties();
    EXPECT_DOUBLE_EQ(before.width, 66.7);
    EXPECT_EQ(before.weights, QStringLiteral("50.000, 25.000, 25.000"));
    EXPECT_DOUBLE_EQ(before.padding, 3); // 60 twips
    const std::vector<std::string> unchanged = state();

    // Only alignment, weights, borders, thickness and vertical alignment differ from the values
    // read back.
    TableProperties chosen = before;
    chosen.alignment = 4;
    chosen.weights = QStringLiteral("3, 1, 1");
    chosen.borders = QStringLiteral("outer");
    chosen.thickness = 1.5;
    chosen.vertical = 5;
    ASSERT_TRUE(controls->apply_properties(before, chosen));
    const Json after = described();
    // The width stays a percentage length of 66.7, and weights 3:1:1 become 60/20/20.
    EXPECT_EQ(after["width"], Json::array({ 2, 66.7 }));
    EXPECT_EQ(after["alignment"], 4);
    EXPECT_EQ(rounded_widths(after), (std::vector<double> { 60, 20, 20 }));
    const Json &corner = after["cells"][0];
    // With outer borders at thickness 1.5, the corner cell gets 30 on its top edge and 0 on its
    // inner right edge; vertical 5 reaches the caret cell while cell 1 keeps 4.
    EXPECT_EQ(corner["top"]["border"], 30);
    EXPECT_EQ(corner["right"]["border"], 0);
    EXPECT_EQ(corner["vertical"], 5);
    EXPECT_EQ(after["cells"][1]["vertical"], 4);
    EXPECT_NO_THROW(saved());
    editor->undo();
    EXPECT_EQ(state(), unchanged);

    // Two weights for three columns are refused, and the table stays as it was.
    chosen = before;
    chosen.weights = QStringLiteral("3, 1");
    EXPECT_FALSE(controls->apply_properties(before, chosen));
    EXPECT_EQ(state(), unchanged);
}

} // namespace
} // namespace ombrine::test
