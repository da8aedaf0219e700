/*
 * Tests the table model. In stored blocks, a table is a run of paragraphs in row-major order, each
 * tagged with tableCell, and the first paragraph also carries tableSpec. A parameterised table of
 * cases checks each validation rule's exact message. Further tests show that safe_save and
 * from_components refuse a broken table, and that tables survive populate, capture, save and load
 * with membership and merges intact. The rest cover a restorer keeping text from out-of-order
 * input, nested tables being refused, construct and describe reproducing a structure record, and
 * border presets.
 */
#include "mapping_support.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "model/manuscript_hooks.h"
#include "model/package.h"
#include "model/tables.h"

#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

#include <functional>

using namespace ombrine;
using ombrine::test::block;

namespace {

Json member(const std::string &table_id, int row, int column, const std::string &text = "cell")
{
    // A paragraph tagged as belonging to cell (row, column) of the table with the given id.
    Json record = block(text);
    record["tableCell"] = {{"tableId", table_id}, {"row", row}, {"column", column}};
    return record;
}

// Blocks of a rows x columns table, one paragraph per cell in row-major order.
std::vector<Json> table_blocks(int rows, int columns, Json cell_formats = Json::array())
{
    // The first cell's own id doubles as the table id, so tableCell.tableId on every cell equals
    // the first block's id; that block alone carries the dimensions and any merged-cell formats.
    std::vector<Json> blocks;
    const std::string id = uid();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column)
            blocks.push_back(member(id, row, column, QStringLiteral("r%1c%2").arg(row).arg(column).toStdString()));
    }
    blocks.front()["id"] = id;
    blocks.front()["tableSpec"] = {{"rows", rows}, {"columns", columns}, {"cells", std::move(cell_formats)}};
    return blocks;
}

Project with_tables(std::vector<std::vector<Json>> runs_of_blocks)
{
    // Schema 2 is required for tables; the SchemaOne case shows version 1 being refused. The runs
    // are concatenated in order.
    Project project = new_project("book");
    project.manifest["schemaVersion"] = 2;
    for (auto &blocks : runs_of_blocks)
        project.blocks.insert(project.blocks.end(), blocks.begin(), blocks.end());
    return project;
}

// Cell (0,0) spanning two columns, which covers cell (0,1).
Json merged_first_row() { return Json::array({{{"row", 0}, {"column", 0}, {"columnSpan", 2}}}); }

struct TableCase
{
    // Suffix of the generated test name.
    const char *name;
    // Builds the project when the test runs, so each instance gets fresh uids.
    std::function<Project()> make;
    // Exact message validate must raise.
    const char *message; // nullptr: accepted
};

