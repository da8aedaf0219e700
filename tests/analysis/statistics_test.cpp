/*
 * Feeds paragraph records to statistics() and checks the totals, sentence lengths and categories,
 * ranked word frequency, per-token UTF-16 occurrence positions and dialogue-tag counts it returns.
 * One fixture builds a four-paragraph sample with quoted speech, a scene break, an empty
 * paragraph, a number and an emoji, and several tests read its single result. A last test checks
 * that the frequency list is cut to one hundred entries while occurrences keep every token.
 */
#include "analysis_fixtures.h"

#include "analysis/manuscript_statistics.h"

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::analysis;
using namespace Qt::StringLiterals;

namespace {

// An empty input must give zero averages rather than a division by zero, and no categories,
// frequencies or occurrences.
TEST(Statistics, EmptyManuscriptIsAllZeros)
{
    const Statistics stats = statistics({});
    EXPECT_EQ(stats.words, 0);
    EXPECT_EQ(stats.characters, 0);
    EXPECT_EQ(stats.paragraphs, 0);
    EXPECT_EQ(stats.sentences, 0);
    EXPECT_EQ(stats.average_sentence, 0);
    EXPECT_EQ(stats.shortest, 0);
    EXPECT_EQ(stats.longest, 0);
    EXPECT_EQ(stats.average_paragraph, 0);
    EXPECT_TRUE(stats.sentence_categories.empty());
    EXPECT_TRUE(stats.frequency.empty());
    EXPECT_TRUE(stats.occurrences.isEmpty());
    EXPECT_TRUE(stats.dialogue.empty());
}

class MixedSample : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The second argument is the paragraph's document position; positions 0, 34, 40 and 41
        // make occurrence offsets absolute, as the OccurrencesAreUtf16DocumentPositions test
        // shows.
        ParagraphRecord scene = test::paragraph(u"* * *"_s, 34);
        scene.kind = u"sceneBreak"_s;
        paragraphs = {
            test::paragraph(u"\u201CRun!\u201D she said. The lamp glowed."_s, 0),
            scene,
            test::paragraph(QString(), 40),
            test::paragraph(u"The lamp in 1984 flickered, he asked, and the \U0001F642 lamp said yes."_s, 41),
        };
        stats = statistics(paragraphs);
    }

    std::vector<ParagraphRecord> paragraphs;
    Statistics stats;
};

TEST_F(MixedSample, Counts)
{
    // Words: Run, she, said, The, lamp, glowed (6) plus twelve in the last paragraph, where 1984
    // counts as a word and the emoji does not.
    EXPECT_EQ(stats.words, 18);
    // The first paragraph is 33 units; the last is 63 UTF-16 units but 62 code points, because the
    // emoji is one surrogate pair.
    EXPECT_EQ(stats.characters, 33 + 62) << "code points; the scene break is skipped";
    EXPECT_EQ(stats.paragraphs, 2) << "the empty paragraph has no words";
    EXPECT_EQ(stats.sentences, 3) << "the dialogue tag continues the quoted sentence";
    // Sentences of 6, 3 and 12 words give 18 / 3 = 6.0; the two paragraphs with words give 18 / 2
    // = 9.0.
    EXPECT_DOUBLE_EQ(stats.average_sentence, 6.0);
    EXPECT_EQ(stats.shortest, 3);
    EXPECT_EQ(stats.longest, 12);
    EXPECT_DOUBLE_EQ(stats.average_paragraph, 9.0);
    EXPECT_EQ(stats.sentence_categories, (std::map<QString, int> { { u"Short"_s, 2 }, { u"Medium"_s, 1 } }));
}

TEST_F(MixedSample, FrequencySkipsStopWordsAndNumbersAndKeepsFirstOccurrenceOrderForTies)
{
    // Stop words (the, she, said, in, he, asked, and) and the number are left out; "lamp" leads
    // with 3, then the count-1 tokens in the order first seen.
    const std::vector<TokenCount> expected { { u"lamp"_s, 3 }, { u"run"_s, 1 }, { u"glowed"_s, 1 },
        { u"flickered"_s, 1 }, { u"yes"_s, 1 } };
    EXPECT_EQ(stats.frequency, expected);
}

TEST_F(MixedSample, OccurrencesAreUtf16DocumentPositions)
{
    EXPECT_EQ(stats.occurrences.size(), 5);
    // Offsets: 21 in the paragraph at 0; 4 and 49 in the paragraph at 41, where 49 counts the
    // emoji as two units.
    EXPECT_EQ(stats.occurrences.value(u"lamp"_s), (std::vector<Occurrence> { { 21, 4 }, { 45, 4 }, { 90, 4 } }));
    EXPECT_EQ(stats.occurrences.value(u"run"_s), (std::vector<Occurrence> { { 1, 3 } }));
    EXPECT_FALSE(stats.occurrences.contains(u"1984"_s));
}

TEST_F(MixedSample, DialogueTagsIncludeStopWords)
{
    // "said" and "asked" are skipped by frequency yet counted here, including "he asked" outside
    // quotes.
    const std::vector<TokenCount> expected { { u"said"_s, 2 }, { u"asked"_s, 1 } };
    EXPECT_EQ(stats.dialogue, expected);
}

TEST(Statistics, FrequencyKeepsTheTopHundredButOccurrencesKeepEveryToken)
{
    QStringList words;
    // Builds 150 distinct tokens "wordaxa" … "wordfxt": the fifth letter is i / 26 and the last is
    // i % 26, so index 27 is "wordbxb".
    for (int i = 0; i < 150; ++i)
        words << u"word%1x"_s.arg(QChar(u'a' + i / 26)) + QChar(u'a' + i % 26);
    words << u"wordbxb"_s; // the 28th token, now seen twice, ranks first
    const Statistics stats = statistics({ test::paragraph(words.join(u' ')) });
    ASSERT_EQ(stats.frequency.size(), 100u);
    EXPECT_EQ(stats.frequency[0], (TokenCount { u"wordbxb"_s, 2 }));
    // Among the remaining count-1 tokens the first one seen ranks next.
    EXPECT_EQ(stats.frequency[1].token, u"wordaxa"_s);
    EXPECT_EQ(stats.occurrences.size(), 150);
}

} // namespace
