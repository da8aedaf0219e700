/*
 * Checks how common/words.h splits text into words: word_spans gives each word as UTF-16 start and
 * end offsets, words_of cuts those spans back out as strings, and count_words must agree with the
 * number of spans. The cases fix which joiners stay inside a word and which characters split words
 * or are skipped. They also check that a half surrogate pair at any position leaves the other
 * words intact.
 */
#include "common/words.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

using namespace ombrine;
using namespace Qt::StringLiterals;

namespace {

// Cuts each span as the half-open range [start, end), so a wrong end offset shows up as a wrong
// word rather than only as a wrong count.
QStringList words_of(const QString &text)
{
    QStringList words;
    for (const WordSpan &span : word_spans(text))
        words << text.mid(span.start, span.end - span.start);
    return words;
}

struct WordCase
{
    const char *name;
    QString text;
    QStringList words;
};

class WordPattern : public ::testing::TestWithParam<WordCase>
{
};

TEST_P(WordPattern, FindsExactlyTheseWords)
{
    const WordCase &c = GetParam();
    EXPECT_EQ(words_of(c.text), c.words);
    // count_words is checked on its own so it cannot drift from word_spans; for "don't stop" both
    // must give 2.
    EXPECT_EQ(count_words(c.text), c.words.size());
}

// An apostrophe or hyphen stays only between two word characters and is dropped at either edge;
// underscores never glue a word; a period splits, so "3.5" yields 3 and 5.
INSTANTIATE_TEST_SUITE_P(Cases, WordPattern,
    ::testing::Values(WordCase { "Contraction", u"don't stop"_s, { u"don't"_s, u"stop"_s } },
        WordCase { "CurlyApostrophes", u"rock\u2019n\u2019roll lives"_s, { u"rock\u2019n\u2019roll"_s, u"lives"_s } },
        WordCase { "HyphenatedCompound", u"my mother-in-law came"_s, { u"my"_s, u"mother-in-law"_s, u"came"_s } },
        WordCase { "SoftHyphens", u"extra\u00ADordinary day"_s, { u"extra\u00ADordinary"_s, u"day"_s } },
        WordCase { "DanglingJoinersAreNotPartOfTheWord", u"'tis the dogs' end-"_s,
            { u"tis"_s, u"the"_s, u"dogs"_s, u"end"_s } },
        WordCase { "RunsOfHyphensOrUnderscoresAreNotWords", u"-- __ --- _"_s, {} },
        WordCase { "UnderscoreGluesNoWord", u"snake_case x"_s, { u"x"_s } },
        WordCase { "DashBetweenWordsSplits", u"yes\u2014no"_s, { u"yes"_s, u"no"_s } },
        WordCase { "DigitsAreWords", u"In 1984, 3.5 cups"_s, { u"In"_s, u"1984"_s, u"3"_s, u"5"_s, u"cups"_s } },
        WordCase { "OtherScripts", u"na\u00EFve \u03BB\u03CC\u03B3\u03BF\u03C2 \u65E5\u672C"_s,
            { u"na\u00EFve"_s, u"\u03BB\u03CC\u03B3\u03BF\u03C2"_s, u"\u65E5\u672C"_s } },
        WordCase { "EmojiIsNoWord", u"\U0001F642 smile"_s, { u"smile"_s } }),
    [](const ::testing::TestParamInfo<WordCase> &info) { return std::string(info.param.name); });

TEST(WordOffsets, AreUtf16CodeUnits)
{
    const QString text = u"\U0001F642\U0001F642 ok"_s;
    const std::vector<WordSpan> spans = word_spans(text);
    ASSERT_EQ(spans.size(), 1u);
    // Each emoji takes two UTF-16 units, so "ok" starts at 2 × 2 + 1 = 5 and ends at 7, not at 3
    // and 5 as a count of code points would give.
    EXPECT_EQ(spans[0].start, 5);
    EXPECT_EQ(spans[0].end, 7);
}

TEST(WordToken, DropsSoftHyphensAndFoldsCase)
{
    EXPECT_EQ(word_token(u"Extra\u00ADOrdi\u00ADnary"), u"extraordinary"_s);
    EXPECT_EQ(word_token(u"DON\u2019T"), u"don\u2019t"_s);
    EXPECT_EQ(word_token(u"\u039B\u038C\u0393\u039F\u03A3"), u"\u03BB\u03CC\u03B3\u03BF\u03C3"_s);
}

TEST(WordSpans, SurviveBrokenSurrogatesFromACutSample)
{
    // A sample cut inside a surrogate pair leaves half of it at the edge.
    QString text = u"alpha \U0001F642 beta gamma"_s;
    // "alpha " fills indexes 0 to 5, so the emoji pair sits at 6 and 7; removing 7 leaves the
    // first half alone between "alpha " and " beta".
    text.remove(7, 1); // lone high surrogate mid-text
    text.append(QChar(0xD83D)); // and one at the end
    text.prepend(QChar(0xDE42)); // and a lone low one at the start
    EXPECT_EQ(words_of(text), (QStringList { u"alpha"_s, u"beta"_s, u"gamma"_s }));
}

} // namespace
