/*
 * Checks which hits the writing analysis reports for each word layer (adverbs, filters, be verbs,
 * past progressive, passive) and with what rule, label, span and flags. The parameterised table
 * gives, for one enabled layer, the text of a single paragraph and the expected hits as covered
 * substrings. The test turns those into absolute spans, formats both lists with describe, and
 * compares them in order. Separate tests cover the per-hit word, dialogue and allow-word fields,
 * how straight and curly quotes pair, UTF-16 positions, paragraphs that are not body text, and
 * which layers run.
 */
#include "analysis_fixtures.h"

#include "analysis/writing_analysis.h"

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::analysis;
using namespace Qt::StringLiterals;

namespace {

// Nonzero so the test proves hit positions are document offsets, not offsets within the paragraph.
constexpr qint64 PARAGRAPH_START = 1000;

struct Expected
{
    QString rule;
    QString label;
    QString covered; // the text the hit spans
    // Zero picks the first occurrence; with nth = 1 the search in FindsExactlyTheseHits runs twice
    // and lands on the second.
    int nth = 0; // which occurrence of `covered` in the paragraph
};

struct LayerCase
{
    const char *name;
    QString layer;
    QString text;
    std::vector<Expected> hits;
};

// One string per hit lets a mismatch show rule, label and span together in the diff.
QString describe(const QString &rule, const QString &label, qint64 start, qint64 end)
{
    return u"%1 | %2 | %3-%4"_s.arg(rule, label).arg(start).arg(end);
}

class WordLayers : public ::testing::TestWithParam<LayerCase>
{
};

TEST_P(WordLayers, FindsExactlyTheseHits)
{
    const LayerCase &c = GetParam();
    QStringList expected;
    for (const Expected &hit : c.hits) {
        // Starting at -1 makes the first search begin at index 0; each further round resumes one
        // past the previous match.
        qsizetype at = -1;
        for (int i = 0; i <= hit.nth; ++i)
            at = c.text.indexOf(hit.covered, at + 1);
        ASSERT_GE(at, 0) << hit.covered.toStdString();
        expected << describe(hit.rule, hit.label, PARAGRAPH_START + at, PARAGRAPH_START + at + hit.covered.size());
    }
    QStringList found;
    for (const Hit &hit : analyze({ test::paragraph(c.text, PARAGRAPH_START) }, { c.layer })) {
        EXPECT_EQ(hit.layer, c.layer);
        found << describe(hit.rule, hit.label, hit.start, hit.end);
    }
    // Lists are compared in order, so hits must come out sorted as the case lists them, and no
    // extra hit may appear.
    EXPECT_EQ(found, expected);
}

// Rule identifiers as reported in Hit::rule; a layer name such as "progressive" differs from its
// rule name.
const QString MANNER = u"manner_adverb"_s, GENERAL = u"general_adverb"_s, FILTER = u"narrative_filter"_s,
              BE = u"be_verb"_s, PROGRESSIVE = u"past_progressive"_s, PASSIVE = u"passive_voice"_s;

// Words ending in -ly that are not adverbs give no hit. The label quotes the word as written, soft
// hyphen and capitals included, and the span covers the soft hyphen.
INSTANTIATE_TEST_SUITE_P(Adverbs, WordLayers,
    ::testing::Values(LayerCase { "MannerAdverb", u"adverbs"_s, u"She ran quickly home."_s,
                          { { MANNER, u"Manner/style adverb \u00B7 quickly"_s, u"quickly"_s } } },
        LayerCase { "GeneralAdverbIsOnlyPossible", u"adverbs"_s, u"It was Really good."_s,
            { { GENERAL, u"General -ly adverb \u00B7 Really"_s, u"Really"_s } } },
        LayerCase { "LyWordsThatAreNotAdverbs", u"adverbs"_s, u"My family can fly early; a lonely ugly ply."_s, {} },
        LayerCase { "LabelKeepsTheWordAsWritten", u"adverbs"_s, u"Soft\u00ADly, SLOWLY."_s,
            { { MANNER, u"Manner/style adverb \u00B7 Soft\u00ADly"_s, u"Soft\u00ADly"_s },
                { MANNER, u"Manner/style adverb \u00B7 SLOWLY"_s, u"SLOWLY"_s } } }),
    [](const ::testing::TestParamInfo<LayerCase> &info) { return std::string(info.param.name); });

// A perception verb is a hit unless a copular complement follows, "appear" is followed by a place,
// "to" precedes it, or it sits inside quotes. The neighbour checks look only within the same
// sentence, so "felt." before "Cold" and "to." before "See" do not suppress the hit.
INSTANTIATE_TEST_SUITE_P(Filters, WordLayers,
    ::testing::Values(LayerCase { "PerceptionVerb", u"filters"_s, u"She felt the wind."_s,
                          { { FILTER, u"Possible narrative filter \u00B7 felt"_s, u"felt"_s } } },
        LayerCase { "CopularComplement", u"filters"_s, u"She felt cold. It seemed odd."_s, {} },
        LayerCase { "AppearAtAPlace", u"filters"_s, u"He appeared at the door."_s, {} },
        LayerCase { "AppearAsAnEvent", u"filters"_s, u"A ghost appeared suddenly."_s,
            { { FILTER, u"Possible narrative filter \u00B7 appeared"_s, u"appeared"_s } } },
        LayerCase { "SenseWordAsInfinitive", u"filters"_s, u"She climbed to see the sea."_s, {} },
        LayerCase { "InsideStraightQuotes", u"filters"_s, u"\"I saw it,\" Anna told him."_s, {} },
        LayerCase { "InsideCurlyQuotes", u"filters"_s, u"\u201CI think so,\u201D Anna told him."_s, {} },
        LayerCase { "NeighboursAreTakenWithinTheSentence", u"filters"_s, u"She felt. Cold came later."_s,
            { { FILTER, u"Possible narrative filter \u00B7 felt"_s, u"felt"_s } } },
        LayerCase { "ToInThePreviousSentenceDoesNotCount", u"filters"_s, u"He went to. See the boats."_s,
            { { FILTER, u"Possible narrative filter \u00B7 See"_s, u"See"_s } } }),
    [](const ::testing::TestParamInfo<LayerCase> &info) { return std::string(info.param.name); });

// Contractions count with either apostrophe; words that only contain or resemble a be form,
// including "ain't" and hyphenated "being-ness", do not.
INSTANTIATE_TEST_SUITE_P(BeVerbs, WordLayers,
    ::testing::Values(
        LayerCase { "FormsAndNegations", u"beverbs"_s, u"She was here; they weren\u2019t. Isn't it?"_s,
            { { BE, u"Be verb \u00B7 was"_s, u"was"_s }, { BE, u"Be verb \u00B7 weren\u2019t"_s, u"weren\u2019t"_s },
                { BE, u"Be verb \u00B7 Isn't"_s, u"Isn't"_s } } },
        LayerCase { "LookalikesAreNot", u"beverbs"_s, u"Wasps bee-keep; ain't being-ness."_s, {} }),
    [](const ::testing::TestParamInfo<LayerCase> &info) { return std::string(info.param.name); });

// The span runs from the was/were form through any words in between to the -ing word. An -ing word
// counts only when it is not an adjective standing alone or a noun. Present tense and sentence
// breaks end the match.
INSTANTIATE_TEST_SUITE_P(Progressive, WordLayers,
    ::testing::Values(LayerCase { "WereRunning", u"progressive"_s, u"They were running."_s,
                          { { PROGRESSIVE, u"Was/were + -ing construction"_s, u"were running"_s } } },
        LayerCase { "OverModifiersAndAdverbs", u"progressive"_s, u"He was not always quietly waiting."_s,
            { { PROGRESSIVE, u"Was/were + -ing construction"_s, u"was not always quietly waiting"_s } } },
        LayerCase { "NegatedAuxiliary", u"progressive"_s, u"He wasn't sleeping."_s,
            { { PROGRESSIVE, u"Was/were + -ing construction"_s, u"wasn't sleeping"_s } } },
        LayerCase { "IngAdjectiveAlone", u"progressive"_s, u"It was interesting."_s, {} },
        LayerCase { "IngAdjectiveWithObject", u"progressive"_s, u"It was interesting them."_s,
            { { PROGRESSIVE, u"Was/were + -ing construction"_s, u"was interesting"_s } } },
        LayerCase { "IngNouns", u"progressive"_s, u"It was nothing. He was king. It was evening."_s, {} },
        LayerCase { "PresentTenseIsNot", u"progressive"_s, u"She is running."_s, {} },
        LayerCase { "NotAcrossSentences", u"progressive"_s, u"So it was. Running came later."_s, {} }),
    [](const ::testing::TestParamInfo<LayerCase> &info) { return std::string(info.param.name); });

// The span starts at up to three auxiliaries before the be form: "not" stops the step back at
// "have", and in the longer chain "could" falls outside the three. An -ed adjective needs an agent
// to count, and a short -ed word such as "red" never does.
INSTANTIATE_TEST_SUITE_P(Passive, WordLayers,
    ::testing::Values(LayerCase { "RegularParticiple", u"passive"_s, u"The door was opened by him."_s,
                          { { PASSIVE, u"Possible passive voice"_s, u"was opened"_s } } },
        LayerCase { "ParticipleAdjectiveAlone", u"passive"_s, u"She was tired."_s, {} },
        LayerCase { "ParticipleAdjectiveWithAgent", u"passive"_s, u"She was tired by the climb."_s,
            { { PASSIVE, u"Possible passive voice"_s, u"was tired"_s } } },
        LayerCase { "AuxiliariesBeforeTheBeForm", u"passive"_s, u"It had been done."_s,
            { { PASSIVE, u"Possible passive voice"_s, u"had been done"_s } } },
        LayerCase { "ModifierStopsTheStepBack", u"passive"_s, u"It could not have been written."_s,
            { { PASSIVE, u"Possible passive voice"_s, u"have been written"_s } } },
        LayerCase { "AtMostThreeAuxiliaries", u"passive"_s, u"Oh could will would have been seen."_s,
            { { PASSIVE, u"Possible passive voice"_s, u"will would have been seen"_s } } },
        LayerCase { "ShortEdWordIsNoParticiple", u"passive"_s, u"The rose was red."_s, {} },
        LayerCase { "NotAcrossSentences", u"passive"_s, u"It was. Opened later."_s, {} }),
    [](const ::testing::TestParamInfo<LayerCase> &info) { return std::string(info.param.name); });

// Seven hits in order; where two start at the same word the be_verb hit comes first. word holds
// the single word in lower case and is empty for multi-word rules. allow_word is true here only
// for the adverb and filter hits.
TEST(WordHits, CarryTokenDialogueAndAllowWord)
{
    const QString text = u"\u201CQuickly, Was it?\u201D she felt. \"They were going,\" he was told."_s;
    const std::vector<Hit> hits = analyze(
        { test::paragraph(text) }, { u"adverbs"_s, u"filters"_s, u"beverbs"_s, u"progressive"_s, u"passive"_s });
    ASSERT_EQ(hits.size(), 7u);
    auto check = [&](size_t i, const char *rule, const QString &word, bool dialogue, bool allow) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hits[i].rule, QString::fromUtf8(rule));
        EXPECT_EQ(hits[i].word, word);
        EXPECT_EQ(hits[i].in_dialogue, dialogue);
        EXPECT_EQ(hits[i].allow_word, allow);
    };
    check(0, "manner_adverb", u"quickly"_s, true, true);
    check(1, "be_verb", u"was"_s, true, false);
    check(2, "narrative_filter", u"felt"_s, false, true);
    check(3, "be_verb", u"were"_s, true, false);
    check(4, "past_progressive", QString(), true, false);
    check(5, "be_verb", u"was"_s, false, false);
    check(6, "passive_voice", QString(), false, false);
}

