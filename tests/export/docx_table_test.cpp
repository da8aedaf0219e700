/*
 * Checks that tables become WordprocessingML the way Word expects, both through
 * `docx::export_table` directly and through a whole project exported to `word/document.xml`. The
 * direct tests build a `w:body`, pass a table structure and a text width, and read back the grid,
 * table properties and cell properties with XPath. Each cell that is not covered by a span is
 * returned in the `CellElements` map, keyed by row and column. The project tests tag paragraph
 * blocks with a `tableCell` position. The block whose id equals the table id also carries the
 * `tableSpec`. Every tagged block lands in its cell, in block order.
 */
#include "docx_fixtures.h"

#include "export/docx_table.h"

using namespace ombrine;
using namespace ombrine::test;

namespace {

// Builds a text paragraph placed at one cell of the table whose id is given; several blocks may
// share a cell.
Json member(const std::string &table, int row, int column, const std::string &text)
{
    Json paragraph = text_block(text);
    paragraph["tableCell"] = { { "tableId", table }, { "row", row }, { "column", column } };
    return paragraph;
}

// Reads one attribute from each node in document order. A node without the attribute contributes
// an empty string, so the result always has one entry per node.
std::vector<std::string> attribute_values(const pugi::xpath_node_set &nodes, const char *name)
{
    std::vector<std::string> values;
    for (const auto &found : nodes)
        values.push_back(found.node().attribute(name).value());
    return values;
}

TEST(ExportTable, PercentColumnsResolveAgainstTheTextWidth)
{
    pugi::xml_document document;
    pugi::xml_node body = document.append_child("w:body");
    // Pairs whose first element is 2 act as percentages of the text width: 20%, 30% and 50% of
    // 9360 give 1872, 2808 and 4680, as the grid check below expects.
    const Json structure = { { "rows", 1 }, { "columns", 3 }, { "widths", { { 2, 20 }, { 2, 30 }, { 2, 50 } } } };
    const docx::CellElements cells = docx::export_table(body, structure, 9360);
    EXPECT_EQ(attribute_values(document.select_nodes("//w:gridCol"), "w:w"),
        (std::vector<std::string> { "1872", "2808", "4680" }));
    EXPECT_EQ(std::string(document.select_node("//w:tblW/@w:type").attribute().value()), "pct");
    // In OOXML, `pct` widths are in fiftieths of a percent, so 5000 means the table spans the full
    // text width.
    EXPECT_EQ(std::string(document.select_node("//w:tblW/@w:w").attribute().value()), "5000");
    // The table properties must appear in this exact child order, not only be present.
    EXPECT_EQ(names_of_children(document.select_node("//w:tblPr").node()), "w:tblW w:jc w:tblLayout w:tblCellMar");
    EXPECT_EQ(cells.size(), 3u);
}

TEST(ExportTable, FixedWidthsAndMismatchedConstraintsShareEvenly)
{
    pugi::xml_document document;
    pugi::xml_node body = document.append_child("w:body");
    // The fixed table width is 4000 twips. Only one column width is given for two columns, so it
    // is dropped and 4000 is split into 2000 and 2000.
    docx::export_table(
        body, { { "rows", 1 }, { "columns", 2 }, { "width", { 1, 4000 } }, { "widths", { { 1, 1000 } } } }, 9360);
    EXPECT_EQ(
        attribute_values(document.select_nodes("//w:gridCol"), "w:w"), (std::vector<std::string> { "2000", "2000" }));
    EXPECT_EQ(std::string(document.select_node("//w:tblW/@w:type").attribute().value()), "dxa");
}

TEST(ExportTable, MergedCellsSpanAndContinueWithBordersShadingAndHeaders)
{
    pugi::xml_document document;
    pugi::xml_node body = document.append_child("w:body");
    const Json structure = { { "rows", 3 }, { "columns", 3 }, { "headerRows", 1 }, { "border", 20 },
        { "cells",
            { { { "row", 0 }, { "column", 0 }, { "columnSpan", 2 }, { "background", "#ddeeff" }, { "vertical", 3 },
                  { "top", { { "border", 80 }, { "style", 4 }, { "color", "#102030" }, { "padding", 100 } } } },
                { { "row", 1 }, { "column", 2 }, { "rowSpan", 2 }, { "vertical", 5 } } } } };
    // Each grid column is 9000 / 3 = 3000 wide, so the cell spanning two columns is expected to be
    // 6000 wide.
    const docx::CellElements cells = docx::export_table(body, structure, 9000);

    const auto rows = document.select_nodes("//w:tr");
    ASSERT_EQ(rows.size(), 3u);
    // `headerRows` of 1 marks only the first row as a repeating header. Rows without header or
    // other row properties get no `w:trPr` element at all.
    EXPECT_TRUE(rows[0].node().select_node("w:trPr/w:tblHeader"));
    EXPECT_FALSE(rows[1].node().child("w:trPr"));
    // Row 0 has three grid columns, but the first two are merged, so it has only two `w:tc`
    // elements.
    EXPECT_EQ(rows[0].node().select_nodes("w:tc").size(), 2u);

    const pugi::xml_node wide = rows[0].node().child("w:tc").child("w:tcPr");
    EXPECT_EQ(names_of_children(wide), "w:tcW w:gridSpan w:tcBorders w:shd w:tcMar w:vAlign");
    EXPECT_EQ(std::string(wide.select_node("w:tcW/@w:w").attribute().value()), "6000");
    EXPECT_EQ(std::string(wide.select_node("w:tcBorders/w:top/@w:val").attribute().value()), "double");
    // Border sizes come out at two fifths of their input: the cell's own top border of 80 gives
    // 32, and the table-wide 20 gives 8 on the sides it does not override.
    EXPECT_EQ(std::string(wide.select_node("w:tcBorders/w:top/@w:sz").attribute().value()), "32");
    // The leading `#` is stripped from colours, both for the border and for the `w:shd` fill.
    EXPECT_EQ(std::string(wide.select_node("w:tcBorders/w:top/@w:color").attribute().value()), "102030");
    EXPECT_EQ(std::string(wide.select_node("w:tcBorders/w:left/@w:sz").attribute().value()), "8");
    EXPECT_EQ(std::string(wide.select_node("w:shd/@w:fill").attribute().value()), "ddeeff");
    EXPECT_EQ(std::string(wide.select_node("w:tcMar/w:top/@w:w").attribute().value()), "100");
    EXPECT_EQ(std::string(wide.select_node("w:tcMar/w:left/@w:w").attribute().value()), "60");
    EXPECT_EQ(std::string(wide.select_node("w:vAlign/@w:val").attribute().value()), "center");

    const pugi::xml_node restart = rows[1].node().select_node("w:tc[3]/w:tcPr").node();
    EXPECT_EQ(std::string(restart.select_node("w:vMerge/@w:val").attribute().value()), "restart");
    // The cell at row 1, column 2 spans two rows. The grid position below it keeps a `w:tc` marked
    // `continue`, which still needs its own empty paragraph, since a cell with no paragraph breaks
    // the expected `w:tcPr w:p` order.
    const pugi::xml_node continued = rows[2].node().select_node("w:tc[3]").node();
    EXPECT_EQ(std::string(continued.select_node("w:tcPr/w:vMerge/@w:val").attribute().value()), "continue");
    EXPECT_EQ(names_of_children(continued), "w:tcPr w:p");

    std::vector<std::pair<int, int>> origins;
    for (const auto &[position, cell] : cells)
        origins.push_back(position);
    // Only origin cells are returned: (0,1) is covered by the column span and (2,2) by the row
    // span. The map iterates in row-then-column order.
    EXPECT_EQ(origins,
        (std::vector<std::pair<int, int>> { { 0, 0 }, { 0, 2 }, { 1, 0 }, { 1, 1 }, { 1, 2 }, { 2, 0 }, { 2, 1 } }));
    // The first bottom border in document order belongs to the merged head cell, which overrides
    // only its top edge, so it keeps the table-wide single border.
    EXPECT_EQ(
        std::string(document.select_node("//w:tc/w:tcPr/w:tcBorders/w:bottom/@w:val").attribute().value()), "single");
}

TEST(TableInDocument, ParagraphsFillTheirCellsAndEmptyCellsStillHoldAParagraph)
{
    Project project = new_project("book");
    project.manifest["schemaVersion"] = 2;
    const std::string table = uid();
    Json first = member(table, 0, 0, "Merged head");
    // The table's anchor block: its id doubles as the table id, and it alone carries the table
    // specification.
    first["id"] = table;
    first["tableSpec"]
        = { { "rows", 2 }, { "columns", 2 }, { "cells", { { { "row", 0 }, { "column", 0 }, { "columnSpan", 2 } } } } };
    project.blocks.push_back(first);
    // A second paragraph at (0,0) joins the same merged cell after "Merged head" instead of
    // starting a new cell.
    project.blocks.push_back(member(table, 0, 0, "Second paragraph"));
    project.blocks.push_back(member(table, 1, 1, "Lower right"));
    const Xml document(parts_of(project).at("word/document.xml"));

    // The body still closes with a paragraph between the table and the section properties.
    EXPECT_EQ(names_of_children(document.one("/w:document/w:body")), "w:tbl w:p w:sectPr");
    EXPECT_EQ(document.all("//w:tr[1]/w:tc/w:p").size(), 2u);
    EXPECT_EQ(document.value("//w:tr[1]/w:tc/w:p[2]/w:r/w:t"), "Second paragraph");
    // Cell (1,0) has no block, yet it still gets a paragraph.
    EXPECT_EQ(names_of_children(document.one("//w:tr[2]/w:tc[1]")), "w:tcPr w:p");
    EXPECT_EQ(document.value("//w:tr[2]/w:tc[2]/w:p/w:r/w:t"), "Lower right");
    // The text width the table is laid out on is the page less its margins.
    EXPECT_EQ(attribute_values(document.all("//w:gridCol"), "w:w"), (std::vector<std::string> { "4680", "4680" }));
}

TEST(TableInDocument, TwoTablesAroundABodyParagraph)
{
    Project project = new_project("book");
    project.manifest["schemaVersion"] = 2;
    const std::string one = uid(), two = uid();
    Json a = member(one, 0, 0, "A");
    a["tableSpec"] = { { "rows", 1 }, { "columns", 1 } };
    Json b = member(two, 0, 0, "B");
    b["tableSpec"] = { { "rows", 1 }, { "columns", 1 } };
    project.blocks = { a, text_block("Between"), b };
    const Xml document(parts_of(project).at("word/document.xml"));
    // "Between" is the first body paragraph, so no extra paragraph is added between the first
    // table and the body paragraph after it. The body still ends with a paragraph after the last
    // table.
    EXPECT_EQ(names_of_children(document.one("/w:document/w:body")), "w:tbl w:p w:tbl w:p w:sectPr");
    EXPECT_EQ(document.value("/w:document/w:body/w:p[1]/w:r/w:t"), "Between");
}

} // namespace
