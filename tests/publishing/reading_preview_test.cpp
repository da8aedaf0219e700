/*
 * Tests the in-app reading preview: lists of PreviewBlock (text, style and an optional kind such
 * as sceneBreak) are rendered by reading_preview_html, and shown loads that HTML into a
 * QTextDocument and reads back the paragraphs a rich-text view would display, with their indent,
 * alignment and whether they hold an image. Tests look paragraphs up by text to check heading
 * number and title visibility, theme indents, ornaments and scene breaks, that manuscript markup
 * is shown as text, the empty-manuscript message, and how preview_blocks shortens long books.
 */
#include "publishing/read_edition_settings.h"
#include "publishing/reading_preview.h"
#include "publishing/semantic_blocks.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::publishing;

namespace {

// Same source-tree ornament folder as the package tests, so picture ornaments can be loaded into
// the preview.
const QString ORNAMENTS = QStringLiteral(OMBRINE_SOURCE_DIR "/assets/read_ornaments");

// A paragraph of the rendered preview, as the rich-text view shows it.
struct Shown
{
    QString text;
    // Taken from the block format's textIndent; greater than zero means the paragraph is indented.
    qreal indent = 0;
    Qt::Alignment alignment;
    // True when any fragment of the paragraph uses an image format.
    bool image = false;
};

// Trimming and removing non-breaking spaces makes spacer paragraphs empty, and only paragraphs
// with text or an image are kept, so positions in the result ignore layout padding.
std::vector<Shown> shown(const std::vector<PreviewBlock> &blocks, const Json &settings)
{
    QTextDocument document;
    document.setHtml(reading_preview_html(blocks, settings, ORNAMENTS));
    std::vector<Shown> paragraphs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        Shown paragraph { block.text().trimmed().remove(QChar(0x00A0)), block.blockFormat().textIndent(),
            block.blockFormat().alignment() };
        for (auto it = block.begin(); !it.atEnd(); ++it)
            paragraph.image = paragraph.image || it.fragment().charFormat().isImageFormat();
        if (!paragraph.text.isEmpty() || paragraph.image)
            paragraphs.push_back(paragraph);
    }
    return paragraphs;
}

// Returns a pointer into paragraphs, valid only while that vector lives, or nullptr when no text
// matches; callers ASSERT_TRUE before dereferencing.
const Shown *find(const std::vector<Shown> &paragraphs, const QString &text)
{
    for (const Shown &paragraph : paragraphs)
        if (paragraph.text == text)
            return &paragraph;
    return nullptr;
}

// A Heading 1 chapter, two Normal paragraphs, a scene break with empty text and style, then one
// more paragraph.
std::vector<PreviewBlock> chapter_then_prose()
{
    return { { QStringLiteral("The Storm"), QStringLiteral("Heading 1"), {} },
        { QStringLiteral("Rain came first."), QStringLiteral("Normal"), {} },
        { QStringLiteral("Then the wind."), QStringLiteral("Normal"), {} },
        { QString(), QString(), QStringLiteral("sceneBreak") },
        { QStringLiteral("Morning."), QStringLiteral("Normal"), {} } };
}

struct HeadingCase
{
    const char *name;
    const char *text;
    bool show_number;
    bool show_title;
    const char *shown; // "" when no heading is shown
};

class PreviewHeadings : public testing::TestWithParam<HeadingCase>
{
};

TEST_P(PreviewHeadings, ShowTheNumberAndTitleAsSet)
{
    const HeadingCase &c = GetParam();
    Json settings = theme_settings("Classic");
    settings["showNumber"] = c.show_number;
    settings["showTitle"] = c.show_title;
    // The heading block has no style, so its role and split come from its text alone.
    const auto paragraphs = shown({ { QString::fromUtf8(c.text), QString(), {} },
                                      { QStringLiteral("Body."), QStringLiteral("Normal"), {} } },
        settings);
    ASSERT_FALSE(paragraphs.empty());
    // When nothing of the heading is shown, the first kept paragraph must be the body, so no empty
    // heading paragraph is left behind.
    if (*c.shown)
        EXPECT_EQ(paragraphs.front().text, QString::fromUtf8(c.shown));
    else
        EXPECT_EQ(paragraphs.front().text, QStringLiteral("Body."));
}