const TableCase TABLE_CASES[] = {
    {"ThreeByTwoTable", [] { return with_tables({{block("before")}, table_blocks(3, 2), {block("after")}}); },
     nullptr},
    {"TwoParagraphsInOneCell",
     [] {
         // A second paragraph for cell (0,0) placed right after its first is accepted; cells may
         // hold several paragraphs.
         std::vector<Json> blocks = table_blocks(1, 2);
         blocks.insert(blocks.begin() + 1, member(blocks[0]["tableCell"]["tableId"], 0, 0, "second"));
         return with_tables({blocks});
     },
     nullptr},
    {"AdjacentTables", [] { return with_tables({table_blocks(1, 1), table_blocks(2, 1)}); }, nullptr},
    {"LargestTable",
     [] {
         // 10000 rows by 10 columns, 100000 cells in all, is accepted. Cells need no paragraph, so
         // one member for the last cell (9999, 9) is enough.
         std::vector<Json> blocks = table_blocks(1, 1);
         blocks[0]["tableSpec"]["rows"] = 10000;
         blocks[0]["tableSpec"]["columns"] = 10;
         blocks.push_back(member(blocks[0]["id"], 9999, 9));
         return with_tables({blocks});
     },
     nullptr},
    {"StructureWithoutCell",
     [] {
         // tableSpec on a block with no tableCell.
         Json stray = block("x");
         stray["tableSpec"] = {{"rows", 1}, {"columns", 1}};
         return with_tables({{stray}});
     },
     "Table structure has no cell"},
    {"MalformedTableId",
     [] {
         std::vector<Json> blocks = table_blocks(1, 1);
         blocks[0]["tableCell"]["tableId"] = "not-a-table";
         return with_tables({blocks});
     },
     "The document contains a malformed identifier (not-a-table). Original file was not changed."},
    {"Discontinuous",
     [] {
         // A plain paragraph between cells of one table splits the run.
         std::vector<Json> blocks = table_blocks(1, 2);
         return with_tables({{blocks[0]}, {block("between")}, {blocks[1]}});
     },
     "Discontinuous table"},
    {"MissingStructure",
     [] {
         std::vector<Json> blocks = table_blocks(1, 1);
         blocks[0].erase("tableSpec");
         return with_tables({blocks});
     },
     "The document's table has no \"tableSpec\" value. Original file was not changed."},
    {"NoRows",
     [] {
         std::vector<Json> blocks = table_blocks(1, 1);
         blocks[0]["tableSpec"]["rows"] = 0;
         return with_tables({blocks});
     },
     "Invalid table dimensions"},
    {"TooManyRows",
     [] {
         std::vector<Json> blocks = table_blocks(1, 1);
         blocks[0]["tableSpec"]["rows"] = 10001;
         return with_tables({blocks});
     },
     "Invalid table dimensions"},
    {"TooManyColumns",
     [] {
         std::vector<Json> blocks = table_blocks(1, 1);
         blocks[0]["tableSpec"]["columns"] = 101;
         return with_tables({blocks});
     },
     "Invalid table dimensions"},
    {"TooManyCells",
     [] {
         std::vector<Json> blocks = table_blocks(1, 1);
         // Rows and columns are each within their limits here, but the product of 110000 is
         // refused where 100000 passes.
         blocks[0]["tableSpec"]["rows"] = 10000;
         blocks[0]["tableSpec"]["columns"] = 11;
         return with_tables({blocks});
     },
     "Invalid table dimensions"},
    {"RowsAsText",
     [] {
         std::vector<Json> blocks = table_blocks(1, 1);
         // Rows given as a string are refused rather than converted.
         blocks[0]["tableSpec"]["rows"] = "1";
         return with_tables({blocks});
     },
     "Invalid table dimensions"},
    {"SpanPastEdge", [] { return with_tables({table_blocks(2, 2, {{{"row", 1}, {"column", 1}, {"rowSpan", 2}}})}); },
     "Invalid merged cell"},
    {"CellOutside", [] { return with_tables({table_blocks(2, 2, {{{"row", 2}, {"column", 0}}})}); },
     "Invalid merged cell"},
    {"Overlap",
     [] {
         // (0,0) spanning two rows covers (1,0), which then also claims a two-column span.
         return with_tables({table_blocks(
             2, 2, {{{"row", 0}, {"column", 0}, {"rowSpan", 2}}, {{"row", 1}, {"column", 0}, {"columnSpan", 2}}})});
     },
     "Overlapping table cells"},
    {"ParagraphInCoveredCell", [] { return with_tables({table_blocks(2, 2, merged_first_row())}); },
     "Invalid cell paragraph"},
    {"ParagraphOutsideTable",
     [] {
         std::vector<Json> blocks = table_blocks(1, 1);
         // Column 1 does not exist in a one-column table.
         blocks.push_back(member(blocks[0]["id"], 0, 1));
         return with_tables({blocks});
     },
     "Invalid cell paragraph"},
    {"CellsOutOfOrder",
     [] {
         std::vector<Json> blocks = table_blocks(2, 2);
         // Swapping (0,1) and (1,0) breaks row-major order.
         std::swap(blocks[1], blocks[2]);
         return with_tables({blocks});
     },
     "Table paragraphs are out of order"},
    {"CellRevisited",
     [] {
         std::vector<Json> blocks = table_blocks(1, 2);
         // Returning to (0,0) after (0,1) counts as out of order even though the cell exists.
         blocks.push_back(member(blocks[0]["id"], 0, 0, "late"));
         return with_tables({blocks});
     },
     "Table paragraphs are out of order"},
    {"SchemaOne",
     [] {
         Project project = with_tables({table_blocks(1, 1)});
         project.manifest["schemaVersion"] = 1;
         return project;
     },
     "Tables require document schema 2"},
};

class TableValidation : public ::testing::TestWithParam<TableCase>
{};

