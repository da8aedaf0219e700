/*
 * Tests comparing two project versions paragraph by paragraph. It covers row alignment, word-level
 * parts, word counts, the formatting and layout flags, chapter sections, heading recognition, the
 * three HTML renderings, and restoring an older version over the current one. Projects are built
 * from plain text paragraphs with novel_of and edited through their block JSON, so each test
 * controls exactly what differs.
 */
#include "history_fixtures.h"

#include "history/comparison.h"
#include "history/manual_versions.h"

#include "common/errors.h"

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::history;
using ombrine::test::text_block;

namespace {

// Makes a fresh project with one plain text block per string, in order.
Project novel_of(const std::vector<std::string> &paragraphs)
{
    Project project = new_project("book");
    for (const std::string &text : paragraphs)
        project.blocks.push_back(text_block(text));
    return project;
}

void set_text(Json &block, const std::string &text)
{
    // Replaces all runs with one unformatted text run, which removes any picture run.
    block["runs"] = Json::array({ { { "text", text } } });
}

// Returns the indexes of the rows marked as changed.
std::vector<int> changed_rows(const Comparison &result)
{
    std::vector<int> out;
    for (std::size_t i = 0; i < result.rows.size(); ++i)
        if (result.rows[i].change)
            out.push_back(int(i));
    return out;
}

// Joining one side of every part must give back that side's full paragraph text.
QString old_side(const ComparisonRow &row)
{
    QString out;
    for (const ComparisonPart &part : row.parts)
        out += part.old_text;
    return out;
}

QString new_side(const ComparisonRow &row)
{
    QString out;
    for (const ComparisonPart &part : row.parts)
        out += part.new_text;
    return out;
}

// Finds a section by its label, or returns nullptr if it is absent.
const SectionInfo *section(const Comparison &result, const QString &label)
{
    for (const auto &[name, info] : result.chapters)
        if (name == label)
            return &info;
    return nullptr;
}

TEST(Compare, IdenticalVersionsHaveNoChanges)
{
    const Project project = novel_of({ "Chapter 1", "It was a dark night.", "Nothing moved." });
    const Comparison result = compare(project, project);
    EXPECT_EQ(result.rows.size(), 3u);
    EXPECT_EQ(result.changed, 0);
    EXPECT_EQ(result.added, 0);
    EXPECT_EQ(result.removed, 0);
    EXPECT_EQ(result.original, result.current);
    EXPECT_FALSE(result.layout);
    // 9 words = 2 + 5 + 2. "Chapter 1" is a heading, so there is one section.
    EXPECT_EQ(summary(result)[0], QStringLiteral("Original 9 → Current/later 9 words · Net +0"));
    EXPECT_EQ(summary(result)[1],
        QStringLiteral(
            "Added approximately 0 · Removed approximately 0 · Changed paragraph pairs 0 · Sections affected "
            "0/1"));
    // With no change, no change0 anchor is written.
    EXPECT_FALSE(render(result, Qt::red, Qt::black, Qt::white).inline_page.contains(QStringLiteral("change0")));
}

TEST(Compare, OneEditedWordIsStruckAndAdded)
{
    const Project older = novel_of({ "The cat sat on the mat.", "Second paragraph." });
    Project newer = older;
    set_text(newer.blocks[0], "The dog sat on the mat.");
    const Comparison result = compare(older, newer);
    ASSERT_EQ(changed_rows(result), std::vector<int>({ 0 }));
    EXPECT_EQ(result.added, 1);
    EXPECT_EQ(result.removed, 1);
    const ComparisonRow &row = result.rows[0];
    // The parts are "The ", the cat/dog replacement, then " sat on the mat." as equal text.
    ASSERT_EQ(row.parts.size(), 3u);
    EXPECT_EQ(row.parts[1].operation, Operation::Replace);
    EXPECT_EQ(row.parts[1].old_text, QStringLiteral("cat"));
    EXPECT_EQ(row.parts[1].new_text, QStringLiteral("dog"));
    EXPECT_FALSE(row.formatting);

    // render takes the change colour, then the text colour, then the background colour.
    const RenderedComparison pages = render(result, QColor(QStringLiteral("#aa0000")), Qt::black, Qt::white);
    const QString struck = QStringLiteral("<span style=\"color:#aa0000;text-decoration:line-through\">cat</span>");
    const QString added
        = QStringLiteral("<span style=\"color:#aa0000;font-weight:bold;text-decoration:underline\">dog</span>");
    // The inline page puts the struck old word directly before the added new one. Each side view
    // shows only its own word.
    EXPECT_TRUE(pages.inline_page.contains(struck + added));
    EXPECT_TRUE(pages.earlier.contains(QStringLiteral("The ") + struck + QStringLiteral(" sat")));
    EXPECT_FALSE(pages.earlier.contains(added));
    EXPECT_TRUE(pages.later.contains(QStringLiteral("The ") + added + QStringLiteral(" sat")));
    EXPECT_FALSE(pages.later.contains(struck));
}

TEST(Compare, DeletedParagraphKeepsOnlyTheOlderSide)
{
    const Project older = novel_of({ "Kept.", "Three gone words.", "Also kept." });
    Project newer = older;
    newer.blocks.erase(newer.blocks.begin() + 1);
    const Comparison result = compare(older, newer);
    ASSERT_EQ(changed_rows(result), std::vector<int>({ 1 }));
    EXPECT_EQ(old_side(result.rows[1]), QStringLiteral("Three gone words."));
    EXPECT_EQ(new_side(result.rows[1]), QString());
    // Three words removed, from the deleted paragraph alone.
    EXPECT_EQ(result.removed, 3);
    EXPECT_EQ(result.added, 0);
    const RenderedComparison pages = render(result, Qt::red, Qt::black, Qt::white);
    // The missing side still holds its row, so the side views stay level.
    EXPECT_TRUE(pages.later.contains(QStringLiteral("<a name=\"row1\"></a><a name=\"change0\"></a>&nbsp;</p>")));
}

TEST(Compare, MovedParagraphIsADeletionAndAnInsertion)
{
    const Project older = novel_of({ "First.", "Second.", "Third.", "Fourth." });
    Project newer = older;
    // The rotation moves Second to the end: First, Third, Fourth, Second. The others stay aligned,
    // so Second becomes one deleted row and one inserted row, one word each way.
    std::rotate(newer.blocks.begin() + 1, newer.blocks.begin() + 2, newer.blocks.end());
    const Comparison result = compare(older, newer);
    EXPECT_EQ(result.changed, 2);
    EXPECT_EQ(result.added, 1);
    EXPECT_EQ(result.removed, 1);
    std::vector<std::pair<QString, QString>> sides;
    for (int index : changed_rows(result))
        sides.emplace_back(old_side(result.rows[std::size_t(index)]), new_side(result.rows[std::size_t(index)]));
    const std::vector<std::pair<QString, QString>> expected { { QStringLiteral("Second."), QString() },
        { QString(), QStringLiteral("Second.") } };
    EXPECT_EQ(sides, expected);
}

TEST(Compare, AlignmentOnlyIsAFormattingChange)
{
    const Project older = novel_of({ "Centred later.", "Plain." });
    Project newer = older;
    // Only the alignment changes.
    newer.blocks[0]["paragraph"]["alignment"] = "center";
    const Comparison result = compare(older, newer);
    ASSERT_EQ(changed_rows(result), std::vector<int>({ 0 }));
    EXPECT_TRUE(result.rows[0].formatting);
    ASSERT_EQ(result.rows[0].parts.size(), 1u);
    // The text is unchanged, so there is one Equal part and no word counts. Each page adds the
    // marker after the text.
    EXPECT_EQ(result.rows[0].parts[0].operation, Operation::Equal);
    EXPECT_EQ(result.added + result.removed, 0);
    const RenderedComparison pages = render(result, Qt::red, Qt::black, Qt::white);
    for (const QString &page : { pages.inline_page, pages.earlier, pages.later })
        EXPECT_TRUE(page.contains(QStringLiteral("Centred later.<em> [Formatting changed]</em></p>")));
}

TEST(Compare, PageSizeSetsTheLayoutFlag)
{
    const Project older = novel_of({ "Same words." });
    Project newer = older;
    // Changing the page width sets the layout flag without changing any row.
    newer.settings["width"] = 8640;
    const Comparison result = compare(older, newer);
    EXPECT_TRUE(result.layout);
    EXPECT_EQ(result.changed, 0);
    EXPECT_TRUE(summary(result)[2].endsWith(QStringLiteral("chapter titles. Page formatting changed.")));
    newer.settings = older.settings;
    // A setting outside the page layout leaves the flag off.
    newer.settings["someOtherSetting"] = true; // outside the page layout
    EXPECT_FALSE(compare(older, newer).layout);
}

TEST(Compare, PictureParagraphComparesByItsText)
{
    Project older = novel_of({ "Caption here.", "After." });
    // A picture run followed by a text run. Only the text shows in the parts.
    older.blocks[0]["runs"] = Json::array(
        { { { "image", { { "id", ombrine::uid() }, { "width", 40 } } } }, { { "text", "Caption here." } } });
    Project newer = older;
    newer.blocks[0]["runs"][1]["text"] = "Caption there.";
    Comparison result = compare(older, newer);
    ASSERT_EQ(result.changed, 1);
    EXPECT_EQ(old_side(result.rows[0]), QStringLiteral("Caption here."));
    EXPECT_EQ(result.added, 1);
    EXPECT_EQ(result.removed, 1);

    newer = older;
    // Changing only the picture gives no word counts but sets the formatting flag.
    newer.blocks[0]["runs"][0]["image"]["width"] = 80; // the picture only
    result = compare(older, newer);
    EXPECT_EQ(result.added + result.removed, 0);
    EXPECT_TRUE(result.rows[0].formatting);
}

TEST(Compare, ReplacingTwoParagraphsByThreePairsThemByOffset)
{
    const Project older = novel_of({ "Intro.", "Old one.", "Old two.", "Outro." });
    Project newer = older;
    // Two old paragraphs are replaced by three. They are paired by position, so the third new one
    // has no old partner.
    newer.blocks.erase(newer.blocks.begin() + 1, newer.blocks.begin() + 3);
    newer.blocks.insert(
        newer.blocks.begin() + 1, { text_block("New one."), text_block("New two."), text_block("New three.") });
    const Comparison result = compare(older, newer);
    ASSERT_EQ(result.rows.size(), 5u);
    EXPECT_EQ(old_side(result.rows[1]), QStringLiteral("Old one."));
    EXPECT_EQ(new_side(result.rows[1]), QStringLiteral("New one."));
    EXPECT_EQ(old_side(result.rows[3]), QString());
    EXPECT_EQ(new_side(result.rows[3]), QStringLiteral("New three."));
    EXPECT_EQ(result.changed, 3);
}

TEST(Compare, PartsRebuildBothTextsWhateverTheirLength)
{
    std::string long_text;
    // Builds about 1500 words: every seventh is "the", and every eleventh is followed by a comma.
    // The edits are at character offsets and include characters that need HTML escaping.
    for (int i = 0; i < 1500; ++i)
        long_text += (i % 7 ? "word" + std::to_string(i % 40) : std::string("the")) + (i % 11 ? " " : ", ");
    std::string edited = long_text;
    edited.replace(100, 20, "a brand new phrase here");
    edited.insert(5000, " inserted & <escaped> ");
    for (const auto &[before, after] : std::vector<std::pair<std::string, std::string>> {
             { long_text, edited }, { "Tabs\tand  spaces, kept.", "Tabs and spaces,  kept!" }, { "", "Only new." } }) {
        const Project older = novel_of({ before });
        Project newer = older;
        set_text(newer.blocks[0], after);
        const Comparison result = compare(older, newer);
        ASSERT_EQ(result.rows.size(), 1u);
        EXPECT_EQ(old_side(result.rows[0]), QString::fromStdString(before));
        EXPECT_EQ(new_side(result.rows[0]), QString::fromStdString(after));
    }
}

TEST(Compare, SectionsFollowChapterHeadings)
{
    // 121 characters, one over the heading limit (see the At120 and At121 cases). It is therefore
    // an ordinary paragraph inside Chapter 3.
    const std::string long_heading = "Chapter " + std::string(113, 'x'); // 121 characters
    Project older = novel_of({ "Before any heading.", "Chapter 3", "In chapter three.", long_heading,
        "Still chapter three.", "Epilogue", "The end." });
    Project newer = older;
    set_text(newer.blocks[4], "Still chapter three, edited.");
    set_text(newer.blocks[6], "The real end.");
    const Comparison result = compare(older, newer);

    std::vector<QString> labels;
    for (const auto &[label, info] : result.chapters)
        labels.push_back(label);
    // Text before the first heading goes into OPENING_SECTION.
    EXPECT_EQ(labels,
        std::vector<QString>(
            { QLatin1String(OPENING_SECTION), QStringLiteral("Chapter 3"), QStringLiteral("Epilogue") }));
    EXPECT_EQ(result.rows[0].chapter, QLatin1String(OPENING_SECTION));
    EXPECT_EQ(result.rows[4].chapter, QStringLiteral("Chapter 3"));

    const SectionInfo *three = section(result, QStringLiteral("Chapter 3"));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->changed, 1);
    EXPECT_EQ(three->words, 3 + 4);
    // anchor is the row index of the section's heading: Chapter 3 at row 1, Epilogue at row 5.
    EXPECT_EQ(three->anchor, 1);
    EXPECT_EQ(section(result, QLatin1String(OPENING_SECTION))->changed, 0);
    EXPECT_EQ(section(result, QStringLiteral("Epilogue"))->anchor, 5);
    // Chapter 3 and Epilogue each contain one edit, and the opening section has none.
    EXPECT_TRUE(summary(result)[1].endsWith(QStringLiteral("Sections affected 2/3")));
}