// "Chapter Twenty-One" is all number, so hiding the number leaves nothing; "Chap. IV —" shows that
// the abbreviation and a dash separator are both recognised.
INSTANTIATE_TEST_SUITE_P(ReadingPreview, PreviewHeadings,
    testing::Values(HeadingCase { "Both", "Chapter 3: The Inn", true, true, "Chapter 3: The Inn" },
        HeadingCase { "NoNumber", "Chapter 3: The Inn", false, true, "The Inn" },
        HeadingCase { "NoTitle", "Chapter 3: The Inn", true, false, "Chapter 3" },
        HeadingCase { "NumberOnlyWithoutNumber", "Chapter Twenty-One", false, true, "" },
        HeadingCase { "AbbreviatedRomanDash", "Chap. IV \u2014 Storm", false, true, "Storm" },
        HeadingCase { "TwoSpaces", "CHAPTER TWELVE  Homecoming", false, true, "Homecoming" },
        HeadingCase { "PartWord", "Part Two: Away", true, false, "Part Two" },
        HeadingCase { "NeitherShown", "Chapter 3: The Inn", false, false, "" }),
    [](const testing::TestParamInfo<HeadingCase> &info) { return std::string(info.param.name); });

TEST(ReadingPreview, ProseThatBeginsWithChapterWordsStaysProse)
{
    // showNumber is off, so any of these read as a heading would lose its first words; each must
    // stay whole and keep the body indent.
    for (const char *text : { "Part of me wanted to stay.", "Book clubs met on Tuesdays.",
             "Chapter after chapter went by." }) {
        Json settings = theme_settings("Classic");
        settings["showNumber"] = false;
        const auto paragraphs = shown({ { QString::fromUtf8(text), QStringLiteral("Normal"), {} } }, settings);
        ASSERT_EQ(paragraphs.size(), 1u) << text;
        EXPECT_EQ(paragraphs.front().text, QString::fromUtf8(text));
        EXPECT_GT(paragraphs.front().indent, 0) << "prose keeps its body indent: " << text;
    }
}

TEST(ReadingPreview, FirstParagraphIndentFollowsTheTheme)
{
    // The same blocks under two themes show how the opening paragraph's indent differs.
    const auto classic = shown(chapter_then_prose(), theme_settings("Classic"));
    const auto traditional = shown(chapter_then_prose(), theme_settings("Traditional"));

    ASSERT_TRUE(find(classic, QStringLiteral("Rain came first.")));
    EXPECT_EQ(find(classic, QStringLiteral("Rain came first."))->indent, 0);
    EXPECT_GT(find(classic, QStringLiteral("Then the wind."))->indent, 0);
    ASSERT_TRUE(find(traditional, QStringLiteral("Rain came first.")));
    EXPECT_GT(find(traditional, QStringLiteral("Rain came first."))->indent, 0);

    // After a scene break the text is indented, under either theme.
    EXPECT_GT(find(classic, QStringLiteral("Morning."))->indent, 0);
    ASSERT_TRUE(find(classic, QStringLiteral("* * *")));
    EXPECT_TRUE(find(classic, QStringLiteral("* * *"))->alignment & Qt::AlignHCenter);
    EXPECT_TRUE(find(classic, QStringLiteral("The Storm"))->alignment & Qt::AlignHCenter);
}

