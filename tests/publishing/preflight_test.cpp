/*
 * Tests preflight parse, which reads a manuscript Project into a Book of classified sections,
 * their elements and a list of issues. It also covers the helpers around it: heading levels from
 * styles, chapter numbers from heading text, semantic runs, classification overrides and the book
 * JSON. Most cases build a manuscript with test::manuscript, parse it, and flatten the Book
 * through structure() and codes(), so one string per case states the whole reading. Issue ids are
 * checked to be digests that stay stable across unrelated edits, which is what lets an accepted
 * issue stay accepted.
 */
#include "manuscripts.h"

#include "common/errors.h"
#include "model/project.h"
#include "publishing/preflight.h"

#include <gtest/gtest.h>

namespace ombrine::publishing {
namespace {

using test::manuscript;

// Maps each element kind to a one- or two-letter code for structure(). map::at throws on a kind
// not listed, so a new element kind stops the test instead of being skipped.
std::string short_kind(const std::string &kind)
{
    static const std::map<std::string, std::string> names { { "ChapterOpeningParagraph", "CO" },
        { "BodyParagraph", "B" }, { "SceneBreak", "S" }, { "SectionOpeningParagraph", "SO" }, { "GraphicElement", "G" },
        { "Heading", "H" }, { "BreakIntent", "P" } };
    return names.at(kind);
}

// "Chapter/body/1[CO,B] | Prologue/body/-[CO]"
std::string structure(const Book &book)
{
    std::string out;
    for (const Section &section : book.sections) {
        if (!out.empty())
            out += " | ";
        // A section without a number prints - in the number slot.
        out += section.kind + "/" + section.region + "/" + (section.number ? std::to_string(*section.number) : "-")
            + "[";
        for (std::size_t i = 0; i < section.elements.size(); ++i) {
            if (i)
                out += ',';
            out += short_kind(section.elements[i].kind);
        }
        out += "]";
    }
    return out;
}

// Issue codes are joined by commas in book order; in every expected string shown, summary comes
// last.
std::string codes(const Book &book)
{
    std::string out;
    for (const Issue &issue : book.issues)
        out += (out.empty() ? "" : ",") + issue.code;
    return out;
}

// Returns the first issue with the code. The pointer points into book.issues, so it is only usable
// while that Book lives.
const Issue *find_issue(const Book &book, const std::string &code)
{
    for (const Issue &issue : book.issues)
        if (issue.code == code)
            return &issue;
    return nullptr;
}

// One manuscript, with the expected structure string, the comma-joined issue codes, and whether
// parse blocks generation.
struct StructureCase
{
    const char *name;
    std::vector<std::string> lines;
    const char *structure;
    const char *issues;
    bool blocked;
};

class PreflightStructure : public testing::TestWithParam<StructureCase>
{
};

TEST_P(PreflightStructure, ReadsSectionsElementsAndIssues)
{
    const StructureCase &c = GetParam();
    const Book book = parse(manuscript(c.lines));
    EXPECT_EQ(structure(book), c.structure);
    EXPECT_EQ(codes(book), c.issues);
    EXPECT_EQ(book.blocked(), c.blocked);
}

const std::string EMOJI = "\xF0\x9F\x8C\x8A"; // one code point, two UTF-16 units

// Typed headings parse as chapters but each draws a chapter-space issue. Empty sections block
// generation, except a part title directly above a chapter, which gives heading-only instead. A
// title of 70 code points passes and one of 71 is long, with the four-byte character counted as
// one. A line break in a title also counts as long.
INSTANTIATE_TEST_SUITE_P(Manuscripts, PreflightStructure,
    testing::Values(
        StructureCase { "StyledChapters", { "# Chapter 1", "It began.", "It went on.", "# Chapter 2", "It ended." },
            "Chapter/body/1[CO,B] | Chapter/body/2[CO]", "summary", false },
        StructureCase { "TypedHeadingsWithoutBlankLines", { "Chapter One", "It began.", "CHAPTER TWO", "It ended." },
            "Chapter/body/1[CO] | Chapter/body/2[CO]", "chapter-space,chapter-space,summary", false },
        StructureCase { "SpacedCustomTitle", { "", "", "", "The Storm", "", "", "", "It began.", "It went on." },
            "Chapter/body/-[CO,B]", "summary", false },
        StructureCase { "SpecialHeadings",
            { "# Prologue", "It began.", "# Chapter 1", "It went on.", "About the Author", "She writes." },
            "Prologue/body/-[CO] | Chapter/body/1[CO] | AboutTheAuthor/back/-[SO]", "chapter-space,summary", false },
        StructureCase { "OpeningMaterial", { "For my mother.", "# Chapter 1", "It began." },
            "FrontMatterSection/front/-[SO] | Chapter/body/1[CO]", "unclassified,summary", false },
        StructureCase { "SceneBreakForms",
            { "# Chapter 1", "Before.", "---", "After native.", "", "", "*", "", "", "After typed.", "", "", "* * *",
                "", "", "After spaced stars.", "", "*", "", "Tight." },
            "Chapter/body/1[CO,S,SO,S,SO,S,SO,S,SO]", "scene,scene,summary", false },
        StructureCase { "SceneBreakBeforeAnyChapter", { "*", "# Chapter 1", "It began." },
            "FrontMatterSection/front/-[S] | Chapter/body/1[CO]", "scene,scene-no-chapter,unclassified,summary", true },
        StructureCase { "UnmarkedBlankGap", { "# Chapter 1", "It began.", "", "", "", "It went on." },
            "Chapter/body/1[CO,B]", "blank-gap,summary", false },
        StructureCase { "ChapterFollowedDirectlyByChapter", { "# Chapter 1", "# Chapter 2", "It began." },
            "Chapter/body/1[] | Chapter/body/2[CO]", "empty,summary", true },
        StructureCase { "LastChapterWithoutBody", { "# Chapter 1", "It began.", "# Chapter 2" },
            "Chapter/body/1[CO] | Chapter/body/2[]", "empty,summary", true },
        StructureCase { "EmptyPrologue", { "# Prologue", "", "# Chapter 1", "It began." },
            "Prologue/body/-[] | Chapter/body/1[CO]", "empty,summary", true },
        // Issue 32: a book in parts must not be blocked by its part titles.
        StructureCase { "StyledPartTitleAboveChapter", { "# Part One", "# Chapter 1", "It began." },
            "Chapter/body/-[] | Chapter/body/1[CO]", "heading-only,summary", false },
        StructureCase { "EmptySectionAboveBackMatterIsNoPartTitle",
            { "# Chapter 1", "a", "# Acknowledgments", "", "", "", "Thanks to all.", "", "", "", "About the Author",
                "b" },
            "Chapter/body/1[CO] | Acknowledgments/back/-[] | Chapter/body/-[] | AboutTheAuthor/back/-[SO]",
            "chapter-space,empty,summary", true },
        StructureCase { "SpacedPartTitleAboveChapter",
            { "", "", "", "Part One", "", "", "", "Chapter 1", "", "", "", "It began." },
            "Chapter/body/-[] | Chapter/body/1[CO]", "heading-only,summary", false },
        // Issue 32: prose that starts with "Chapter" or "Part" stays prose.
        StructureCase { "ProseIsNotAHeading",
            { "# Chapter 1", "Chapter after chapter went by.", "Part of me wanted to stay.",
                "Chapter and verse, she said.", "Chapter 3b of the manual was missing." },
            "Chapter/body/1[CO,B,B,B]", "summary", false },
        StructureCase { "RomanNumeralHeading", { "Chapter IV", "It began." }, "Chapter/body/-[CO]",
            "chapter-space,summary", false },
        StructureCase { "UnsupportedContent",
            { "# Chapter 1", "[image] See the light.", "[list] An item.", "[cell] A cell.", "Odd \xEF\xBF\xBC object.",
                "[page] Stray text." },
            "Chapter/body/1[CO,G,B,B,B,P]", "unsupported,unsupported,unsupported,unsupported,page-break-text,summary",
            true },
        StructureCase { "ChapterNumbering",
            { "# Chapter Twenty-One", "a", "# Chapter Twenty-Three", "b", "# Chapter 24", "c" },
            "Chapter/body/21[CO] | Chapter/body/23[CO] | Chapter/body/24[CO]", "first-number,sequence,summary", false },
        StructureCase { "UnnumberedChaptersLeaveTheSequenceAlone",
            { "# Chapter 1", "a", "# Interlude", "b", "# Chapter 2", "c" },
            "Chapter/body/1[CO] | Chapter/body/-[CO] | Chapter/body/2[CO]", "summary", false },
        StructureCase { "SubheadingStartsASection",
            { "# Chapter 1", "It began.", "## The Harbour", "It went on.", "Still." }, "Chapter/body/1[CO,H,SO,B]",
            "summary", false },
        StructureCase { "PageBreakBetweenParagraphs", { "# Chapter 1", "It began.", "[page]", "It went on." },
            "Chapter/body/1[CO,P,B]", "summary", false },
        StructureCase { "NoChapters", { "Just some text.", "More text." }, "FrontMatterSection/front/-[SO,B]",
            "unclassified,no-chapters,summary", true },
        StructureCase { "TitleOfSeventyCodePoints", { test::heading_line(std::string(69, 'a') + EMOJI), "It began." },
            "Chapter/body/-[CO]", "summary", false },
        StructureCase { "TitleOfSeventyOneCodePoints",
            { test::heading_line(std::string(70, 'a') + EMOJI), "It began." }, "Chapter/body/-[CO]",
            "long-title,summary", false },
        StructureCase { "TitleWithALineBreak", { "# The Storm\nA Novel", "It began." }, "Chapter/body/-[CO]",
            "long-title,summary", false }),
    [](const testing::TestParamInfo<StructureCase> &info) { return std::string(info.param.name); });

// The expected text and location for one issue code in a parsed manuscript.
struct MessageCase
{
    const char *name;
    std::vector<std::string> lines;
    const char *code;
    std::string message;
    std::string location;
};

class PreflightMessages : public testing::TestWithParam<MessageCase>
{
};

// ASSERT ends the case when the code is absent, because the pointer is dereferenced afterwards.
TEST_P(PreflightMessages, SaysWhatAndWhere)
{
    const MessageCase &c = GetParam();
    const Book book = parse(manuscript(c.lines));
    const Issue *issue = find_issue(book, c.code);
    ASSERT_NE(issue, nullptr) << c.code;
    EXPECT_EQ(issue->message, c.message);
    EXPECT_EQ(issue->location, c.location);
}

// Markers are shown with escapes for a tab and a no-break space, and the counts are the blank
// paragraphs on either side. The sequence location drops the trailing space. In
// SummaryCountsEverything, the native --- and the spaced * make 2 scene breaks, Dedication and
// Acknowledgements make one front and one back section, and the summary is located at
// Acknowledgements, the last heading.
INSTANTIATE_TEST_SUITE_P(Issues, PreflightMessages,
    testing::Values(
        MessageCase { "SceneMarkerEscapesATab", { "# Chapter 1", "a", "", "", "*\t*", "", "", "b" }, "scene",
            "Use one * with two blank lines before and after (found 2 before, 2 after; marker '*\\t*').", "Chapter 1" },
        MessageCase { "SceneMarkerEscapesANoBreakSpace", { "# Chapter 1", "a", "*\xC2\xA0*", "b" }, "scene",
            "Use one * with two blank lines before and after (found 0 before, 0 after; marker '*\\xa0*').",
            "Chapter 1" },
        MessageCase { "ChapterSpacingCountsBlankLines", { "", "", "", "", "Chapter One", "", "", "", "a" },
            "chapter-space", "Use three blank lines before and after this heading (found 4 before, 3 after).",
            "Chapter One" },
        MessageCase { "SequenceNamesBothTitles", { "# Chapter Twenty-One", "a", "# Chapter Twenty-Three ", "b" },
            "sequence",
            "Ombrine found Chapter Twenty-One followed by Chapter Twenty-Three. Nothing will be renumbered.",
            "Chapter Twenty-Three" },
        MessageCase { "FirstNumber", { "# Chapter 3", "a" }, "first-number",
            "The first numbered chapter is Chapter 3. Confirm that earlier chapters are not missing.", "Chapter 3" },
        MessageCase { "LongTitleCountsCodePoints", { test::heading_line(std::string(70, 'a') + EMOJI), "a" },
            "long-title",
            "This 71-character title may wrap. Preview the title or edit it in the manuscript; the title text will "
            "be preserved.",
            std::string(70, 'a') + EMOJI },
        MessageCase { "BlankGapKeepsItsChapter", { "# Chapter 1", "a", "", "", "", "", "b", "# Chapter 2", "c" },
            "blank-gap", "4 blank lines separate ordinary text. If this is a scene break, use the * marker.",
            "Chapter 1" },
        MessageCase { "UnsupportedBeforeAnySection", { "[list] An item.", "# Chapter 1", "a" }, "unsupported",
            "This location contains an object or list that the fiction renderer cannot safely reproduce.",
            "Manuscript" },
        MessageCase { "EmptyChapterNamesItsHeading", { "# Chapter 1", "# Chapter 2", "a" }, "empty",
            "Ombrine cannot safely determine this chapter\u2019s body. Review its boundary.", "Chapter 1" },
        MessageCase { "SummaryCountsEverything",
            { "Dedication", "For you.", "# Prologue", "a", "---", "b", "# Chapter 1", "c", "", "", "*", "", "", "d",
                "# Epilogue", "e", "# Acknowledgements", "f" },
            "summary",
            "1 chapters; 2 scene breaks; 1 prologues; 1 epilogues; 1 front-matter sections; 1 back-matter sections.",
            "Acknowledgements" },
        MessageCase { "NoChaptersSummaryStartsAtZero", { "Only text." }, "summary",
            "0 chapters; 0 scene breaks; 0 prologues; 0 epilogues; 1 front-matter sections; 0 back-matter sections.",
            "Unclassified opening material" }),
    [](const testing::TestParamInfo<MessageCase> &info) { return std::string(info.param.name); });

// Checks how each element records its position and identity. The heading and the body point to the
// ids of their neighbouring blocks, the last element has no after_id, and the picture becomes a
// GraphicElement whose asset is listed once in book.assets.
TEST(Preflight, ElementsCarryTheirSourceAndRecognition)
{
    Project project = manuscript({ "Chapter One", "It *began*.", "[image] See the light." });
    // Replaces the single text run with three runs carrying font, size, colour and italic, so the
    // test can see which properties survive.
    project.blocks[1]["runs"] = Json::array({ { { "text", "It " }, { "font", "Lora" }, { "size", 12 } },
        { { "text", "began" }, { "italic", true }, { "color", "#ff0000" } }, { { "text", "." } } });
    const Book book = parse(project);
    ASSERT_EQ(book.sections.size(), 1u);
    const Section &chapter = book.sections[0];
    const std::string heading_id = project.blocks[0]["id"];
    const std::string body_id = project.blocks[1]["id"];
    const std::string picture_block = project.blocks[2]["id"];
    EXPECT_EQ(chapter.id, "section:" + heading_id);
    EXPECT_EQ(chapter.heading.provenance, "recognized_name");
    EXPECT_EQ(chapter.heading.heading_level, 1);
    ASSERT_TRUE(chapter.heading.source);
    EXPECT_EQ(chapter.heading.source->before_id, std::nullopt);
    EXPECT_EQ(chapter.heading.source->after_id, body_id);
    // The heading fingerprint is the digest of its text as a JSON string.
    EXPECT_EQ(chapter.heading.source->fingerprint, digest(Json("Chapter One")));

    const Element &body = chapter.elements[0];
    EXPECT_EQ(body.id, "source:" + body_id);
    EXPECT_EQ(body.text, "It began.");
    // Fonts, sizes and colours never enter the canonical book.
    EXPECT_EQ(body.runs, Json::parse(R"([{"text":"It "},{"italic":true,"text":"began"},{"text":"."}])"));
    EXPECT_EQ(body.source->before_id, heading_id);
    EXPECT_EQ(body.source->after_id, picture_block);

    const Element &graphic = chapter.elements[2];
    EXPECT_EQ(graphic.kind, "GraphicElement");
    EXPECT_EQ(graphic.id, "source:" + picture_block + ":graphic:" + test::PICTURE_ID + ":1");
    EXPECT_EQ(graphic.asset_id, test::PICTURE_ID);
    EXPECT_EQ(graphic.alt_text, "A lighthouse");
    EXPECT_EQ(graphic.source->after_id, std::nullopt);
    ASSERT_EQ(book.assets.size(), 1u);
    EXPECT_EQ(book.assets[0].resource_reference, std::string("images/") + test::PICTURE_ID);
}

// Issue ids are digests of what the finding is about. With a typed first heading and Chapter 2
// followed directly by Chapter 3, the book has chapter-space, empty and summary issues.
TEST(Preflight, IssueIdsAreStableDigestsHonouredAsIntentional)
{
    Project project = manuscript({ "Chapter One", "It began.", "# Chapter 2", "# Chapter 3", "It ended." });
    const Book first = parse(project);
    const Issue *spacing = find_issue(first, "chapter-space");
    const Issue *empty = find_issue(first, "empty");
    ASSERT_TRUE(spacing && empty);
    const std::string heading_id = project.blocks[0]["id"];
    // chapter-space hashes the code, the heading block id and the message. empty hashes only the
    // code and the section id, with no message. summary has null in the element slot.
    EXPECT_EQ(spacing->id, digest(Json::array({ "chapter-space", heading_id, spacing->message })));
    EXPECT_EQ(empty->id, digest(Json::array({ "empty", "section:" + project.blocks[2]["id"].get<std::string>() })));
    EXPECT_TRUE(spacing->intentional_allowed);
    // Only the spacing issue can be accepted as intentional; the empty chapter cannot.
    EXPECT_FALSE(empty->intentional_allowed);
    EXPECT_EQ(find_issue(first, "summary")->id,
        digest(Json::array({ "summary", nullptr, find_issue(first, "summary")->message })));

    // Editing another paragraph keeps every id; the accepted one stays accepted.
    project.blocks[4]["runs"][0]["text"] = "It ended differently.";
    const Book second = parse(project);
    // The issue count and the id at each position match, so the accepted spacing id still finds
    // its issue.
    ASSERT_EQ(second.issues.size(), first.issues.size());
    for (std::size_t i = 0; i < first.issues.size(); ++i)
        EXPECT_EQ(second.issues[i].id, first.issues[i].id) << first.issues[i].code;
    // book_json marks an issue intentional only when its id is in the list passed in. The second
    // issue is the empty one, which stays unaccepted.
    const Json json = book_json(second, Json::array({ spacing->id }));
    for (const Json &issue : json["issues"])
        EXPECT_EQ(issue["intentional"], issue["id"] == spacing->id) << issue["code"];
    EXPECT_EQ(json["issues"][1]["code"], "empty");

    // A different message is a different finding.
    project.blocks.insert(project.blocks.begin(), test::block_for(""));
    // Inserting a blank paragraph before the heading raises the blank count before it from 0 to 1,
    // so the message changes and the id with it.
    EXPECT_NE(find_issue(parse(project), "chapter-space")->id, spacing->id);
}

// An override on an existing section replaces its kind and records the heading-style suggestion it
// displaced. An override naming a missing section becomes an orphan-classification issue.
TEST(Preflight, ClassificationOverridesReclassifyAndReportOrphans)
{
    const Project project = manuscript({ "# Chapter 1", "a", "# Chapter 2", "b" });
    const std::string second = "section:" + project.blocks[2]["id"].get<std::string>();
    ClassificationOverrides overrides { { second, Classification("Epilogue", "body") },
        { "section:gone", Classification("Chapter", "body") } };
    const Book book = parse(project, overrides);
    const Section &epilogue = book.sections[1];
    EXPECT_EQ(epilogue.kind, "Epilogue");
    EXPECT_EQ(epilogue.provenance, "explicit_override");
    EXPECT_EQ(epilogue.suggested_classification, Classification("Chapter", "body"));
    EXPECT_EQ(epilogue.suggestion_provenance, "heading_style");
    // The overridden section is an Epilogue, so it carries no chapter number.
    EXPECT_EQ(epilogue.number, std::nullopt);
    const Issue *orphan = find_issue(book, "orphan-classification");
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->message, "The section targeted by classification override section:gone is no longer present.");
    EXPECT_EQ(orphan->location, "Chapter 2");

