/*
 * Tests the sentence splitter: sentences() returns spans in UTF-16 units with a word count and a
 * first-word index, and what follows each terminal mark decides whether the sentence ends there.
 * The cases cover abbreviations, initials, ellipses, quoted speech with tags, closing brackets,
 * marks without a following space and stretches with no words. sentence_category's word-count
 * bands and u16 are checked at the end.
 */
#include "analysis/sentences.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace ombrine::analysis;
using namespace Qt::StringLiterals;

namespace {

// Turns each span back into its text so cases compare readable strings.
QStringList sentence_texts(const QString &text)
{
    QStringList out;
    for (const Sentence &s : sentences(text))
        out << text.mid(s.start, s.end - s.start);
    return out;
}

struct SplitCase
{
    const char *name;
    QString text;
    QStringList expected;
};

class SentenceSplitter : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SentenceSplitter, Splits)
{
    EXPECT_EQ(sentence_texts(GetParam().text), GetParam().expected);
}

// A single capital before a lower-case word ends a sentence, though initials before a capital do
// not. An ellipsis ends only before a capital or a digit. A closing quote followed by a lower-case
// tag continues, but a bare lower-case word after "!" starts anew. Leading and trailing spaces are
// trimmed.
INSTANTIATE_TEST_SUITE_P(Cases, SentenceSplitter,
    ::testing::Values(SplitCase { "Plain", u"He ran. She hid! Why?"_s, { u"He ran."_s, u"She hid!"_s, u"Why?"_s } },
        SplitCase { "Abbreviation", u"Mr. Smith arrived. He sat."_s, { u"Mr. Smith arrived."_s, u"He sat."_s } },
        SplitCase { "AbbreviationWithInnerPeriods", u"Bring tools, e.g. saws. Go."_s,
            { u"Bring tools, e.g. saws."_s, u"Go."_s } },
        SplitCase { "Initials", u"J. R. Tolkien wrote."_s, { u"J. R. Tolkien wrote."_s } },
        SplitCase { "JoinedInitials", u"J.R. Tolkien wrote. Fine."_s, { u"J.R. Tolkien wrote."_s, u"Fine."_s } },
        SplitCase { "CapitalLetterWordBeforeLowerCaseIsAnEnd", u"Take plan B. then go."_s,
            { u"Take plan B."_s, u"then go."_s } },
        SplitCase { "EllipsisBeforeLowerCase", u"Wait... what?"_s, { u"Wait... what?"_s } },
        SplitCase { "EllipsisBeforeCapital", u"Wait... What?"_s, { u"Wait..."_s, u"What?"_s } },
        SplitCase {
            "EllipsisBeforeDigit", u"He waited... 3 days passed."_s, { u"He waited..."_s, u"3 days passed."_s } },
        SplitCase { "DialogueTagContinues", u"\u201CStop!\u201D she said."_s, { u"\u201CStop!\u201D she said."_s } },
        SplitCase { "StraightQuoteTagContinues", u"\"Stop!\" she said. Then quiet."_s,
            { u"\"Stop!\" she said."_s, u"Then quiet."_s } },
        SplitCase { "SingleCurlyQuoteTagContinues", u"\u2018Go.\u2019 he said."_s, { u"\u2018Go.\u2019 he said."_s } },
        SplitCase { "QuoteBetweenNarration", u"He left. \u201CStop!\u201D She ran."_s,
            { u"He left."_s, u"\u201CStop!\u201D"_s, u"She ran."_s } },
        SplitCase { "LowerCaseWithoutQuoteStillEnds", u"It rained! the end."_s, { u"It rained!"_s, u"the end."_s } },
        SplitCase { "ClosingBracketsJoinTheEnd", u"(He left.) She stayed."_s, { u"(He left.)"_s, u"She stayed."_s } },
        SplitCase { "PunctuationRun", u"Really?! Yes."_s, { u"Really?!"_s, u"Yes."_s } },
        SplitCase { "NoSpaceAfterIsNoEnd", u"Pi is 3.14 today.Truly."_s, { u"Pi is 3.14 today.Truly."_s } },
        SplitCase { "NoTerminalPunctuation", u"  trailing words  "_s, { u"trailing words"_s } },
        SplitCase { "StretchWithoutWordsIsDropped", u"!!! Hello. ... \u2014 . Bye."_s, { u"Hello."_s, u"Bye."_s } },
        SplitCase { "Empty", u""_s, {} }),
    [](const ::testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

TEST(SentenceOffsets, AreUtf16CodeUnitsWithWordCounts)
{
    // Only whitespace is skipped at a sentence's start; the emoji belongs to it.
    const QString text = u"\U0001F642 Hi there.  Cafe\u0301 is open now."_s;
    // The emoji is two units and the space one, and "Hi there." is nine, so the first span runs
    // from 0 to 12; two spaces are skipped, so the second starts at 14.
    const std::vector<Sentence> found = sentences(text);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].start, 0);
    EXPECT_EQ(found[0].end, 12);
    EXPECT_EQ(found[0].words, 2);
    EXPECT_EQ(found[1].start, 14);
    EXPECT_EQ(found[1].end, text.size());
    // The combining accent stays inside its word, so the sentence has four words; first_word 2
    // equals the count of words before it.
    EXPECT_EQ(found[1].words, 4);
    EXPECT_EQ(found[1].first_word, 2);
}

// Bands: below 10 words Short, 10 to 24 Medium, 25 to 39 Long, 40 and up Very Long.
TEST(SentenceCategory, Boundaries)
{
    EXPECT_EQ(sentence_category(0), u"Short"_s);
    EXPECT_EQ(sentence_category(9), u"Short"_s);
    EXPECT_EQ(sentence_category(10), u"Medium"_s);
    EXPECT_EQ(sentence_category(24), u"Medium"_s);
    EXPECT_EQ(sentence_category(25), u"Long"_s);
    EXPECT_EQ(sentence_category(39), u"Long"_s);
    EXPECT_EQ(sentence_category(40), u"Very Long"_s);
}

TEST(U16, CountsCodeUnits)
{
    // One unit each for a, e and the combining accent, two for the emoji: 5.
    EXPECT_EQ(u16(u"a\U0001F642e\u0301"), 5);
}

} // namespace