TEST(Compare, SectionsOfTheOlderVersionComeFirst)
{
    const Project older = novel_of({ "Chapter 1", "Text.", "Chapter 2", "More." });
    Project newer = older;
    newer.blocks.insert(newer.blocks.begin(), { text_block("Prologue"), text_block("Opening words.") });
    const Comparison result = compare(older, newer);
    std::vector<QString> labels;
    for (const auto &[label, info] : result.chapters)
        labels.push_back(label);
    // Sections from the older version come first, then sections found only in the newer one, even
    // though Prologue now opens the book.
    EXPECT_EQ(labels,
        std::vector<QString>({ QStringLiteral("Chapter 1"), QStringLiteral("Chapter 2"), QStringLiteral("Prologue") }));
    // Both inserted rows count as changes in Prologue.
    EXPECT_EQ(section(result, QStringLiteral("Prologue"))->changed, 2);
}

struct LabelCase
{
    const char *name;
    QString text;
    std::optional<QString> label;
};

class SectionLabel : public ::testing::TestWithParam<LabelCase>
{
};

TEST_P(SectionLabel, RecognisesHeadings)
{
    EXPECT_EQ(section_label(GetParam().text), GetParam().label);
}

// Surrounding space is trimmed. Chapter needs something after it, and each keyword must stand
// alone as a word. Part needs a number, numeral, roman numeral or capitalised word, so "Part of",
// "part way" and "Partial" are not headings. Labels are limited to 120 characters, and empty text
// gives no label.
INSTANTIATE_TEST_SUITE_P(Headings, SectionLabel,
    ::testing::Values(LabelCase { "ChapterNumber", QStringLiteral("  Chapter 3  "), QStringLiteral("Chapter 3") },
        LabelCase { "ChapterWord", QStringLiteral("chapter one"), QStringLiteral("chapter one") },
        LabelCase { "ChapterAlone", QStringLiteral("Chapter"), std::nullopt },
        LabelCase { "ChapterGlued", QStringLiteral("Chapters"), std::nullopt },
        LabelCase { "Prologue", QStringLiteral("Prologue"), QStringLiteral("Prologue") },
        LabelCase { "PrologueTitled", QStringLiteral("PROLOGUE: Before"), QStringLiteral("PROLOGUE: Before") },
        LabelCase { "PrologueInAWord", QStringLiteral("Prologues are hard to write."), std::nullopt },
        LabelCase { "Epilogue", QStringLiteral("Epilogue — After"), QStringLiteral("Epilogue — After") },
        LabelCase { "PartNumeral", QStringLiteral("Part 2"), QStringLiteral("Part 2") },
        LabelCase { "PartNumberWord", QStringLiteral("part two"), QStringLiteral("part two") },
        LabelCase { "PartCompoundNumber", QStringLiteral("Part twenty-one"), QStringLiteral("Part twenty-one") },
        LabelCase { "PartRoman", QStringLiteral("Part iv."), QStringLiteral("Part iv.") },
        LabelCase { "PartCapitalised", QStringLiteral("PART THE FIRST"), QStringLiteral("PART THE FIRST") },
        LabelCase { "PartName", QStringLiteral("Part Winter"), QStringLiteral("Part Winter") },
        LabelCase { "PartOfASentence", QStringLiteral("Part of me wanted to stay."), std::nullopt },
        LabelCase { "PartLowerWord", QStringLiteral("part way through"), std::nullopt },
        LabelCase { "Partial", QStringLiteral("Partial eclipse"), std::nullopt },
        LabelCase { "At120Characters", QStringLiteral("Chapter ") + QString(112, QLatin1Char('x')),
            QStringLiteral("Chapter ") + QString(112, QLatin1Char('x')) },
        LabelCase { "At121Characters", QStringLiteral("Chapter ") + QString(113, QLatin1Char('x')), std::nullopt },
        LabelCase { "Empty", QString(), std::nullopt }),
    [](const ::testing::TestParamInfo<LabelCase> &info) { return std::string(info.param.name); });

