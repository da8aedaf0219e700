/*
 * Tests the paragraph style model in two layers. Pure functions are covered first: name-to-id
 * identity, definitions built from document settings, the registry, style name rules, and merging
 * of pasted styles. Live behaviour is then covered on a QTextDocument filled by populate with
 * manuscript_hooks and driven through a DocumentStyleEditor. Those tests apply, redefine, create,
 * rename, duplicate and delete styles, check undo and read-only handling, derive outline levels,
 * and capture the registry back into settings.
 */
#include "mapping_support.h"

#include "common/errors.h"
#include "model/format_properties.h"
#include "model/manuscript_hooks.h"
#include "model/style_registry.h"
#include "model/styles.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <gtest/gtest.h>

using namespace ombrine;
using ombrine::test::text_run;

namespace {

// Starts from the new project's settings with a 12-point font. Styles are stored only when
// non-empty, so the default argument leaves new_project's styles value as it was.
Json settings_with(Json styles = Json::object())
{
    Json settings = new_project("book").settings;
    settings["fontSize"] = 12;
    if (!styles.empty())
        settings["styles"] = std::move(styles);
    return settings;
}

// A custom definition with a display name and size 13. Keys in extra replace these through update,
// so passing a size of 9 overrides the 13.
Json custom(const std::string &name, Json extra = Json::object())
{
    Json raw = {{"displayName", name}, {"size", 13}};
    raw.update(extra);
    return raw;
}

// ---- pure functions ----

struct IdentityCase
{
    // Suffix of the generated test name.
    const char *name;
    // Raw style reference as it may appear in a block: a display name, an id, null or empty.
    Json value;
    // Id that identity must return.
    std::string expected;
};

class StyleIdentity : public ::testing::TestWithParam<IdentityCase>
{};

// Built-in display names map to their ids ("Heading 2" to "heading2"). Null and empty map to
// "normal". Ids and unknown names pass through unchanged.
TEST_P(StyleIdentity, NormalisesNamesAndKeepsEverythingElse)
{
    EXPECT_EQ(identity(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, StyleIdentity,
                         ::testing::Values(IdentityCase{"BuiltinName", "Heading 2", "heading2"},
                                           IdentityCase{"BuiltinId", "noSpacing", "noSpacing"},
                                           IdentityCase{"Null", nullptr, "normal"},
                                           IdentityCase{"Empty", "", "normal"},
                                           IdentityCase{"CustomId", "custom-1234", "custom-1234"},
                                           IdentityCase{"UnknownName", "Epigraph", "Epigraph"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The heading's size stays 20 although fontSize is 14, while its font follows the document font.
// Normal takes the document size of 14.
TEST(StyleDefinitions, NewDocumentBuiltinsFollowTheDocumentFont)
{
    Json settings = settings_with();
    settings["font"] = "Lora";
    settings["fontSize"] = 14;
    const Json heading = definition("Heading 1", settings);
    EXPECT_EQ(heading["bold"], true);
    EXPECT_EQ(heading["size"], 20);
    EXPECT_EQ(heading["font"], "Lora");
    EXPECT_EQ(heading["paragraph"]["before"], 240);
    EXPECT_EQ(heading["paragraph"]["after"], 120);
    EXPECT_EQ(heading["outlineLevel"], 1);
    const Json normal = definition("normal", settings);
    EXPECT_EQ(normal["size"], 14);
    EXPECT_EQ(normal["paragraph"]["lineSpacing"], 120);
    EXPECT_EQ(normal["paragraph"]["styleId"], "normal");
    EXPECT_EQ(definition("noSpacing", settings)["paragraph"]["lineSpacing"], 100);
}

TEST(StyleDefinitions, StoredEntriesOverrideAndUnreadableDataFallsBackToNormal)
{
    // custom-b is not an object, so it should be treated as unreadable.
    const Json settings = settings_with({{"normal", {{"size", 11}}},
                                         {"custom-a", custom("Block Quote", {{"italic", true}})},
                                         {"custom-b", "not a map"}});
    EXPECT_EQ(definition("normal", settings)["size"], 11);
    // "block quote" finds custom-a through its display name in another letter case. The completed
    // result gains the id, the paragraph style name and defaults such as highlight.
    const Json quote = definition("block quote", settings);
    EXPECT_EQ(quote["id"], "custom-a");
    EXPECT_EQ(quote["italic"], true);
    EXPECT_EQ(quote["paragraph"]["style"], "Block Quote");
    EXPECT_TRUE(quote.contains("highlight"));
    // The unreadable entry and an unknown name both fall back to normal, including normal's stored
    // size of 11.
    EXPECT_EQ(definition("custom-b", settings)["id"], "normal");
    EXPECT_EQ(definition("custom-b", settings)["size"], 11);
    EXPECT_EQ(definition("no such style", settings)["id"], "normal");

    Json broken = settings_with();
    broken["styles"] = Json::array({1, 2});
    // With styles stored as an array, only the 5 built-ins remain. The valid settings add custom-a
    // to give 6; the normal override adds no entry and custom-b is dropped.
    EXPECT_EQ(registry(broken).size(), 5u);
    EXPECT_EQ(registry(settings).size(), 6u);
    // complete fills in a default display name when the raw entry has none.
    EXPECT_EQ(complete("custom-x", Json::object(), settings)["displayName"], "Custom Style");
}

TEST(StyleDefinitions, EntriesListBuiltinsThenCustomByName)
{
    const Json settings = settings_with({{"custom-1", custom("zebra")},
                                         {"custom-2", custom("Apple")},
                                         {"custom-3", custom("mango")}});
    std::vector<std::string> names;
    for (const Json &entry : style_entries(settings))
        names.push_back(entry["displayName"]);
    // Built-ins come first in a fixed order, whatever their names; custom styles follow sorted by
    // display name.
    EXPECT_EQ(names, (std::vector<std::string>{"Normal", "No Spacing", "Heading 1", "Heading 2", "Heading 3", "Apple",
                                               "mango", "zebra"}));
}

struct NameCase
{
    // Suffix of the generated test name.
    const char *name;
    // Candidate name, which may be padded or differently cased.
    QString input;
    const char *message; // nullptr: accepted
};

class StyleNames : public ::testing::TestWithParam<NameCase>
{};

TEST_P(StyleNames, NameRule)
{
    // The registry holds the built-ins plus a custom style named Epigraph, so names can clash with
    // either kind.
    const Json current = registry(settings_with({{"custom-1", custom("Epigraph")}}));
    try {
        checked_style_name(GetParam().input, current);
        EXPECT_EQ(GetParam().message, nullptr);
    } catch (const UserError &error) {
        // ASSERT_NE makes an unexpected rejection fail and print the error's text.
        ASSERT_NE(GetParam().message, nullptr) << error.what();
        EXPECT_EQ(error.message().toStdString(), GetParam().message);
    }
}

// The 80-character limit is inclusive. A name of only spaces counts as empty, so names are trimmed
// before checking. " EPIGRAPH " clashes after trimming and ignoring case, and built-in display
// names are taken as well.
INSTANTIATE_TEST_SUITE_P(
    Rule, StyleNames,
    ::testing::Values(NameCase{"Eighty", QString(80, 'x'), nullptr},
                      NameCase{"EightyOne", QString(81, 'x'), "Enter a style name between 1 and 80 characters."},
                      NameCase{"Blank", "   ", "Enter a style name between 1 and 80 characters."},
                      NameCase{"OtherCase", " EPIGRAPH ", "Another style in this document already uses that name."},
                      NameCase{"BuiltinName", "heading 1", "Another style in this document already uses that name."}),
    [](const auto &info) { return std::string(info.param.name); });

Json pasted_block(const std::string &style_id)
{
    // A minimal paragraph block that carries only a style id, as pasted content would.
    return {{"id", uid()}, {"type", "paragraph"}, {"paragraph", {{"styleId", style_id}}}, {"runs", Json::array()}};
}

// heading2 arrives identical and keeps its id. heading1 arrives with another size, so it gets one
// new custom id that both blocks using it share; it keeps outline level 1 and gains the suffix "
// (2)". custom-other has no id clash but its name clashes with "Quote", so it keeps its id and is
// renamed. A block whose id has no incoming definition is left untouched.
TEST(PastedStyles, IdenticalDefinitionsAreSharedAndConflictsGetNewIdsAndNames)
{
    const Json settings = settings_with({{"custom-q", custom("Quote")}});
    const Json here = registry(settings);
    Json foreign_heading = here["heading1"];
    foreign_heading["size"] = 30;
    Json foreign_quote = custom("quote", {{"size", 9}});
    const Json incoming = {{"heading2", here["heading2"]},
                           {"heading1", foreign_heading},
                           {"custom-other", foreign_quote}};
    std::vector<Json> blocks = {pasted_block("heading2"), pasted_block("heading1"), pasted_block("heading1"),
                                pasted_block("custom-other"), pasted_block("custom-unknown")};

    const Json merged = pasted_registry(settings, blocks, incoming);

    // Two entries are added: the renamed heading copy and custom-other.
    EXPECT_EQ(merged.size(), here.size() + 2);
    EXPECT_EQ(blocks[0]["paragraph"]["styleId"], "heading2");
    const std::string new_heading = blocks[1]["paragraph"]["styleId"];
    EXPECT_EQ(new_heading.rfind("custom-", 0), 0u);
    EXPECT_EQ(blocks[2]["paragraph"]["styleId"], new_heading);
    EXPECT_EQ(merged[new_heading]["size"], 30);
    EXPECT_EQ(merged[new_heading]["outlineLevel"], 1);
    // Names stay unique in any letter case.
    EXPECT_EQ(merged[new_heading]["displayName"], "Heading 1 (2)");
    EXPECT_EQ(blocks[1]["paragraph"]["style"], "Heading 1 (2)");
    EXPECT_EQ(merged["custom-other"]["displayName"], "quote (2)");
    EXPECT_EQ(merged["custom-other"]["paragraph"]["style"], "quote (2)");
    EXPECT_EQ(blocks[4]["paragraph"]["styleId"], "custom-unknown");
}

TEST(PastedStyles, SuffixKeepsNamesWithinEightyCharacters)
{
    const std::string long_name(80, 'n');
    const Json settings = settings_with({{"custom-a", custom(long_name)}});
    std::vector<Json> blocks = {pasted_block("custom-b")};
    // Both definitions have the same 80-character name, so the pasted one needs a suffix. Trimming
    // the name to 76 characters and adding " (2)" keeps it at 80.
    const Json merged = pasted_registry(settings, blocks, {{"custom-b", custom(long_name)}});
    const std::string name = merged["custom-b"]["displayName"];
    EXPECT_EQ(name.size(), 80u);
    EXPECT_EQ(name.substr(76), " (2)");
}

// ---- live document ----

// A document populated from blocks with the style hooks, and an editor on it.
struct StyledDocument
{
    // Fonts are made available before the document is laid out. The editor is built after populate
    // so it starts from the installed registry and these settings.
    explicit StyledDocument(std::vector<Json> blocks, Json styles = Json::object())
    {
        test::ensure_fonts();
        Project project = new_project("book");
        project.settings = settings_with(std::move(styles));
        project.blocks = std::move(blocks);
        populate(document, project, manuscript_hooks());
        editor = std::make_unique<DocumentStyleEditor>(&document, project.settings);
    }

    // Block numbers count every paragraph in document order, from 0.
    QTextBlock block(int number) const { return document.findBlockByNumber(number); }
    void select_block(int number)
    {
        // Anchor at the block start and position at its end select the block's whole text.
        QTextCursor cursor(block(number));
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        editor->set_text_cursor(cursor);
    }
    // A collapsed cursor at the block start, so commands act on the caret's paragraph without a
    // selection.
    void caret_in(int number) { editor->set_text_cursor(QTextCursor(block(number))); }
    // Character values of each text fragment of a paragraph.
    std::vector<Json> fragments(int number) const
    {
        std::vector<Json> values;
        // Each fragment is a run of text sharing one QTextCharFormat, so the result has one entry
        // per run whose look differs.
        for (auto it = block(number).begin(); !it.atEnd(); ++it)
            values.push_back(character(it.fragment().charFormat()));
        return values;
    }
    QString registry_property() const
    {
        // The registry lives as a string property on the root frame format, so comparing the
        // string detects any change to it.
        return document.rootFrame()->frameFormat().stringProperty(STYLE_REGISTRY);
    }

    // Declared before editor so it is destroyed after it; the editor holds a pointer to this
    // document.
    QTextDocument document;
    std::unique_ptr<DocumentStyleEditor> editor;
};

using Blocks = std::vector<Json>;

Json styled(const std::string &style_id, Json runs, Json paragraph = Json::object())
{
    // The style id is added to any other paragraph attributes the caller passes.
    paragraph["styleId"] = style_id;
    return {{"id", uid()}, {"type", "paragraph"}, {"paragraph", paragraph}, {"runs", std::move(runs)}};
}

Json plain_runs(const std::string &text) { return Json::array({text_run(text)}); }

// Block 0 gets the style by display name through a selection, and block 1 by id at the caret. Only
// the italic run covering part of block 0 keeps its italic. Block 1's single italic run covers the
// whole paragraph, so its italic counts as paragraph-wide and is cleared.
TEST(ApplyStyle, InlineEmphasisSurvivesButParagraphWideEmphasisGoes)
{
    StyledDocument doc(Blocks{styled("normal", Json::array({text_run("A "), text_run("lovely", {{"italic", true}}),
                                                      text_run(" day")})),
                        styled("normal", Json::array({text_run("All italic", {{"italic", true}})}))});
    doc.select_block(0);
    apply(*doc.editor, "Heading 1");
    doc.caret_in(1);
    apply(*doc.editor, "heading1");

    std::vector<Json> first = doc.fragments(0);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0]["italic"], false);
    EXPECT_EQ(first[1]["italic"], true);
    for (const Json &values : first) {
        // Bold and size 20 from Heading 1 reach every fragment, including the one that kept its
        // italic.
        EXPECT_EQ(values["bold"], true);
        EXPECT_EQ(values["size"], 20);
    }
    const std::vector<Json> second = doc.fragments(1);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]["italic"], false);
    EXPECT_EQ(block_identity(doc.block(0)), "heading1");
    EXPECT_EQ(doc.block(0).blockFormat().headingLevel(), 1);
    EXPECT_EQ(paragraph(doc.block(0).blockFormat())["before"], 240);
    // Typing after applying without a selection continues in the style.
    EXPECT_EQ(character(doc.editor->text_cursor().charFormat())["size"], 20);
}

TEST(ApplyStyle, ContextMenuModeTakesEverythingButThePageBreak)
{
    StyledDocument doc(Blocks{styled("normal", Json::array({text_run("Big", {{"size", 30}, {"italic", true}})}),
                               {{"alignment", 4}, {"pageBreakBefore", true}})});
    // apply_block applies a definition to a single block. Alignment 4 returns to normal's 1 and
    // the 30-point italic run becomes 12-point upright, while pageBreakBefore is kept.
    apply_block(doc.block(0), definition("normal", doc.editor->settings()));
    const Json attributes = paragraph(doc.block(0).blockFormat());
    EXPECT_EQ(attributes["alignment"], 1);
    EXPECT_EQ(attributes["pageBreakBefore"], true);
    EXPECT_EQ(doc.fragments(0)[0]["size"], 12);
    EXPECT_EQ(doc.fragments(0)[0]["italic"], false);
}

// Block 1 mixes an unformatted run with a run set directly to 18 points and a direct alignment.
// Block 2 uses heading1.
TEST(RedefineStyle, KeepsDirectFormattingAndUndoesInOneStep)
{
    StyledDocument doc(Blocks{styled("normal", plain_runs("Plain")),
                        styled("normal", Json::array({text_run("Set "), text_run("big", {{"size", 18}})}),
                               {{"alignment", 4}}),
                        styled("heading1", Json::array({text_run("Title", {{"size", 20}, {"bold", true}})}))});
    const QString registry_before = doc.registry_property();

    Json eleven = definition("normal", doc.editor->settings());
    eleven["size"] = 11;
    eleven["paragraph"]["after"] = 100;
    // Redefining normal changes every normal paragraph's undirected values (size 11, after 100)
    // while direct sizes and alignment survive. The heading is untouched and the settings gain the
    // new entry with stylesVersion 2.
    change_definition(*doc.editor, "normal", eleven);

    EXPECT_EQ(doc.fragments(0)[0]["size"], 11);
    EXPECT_EQ(doc.fragments(1)[0]["size"], 11);
    EXPECT_EQ(doc.fragments(1)[1]["size"], 18);
    EXPECT_EQ(paragraph(doc.block(1).blockFormat())["alignment"], 4); // direct, survives
    EXPECT_EQ(paragraph(doc.block(1).blockFormat())["after"], 100);
    EXPECT_EQ(doc.fragments(2)[0]["size"], 20);
    EXPECT_EQ(doc.editor->settings()["styles"]["normal"]["size"], 11);
    EXPECT_EQ(doc.editor->settings()["stylesVersion"], 2);

    // The document's undo reverts the registry property and all formats, but the editor's settings
    // are only refreshed when sync_registry rereads the document.
    doc.document.undo();
    EXPECT_FALSE(doc.document.isUndoAvailable()); // the whole redefinition was one step
    EXPECT_EQ(doc.registry_property(), registry_before);
    EXPECT_EQ(doc.fragments(0)[0]["size"], 12);
    EXPECT_EQ(doc.fragments(1)[1]["size"], 18);
    EXPECT_EQ(paragraph(doc.block(1).blockFormat())["after"], 0);
    sync_registry(*doc.editor);
    EXPECT_EQ(doc.editor->settings()["styles"]["normal"]["size"], 12);
}

TEST(RedefineStyle, UpdateToSelectionTakesTheParagraphsLook)
{
    StyledDocument doc(Blocks{styled("normal", Json::array({text_run("Shown", {{"bold", true}})}), {{"left", 720}}),
                        styled("normal", plain_runs("Other"))});
    // With the caret in block 0, normal takes that paragraph's bold and left indent of 720, and
    // the other normal paragraph follows.
    doc.caret_in(0);
    update_to_selection(*doc.editor);
    const Json normal = live_registry(doc.document)["normal"];
    EXPECT_EQ(normal["bold"], true);
    EXPECT_EQ(normal["paragraph"]["left"], 720);
    EXPECT_EQ(doc.fragments(1)[0]["bold"], true);
    EXPECT_EQ(paragraph(doc.block(1).blockFormat())["left"], 720);
}

TEST(CustomStyles, CreateRenameDuplicateAndDelete)
{
    // A test double for the personal style library that records every definition passed to save.
    struct Library : PersonalStyleStore
    {
        void save(const Json &definition) override { saved.push_back(definition); }
        std::vector<Json> saved;
    } library;
    StyledDocument doc(Blocks{styled("normal", Json::array({text_run("Quoted", {{"italic", true}, {"size", 10}})}),
                               {{"left", 360}}),
                        styled("normal", plain_runs("Body"))});
    doc.select_block(0);
    // The name is trimmed to "Quote". The new custom id is applied to the selected block, and its
    // definition is embedded in the settings and saved once to the library.
    const std::optional<std::string> id = create_from_selection(*doc.editor, " Quote ", &library);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->rfind("custom-", 0), 0u);
    ASSERT_EQ(library.saved.size(), 1u);
    EXPECT_EQ(library.saved[0]["displayName"], "Quote");
    EXPECT_EQ(library.saved[0]["italic"], true);
    EXPECT_EQ(block_identity(doc.block(0)), *id);
    EXPECT_EQ(doc.editor->settings()["styles"][*id]["paragraph"]["left"], 360);

    // "quote" clashes with "Quote" ignoring case; this call omits the library argument.
    EXPECT_THROW(create_from_selection(*doc.editor, "quote"), UserError);
    rename(*doc.editor, *id, "Block Quote");
    EXPECT_EQ(doc.block(0).blockFormat().stringProperty(PARAGRAPH_STYLE), "Block Quote");
    const std::optional<std::string> copy = duplicate(*doc.editor, *id, "Quote Two");
    ASSERT_TRUE(copy);
    EXPECT_EQ(live_registry(doc.document)[*copy]["italic"], true);

    // Captures the look before deletion: deleting the style must turn it into direct formatting so
    // the text looks the same.
    const std::vector<Json> look = doc.fragments(0);
    const Json margins = paragraph(doc.block(0).blockFormat());
    // Block 0 falls back to normal in id and name while its fragments and margins stay as they
    // were; a single undo brings the custom id back.
    delete_style(*doc.editor, *id);
    EXPECT_FALSE(live_registry(doc.document).contains(*id));
    EXPECT_EQ(block_identity(doc.block(0)), "normal");
    EXPECT_EQ(doc.block(0).blockFormat().stringProperty(PARAGRAPH_STYLE), "Normal");
    EXPECT_EQ(doc.fragments(0), look);
    EXPECT_EQ(paragraph(doc.block(0).blockFormat()), margins);
    doc.document.undo();
    EXPECT_EQ(block_identity(doc.block(0)), *id);
}

TEST(CustomStyles, BuiltinsRefuseRenameAndDelete)
{
    StyledDocument doc(Blocks{styled("normal", plain_runs("x"))});
    try {
        // FAIL runs only if rename returns instead of throwing.
        rename(*doc.editor, "heading1", "Chapter");
        FAIL();
    } catch (const UserError &error) {
        EXPECT_EQ(error.message(), "Built-in styles cannot be renamed.");
    }
    try {
        delete_style(*doc.editor, "normal");
        FAIL();
    } catch (const UserError &error) {
        EXPECT_EQ(error.message(), "Built-in styles cannot be deleted.");
    }
}

TEST(CustomStyles, ReadOnlyEditorChangesNothing)
{
    StyledDocument doc(Blocks{styled("normal", plain_runs("x"))});
    // In read-only mode, apply and change_definition do nothing. create_from_selection and
    // duplicate return an empty optional. No undo step is recorded.
    doc.editor->set_read_only(true);
    doc.select_block(0);
    const QString before = doc.registry_property();
    apply(*doc.editor, "heading1");
    EXPECT_FALSE(create_from_selection(*doc.editor, "New"));
    EXPECT_FALSE(duplicate(*doc.editor, "normal", "Copy"));
    change_definition(*doc.editor, "normal", {{"size", 40}});
    EXPECT_EQ(doc.registry_property(), before);
    EXPECT_EQ(block_identity(doc.block(0)), "normal");
    EXPECT_EQ(doc.document.availableUndoSteps(), 0);
}

TEST(CustomStyles, SavedStyleIsEmbeddedOnceAndTheDocumentCopyWins)
{
    // The document already holds custom-s at 15 points.
    StyledDocument doc(Blocks{styled("normal", plain_runs("x"))}, {{"custom-s", custom("Saved", {{"size", 15}})}});
    doc.select_block(0);
    // The id is already embedded, so the document's copy wins and the library's size of 40 is
    // ignored.
    apply_saved(*doc.editor, {{"id", "custom-s"}, {"displayName", "Saved"}, {"size", 40}});
    EXPECT_EQ(doc.fragments(0)[0]["size"], 15);
    // A new id is embedded and applied with its own size. Its name clashes with "Saved" ignoring
    // case, so it is stored as "saved (2)".
    apply_saved(*doc.editor, {{"id", "custom-new"}, {"displayName", "saved"}, {"size", 9}});
    EXPECT_EQ(doc.fragments(0)[0]["size"], 9);
    EXPECT_EQ(live_registry(doc.document)["custom-new"]["displayName"], "saved (2)");
}

TEST(OutlineLevels, StyleLevelElseParagraphLevelClampedToNine)
{
    StyledDocument doc(Blocks{styled("normal", plain_runs("body")), styled("heading2", plain_runs("h")),
                        styled("normal", plain_runs("own"), {{"outlineLevel", 4}}),
                        styled("custom-deep", plain_runs("deep"))},
                       {{"custom-deep", custom("Deep", {{"outlineLevel", 12}})}});
    const Json &settings = doc.editor->settings();
    // Normal gives 0 and heading2 its style level of 2. When the style has no level, the
    // paragraph's own level of 4 is used. The custom style's 12 is clamped to 9.
    EXPECT_EQ(outline_level(doc.block(0), settings), 0);
    EXPECT_EQ(outline_level(doc.block(1), settings), 2);
    EXPECT_EQ(outline_level(doc.block(2), settings), 4);
    EXPECT_EQ(outline_level(doc.block(3), settings), 9);
}

TEST(StyleRegistry, PopulateInstallsAndCaptureStoresCompleteDefinitions)
{
    // Populate installs the registry: 5 built-ins plus custom-a give 6 entries, and the block gets
    // custom-a's 13-point size.
    StyledDocument doc(Blocks{styled("custom-a", plain_runs("x"))}, {{"custom-a", custom("Aside")}});
    const Json live = live_registry(doc.document);
    ASSERT_TRUE(live.is_object());
    EXPECT_EQ(live.size(), 6u);
    EXPECT_EQ(live["custom-a"]["size"], 13);
    EXPECT_EQ(character(doc.block(0).charFormat())["size"], 13);
    EXPECT_EQ(block_identity(doc.block(0)), "custom-a");

    Project previous = new_project("book");
    CaptureOptions options;
    options.hooks = manuscript_hooks();
    // Capture writes the live registry back into settings unchanged, with stylesVersion 2.
    const Project captured = capture(doc.document, previous, options);
    EXPECT_EQ(captured.settings["stylesVersion"], 2);
    EXPECT_EQ(captured.settings["styles"], live);
}

} // namespace