TEST(ReadingPreview, ThemesDrawTheirOrnamentsAndSceneBreaks)
{
    // Traditional puts "* * *" under the heading and between scenes.
    const auto traditional = shown(chapter_then_prose(), theme_settings("Traditional"));
    // Under Traditional, one "* * *" sits under the heading and one marks the scene break, giving
    // exactly two.
    int stars = 0;
    for (const Shown &paragraph : traditional)
        stars += paragraph.text == QStringLiteral("* * *");
    EXPECT_EQ(stars, 2);

    // Minimal leaves a blank space for a scene break.
    const auto minimal = shown(chapter_then_prose(), theme_settings("Minimal"));
    EXPECT_FALSE(find(minimal, QStringLiteral("* * *")));

    // Modern aligns headings left.
    const auto modern = shown(chapter_then_prose(), theme_settings("Modern"));
    ASSERT_TRUE(find(modern, QStringLiteral("The Storm")));
    EXPECT_TRUE(find(modern, QStringLiteral("The Storm"))->alignment & Qt::AlignLeft);

    // Choosing the fleuron picture ornament puts an image paragraph directly after the heading,
    // with the ornament's display name as alt text.
    Json pictured = theme_settings("Classic");
    pictured["ornament"] = "fleuron";
    const auto withImage = shown(chapter_then_prose(), pictured);
    ASSERT_GE(withImage.size(), 2u);
    EXPECT_EQ(withImage[0].text, QStringLiteral("The Storm"));
    EXPECT_TRUE(withImage[1].image) << "the picture sits right under the heading";
    EXPECT_TRUE(reading_preview_html(chapter_then_prose(), pictured, ORNAMENTS).contains(u"alt=\"Fleuron\""));
}

TEST(ReadingPreview, ManuscriptTextIsShownNotRead)
{
    // Markup in manuscript text, as body and as heading, must appear literally and produce no
    // image.
    const QString hostile = QStringLiteral("<img src=\"file:///etc/passwd\"> & <b>bold</b>");
    const auto paragraphs
        = shown({ { hostile, QStringLiteral("Normal"), {} }, { hostile, QStringLiteral("Heading 1"), {} } },
            theme_settings("Classic"));
    ASSERT_EQ(paragraphs.size(), 2u);
    for (const Shown &paragraph : paragraphs) {
        EXPECT_EQ(paragraph.text, hostile);
        EXPECT_FALSE(paragraph.image);
    }
}

TEST(ReadingPreview, SaysSoWhenThereIsNothingToShow)
{
    const QString empty_message = QStringLiteral("No manuscript text is available to preview.");
    // Both an empty block list and text made only of whitespace and line breaks give exactly one
    // paragraph, the empty message.
    for (const auto &blocks : { std::vector<PreviewBlock> {}, preview_blocks(QStringLiteral("\n  \n\r\n")) }) {
        const auto paragraphs = shown(blocks, theme_settings("Classic"));
        ASSERT_EQ(paragraphs.size(), 1u);
        EXPECT_EQ(paragraphs.front().text, empty_message);
    }
    // Plain text lines keep their order; no document is needed.
    const auto lines = shown(preview_blocks(QStringLiteral("Chapter 1\r\nIt began.\rIt ended.")), {});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, QStringLiteral("Chapter 1"));
    EXPECT_EQ(lines[2].text, QStringLiteral("It ended."));
}

TEST(ReadingPreview, ShowsTheOpeningOfALongBook)
{
    // 60 chapters of 21 lines each give 1260 document blocks; preview_blocks must return fewer, so
    // Chapter 2 appears, Chapter 60 does not, and the preview ends with the note.
    QTextDocument book;
    QString text;
    for (int chapter = 1; chapter <= 60; ++chapter) {
        text += QStringLiteral("Chapter %1\n").arg(chapter);
        for (int paragraph = 0; paragraph < 20; ++paragraph)
            text += QStringLiteral("The lamps were lit along the harbour wall one by one.\n");
    }
    book.setPlainText(text);
    const std::vector<PreviewBlock> blocks = preview_blocks(book);
    EXPECT_LT(blocks.size(), std::size_t(book.blockCount()));
    const auto paragraphs = shown(blocks, theme_settings("Classic"));
    EXPECT_TRUE(find(paragraphs, QStringLiteral("Chapter 2")));
    EXPECT_FALSE(find(paragraphs, QStringLiteral("Chapter 60")));
    EXPECT_EQ(paragraphs.back().text, QStringLiteral("The preview shows the opening of the manuscript."));

    // A short book is shown whole, without the note.
    QTextDocument story;
    // Two lines are short enough to be shown whole, so the last paragraph is the story's own last
    // line.
    story.setPlainText(QStringLiteral("Chapter 1\nIt was short."));
    EXPECT_EQ(shown(preview_blocks(story), theme_settings("Classic")).back().text, QStringLiteral("It was short."));
}

} // namespace