    EXPECT_EQ(
        classification_overrides(Json::parse(R"({"section:x":{"kind":"Prologue","region":"body"}})")).at("section:x"),
        Classification("Prologue", "body"));
    // A string value, a classification without a region, and an array instead of an object are
    // each refused with the same message.
    for (const char *bad : { R"({"section:x":"Prologue"})", R"({"section:x":{"kind":"Prologue"}})", R"([])" })
        EXPECT_EQ(test::error_of([&] { classification_overrides(Json::parse(bad)); }),
            "Classification overrides must contain Classification values.")
            << bad;
}

TEST(Preflight, ClassificationNeedsAKindAndARegion)
{
    // An empty kind and a region outside front, body and back are both rejected by the
    // constructor.
    for (const auto &[kind, region] :
        std::vector<std::pair<std::string, std::string>> { { "", "body" }, { "Chapter", "middle" } })
        EXPECT_EQ(test::error_of([&] { Classification(kind, region); }),
            "A section requires a kind and a front/body/back region.")
            << kind << "/" << region;
}

struct LevelCase
{
    const char *name;
    const char *paragraph;
    int level;
};

class HeadingLevel : public testing::TestWithParam<LevelCase>
{
};

// The settings give custom-scene a string outline level and store level 0 for heading1, so both
// the style table and the paragraph's own level are consulted.
TEST_P(HeadingLevel, ComesFromTheStyleElseTheParagraph)
{
    const Json settings = Json::parse(R"({"styles":{
        "custom-chapter":{"displayName":"Chapter Title","outlineLevel":1},
        "custom-scene":{"displayName":"Scene","outlineLevel":"2"},
        "heading1":{"outlineLevel":0}}})");
    const Json block = { { "type", "paragraph" }, { "paragraph", Json::parse(GetParam().paragraph) } };
    EXPECT_EQ(heading_level(block, settings), GetParam().level);
}

