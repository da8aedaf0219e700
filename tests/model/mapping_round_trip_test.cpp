/*
 * Tests that populate() fills a QTextDocument from a project and that capture() reads it back into
 * records. They cover paragraph defaults, revision stamping, tombstones for removed blocks, scene
 * breaks, floating pictures, font fallback, list ids and numbering, failure before any change, and
 * the package round trip. Most tests build a test::Live from a project and compare what its
 * captured() returns. A seeded generator builds records in the form capture writes, and the
 * RoundTrip suite checks that those records come back unchanged. It checks this both against the
 * full previous records and against previous records that keep only their ids.
 */
#include "fixtures.h"
#include "mapping_support.h"

#include "model/format_properties.h"
#include "model/manuscript_hooks.h"
#include "model/text_formats.h"

#include <QTextBlock>
#include <QTextList>

#include <gtest/gtest.h>

#include <random>

using namespace ombrine;
using test::block;
using test::text_run;

namespace {

// The paragraph map capture writes for a block that had none. Every key is spelled out, even at
// its default value.
const Json EXPLICIT_DEFAULTS = { { "alignment", 1 }, { "firstLine", 360 }, { "left", 0 }, { "right", 0 },
    { "before", 0 }, { "after", 0 }, { "lineSpacing", 120 }, { "pageBreakBefore", false }, { "keepNext", false },
    { "keepTogether", false }, { "suppressHeader", false }, { "suppressFooter", false } };

// With no paragraph map, the block takes the defaults. The firstLine of 360 twips becomes a 24 px
// text indent, and a lineSpacing of 120 becomes a 120 percent proportional height.
TEST(Populate, ABlockWithoutParagraphMapTakesTheDefaultsAndCaptureSpellsThemOut)
{
    Json bare = block("Plain");
    bare.erase("paragraph");
    test::Live live(test::project_of({ bare }));
    const QTextBlockFormat format = live.document.begin().blockFormat();
    EXPECT_DOUBLE_EQ(format.textIndent(), 24);
    EXPECT_EQ(format.lineHeightType(), QTextBlockFormat::ProportionalHeight);
    EXPECT_DOUBLE_EQ(format.lineHeight(), 120);
    EXPECT_EQ(format.alignment(), Qt::AlignLeft);
    EXPECT_EQ(live.captured().blocks[0]["paragraph"], EXPLICIT_DEFAULTS);
}

// Populating must not count as an edit: the document is unmodified and has nothing to undo. The
// sample's third block is a scene break, shown as the text "* * *".
TEST(Populate, LeavesAFreshDocument)
{
    test::Live live(test::sample_project());
    EXPECT_FALSE(live.document.isModified());
    EXPECT_FALSE(live.document.isUndoAvailable());
    EXPECT_EQ(live.document.blockCount(), 3);
    EXPECT_EQ(live.document.findBlockByNumber(2).text(), "* * *");
}

// Even an empty project yields one paragraph with a UUID id. Its first-line indent depends on the
// mode: 360 twips in book mode and 0 in document mode. Its text starts at 16 px.
TEST(Populate, AnEmptyProjectGetsOneEmptyParagraph)
{
    for (const char *mode : { "book", "document" }) {
        test::Live live(new_project(mode));
        ASSERT_EQ(live.document.blockCount(), 1);
        const Project captured = live.captured();
        ASSERT_EQ(captured.blocks.size(), 1u);
        EXPECT_TRUE(parses_as_uuid(captured.blocks[0]["id"].get<std::string>()));
        EXPECT_EQ(captured.blocks[0]["paragraph"]["firstLine"], std::string(mode) == "book" ? 360 : 0);
        EXPECT_EQ(live.document.begin().charFormat().property(QTextFormat::FontPixelSize).toDouble(), 16);
    }
}

// Capture compares blocks with the previous record, so unchanged blocks keep their modified time
// and revision id. The manifest still gets a new revision on each capture. Each capture names the
// one before as its parent, and the revision number goes up by one per capture, two here.
TEST(Capture, TwiceWithoutEditsChangesNoBlockButChainsTwoRevisions)
{
    test::Live live(test::sample_project());
    const Project loaded = live.captured(); // settles the explicit paragraph keys
    const Project first = live.captured();
    const Project second = live.captured();
    ASSERT_EQ(second.blocks.size(), loaded.blocks.size());
    for (std::size_t i = 0; i < loaded.blocks.size(); ++i) {
        EXPECT_EQ(second.blocks[i]["modified"], loaded.blocks[i]["modified"]);
        EXPECT_EQ(second.blocks[i]["revisionId"], loaded.blocks[i]["revisionId"]);
        EXPECT_EQ(second.blocks[i], loaded.blocks[i]);
    }
    EXPECT_EQ(second.manifest["revision"], loaded.manifest["revision"].get<int>() + 2);
    EXPECT_EQ(first.manifest["parentRevisionId"], loaded.manifest["revisionId"]);
    EXPECT_EQ(second.manifest["parentRevisionId"], first.manifest["revisionId"]);
    EXPECT_NE(second.manifest["revisionId"], first.manifest["revisionId"]);
    EXPECT_EQ(second.tombstones, loaded.tombstones);
    EXPECT_FALSE(live.document.isModified());
}

// The edit to block 0 gives it a new revision id but keeps its created time. Block 1 comes back
// identical. Selecting from the end of block 1 to the end of the document removes block 2, which
// leaves one new tombstone of kind "block" carrying its id.
TEST(Capture, StampsOnlyTheChangedBlockAndTombstonesRemovedOnes)
{
    test::Live live(test::project_of({ block("One"), block("Two"), block("Three") }));
    const Project before = live.captured();
    QTextCursor cursor(live.document.findBlockByNumber(0));
    cursor.insertText("Day ");
    QTextCursor doomed(live.document.findBlockByNumber(1));
    doomed.movePosition(QTextCursor::EndOfBlock);
    doomed.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    doomed.removeSelectedText();
    const Project after = live.captured();
    ASSERT_EQ(after.blocks.size(), 2u);
    EXPECT_EQ(after.blocks[0]["runs"][0]["text"], "Day One");
    EXPECT_NE(after.blocks[0]["revisionId"], before.blocks[0]["revisionId"]);
    EXPECT_EQ(after.blocks[0]["created"], before.blocks[0]["created"]);
    EXPECT_EQ(after.blocks[1], before.blocks[1]);
    ASSERT_EQ(after.tombstones.size(), before.tombstones.size() + 1);
    EXPECT_EQ(after.tombstones.back()["id"], before.blocks[2]["id"]);
    EXPECT_EQ(after.tombstones.back()["kind"], "block");
}

// An untouched scene break is stored with empty runs, although its block shows "* * *". Once its
// text is edited, capture saves it as a paragraph holding the shown text.
TEST(Capture, AnEditedSceneBreakIsSavedAsAParagraph)
{
    test::Live live(test::project_of({ block("Before"), Json { { "id", uid() }, { "type", "sceneBreak" } } }));
    EXPECT_EQ(live.captured().blocks[1]["type"], "sceneBreak");
    EXPECT_EQ(live.stored.blocks[1]["runs"], Json::array());
    QTextCursor cursor(live.document.findBlockByNumber(1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(" *");
    const Json captured = live.captured().blocks[1];
    EXPECT_EQ(captured["type"], "paragraph");
    EXPECT_EQ(captured["runs"][0]["text"], "* * * *");
}

// Margins set in pixels are stored as twips, rounding half to even: 0.3 px gives 4 and 0.1 px
// gives 2.
TEST(Capture, PixelLengthsRoundToTwipsHalvesToEven)
{
    test::Live live(test::project_of({ block("Edge") }));
    QTextCursor cursor(live.document.begin());
    QTextBlockFormat format = cursor.blockFormat();
    format.setLeftMargin(0.3);
    format.setRightMargin(0.1);
    cursor.setBlockFormat(format);
    const Json paragraph = live.captured().blocks[0]["paragraph"];
    EXPECT_EQ(paragraph["left"], 4);
    EXPECT_EQ(paragraph["right"], 2);
}

// The page-placed picture comes back with width and height filled in from its float size: 2880 by
// 1440 twips. The anchored picture keeps its anchor map and x. Its record had no page, and none is
// added.
TEST(Capture, FloatingPicturesKeepPagePixelsAndTwips)
{
    const Json placed = { { "id", "pic" }, { "layout", "square" }, { "x", 10.5 }, { "y", 20.25 }, { "page", 2 },
        { "floatWidth", 2880 }, { "floatHeight", 1440 }, { "z", 3 } };
    Json anchored = placed;
    anchored["anchor"] = { { "source", "docx" }, { "blockId", "b" }, { "wordLayout", "square" }, { "hAlign", "left" } };
    Json owner = block("Pictured ");
    owner["runs"].push_back({ { "image", placed } });
    owner["runs"].push_back({ { "image", anchored } });
    test::Live live(test::project_of({ owner }));
    const Json runs = live.captured().blocks[0]["runs"];
    ASSERT_EQ(runs.size(), 3u);
    Json expected = placed;
    expected.update({ { "width", 2880 }, { "height", 1440 } });
    EXPECT_EQ(runs[1]["image"], expected);
    EXPECT_EQ(runs[2]["image"]["anchor"], anchored["anchor"]);
    EXPECT_FALSE(runs[2]["image"].contains("page"));
    EXPECT_EQ(runs[2]["image"]["x"], 10.5);
}

// The first run's family is unknown, so it is shown and saved as the default family. The second
// run keeps its family only when the font database lists it, so the expectation follows the
// machine's installed fonts.
TEST(Capture, AnUnknownFontIsShownAndSavedAsTheDefault)
{
    Json odd = block("x");
    odd["runs"] = Json::array({ text_run("Odd", { { "font", "Papyrus" } }),
        text_run("Times", { { "font", "Times New Roman" }, { "italic", true } }) });
    test::Live live(test::project_of({ odd }));
    EXPECT_EQ(live.document.begin().begin().fragment().charFormat().fontFamilies().toStringList(),
        QStringList { "EB Garamond" });
    const Json runs = live.captured().blocks[0]["runs"];
    EXPECT_EQ(runs[0]["font"], "EB Garamond");
    const bool times_installed = QFontDatabase::families().contains("Times New Roman");
    EXPECT_EQ(runs[1]["font"], times_installed ? "Times New Roman" : "EB Garamond");
}

// Blocks with the same list id and level share one QTextList. The level-2 item gets a separate
// QTextList although it has the same id. A block outside any list gets no list key at all.
TEST(Capture, ListsKeepTheirIdsAndIdlessListsGetOne)
{
    const std::string list_id = uid();
    Json first = block("One");
    first["list"] = { { "id", list_id }, { "level", 1 }, { "style", "number" } };
    Json nested = block("One point one");
    nested["list"] = { { "id", list_id }, { "level", 2 }, { "style", "number" } };
    Json second = block("Two");
    second["list"] = first["list"];
    test::Live live(test::project_of({ first, nested, second, block("Loose") }));
    EXPECT_EQ(live.document.findBlockByNumber(0).textList(), live.document.findBlockByNumber(2).textList());
    EXPECT_NE(live.document.findBlockByNumber(0).textList(), live.document.findBlockByNumber(1).textList());
    const Project captured = live.captured();
    EXPECT_EQ(captured.blocks[1]["list"], nested["list"]);
    EXPECT_EQ(captured.blocks[2]["list"], first["list"]);
    EXPECT_FALSE(captured.blocks[3].contains("list"));

    // A list made directly in the editor has no id. Capture gives it a UUID and reports a square
    // list as a bullet list.
    QTextCursor cursor(live.document.findBlockByNumber(3));
    cursor.createList(QTextListFormat::ListSquare);
    const Json made = live.captured().blocks[3]["list"];
    EXPECT_TRUE(parses_as_uuid(made["id"].get<std::string>()));
    EXPECT_EQ(made["style"], "bullet");
    EXPECT_EQ(live.captured().blocks[3]["list"], made); // the new id was written onto the live list
}

// Regression (issue 15): "c. Read" after "3. Revise" counted across its parent.
TEST(Capture, DeeperLevelsCountFromOneAfterAShallowerItemAndRecordsStayAsTheyWere)
{
    // Numbering restarts at each deeper run after a shallower item: after "3." the level-2 items
    // count a., b. again. Neither the plain block nor the item of another list closes this list,
    // so "Last" continues at c. Capture must still write each list map exactly as it was loaded.
    const std::string list_id = uid();
    std::vector<Json> blocks;
    for (const auto &[text, level] : std::vector<std::pair<std::string, int>> { { "Gather", 1 }, { "Paper", 2 },
             { "Ink", 2 }, { "Write", 1 }, { "Revise", 1 }, { "Read", 2 }, { "Cut", 2 } }) {
        blocks.push_back(block(text));
        blocks.back()["list"] = { { "id", list_id }, { "level", level }, { "style", "number" } };
    }
    blocks.push_back(block("Loose"));
    Json other = block("Elsewhere"); // another list's item closes nothing here
    other["list"] = { { "id", uid() }, { "level", 1 }, { "style", "number" } };
    blocks.push_back(other);
    blocks.push_back(block("Last"));
    blocks.back()["list"] = { { "id", list_id }, { "level", 2 }, { "style", "number" } };
    test::Live live(test::project_of(blocks));
    QStringList labels;
    for (QTextBlock at = live.document.begin(); at.isValid(); at = at.next())
        labels << (at.textList() ? at.textList()->itemText(at) : QStringLiteral("-"));
    EXPECT_EQ(labels.join(' '), "1. a. b. 2. 3. a. b. - 1. c.");
    const Project captured = live.captured();
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(captured.blocks[i].value("list", Json()), blocks[i].value("list", Json())) << i;
}

// Records in the form capture writes, covering every key of the data model.
class RecordGenerator
{
public:
    // Every pick draws from this one engine, so a seed fixes the sequence of choices. Ids come
    // from uid() instead.
    explicit RecordGenerator(unsigned seed)
        : random_(seed)
    {
    }

    std::vector<Json> blocks(int count)
    {
        std::vector<Json> out;
        for (int i = 0; i < count; ++i)
            out.push_back(next_block());
        return out;
    }

private:
    // Yields 0 to n − 1; n must be positive.
    int pick(int n) { return int(random_() % unsigned(n)); }
    bool coin() { return pick(2) == 0; }

    // Each paragraph has all the length and flag keys, plus exactly one of the three line-spacing
    // keys. It may also have a style, an outline level and drop-cap keys, and sometimes a key the
    // mapping does not know. For example, firstLine is pick(5) × 180 − 360, so it ranges from −360
    // to 360 in steps of 180.
    Json paragraph()
    {
        static const int ALIGNMENTS[] = { 1, 2, 4, 8 };
        Json p = { { "alignment", ALIGNMENTS[pick(4)] }, { "firstLine", pick(5) * 180 - 360 },
            { "left", pick(4) * 360 }, { "right", pick(3) * 240 }, { "before", pick(3) * 120 },
            { "after", pick(3) * 60 }, { "pageBreakBefore", pick(6) == 0 }, { "keepNext", coin() },
            { "keepTogether", coin() }, { "suppressHeader", pick(5) == 0 }, { "suppressFooter", pick(5) == 0 } };
        switch (pick(3)) {
        case 0:
            p["lineSpacing"] = 100 + pick(6) * 15;
            break;
        case 1:
            p["lineSpacingExact"] = 240 + pick(4) * 20;
            break;
        default:
            p["lineSpacingMinimum"] = 200 + pick(4) * 20;
            break;
        }
        switch (pick(4)) {
        case 0:
            p.update({ { "style", "Heading 2" }, { "styleId", "heading2" } });
            break;
        case 1:
            p.update({ { "style", "Normal" }, { "styleId", "normal" }, { "outlineLevel", 4 } });
            break;
        case 2:
            p.update({ { "style", "Fancy" }, { "styleId", "custom-" + uid() } });
            break;
        default:
            if (coin())
                p["outlineLevel"] = 1 + pick(9);
            break;
        }
        if (pick(4) == 0) {
            p.update({ { "dropCapLines", 2 + pick(4) }, { "dropCapPosition", coin() ? "raised" : "dropped" } });
            if (coin())
                p["dropCapDistance"] = pick(3) * 72;
        }
        if (coin())
            p["background"] = "#ffeedd"; // a key this mapping does not know rides along
        return p;
    }

    // The caller chooses bold, so that neighbouring text runs can be kept different.
    Json text(bool bold)
    {
        static const char *WORDS[]
            = { "Once", "affluent", "Ærø", "«quoted»", "tab\there", "line\u2028break", "ünïcode" };
        static const char *FONTS[] = { "EB Garamond", "Lora", "Cinzel", "Open Sans" };
        static const double SIZES[] = { 9, 10.5, 12, 13.333, 20 };
        Json run
            = { { "text", std::string(WORDS[pick(7)]) + " " + WORDS[pick(7)] }, { "bold", bold }, { "italic", coin() },
                  { "underline", pick(4) == 0 }, { "font", FONTS[pick(4)] }, { "size", SIZES[pick(5)] } };
        if (pick(4) == 0)
            run["strike"] = true;
        if (pick(5) == 0)
            run["vertical"] = coin() ? "subscript" : "superscript";
        if (pick(4) == 0)
            run["color"] = "#8a1c2b";
        if (pick(5) == 0)
            run["highlight"] = "#fff3a0";
        return run;
    }

    // A floating picture takes its float size from its size. It is placed either by an anchor map
    // or by a page number, never both.
    Json image()
    {
        Json image = { { "id", uid() }, { "width", 720 + pick(4) * 360 }, { "height", 540 + pick(3) * 180 } };
        if (coin())
            image["altText"] = "A lighthouse";
        if (coin()) {
            static const char *LAYOUTS[] = { "front", "behind", "square", "topbottom" };
            image.update(
                { { "layout", LAYOUTS[pick(4)] }, { "x", pick(400) + 0.5 }, { "y", pick(600) }, { "z", pick(5) } });
            image["floatWidth"] = image["width"];
            image["floatHeight"] = image["height"];
            if (coin())
                image["anchor"] = { { "source", "docx" }, { "blockId", uid() }, { "wordLayout", "square" },
                    { "hRelative", "column" }, { "vAlign", "top" } };
            else
                image["page"] = pick(30);
        }
        return { { "image", image } };
    }

    // A paragraph with a drop cap must start with text, so its first run is forced to kind 0.
    // Otherwise kinds 0–3 give text, 4 a picture and 5 a text box.
    Json runs(bool starts_with_text)
    {
        Json runs = Json::array();
        bool bold = coin();
        const int count = 1 + pick(5);
        for (int i = 0; i < count; ++i) {
            const int kind = (i == 0 && starts_with_text) ? 0 : pick(6);
            if (kind == 4)
                runs.push_back(image());
            else if (kind == 5)
                runs.push_back({ { "textBox",
                    { { "id", uid() }, { "text", "Aside" }, { "page", pick(9) }, { "x", 12.5 }, { "y", 40 },
                        { "width", 288 }, { "height", 144 }, { "z", 1 }, { "layout", "square" },
                        { "fillColor", nullptr }, { "borderWidth", 1.5 } } } });
            else
                runs.push_back(text(bold = !bold)); // neighbours differ, as Qt keeps them
        }
        return runs;
    }

    // A twelfth of the blocks are scene breaks and a twelfth are page breaks. Neither has runs or
    // drop-cap keys. Scene breaks get alignment 4 and zero indents, and page breaks always break
    // before. About a third of the remaining paragraphs join one of two shared lists, at a level
    // from 1 to 8.
    Json next_block()
    {
        const std::string stamp = "2026-01-02T03:04:05.123456+00:00";
        Json block = { { "id", uid() }, { "created", stamp }, { "modified", stamp }, { "revisionId", uid() } };
        if (coin())
            block["comment"] = { { "kept", true } }; // unknown block key
        const int kind = pick(12);
        if (kind == 0) {
            block["type"] = "sceneBreak";
            Json p = paragraph();
            p.update({ { "alignment", 4 }, { "firstLine", 0 }, { "left", 0 }, { "right", 0 } });
            p.erase("dropCapLines"), p.erase("dropCapPosition"), p.erase("dropCapDistance");
            block["paragraph"] = p;
            block["runs"] = Json::array();
            return block;
        }
        block["type"] = kind == 1 ? "pageBreak" : "paragraph";
        block["paragraph"] = paragraph();
        if (kind == 1)
            block["paragraph"]["pageBreakBefore"] = true;
        block["runs"] = kind == 1 ? Json::array() : runs(block["paragraph"].contains("dropCapLines"));
        if (kind == 1) {
            block["paragraph"].erase("dropCapLines"), block["paragraph"].erase("dropCapPosition");
            block["paragraph"].erase("dropCapDistance");
        }
        if (kind > 1 && pick(3) == 0)
            block["list"]
                = { { "id", lists_[pick(2)] }, { "level", 1 + pick(8) }, { "style", coin() ? "bullet" : "number" } };
        return block;
    }

    std::mt19937 random_;
    // Only two list ids are shared across all blocks, so generated list items often fall into the
    // same list.
    std::string lists_[2] = { uid(), uid() };
};

// The unknown paragraph key is dropped along with the named keys. Its only home is the previous
// record, so a document rebuilt against id-only records cannot return it.
Json without(Json block, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        block.erase(key);
    if (block.contains("paragraph"))
        block["paragraph"].erase("background");
    return block;
}

struct RoundTripCase
{
    unsigned seed;
    // When set, the test maps through manuscript_hooks() instead of default hooks.
    bool styles_and_tables; // through the registry and table hooks the editor uses
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

// With the full records as the previous project, every block must come back exactly as written,
// unknown keys included.
TEST_P(RoundTrip, EveryKeySurvivesPopulateAndCapture)
{
    Project project = test::project_of(RecordGenerator(GetParam().seed).blocks(40));
    const MappingHooks hooks = GetParam().styles_and_tables ? manuscript_hooks() : MappingHooks();
    test::ensure_fonts();
    QTextDocument document;
    populate(document, project, hooks);
    const Project same = capture(document, project, { nullptr, hooks });
    ASSERT_EQ(same.blocks.size(), project.blocks.size());
    for (std::size_t i = 0; i < project.blocks.size(); ++i)
        EXPECT_EQ(same.blocks[i], project.blocks[i])
            << "block " << i << "\nstored   " << project.blocks[i].dump() << "\ncaptured " << same.blocks[i].dump();

    // The document alone carries every mapped key: a previous record that
    // knows only the ids gets them all back.
    Project bare = project;
    // Each previous record keeps only its id, so the mapped keys can come only from the document.
    // The timestamps, revision id and unknown keys drop out of the comparison.
    for (Json &block : bare.blocks)
        block = { { "id", block["id"] } };
    const Project rebuilt = capture(document, bare, { nullptr, hooks });
    for (std::size_t i = 0; i < project.blocks.size(); ++i) {
        EXPECT_EQ(without(rebuilt.blocks[i], { "created", "modified", "revisionId", "comment" }),
            without(project.blocks[i], { "created", "modified", "revisionId", "comment" }))
            << "block " << i;
    }
}

// Seeds 1–6 map without hooks, and seeds 7–9 map through the style and table hooks.
INSTANTIATE_TEST_SUITE_P(Generated, RoundTrip,
    ::testing::Values(RoundTripCase { 1, false }, RoundTripCase { 2, false }, RoundTripCase { 3, false },
        RoundTripCase { 4, false }, RoundTripCase { 5, false }, RoundTripCase { 6, false }, RoundTripCase { 7, true },
        RoundTripCase { 8, true }, RoundTripCase { 9, true }),
    [](const auto &info) {
        return "Seed" + std::to_string(info.param.seed) + (info.param.styles_and_tables ? "WithStylesAndTables" : "");
    });

} // namespace

namespace {

// The picture without an id comes second, after a valid block. The document still reads only
// "Kept", and undo/redo is still enabled, so the bad record must be refused before populate
// changes anything.
TEST(Populate, APictureWithoutIdFailsBeforeTheDocumentChanges)
{
    test::Live live(test::project_of({ block("Kept") }));
    Json broken = block("Lost ");
    broken["runs"].push_back({ { "image", { { "width", 100 } } } });
    try {
        populate(live.document, test::project_of({ block("Never shown"), broken }));
        FAIL() << "a picture without id was accepted";
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "Image run is missing its image identifier");
    }
    EXPECT_EQ(live.document.toPlainText(), "Kept");
    EXPECT_TRUE(live.document.isUndoRedoEnabled());
}

} // namespace

namespace {

// Captured records must pass validate() and come back equal after package_bytes and load_bytes,
// apart from the order of notes. The note anchored at block 0 is not orphaned, while the one with
// no anchor is. Project extras and the text box run are kept as loaded.
TEST(Capture, ItsRecordsPassValidationAndSurviveThePackage)
{
    Project project = test::sample_project();
    project.notes[0]["anchor"] = { { "blockId", project.blocks[0]["id"] }, { "offset", 3 }, { "affinity", "after" } };
    test::Live live(project);
    const Project captured = live.captured();
    EXPECT_NO_THROW(validate(captured));
    const Project reloaded = load_bytes(package_bytes(captured));
    EXPECT_EQ(reloaded.manifest, captured.manifest);
    EXPECT_EQ(reloaded.settings, captured.settings);
    EXPECT_EQ(reloaded.notes.size(), captured.notes.size()); // the package orders notes by id
    EXPECT_EQ(reloaded.tombstones, captured.tombstones);
    for (std::size_t i = 0; i < captured.blocks.size(); ++i)
        EXPECT_EQ(reloaded.blocks[i], captured.blocks[i]) << i;
    EXPECT_EQ(captured.notes[0]["orphaned"], false);
    EXPECT_EQ(captured.notes[1]["orphaned"], true); // no anchor at all
    EXPECT_EQ(captured.extra, project.extra);
    EXPECT_EQ(captured.blocks[1]["runs"][2], project.blocks[1]["runs"][2]); // the text box, whole
}

} // namespace