TEST(Render, EscapesTextsAndMarksEveryRow)
{
    // Both paragraphs contain markup or ampersands that must be escaped.
    const Project older = novel_of({ "Tom & Jerry", "<img src=\"http://example.com/x.png\">" });
    Project newer = older;
    set_text(newer.blocks[1], "<b>bold</b> & <a href=\"file:///etc/passwd\">link</a>");
    const RenderedComparison pages = render(compare(older, newer), QColor(QStringLiteral("#123456")),
        QColor(QStringLiteral("#eeeeee")), QColor(QStringLiteral("#202020")));
    for (const QString &page : { pages.inline_page, pages.earlier, pages.later }) {
        // The page body uses the text colour and the background colour.
        EXPECT_TRUE(page.contains(QStringLiteral("<body style=\"color:#eeeeee;background-color:#202020\">")));
        EXPECT_TRUE(page.contains(
            QStringLiteral("<p style=\"white-space:pre-wrap\"><a name=\"row0\"></a>Tom &amp; Jerry</p>")));
        // Row 1 changed, so it gets both a row anchor and a change anchor, each numbered from 0.
        EXPECT_TRUE(page.contains(QStringLiteral("<a name=\"row1\"></a><a name=\"change0\"></a>")));
        EXPECT_FALSE(page.contains(QStringLiteral("<img")));
        EXPECT_FALSE(page.contains(QStringLiteral("<a href")));
        EXPECT_FALSE(page.contains(QStringLiteral("<b>")));
    }
    // The later side's markup appears only in escaped form.
    EXPECT_TRUE(pages.later.contains(QStringLiteral("&lt;")) && pages.later.contains(QStringLiteral("&quot;")));
}