// StyleIdWinsOverName: the id custom-chapter gives 1 although the name says Heading 2.
// StoredOverrideOfHeading1: the settings set heading1 to 0. NotANumberCountsAsZero: custom-scene's
// "2" and the paragraph's "4" are both strings, so the result is 0. Levels are held to 0..9, so 12
// gives 9 and -3 gives 0.
INSTANTIATE_TEST_SUITE_P(Styles, HeadingLevel,
    testing::Values(LevelCase { "BodyText", "{}", 0 }, LevelCase { "BuiltInHeading2", R"({"styleId":"heading2"})", 2 },
        LevelCase { "BuiltInByDisplayName", R"({"style":"Heading 3"})", 3 },
        LevelCase { "CustomByDisplayNameInOtherCase", R"({"style":"chapter title"})", 1 },
        LevelCase { "StyleIdWinsOverName", R"({"styleId":"custom-chapter","style":"Heading 2"})", 1 },
        LevelCase { "ParagraphLevelWhenStyleHasNone", R"({"styleId":"normal","outlineLevel":2})", 2 },
        LevelCase { "StoredOverrideOfHeading1", R"({"styleId":"heading1","outlineLevel":0})", 0 },
        LevelCase { "NotANumberCountsAsZero", R"({"styleId":"custom-scene","outlineLevel":"4"})", 0 },
        LevelCase { "ClampedToNine", R"({"outlineLevel":12})", 9 },
        LevelCase { "NeverBelowZero", R"({"outlineLevel":-3})", 0 }),
    [](const testing::TestParamInfo<LevelCase> &info) { return std::string(info.param.name); });

