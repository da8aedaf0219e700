/*
 * Tests the document templates: each template must build a project that validates, saves and loads
 * unchanged, gets fresh ids on every call, and keeps its text, styles, lists and table membership
 * when written into a QTextDocument with populate and read back with capture. Other cases pin the
 * catalogue order and notices, the error for an unknown id, and the exact content of the blank,
 * novel, recipe and printable recipe templates, laying some of them out with BookLayout to count
 * pages. The expand test shows how a table in template content becomes one paragraph per cell.
 */
#include "templates/document_templates.h"

#include "common/errors.h"
#include "layout/book_layout.h"
#include "model/fonts.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"
#include "model/package.h"
#include "model/styles.h"
#include "model/tables.h"

#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

#include <set>
#include <algorithm>
#include <map>

namespace ombrine {
namespace {

// Joins the text of every run in a block; a block without runs gives an empty string, and a run
// without text adds nothing.
std::string text_of(const Json &block)
{
    std::string text;
    for (const Json &run : value_or(block, "runs", Json::array()))
        text += value_or(run, "text", Json("")).get<std::string>();
    return text;
}

// Returns the first block whose joined run text equals the given text exactly, and throws with
// that text named when no block matches.
const Json &block_with_text(const Project &project, const std::string &text)
{
    for (const Json &block : project.blocks) {
        if (text_of(block) == text)
            return block;
    }
    throw std::runtime_error("no block \"" + text + "\"");
}

// True when any block carries a tableCell; this decides the schema version that a created document
// must declare.
bool has_table(const Project &project)
{
    return std::any_of(
        project.blocks.begin(), project.blocks.end(), [](const Json &block) { return block.contains("tableCell"); });
}

// Parameterised by template id; fonts are loaded once for the whole suite, before its first case.
class EveryTemplate : public ::testing::TestWithParam<std::string>
{
protected:
    static void SetUpTestSuite() { load_fonts(QStringLiteral(OMBRINE_SOURCE_DIR "/assets/fonts")); }
};

TEST_P(EveryTemplate, CreatesAValidDocumentThatSurvivesSaveAndLoad)
{
    const Project created = create_document(GetParam());
    EXPECT_NO_THROW(validate(created));
    EXPECT_EQ(created.manifest["documentType"], "document");
    // The schema version must be 2 exactly when the document has a table, and 1 otherwise.
    EXPECT_EQ(created.manifest["schemaVersion"], has_table(created) ? 2 : 1);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("created.omd"));
    safe_save(path, created);
    // Saving to a temporary folder and loading again must give back an equal project.
    EXPECT_EQ(load(path), created);