TEST(RestoredProject, KeepsTheCurrentManualVersionsAndChainsTheRevision)
{
    Project historical = novel_of({ "Old words." });
    // extra holds files stored alongside the document, keyed by path.
    historical.extra["images/x"] = "picture";
    Project current = historical;
    current.blocks.push_back(text_block("Newer words."));
    current.manifest["revisionId"] = ombrine::uid();
    current.manifest["revision"] = 7;
    current.extra["author-snapshots/index.json"] = "[]";
    historical.extra["author-snapshots/stale.tomex"] = "stale";

    // The restored project keeps the historical blocks and the extra entries outside
    // author-snapshots. Its author-snapshots entries come from current, and those from historical
    // are dropped.
    const Project restored = restored_project(current, historical);
    EXPECT_EQ(restored.blocks, historical.blocks);
    EXPECT_EQ(restored.extra.at("images/x"), QByteArray("picture"));
    EXPECT_EQ(restored.extra.count("author-snapshots/index.json"), 1u);
    EXPECT_EQ(restored.extra.count("author-snapshots/stale.tomex"), 0u);
    // The new revision chains to current: its parent is current's id, its revision is 7 + 1, and
    // it gets a fresh id.
    EXPECT_EQ(restored.manifest["parentRevisionId"], current.manifest["revisionId"]);
    EXPECT_EQ(restored.manifest["revision"], 8);
    EXPECT_NE(restored.manifest["revisionId"], current.manifest["revisionId"]);
    EXPECT_NE(restored.manifest["revisionId"], historical.manifest["revisionId"]);

    // A separately created project counts as another document and is refused with UserError.
    const Project stranger = novel_of({ "Someone else." });
    try {
        restored_project(current, stranger);
        FAIL() << "restored another document";
    } catch (const UserError &error) {
        EXPECT_EQ(error.message(), QLatin1String(ANOTHER_DOCUMENT));
    }
}

} // namespace