TEST_P(TableValidation, FirstBrokenRuleGivesItsMessage)
{
    const Project project = GetParam().make();
    const char *expected = GetParam().message;
    try {
        validate(project);
        // The case passes only if acceptance was expected; messages are compared exactly, so only
        // the first broken rule is reported.
        EXPECT_EQ(expected, nullptr) << "accepted";
    } catch (const UserError &error) {
        ASSERT_NE(expected, nullptr) << error.what();
        EXPECT_EQ(error.message().toStdString(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, TableValidation, ::testing::ValuesIn(TABLE_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TableValidation, BadTableNeitherSavesNorLoadsAndLeavesTheFileAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("book.omd");
    Project good = with_tables({{block("intro")}, table_blocks(2, 2)});
    safe_save(path, good);
    const QByteArray before = read_whole_file(path);

    Project bad = good;
    // Blocks 2 and 3 are cells (0,1) and (1,0), so the swap breaks row-major order, and safe_save
    // refuses it before touching the file.
    std::swap(bad.blocks[2], bad.blocks[3]);
    try {
        safe_save(path, bad);
        FAIL() << "saved";
    } catch (const UserError &error) {
        EXPECT_EQ(error.message(), "Table paragraphs are out of order");
    }
    EXPECT_EQ(read_whole_file(path), before);

    // A crafted package whose order lists the table's cells out of order.
    Components parts = components(good);
    for (auto &[name, bytes] : parts) {
        if (name == "document/order.json") {
            // The order component holds the block sequence; swapping entries 2 and 3 gives the
            // same out-of-order table, and from_components must refuse it with the same message.
            Json order = parse_json(bytes, name);
            std::swap(order[2], order[3]);
            bytes = encoded(order);
        }
    }
    try {
        from_components(ComponentMap(parts.begin(), parts.end()));
        FAIL() << "loaded";
    } catch (const UserError &error) {
        EXPECT_EQ(error.message(), "Table paragraphs are out of order");
    }
    EXPECT_EQ(read_whole_file(path), before);
}

// A document holding `project`, populated and captured with the style and table hooks.
struct LiveTables
{
    // The project is kept so capture can use it as the previous project.
    explicit LiveTables(const Project &project) : stored(project)
    {
        test::ensure_fonts();
        populate(document, project, manuscript_hooks());
    }
    Project captured()
    {
        CaptureOptions options;
        options.hooks = manuscript_hooks();
        return capture(document, stored, options);
    }
    std::vector<QString> texts() const
    {
        std::vector<QString> all;
        // Iterating document blocks also visits paragraphs inside table cells, in document order.
        for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
            all.push_back(b.text());
        return all;
    }

    QTextDocument document;
    Project stored;
};

// Reduces each block to its first run's text (empty when it has no runs) and its table keys,
// ignoring all other fields, so two captures can be compared on membership alone.
std::vector<Json> membership_of(const Project &project)
{
    std::vector<Json> found;
    for (const Json &b : project.blocks) {
        Json keys = Json::object();
        for (const char *key : {"tableCell", "tableSpec"}) {
            if (b.contains(key))
                keys[key] = b[key];
        }
        found.push_back({{"text", b["runs"].empty() ? std::string() : b["runs"][0].value("text", std::string())}, {"keys", keys}});
    }
    return found;
}

TEST(TableRoundTrip, SaveLoadKeepsStructureMembershipAndMergedCells)
{
    // A 2x3 table with (0,0) merged across two columns. The block for the covered cell is removed
    // and a second paragraph is added to (0,0). With before and after, that makes 8 blocks.
    std::vector<Json> table = table_blocks(2, 3, Json::array({{{"row", 0}, {"column", 0}, {"columnSpan", 2}}}));
    table.erase(table.begin() + 1); // (0, 1) is covered by the merge
    table.insert(table.begin() + 1, member(table[0]["id"], 0, 0, "second paragraph"));
    const Project original = with_tables({{block("before")}, table, {block("after")}});
    validate(original);

    LiveTables first(original);
    ASSERT_EQ(tables(&first.document).size(), 1u);
    QTextTable *live = tables(&first.document).front();
    // The merge from tableSpec is rebuilt as a real Qt column span.
    EXPECT_EQ(live->cellAt(0, 0).columnSpan(), 2);
    const Project captured = first.captured();
    validate(captured);

    QTemporaryDir dir;
    const QString path = dir.filePath("table.omd");
    safe_save(path, captured);
    const Project loaded = load(path);
    LiveTables second(loaded);
    // A second populate and capture from the loaded file must give the same membership, including
    // table ids.
    const Project again = second.captured();

    const std::vector<Json> expected = membership_of(captured);
    EXPECT_EQ(membership_of(again), expected);
    ASSERT_EQ(captured.blocks.size(), 8u);
    // The table id is still the first cell's block id after capture, and the extra paragraph of
    // (0,0) carries tableCell only.
    EXPECT_EQ(captured.blocks[1]["tableCell"]["tableId"], captured.blocks[1]["id"]);
    EXPECT_EQ(captured.blocks[2]["tableCell"], (Json{{"tableId", captured.blocks[1]["id"]}, {"row", 0}, {"column", 0}}));
    EXPECT_FALSE(captured.blocks[2].contains("tableSpec"));
    EXPECT_EQ(captured.blocks[1]["tableSpec"]["cells"][0]["columnSpan"], 2);
    EXPECT_EQ(captured.manifest["schemaVersion"], 2);
    EXPECT_EQ(captured.blocks.back()["runs"][0]["text"], "after");
}

TEST(TableRoundTrip, TableAtTheStartAndAdjacentTablesStaySeparate)
{
    const Project original = with_tables({table_blocks(1, 2), table_blocks(2, 1), {block("after")}});
    LiveTables live(original);
    const std::vector<QTextTable *> found = tables(&live.document);
    ASSERT_EQ(found.size(), 2u);
    // No frames inside the first table shows the second table was not nested in it.
    EXPECT_TRUE(found[0]->childFrames().isEmpty());
    EXPECT_EQ(found[1]->cellAt(1, 0).firstCursorPosition().block().text(), "r1c0");
    EXPECT_EQ(live.document.lastBlock().text(), "after");

    const Project captured = live.captured();
    validate(captured);
    std::vector<std::string> ids;
    for (const Json &b : captured.blocks) {
        if (b.contains("tableCell"))
            ids.push_back(b["tableCell"]["tableId"]);
    }
    ASSERT_EQ(ids.size(), 4u);
    // The first two cell paragraphs belong to the first table and the last two to the second, with
    // distinct ids.
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_EQ(ids[2], ids[3]);

    // Qt keeps a paragraph before a leading table and between tables; once
    // captured, those paragraphs round-trip without growing.
    LiveTables again(captured);
    // Paragraphs that capture added around tables are present in captured, so a second round must
    // not add more.
    const Project recaptured = again.captured();
    EXPECT_EQ(recaptured.blocks.size(), captured.blocks.size());
    EXPECT_EQ(membership_of(recaptured), membership_of(captured));
}

TEST(TableRestore, CellsOutOfOrderNeverMergeText)
{
    // Validation refuses this; a restorer fed such blocks from elsewhere must
    // still keep every paragraph.
    std::vector<Json> blocks = table_blocks(1, 2);
    // A paragraph for (0,0) after (0,1), which validate would refuse.
    blocks.push_back(member(blocks[0]["id"], 0, 0, "late"));
    LiveTables live(with_tables({blocks, {block("after")}}));
    const std::vector<QString> texts = live.texts();
    // Every text must still appear somewhere in the document, not be merged into another
    // paragraph.
    for (const char *text : {"r0c0", "r0c1", "late", "after"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), QString(text)), texts.end()) << text;
}

TEST(TableCapture, NestedTableIsRefused)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    // The nested table is built directly through Qt, since stored blocks cannot describe one.
    QTextTable *outer = cursor.insertTable(2, 2);
    QTextCursor inner = outer->cellAt(1, 1).firstCursorPosition();
    inner.insertTable(1, 1);
    try {
        capture_membership(&document);
        FAIL() << "captured";
    } catch (const UserError &error) {
        EXPECT_EQ(error.message(), "Nested tables are not supported; use separate tables.");
    }
}

TEST(TableDescribe, ConstructThenDescribeGivesTheRecordBack)
{
    // Cell (0,0) spans both rows, so only three cells have their own format: it and the two
    // right-hand cells. Sides are given explicit borders, styles and colours, and only the top
    // side has padding.
    const Json structure = {
        {"rows", 2},
        {"columns", 2},
        {"width", {2, 50}},
        {"widths", {{1, 1440}, {0, 0}}},
        {"alignment", 4},
        {"padding", 90},
        {"spacing", 15},
        {"border", 30},
        {"borderStyle", 4},
        {"borderColor", "#123456"},
        {"collapse", false},
        {"headerRows", 1},
        {"cells",
         {{{"row", 0}, {"column", 0}, {"rowSpan", 2}, {"columnSpan", 1}, {"vertical", 3}, {"background", "#ffeedd"},
           {"top", {{"border", 15}, {"style", 2}, {"color", "#010203"}, {"padding", 45}}},
           {"bottom", {{"border", 0}, {"style", 3}, {"color", "#606060"}}},
           {"left", {{"border", 30}, {"style", 3}, {"color", "#606060"}}},
           {"right", {{"border", 0}, {"style", 3}, {"color", "#606060"}}}}}}};
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextTable *table = construct(cursor, structure);
    const Json described = describe(table);
    for (const char *key : {"rows", "columns", "width", "widths", "alignment", "padding", "spacing", "border",
                            "borderStyle", "borderColor", "collapse", "headerRows"})
        EXPECT_EQ(described[key], structure[key]) << key;
    ASSERT_EQ(described["cells"].size(), 3u); // the merged cell and the two right-hand cells
    EXPECT_EQ(described["cells"][0], structure["cells"][0]);
    // The right-hand cells get no background.
    EXPECT_FALSE(described["cells"][1].contains("background"));
    // Sides without their own border are drawn with the table's.
    EXPECT_EQ(described["cells"][1]["left"], (Json{{"border", 30}, {"style", 4}, {"color", "#123456"}}));
    // Padding is reported only for a side that set it.
    EXPECT_FALSE(described["cells"][1]["top"].contains("padding"));

    QTextDocument copy;
    QTextCursor at(&copy);
    // Building from the described record and describing again gives the same record, so describe's
    // output is a fixed point.
    EXPECT_EQ(describe(construct(at, described)), described);
}

struct BorderCase
{
    // Preset name passed to borders.
    const char *mode;
    // Visible sides of the centre cell and of the top-left cell (top, bottom, left, right).
    std::array<bool, 4> centre;
    // Visible sides of cell (0,0), in the same order as centre.
    std::array<bool, 4> corner;
};

class TableBorders : public ::testing::TestWithParam<BorderCase>
{};

TEST_P(TableBorders, PresetDrawsTheChosenSides)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    // The table starts with its own 30-wide border.
    QTextTable *table = construct(cursor, {{"rows", 3}, {"columns", 3}, {"border", 30}});
    // Applying a preset of width 2 clears the table border to 0 and draws the chosen sides on the
    // cells. The lambda counts a side as visible when its width equals 2.
    borders(table, GetParam().mode, 2);
    EXPECT_EQ(table->format().border(), 0);
    const auto sides = [&](int row, int column) {
        const QTextTableCellFormat f = table->cellAt(row, column).format().toTableCellFormat();
        return std::array<bool, 4>{f.topBorder() == 2, f.bottomBorder() == 2, f.leftBorder() == 2,
                                   f.rightBorder() == 2};
    };
    EXPECT_EQ(sides(1, 1), GetParam().centre);
    EXPECT_EQ(sides(0, 0), GetParam().corner);
    const QTextTableCellFormat corner = table->cellAt(0, 0).format().toTableCellFormat();
    // Preset sides are drawn solid in #606060.
    EXPECT_EQ(corner.topBorderBrush().color(), QColor("#606060"));
    EXPECT_EQ(corner.leftBorderStyle(), QTextFrameFormat::BorderStyle_Solid);
}

// "outer" draws only sides on the table's edge, so the centre has none and the corner has top and
// left. "inner" is the opposite: the centre has all four and the corner only bottom and right.
INSTANTIATE_TEST_SUITE_P(
    Presets, TableBorders,
    ::testing::Values(BorderCase{"all", {true, true, true, true}, {true, true, true, true}},
                      BorderCase{"outer", {false, false, false, false}, {true, false, true, false}},
                      BorderCase{"inner", {true, true, true, true}, {false, true, false, true}},
                      BorderCase{"none", {false, false, false, false}, {false, false, false, false}}),
    [](const auto &info) { return std::string(info.param.mode); });

} // namespace
