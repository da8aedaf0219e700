/*
 * Builds WordprocessingML table fragments as strings, imports them through the test document
 * builder, and checks the blocks that result. Table cells become blocks carrying a tableCell
 * member, and the first of them also carries the whole table's tableSpec. The cell and table
 * helpers assemble the XML. members filters the imported blocks down to table cells in document
 * order, and each test indexes those cells row by row. The parameterised limits suite expects
 * oversized or empty tables to abort the import with a UserError instead of producing blocks.
 */
#include "docx_builder.h"

#include "common/errors.h"

#include <gtest/gtest.h>

namespace ombrine {
namespace {

using test::DocxParts;
using test::has_warning;
using test::import_body;
using test::import_parts;
using test::paragraph;
using test::text_of;

// Leaves out w:tcPr when no properties are given, and leaves out the paragraph when text is empty,
// so cell("") yields a bare <w:tc></w:tc>.
std::string cell(const std::string &text, const std::string &properties = {})
{
    return "<w:tc>" + (properties.empty() ? "" : "<w:tcPr>" + properties + "</w:tcPr>")
        + (text.empty() ? "" : paragraph(text)) + "</w:tc>";
}

// Properties always go inside w:tblPr, even when empty. The default grid has two columns of 2000
// and 6000, so the first column is a quarter of the grid width.
std::string table(const std::string &rows, const std::string &properties = {},
    const std::string &grid = R"(<w:gridCol w:w="2000"/><w:gridCol w:w="6000"/>)")
{
    return "<w:tbl><w:tblPr>" + properties + "</w:tblPr><w:tblGrid>" + grid + "</w:tblGrid>" + rows + "</w:tbl>";
}

// Keeps only blocks that carry tableCell, in document order, so paragraphs around a table do not
// shift the indices the tests use.
std::vector<Json> members(const ImportResult &result)
{
    std::vector<Json> out;
    for (const Json &block : result.project.blocks) {
        if (block.contains("tableCell"))
            out.push_back(block);
    }
    return out;
}

TEST(WordTables, VerticalMergeGrowsTheCellAbove)
{
    // The table is two rows by two columns. The second row's first cell continues the vertical
    // merge, so its text "hidden" must not survive.
    const ImportResult result = import_body(paragraph("before")
        + table("<w:tr>" + cell("Merged", R"(<w:vMerge w:val="restart"/><w:vAlign w:val="center"/>)") + cell("B1")
            + "</w:tr><w:tr>" + cell("hidden", "<w:vMerge/>") + cell("B2") + "</w:tr>")
        + paragraph("after"));
    const auto cells = members(result);
    // Four grid positions minus the merged continuation leave three cell blocks.
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(text_of(cells[0]), "Merged");
    EXPECT_EQ(text_of(cells[1]), "B1");
    EXPECT_EQ(text_of(cells[2]), "B2");
    // Only the first cell block holds the table description; the other cells point back to it
    // through tableId, which equals that block's id.
    const Json &table_spec = cells[0]["tableSpec"];
    EXPECT_EQ(table_spec["rows"], 2);
    EXPECT_EQ(table_spec["columns"], 2);
    EXPECT_EQ(table_spec["cells"][0]["rowSpan"], 2);
    EXPECT_EQ(table_spec["cells"][0]["vertical"], 3);
    // Column widths come from the grid: 2000 out of 2000 + 6000 is 25 percent.
    EXPECT_EQ(table_spec["widths"][0][1], 25.0);
    EXPECT_EQ(cells[0]["tableCell"]["tableId"], cells[0]["id"]);
    // B2 keeps its real row and column even though the cell before it in its row was absorbed into
    // the merge.
    EXPECT_EQ(cells[2]["tableCell"]["row"], 1);
    EXPECT_EQ(cells[2]["tableCell"]["column"], 1);
    EXPECT_FALSE(cells[1].contains("tableSpec"));
    EXPECT_EQ(result.project.manifest["schemaVersion"], 2);
}

TEST(WordTables, GridBeforeLeavesAnEmptyCellAndWrappedRowsCount)
{
    // Three grid columns. The second row starts one column in, and a third row is wrapped in a
    // content control.
    const ImportResult result = import_body(
        table("<w:tr>" + cell("a") + cell("b") + R"(</w:tr><w:tr><w:trPr><w:gridBefore w:val="1"/></w:trPr>)"
                + cell("c") + "</w:tr>" + "<w:sdt><w:sdtContent><w:tr>" + cell("d") + "</w:tr></w:sdtContent></w:sdt>",
            "", R"(<w:gridCol w:w="1000"/><w:gridCol w:w="1000"/><w:gridCol w:w="1000"/>)"));
    const auto cells = members(result);
    const Json &table_spec = cells[0]["tableSpec"];
    EXPECT_EQ(table_spec["columns"], 3);
    // Nine cells means each of the 3 × 3 positions gets a block: missing trailing positions are
    // filled with empty cells, and the gridBefore slot becomes empty cell 3 at column 0.
    ASSERT_EQ(cells.size(), 9u);
    EXPECT_EQ(cells[3]["tableCell"]["column"], 0);
    EXPECT_EQ(text_of(cells[3]), "");
    EXPECT_EQ(text_of(cells[4]), "c");
    // The row inside w:sdt still counts, which gives three rows.
    EXPECT_EQ(table_spec["rows"], 3);
    EXPECT_EQ(text_of(cells[6]), "d");
}

TEST(WordTables, BordersPaddingWidthAndStyleWarning)
{
    DocxParts parts;
    // The table style supplies only an inside vertical border, and the first cell's right edge
    // inherits it.
    parts.styles = R"(<w:style w:type="table" w:styleId="Grid"><w:name w:val="Table Grid"/><w:tblPr><w:tblBorders>)"
                   R"(<w:insideV w:val="dashed" w:sz="8" w:color="00FF00"/></w:tblBorders></w:tblPr></w:style>)";
    parts.body = table("<w:tr>"
            + cell("a",
                R"(<w:tcBorders><w:top w:val="single" w:sz="32" w:color="FF0000"/>)"
                R"(<w:bottom w:val="nil"/></w:tcBorders><w:shd w:val="clear" w:fill="ABCDEF"/>)"
                R"(<w:tcMar><w:left w:w="99" w:type="dxa"/></w:tcMar>)")
            + cell("b") + "</w:tr>",
        R"(<w:tblStyle w:val="Grid"/><w:tblW w:w="99999" w:type="dxa"/><w:jc w:val="center"/>)"
        R"(<w:tblCellMar><w:top w:w="12" w:type="dxa"/></w:tblCellMar>)");
    const ImportResult result = import_parts(parts);
    const Json table_spec = members(result)[0]["tableSpec"];
    EXPECT_EQ(table_spec["width"], Json::array({ 1, 9360 }));
    EXPECT_EQ(table_spec["alignment"], 4);
    const Json &first = table_spec["cells"][0];
    // Both border widths expected here are 2.5 times the w:sz given: 32 gives 80 for the cell's
    // top, and the style's 8 gives 20 for its right.
    EXPECT_EQ(first["top"]["border"], 80);
    EXPECT_EQ(first["top"]["color"], "#ff0000");
    // The top padding falls back to the table-wide cell margin of 12, because the cell sets only
    // its left margin.
    EXPECT_EQ(first["top"]["padding"], 12);
    // A border with val nil comes out with zero width.
    EXPECT_EQ(first["bottom"]["border"], 0);
    EXPECT_EQ(first["left"]["padding"], 99);
    EXPECT_EQ(first["background"], "#abcdef");
    EXPECT_EQ(first["right"]["style"], 2); // the style's inside edge
    EXPECT_EQ(first["right"]["border"], 20);
    // Referencing a table style raises this warning even though the style's plain borders were
    // applied.
    EXPECT_TRUE(has_warning(result, "conditional Word table styles"));
}

TEST(WordTables, TablesAtBothEndsGetSeparatorParagraphs)
{
    // One row whose second cell is empty; the same table is placed twice with nothing between.
    const std::string one = table("<w:tr>" + cell("x") + cell("") + "</w:tr>");
    const ImportResult result = import_body(one + one);
    const auto &blocks = result.project.blocks;
    // Seven blocks: a separator paragraph before the first table, two cells, one paragraph between
    // the tables, two cells, and one paragraph after.
    ASSERT_EQ(blocks.size(), 7u);
    EXPECT_FALSE(blocks[0].contains("tableCell"));
    EXPECT_TRUE(blocks[1].contains("tableSpec"));
    EXPECT_FALSE(blocks[3].contains("tableCell")); // two tables never touch
    EXPECT_TRUE(blocks[4].contains("tableSpec"));
    EXPECT_FALSE(blocks[6].contains("tableCell"));
    // The empty second cell still yields a block, with a zero first-line indent.
    EXPECT_EQ(blocks[2]["paragraph"]["firstLine"], 0);
}

TEST(WordTables, NestedTableKeepsItsText)
{
    // The outer cell holds a paragraph and a whole one-row table. The inner table has one cell,
    // while the default grid has two columns.
    const ImportResult result = import_body(
        table("<w:tr><w:tc>" + paragraph("outer") + table("<w:tr>" + cell("inner") + "</w:tr>") + "</w:tc></w:tr>"));
    const auto cells = members(result);
    ASSERT_EQ(cells.size(), 3u); // outer, inner, and the empty second column
    EXPECT_EQ(text_of(cells[1]), "inner");
    // The inner cell's text is kept as a cell block at column 0.
    EXPECT_EQ(cells[1]["tableCell"]["column"], 0);
    EXPECT_TRUE(has_warning(result, "nested tables (text retained)"));
}

struct SizeCase
{
    const char *name;
    int rows;
    int columns;
};

class WordTableLimits : public testing::TestWithParam<SizeCase>
{
};

TEST_P(WordTableLimits, OversizedTableStopsTheImport)
{
    // Each row is made of `columns` empty self-closing cells, and the table is given an empty
    // grid.
    std::string row = "<w:tr>";
    for (int c = 0; c < GetParam().columns; ++c)
        row += "<w:tc/>";
    row += "</w:tr>";
    std::string rows;
    for (int r = 0; r < GetParam().rows; ++r)
        rows += row;
    // Reaching FAIL means the table was accepted; only a UserError with this exact message passes.
    try {
        import_body(table(rows, "", ""));
        FAIL() << "imported";
    } catch (const UserError &error) {
        EXPECT_STREQ(error.what(), "Word table exceeds supported dimensions");
    }
}

// columns101 and rows10001 each break one dimension. positions uses 2001 rows by 50 columns,
// 100050 positions in all. empty has no rows at all and must also be rejected.
INSTANTIATE_TEST_SUITE_P(Sizes, WordTableLimits,
    testing::Values(SizeCase { "columns101", 1, 101 }, SizeCase { "rows10001", 10001, 1 },
        SizeCase { "positions", 2001, 50 }, SizeCase { "empty", 0, 0 }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace ombrine