TEST(Preflight, CustomChapterStyleMakesChapters)
{
    // There is no heading style, no blank-line spacing and no chapter word: the outline level of
    // 1, found through the display name, is what makes these two paragraphs chapters.
    Project project = manuscript({ "The Storm", "It began.", "The Calm", "It ended." });
    project.settings["styles"] = Json::parse(R"({"custom-chapter":{"displayName":"Chapter Title","outlineLevel":1}})");
    for (std::size_t i : { 0u, 2u })
        project.blocks[i]["paragraph"] = { { "style", "Chapter Title" } };
    const Book book = parse(project);
    EXPECT_EQ(structure(book), "Chapter/body/-[CO] | Chapter/body/-[CO]");
    // As with the Heading 1 chapters in StyledChapters, styled headings draw no chapter-space
    // issue.
    EXPECT_EQ(codes(book), "summary");
}

// Heading text, the number chapter_number should read from it, and whether names_chapter takes it
// for a chapter heading.
struct NumberCase
{
    const char *name;
    const char *text;
    std::optional<int> number;
    bool names_a_chapter;
};

class ChapterNumber : public testing::TestWithParam<NumberCase>
{
};

// The two functions answer separately: Chapter 3b yields 3 yet names no chapter, while an
// overflowing number or a Roman numeral names a chapter with no number.
TEST_P(ChapterNumber, ReadsDigitsAndWords)
{
    EXPECT_EQ(chapter_number(QString::fromUtf8(GetParam().text)), GetParam().number);
    EXPECT_EQ(names_chapter(QString::fromUtf8(GetParam().text)), GetParam().names_a_chapter);
}