TEST(WordHits, QuotedRangesPairStraightAndCurlyQuotesSeparately)
{
    // An opening curly quote that is never closed keeps the rest of the paragraph in dialogue.
    const std::vector<Hit> hits
        = analyze({ test::paragraph(u"He said, \u201CIt was slowly done"_s) }, { u"beverbs"_s });
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_TRUE(hits[0].in_dialogue);
    // A closing curly quote does not close a straight one.
    const std::vector<Hit> mixed
        = analyze({ test::paragraph(u"\"Go\u201D, she was told\", then it was over."_s) }, { u"beverbs"_s });
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_TRUE(mixed[0].in_dialogue);
    EXPECT_FALSE(mixed[1].in_dialogue);
    // A second opening quote inside an open one neither restarts nor nests it.
    const std::vector<Hit> nested
        = analyze({ test::paragraph(u"\u201CIt was \u201Cso\u201D and that was all."_s) }, { u"beverbs"_s });
    ASSERT_EQ(nested.size(), 2u);
    EXPECT_TRUE(nested[0].in_dialogue);
    EXPECT_FALSE(nested[1].in_dialogue);
}

TEST(WordHits, PositionsCountUtf16CodeUnitsAfterEmojiAndCombiningMarks)
{
    // The emoji is one character but two code units; the combining accent is one of each.
    const QString text = u"\U0001F642 Cafe\u0301 \U0001F30A was opened."_s;
    const std::vector<Hit> hits = analyze({ test::paragraph(text, 500) }, { u"passive"_s });
    ASSERT_EQ(hits.size(), 1u);
    // Offset 12 = emoji (2) + space + "Cafe" (4) + accent (1) + space + emoji (2) + space; "was
    // opened" adds 10 to give 22.
    EXPECT_EQ(hits[0].start, 500 + 12);
    EXPECT_EQ(hits[0].end, 500 + 22);
}

TEST(WordHits, NonBodyParagraphsGetNone)
{
    // A heading gets no hits even with every layer enabled.
    const std::vector<Hit> hits = analyze({ test::heading(u"She was quickly seen."_s) }, all_layers());
    EXPECT_TRUE(hits.empty());
}

TEST(WordHits, OnlyEnabledLayersRun)
{
    const std::vector<Hit> hits
        = analyze({ test::paragraph(u"She was quickly seen. She felt the wind."_s) }, { u"filters"_s, u"unknown"_s });
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].rule, u"narrative_filter"_s);
    EXPECT_TRUE(analyze({ test::paragraph(u"She was quickly seen."_s) }, {}).empty());
}

} // namespace