    // A second creation from the same template must reuse neither the project id, the revision id
    // nor any block id.
    const Project again = create_document(GetParam());
    EXPECT_NE(again.manifest["projectId"], created.manifest["projectId"]);
    EXPECT_NE(again.manifest["revisionId"], created.manifest["revisionId"]);
    std::set<std::string> first_ids;
    for (const Json &block : created.blocks)
        first_ids.insert(block["id"].get<std::string>());
    for (const Json &block : again.blocks)
        EXPECT_FALSE(first_ids.count(block["id"].get<std::string>())) << "block ids must be fresh";
}

TEST_P(EveryTemplate, StarterContentKeepsItsStylesAndTablesThroughTheLiveDocument)
{
    const Project created = create_document(GetParam());
    const Template &recipe = *find_template(GetParam());
    // A template without starter content gives an empty project with no styles table.
    if (recipe.content.empty()) {
        EXPECT_TRUE(created.blocks.empty());
        EXPECT_FALSE(created.settings.contains("styles"));
        return;
    }
    // With content, every id in IDS must be in the settings styles, stamped with the current
    // STYLES_VERSION.
    EXPECT_EQ(created.settings["stylesVersion"], STYLES_VERSION);
    for (const char *id : IDS)
        EXPECT_TRUE(created.settings["styles"].contains(id)) << id;
    for (const Json &block : created.blocks) {
        const Json &paragraph = block["paragraph"];
        // The style is looked up by styleId in the project's own settings, and the paragraph's
        // style name must match its displayName.
        const Json style = definition(paragraph["styleId"], created.settings);
        EXPECT_EQ(paragraph["style"], style["displayName"]);
        if (block["type"] == "sceneBreak") {
            EXPECT_TRUE(block["runs"].empty());
            continue;
        }
        // Any other block holds exactly one run, and every key in CHAR_KEYS must equal the style's
        // value, so no run overrides its style.
        ASSERT_EQ(block["runs"].size(), 1u);
        for (const char *key : CHAR_KEYS)
            EXPECT_EQ(block["runs"][0][key], style[key]) << key << " of \"" << text_of(block) << "\"";
    }

    // What the writer sees is what was built: populate and capture keep text,
    // styles and table membership block for block.
    QTextDocument document;
    // populate writes the project into the live document and capture reads it back with the same
    // hooks; blocks are compared by index, so both steps must keep block order.
    populate(document, created, manuscript_hooks());
    CaptureOptions options;
    options.hooks = manuscript_hooks();
    const Project captured = capture(document, created, options);
    ASSERT_EQ(captured.blocks.size(), created.blocks.size());
    for (std::size_t i = 0; i < created.blocks.size(); ++i) {
        const Json &before = created.blocks[i];
        const Json &after = captured.blocks[i];
        EXPECT_EQ(text_of(after), text_of(before)) << i;
        EXPECT_EQ(after["paragraph"]["styleId"], before["paragraph"]["styleId"]) << i;
        // A missing tableCell reads as null on both sides, so a paragraph may neither join nor
        // leave a table.
        EXPECT_EQ(value_or(after, "tableCell", Json()), value_or(before, "tableCell", Json())) << i;
        EXPECT_EQ(after.contains("list"), before.contains("list")) << i;
    }
    EXPECT_EQ(captured.manifest["schemaVersion"], created.manifest["schemaVersion"]);
}

// Ids in the order TEMPLATES holds them, which is the gallery order the catalogue test expects.
std::vector<std::string> template_ids()
{
    std::vector<std::string> ids;
    for (const Template &each : TEMPLATES)
        ids.push_back(each.id);
    return ids;
}

// Test names may not contain '-', so dashes become underscores; personal-letter runs as
// personal_letter.
INSTANTIATE_TEST_SUITE_P(Templates, EveryTemplate, ::testing::ValuesIn(template_ids()), [](const auto &info) {
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

TEST(TemplateCatalogue, ThirteenInGalleryOrderWithTheNoticeOnAuthorTemplates)
{
    // Thirteen ids in this exact order; each category must be one of CATEGORIES, only AUTHOR
    // templates carry SUBMISSION_NOTICE, and each preview reference is "document:" plus the id.
    const std::vector<std::string> expected
        = { "blank", "personal-letter", "recipe", "recipe-printable", "essay", "research-paper", "business-letter",
              "meeting-notes", "resume", "invoice", "query-letter", "novel-manuscript", "short-story" };
    EXPECT_EQ(template_ids(), expected);
    for (const Template &each : TEMPLATES) {
        EXPECT_NE(std::find(CATEGORIES.begin(), CATEGORIES.end(), each.category), CATEGORIES.end()) << each.id;
        EXPECT_EQ(each.notice, each.category == "AUTHOR" ? SUBMISSION_NOTICE : "") << each.id;
        EXPECT_FALSE(each.description.empty()) << each.id;
        EXPECT_EQ(each.preview_reference(), "document:" + each.id);
    }
}

TEST(CreateDocument, UnknownIdNamesIt)
{
    try {
        // The call must throw UserError whose message names the id; returning normally fails the
        // test.
        create_document("x");
        FAIL() << "expected an error";
    } catch (const UserError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unknown document template: x"));
    }
}

TEST(CreateDocument, BlankIsExactlyANewDocument)
{
    Project blank = create_document("blank");
    Project fresh = new_project("document");
    // These four manifest fields differ on every creation, so they are copied from the fresh
    // project before the whole projects are compared.
    for (const char *key : { "projectId", "revisionId", "created", "modified" })
        blank.manifest[key] = fresh.manifest[key];
    EXPECT_EQ(blank, fresh);
}

TEST(CreateDocument, NovelManuscriptFollowsSubmissionConventions)
{
    // This test is outside the EveryTemplate suite and lays the document out, so it loads the
    // fonts itself.
    load_fonts(QStringLiteral(OMBRINE_SOURCE_DIR "/assets/fonts"));
    const Project novel = create_document("novel-manuscript");
    EXPECT_EQ(novel.settings["font"], "Noto Serif");
    EXPECT_EQ(novel.settings["fontSize"], 12);
    EXPECT_EQ(novel.settings["header"], Json::array({ "", "", "Surname / Title / {page}" }));
    const Json &body = block_with_text(novel, "Begin your chapter.")["paragraph"];
    // The body paragraph must keep a lineSpacing of 200 and a firstLine indent of 720.
    EXPECT_EQ(body["lineSpacing"], 200);
    EXPECT_EQ(body["firstLine"], 720);
    // The author line asks for the running header to be suppressed, and the chapter heading starts
    // a new page.
    EXPECT_EQ(block_with_text(novel, "Author Name")["paragraph"]["suppressHeader"], true);
    EXPECT_EQ(block_with_text(novel, "Chapter One")["paragraph"]["pageBreakBefore"], true);
    // A scene break block must exist, use the scene style under its display name, and carry
    // alignment 4.
    const auto scene = std::find_if(
        novel.blocks.begin(), novel.blocks.end(), [](const Json &block) { return block["type"] == "sceneBreak"; });
    ASSERT_NE(scene, novel.blocks.end());
    EXPECT_EQ((*scene)["paragraph"]["styleId"], "scene");
    EXPECT_EQ((*scene)["paragraph"]["style"], "Scene Break");
    EXPECT_EQ((*scene)["paragraph"]["alignment"], 4);

    // As laid out: a title page without the running head, the chapter on page 2.
    QTextDocument document;
    populate(document, novel, manuscript_hooks());
    BookLayout layout(&document, novel);
    // refresh returns the page count, two here; suppression(0).first is true for the title page
    // only, so page index 1 shows the header.
    EXPECT_EQ(layout.refresh(), 2);
    EXPECT_TRUE(layout.suppression(0).first);
    EXPECT_FALSE(layout.suppression(1).first);
    // The chapter block is found by its project id, and the top-left of its bounding rectangle is
    // mapped to a zero-based page index, so 1 is the second page.
    const QTextBlock chapter = find_block(document, qstr(block_with_text(novel, "Chapter One")["id"]));
    EXPECT_EQ(layout.body_to_page(layout.geometry().block_bounding_rect(chapter).topLeft()).first, 1);
    layout.close();
}

TEST(CreateDocument, RecipeHasOneBulletListAndOneNumberedList)
{
    const Project recipe = create_document("recipe");
    // List blocks are grouped by list id, item texts in document order, and each id's list style
    // is kept; every item must be at level 1.
    std::map<std::string, std::vector<std::string>> lists; // id -> item texts
    std::map<std::string, std::string> kinds;
    for (const Json &block : recipe.blocks) {
        if (!block.contains("list"))
            continue;
        const std::string id = block["list"]["id"];
        lists[id].push_back(text_of(block));
        kinds[id] = block["list"]["style"];
        EXPECT_EQ(block["list"]["level"], 1);
    }
    // Exactly two lists must exist; they are then keyed by style, so the check does not depend on
    // which id comes first.
    ASSERT_EQ(lists.size(), 2u);
    std::map<std::string, std::vector<std::string>> by_kind;
    for (const auto &[id, items] : lists)
        by_kind[kinds[id]] = items;
    EXPECT_EQ(by_kind["bullet"], std::vector<std::string>(3, "Ingredient and amount"));
    EXPECT_EQ(by_kind["number"],
        (std::vector<std::string> {
            "Describe the first step.", "Describe the next step.", "Continue until the dish is finished." }));
}

TEST(CreateDocument, PrintableRecipeCardIsOneValidTableOnOneHalfInchMarginPage)
{
    load_fonts(QStringLiteral(OMBRINE_SOURCE_DIR "/assets/fonts"));
    const Project card = create_document("recipe-printable");
    // All four margins are 720, the half inch of the test's name.
    for (const char *margin : { "top", "bottom", "inside", "outside" })
        EXPECT_EQ(card.settings[margin], 720) << margin;
    EXPECT_NO_THROW(validate_tables(card));
    std::set<std::string> tables;
    const Json *recipe_table = nullptr;
    // Table ids come from every cell paragraph; the block that carries tableSpec must be the one
    // whose id names the table.
    for (const Json &block : card.blocks) {
        if (block.contains("tableCell"))
            tables.insert(block["tableCell"]["tableId"].get<std::string>());
        if (block.contains("tableSpec")) {
            recipe_table = &block["tableSpec"];
            EXPECT_EQ(block["id"], block["tableCell"]["tableId"]) << "a table is known by its first paragraph";
        }
    }
    ASSERT_EQ(tables.size(), 1u);
    ASSERT_NE(recipe_table, nullptr);
    // The table is 30 rows by 6 columns; the notes cell at row 21, column 0 spans 9 rows and 2
    // columns, so it covers rows 21 to 29, the last row.
    EXPECT_EQ((*recipe_table)["rows"], 30);
    EXPECT_EQ((*recipe_table)["columns"], 6);
    const auto notes = std::find_if((*recipe_table)["cells"].begin(), (*recipe_table)["cells"].end(),
        [](const Json &cell) { return cell["row"] == 21 && cell["column"] == 0; });
    ASSERT_NE(notes, (*recipe_table)["cells"].end());
    EXPECT_EQ((*notes)["rowSpan"], 9);
    EXPECT_EQ((*notes)["columnSpan"], 2);
    // The notes cell holds nine paragraphs, each with its tableCell at row 21, column 0.
    EXPECT_EQ(std::count_if(card.blocks.begin(), card.blocks.end(),
                  [](const Json &block) {
                      return block.contains("tableCell") && block["tableCell"]["row"] == 21
                          && block["tableCell"]["column"] == 0;
                  }),
        9)
        << "NOTES and eight empty lines";

    // It is meant to be printed: the whole card fits on one page.
    QTextDocument document;
    populate(document, card, manuscript_hooks());
    // After populate the live document must hold exactly one QTextTable with the same 30 by 6
    // shape, and the layout must count a single page.
    const std::vector<QTextTable *> live = ombrine::tables(&document);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0]->rows(), 30);
    EXPECT_EQ(live[0]->columns(), 6);
    BookLayout layout(&document, card);
    EXPECT_EQ(layout.refresh(), 1);
    layout.close();
}

TEST(Expand, TablesBecomeCellParagraphsWithFreshIdsEachTime)
{
    // Three content items: a paragraph, a 1 by 2 table whose first cell holds two paragraphs and
    // whose second holds none, and another paragraph.
    const std::vector<Json> content = {
        { { "text", "Before" }, { "style", "normal" } },
        { { "table",
            { { "rows", 1 }, { "columns", 2 },
                { "cells",
                    { { { "row", 0 }, { "column", 0 }, { "content", { { { "text", "A" } }, { { "text", "B" } } } } },
                        { { "row", 0 }, { "column", 1 } } } } } } },
        { { "text", "After" }, { "style", "normal" } },
    };
    const std::vector<Json> first = expand(content);
    // Expansion gives 5 blocks: Before, then A and B for cell (0,0), one empty paragraph for cell
    // (0,1), then After.
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[1]["text"], "A");
    EXPECT_EQ(first[2]["text"], "B");
    EXPECT_EQ(first[3]["text"], "") << "a cell without content gets one empty paragraph";
    // Only the first cell paragraph carries tableSpec, and its cell list drops the content entries
    // that became paragraphs.
    EXPECT_TRUE(first[1].contains("tableSpec"));
    EXPECT_FALSE(first[1]["tableSpec"]["cells"][0].contains("content"));
    for (int i : { 2, 3 })
        EXPECT_FALSE(first[std::size_t(i)].contains("tableSpec"));
    // Both paragraphs of the first cell share one tableCell value, the empty paragraph sits in
    // column 1, and After is outside the table.
    EXPECT_EQ(first[2]["tableCell"], first[1]["tableCell"]);
    EXPECT_EQ(first[3]["tableCell"]["column"], 1);
    EXPECT_FALSE(first[4].contains("tableCell"));
    // Expanding the same content again must give a new table id.
    EXPECT_NE(expand(content)[1]["tableCell"]["tableId"], first[1]["tableCell"]["tableId"]);
}

} // namespace
} // namespace ombrine