// Number words cover units, teens, tens, hyphenated or spaced compounds and One Hundred. Twenty
// Twelve stops at 20 because Twelve cannot follow a tens word. A number word inside a longer word,
// a missing space, or Chapter not at the start reads as nothing.
INSTANTIATE_TEST_SUITE_P(Texts, ChapterNumber,
    testing::Values(NumberCase { "Digits", "Chapter 12", 12, true },
        NumberCase { "LeadingZeros", "chapter 007", 7, true },
        NumberCase { "DigitsThenTitle", "Chapter 3: The Storm", 3, true },
        NumberCase { "DigitsRunIntoLetters", "Chapter 3b", 3, false },
        NumberCase { "TooLargeForANumber", "Chapter 99999999999999999999", std::nullopt, true },
        NumberCase { "Word", "Chapter One", 1, true }, NumberCase { "Nineteen", "CHAPTER NINETEEN", 19, true },
        NumberCase { "Tens", "Chapter Forty", 40, true },
        NumberCase { "HyphenatedCompound", "Chapter Twenty-One", 21, true },
        NumberCase { "SpacedCompound", "Chapter ninety nine", 99, true },
        NumberCase { "TensThenNotAUnit", "Chapter Twenty Twelve", 20, true },
        NumberCase { "OneHundred", "Chapter One Hundred", 100, true },
        NumberCase { "NumberWordThenTitle", "Chapter Two: Home", 2, true },
        NumberCase { "ExtraSpaces", "Chapter \t Five", 5, true },
        NumberCase { "Roman", "Chapter XIV", std::nullopt, true },
        NumberCase { "NotARomanNumeral", "Chapter Mild", std::nullopt, false },
        NumberCase { "BadlyFormedRoman", "Chapter IIII", std::nullopt, false },
        NumberCase { "Prose", "Chapter after chapter went by.", std::nullopt, false },
        NumberCase { "NumberWordInsideAWord", "Chapter Oneself", std::nullopt, false },
        NumberCase { "NoSpace", "Chapter1", std::nullopt, false },
        NumberCase { "Alone", "Chapter", std::nullopt, false },
        NumberCase { "NotAtTheStart", "The Chapter 3", std::nullopt, false },
        NumberCase { "PartIsNotAChapter", "Part One", std::nullopt, false }),
    [](const testing::TestParamInfo<NumberCase> &info) { return std::string(info.param.name); });

// Image runs are dropped and only properties that carry meaning stay: bold, strike, vertical
// position and underline, including underline false. Font, size and highlight are removed.
TEST(Preflight, SemanticRunsKeepOnlyMeaning)
{
    const Json block = Json::parse(R"({"runs":[
        {"text":"a","bold":true,"font":"Lora","size":14,"highlight":"#ffff00"},
        {"image":{"id":"x"}},
        {"text":"b","strike":true,"vertical":"superscript","underline":false}]})");
    EXPECT_EQ(semantic_runs(block),
        Json::parse(
            R"([{"text":"a","bold":true},{"text":"b","strike":true,"vertical":"superscript","underline":false}])"));
}

// Keys are lowerCamelCase, the first element lists all ten keys, and the heading's source blockId
// equals the first element's beforeId.
TEST(Preflight, BookJsonUsesLowerCamelCaseKeys)
{
    const Book book = parse(manuscript({ "# Chapter 1", "It began." }));
    const Json json = book_json(book);
    EXPECT_EQ(json["version"], 1);
    EXPECT_EQ(json["sourceRevision"], book.source_revision);
    EXPECT_EQ(json["blocked"], false);
    EXPECT_EQ(json["metadata"]["author"], "Ada Writer");
    const Json &section = json["sections"][0];
    EXPECT_EQ(section["suggestedClassification"], Json::parse(R"({"kind":"Chapter","region":"body"})"));
    EXPECT_EQ(section["suggestionProvenance"], "heading_style");
    EXPECT_EQ(section["origin"], "manuscript");
    EXPECT_EQ(section["number"], 1);
    const Json &element = section["elements"][0];
    for (const char *key :
        { "id", "kind", "source", "text", "runs", "headingLevel", "provenance", "breakBefore", "assetId", "altText" })
        EXPECT_TRUE(element.contains(key)) << key;
    EXPECT_EQ(element["source"]["afterId"], nullptr);
    EXPECT_EQ(element["source"]["beforeId"], section["heading"]["source"]["blockId"]);
}

} // namespace
} // namespace ombrine::publishing
