/*
 * Tests the analyze() layers that look past a single sentence: repeated openings, repeated content
 * words, sentence rhythm and long paragraphs. It then checks the overall hit order, each rule's
 * metadata, JSON round trips and identical results across threads. Paragraphs come from the
 * fixture builders, so hit offsets are absolute document positions, and `covered` maps spans back
 * to the text they flag. A heading ends any window, and a truncated paragraph loses its partial
 * first and last sentences and, for openings, splits the run around it.
 */
#include "analysis_fixtures.h"

#include "analysis/writing_analysis.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ombrine;
using namespace ombrine::analysis;
using namespace Qt::StringLiterals;

namespace {

// Runs a single layer, so each test sees only that layer's hits.
std::vector<Hit> run(const std::vector<ParagraphRecord> &paragraphs, const QString &layer)
{
    return analyze(paragraphs, { layer });
}

// A hit yields text only when its whole span lies inside one paragraph; hit order is kept.
QStringList covered(const std::vector<ParagraphRecord> &paragraphs, const std::vector<Hit> &hits)
{
    QStringList out;
    for (const Hit &hit : hits) {
        for (const ParagraphRecord &p : paragraphs) {
            if (hit.start >= p.start && hit.end <= p.start + p.text.size())
                out << p.text.mid(hit.start - p.start, hit.end - hit.start);
        }
    }
    return out;
}

// "Stone wb wc …" sentences of the given lengths, one paragraph.
QString sentences_of(std::initializer_list<int> lengths)
{
    QStringList list;
    for (int words : lengths)
        list << test::sentence_of(words);
    return list.join(u' ');
}

// Filler that no layer of repetition looks at: two-letter words.
QString filler(int words)
{
    QStringList list;
    for (int i = 0; i < words; ++i)
        list << u"ox"_s;
    return list.join(u' ');
}

const QString OPENING_LABEL
    = u"Repeated sentence opening \u00B7 \u201Che\u201D begins at least 3 of 5 nearby sentences"_s;
const QString LAMP_LABEL = u"Repetition Radar \u00B7 \u201Clamp\u201D occurs at least 3 times within 80 words"_s;

TEST(Openings, SameFirstWordInThreeOfFiveSentences)
{
    // He opens sentences one, three and five. With one separator between them the sentences start
    // at 0, 8, 17, 26 and 37, so the flagged openings are at 0, 17 and 37.
    const auto paragraphs = test::document({ test::paragraph(u"He ran. She hid. He wept. They left. He sat."_s) });
    const std::vector<Hit> hits = run(paragraphs, u"openings"_s);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].label, OPENING_LABEL);
    // The word is reported lowercased.
    EXPECT_EQ(hits[0].word, u"he"_s);
    EXPECT_EQ(hits[0].confidence, u"strong"_s);
    EXPECT_EQ(hits[0].start, 0);
    EXPECT_EQ(hits[1].start, 17);
    EXPECT_EQ(hits[2].start, 37);
    EXPECT_EQ(covered(paragraphs, hits), (QStringList { u"He"_s, u"He"_s, u"He"_s }));
}

TEST(Openings, CountsWithinTheWindowNotThewholeParagraph)
{
    const auto paragraphs
        = test::document({ test::paragraph(u"He ran. Xan hid. Yul sat. Zed left. He wept. He slept."_s) });
    // He opens sentences 1, 5 and 6; the windows 1 to 5 and 2 to 6 each hold only two, so three in
    // the paragraph is not enough.
    EXPECT_TRUE(run(paragraphs, u"openings"_s).empty());
}

TEST(Openings, WindowSpansParagraphsButNotHeadings)
{
    // The paragraphs start at 0, 8 and 16, and all four sentences across them open with He.
    const auto plain = test::document(
        { test::paragraph(u"He ran."_s), test::paragraph(u"He hid."_s), test::paragraph(u"He wept. He slept."_s) });
    const std::vector<Hit> hits = run(plain, u"openings"_s);
    ASSERT_EQ(hits.size(), 4u) << "each opening once, however many windows flag it";
    // The second hit is the second paragraph's start, so the window crossed the separator.
    EXPECT_EQ(hits[1].start, 8);

    const auto broken = test::document(
        { test::paragraph(u"He ran. He hid."_s), test::heading(u"He"_s), test::paragraph(u"He wept."_s) });
    // The heading splits the He openings into two and one, and its own "He" is not counted.
    EXPECT_TRUE(run(broken, u"openings"_s).empty());
}

TEST(Openings, TruncatedParagraphDropsItsPartialSentences)
{
    const QString text = u"He ran. He hid. He wept. He slept."_s;
    EXPECT_EQ(run({ test::paragraph(text) }, u"openings"_s).size(), 4u);
    // Dropping the partial first and last sentences leaves two openings, below three.
    EXPECT_TRUE(run({ test::paragraph(text, 0, true) }, u"openings"_s).empty());
    // The separators around a sample's slice keep it from joining its neighbours.
    const auto around = test::document({ test::paragraph(u"He ate. He bit."_s),
        test::paragraph(u"cut off. He came. tail"_s, 0, true), test::paragraph(u"He dug. He ended."_s) });
    // Counted straight through there would be five He openings in a row; the empty result shows
    // the truncated paragraph splits them into two, one and two.
    EXPECT_TRUE(run(around, u"openings"_s).empty());
}

TEST(Repetition, EveryOccurrenceOfAContentWord)
{
    // The paragraph starts at 10 and "lamp" is 4 units into it, so the first hit is at 14.
    const auto paragraphs = test::document({ test::paragraph(u"The lamp lit. The lamp dimmed. The lamp died."_s) }, 10);
    const std::vector<Hit> hits = run(paragraphs, u"repetition"_s);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(covered(paragraphs, hits), (QStringList { u"lamp"_s, u"lamp"_s, u"lamp"_s }));
    EXPECT_EQ(hits[0].start, 14);
    EXPECT_EQ(hits[0].label, LAMP_LABEL);
    EXPECT_EQ(hits[0].word, u"lamp"_s);
    EXPECT_TRUE(hits[0].allow_word);
}

TEST(Repetition, TokensIgnoreCaseAndSoftHyphens)
{
    // Case and a soft hyphen inside the word are ignored, and the reported word is the normalised
    // "lamp".
    const std::vector<Hit> hits = run({ test::paragraph(u"Lamp, LAMP and lam\u00ADp."_s) }, u"repetition"_s);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[2].word, u"lamp"_s);
}

TEST(Repetition, StopWordsNumbersAndShortWordsNever)
{
    // Stop words such as "the" and "said", numbers and two-letter words never count.
    EXPECT_TRUE(
        run({ test::paragraph(u"The the THE; 1984 1984 1984; ox ox ox; said said said."_s) }, u"repetition"_s).empty());
}

TEST(Repetition, WindowIsEightyWords)
{
    // Occurrences 79 words apart are inside one window; 80 apart are not.
    const QString inside = u"lamp "_s + filler(39) + u" lamp "_s + filler(38) + u" lamp"_s;
    EXPECT_EQ(run({ test::paragraph(inside) }, u"repetition"_s).size(), 3u);
    const QString outside = u"lamp "_s + filler(39) + u" lamp "_s + filler(39) + u" lamp"_s;
    EXPECT_TRUE(run({ test::paragraph(outside) }, u"repetition"_s).empty());
}

TEST(Repetition, FourthOccurrenceAddsOneHit)
{
    const std::vector<Hit> hits = run({ test::paragraph(u"lamp lamp lamp lamp"_s) }, u"repetition"_s);
    ASSERT_EQ(hits.size(), 4u);
    // "lamp " is five units, so the fourth occurrence starts at 15 and gets its own hit.
    EXPECT_EQ(hits[3].start, 15);
}

TEST(Repetition, SpansParagraphsButHeadingsResetIt)
{
    const auto joined = test::document({ test::paragraph(u"A lamp, a lamp."_s), test::paragraph(u"Lamp!"_s) });
    // Two lamps plus "Lamp" in the next paragraph make three; with a heading between them the runs
    // are two and one, and the heading's own word is not counted.
    EXPECT_EQ(run(joined, u"repetition"_s).size(), 3u);
    const auto broken = test::document(
        { test::paragraph(u"A lamp, a lamp."_s), test::heading(u"Lamp"_s), test::paragraph(u"Lamp!"_s) });
    EXPECT_TRUE(run(broken, u"repetition"_s).empty());
}

struct RhythmCase
{
    const char *name;
    // Word counts of consecutive sentences in one paragraph.
    std::vector<int> lengths;
    QStringList labels; // one per sentence hit, in order
};

class Rhythm : public ::testing::TestWithParam<RhythmCase>
{
};

QString rhythm_label(const char *finding, const char *average)
{
    return QString::fromUtf8(finding) + u" \u00B7 5 consecutive sentences average "_s + QString::fromUtf8(average)
        + u" words"_s;
}

TEST_P(Rhythm, Labels)
{
    QStringList list;
    for (int words : GetParam().lengths)
        list << test::sentence_of(words);
    const auto paragraphs = test::document({ test::paragraph(list.join(u' ')) });
    QStringList labels;
    for (const Hit &hit : run(paragraphs, u"rhythm"_s))
        labels << hit.label;
    EXPECT_EQ(labels, GetParam().labels);
}

const QString SIMILAR_14 = rhythm_label("Similar sentence rhythm", "14.0");

// Worked numbers: 12 to 16 averages 70/5 = 14.0 with a spread of 4, while 12 to 17 (spread 5)
// gives nothing. The sixth sentence's window, 13 to 17, averages 15.0 and labels only that
// sentence. 3, 9, 1, 5, 2 averages 4.0, yet a single 10-word sentence blocks a short cluster at an
// average of 4.4. 171/5 = 34.2 is long; a 24 blocks long, but its spread of 1 makes it similar at
// 124/5 = 24.8.
INSTANTIATE_TEST_SUITE_P(Cases, Rhythm,
    ::testing::Values(RhythmCase { "Similar", { 12, 13, 14, 15, 16 },
                          { SIMILAR_14, SIMILAR_14, SIMILAR_14, SIMILAR_14, SIMILAR_14 } },
        RhythmCase { "SixthSentenceTakesItsOwnWindowsAverage", { 12, 13, 14, 15, 16, 17 },
            { SIMILAR_14, SIMILAR_14, SIMILAR_14, SIMILAR_14, SIMILAR_14,
                rhythm_label("Similar sentence rhythm", "15.0") } },
        RhythmCase { "Short", { 3, 9, 1, 5, 2 }, QStringList(5, rhythm_label("Short-sentence cluster", "4.0")) },
        RhythmCase { "Long", { 25, 30, 40, 50, 26 }, QStringList(5, rhythm_label("Long-sentence cluster", "34.2")) },
        RhythmCase { "TwentyFourIsNotLong", { 25, 25, 25, 25, 24 },
            QStringList(5, rhythm_label("Similar sentence rhythm", "24.8")) },
        RhythmCase { "TenIsNotShort", { 3, 3, 3, 3, 10 }, {} },
        RhythmCase { "SpreadOfFive", { 12, 13, 14, 15, 17 }, {} },
        RhythmCase { "FourSentencesAreTooFew", { 12, 12, 12, 12 }, {} }),
    [](const ::testing::TestParamInfo<RhythmCase> &info) { return std::string(info.param.name); });

TEST(RhythmWindow, HitsCoverTheSentencesAcrossParagraphs)
{
    const auto paragraphs = test::document(
        { test::paragraph(sentences_of({ 12, 13 })), test::paragraph(sentences_of({ 14, 15, 16 })) }, 100);
    // Offsets start at 100, and the five sentences across two paragraphs form one window.
    const std::vector<Hit> hits = run(paragraphs, u"rhythm"_s);
    ASSERT_EQ(hits.size(), 5u);
    EXPECT_EQ(hits[0].start, 100);
    // The third hit covers the first sentence of the second paragraph.
    EXPECT_EQ(covered(paragraphs, hits)[2], test::sentence_of(14));
    EXPECT_EQ(hits[0].rule, u"sentence_rhythm"_s);
    EXPECT_EQ(hits[0].confidence, u"likely"_s);
}

TEST(RhythmWindow, HeadingBreaksTheWindow)
{
    const auto paragraphs = test::document({ test::paragraph(sentences_of({ 12, 13, 14 })), test::heading(u"Two"_s),
        test::paragraph(sentences_of({ 15, 16 })) });
    // The heading leaves runs of three and two, both short of five.
    EXPECT_TRUE(run(paragraphs, u"rhythm"_s).empty());
}

TEST(RhythmWindow, TruncatedParagraphSkipsItsFirstAndLastSentence)
{
    const auto paragraphs = test::document({ test::paragraph(sentences_of({ 11, 12, 13, 14, 15, 16, 40 }), 0, true) });
    // Without the partial 11- and 40-word sentences, 12 to 16 remain, which is a similar run.
    const std::vector<Hit> hits = run(paragraphs, u"rhythm"_s);
    EXPECT_EQ(covered(paragraphs, hits),
        (QStringList { test::sentence_of(12), test::sentence_of(13), test::sentence_of(14), test::sentence_of(15),
            test::sentence_of(16) }));
}

TEST(LongParagraph, WordAndSentenceThresholds)
{
    const QString many_words = test::sentence_of(150);
    // A single 150-word sentence meets the word threshold; the hit spans the whole paragraph from
    // its start at 7.
    const auto hits = run({ test::paragraph(many_words, 7) }, u"paragraphs"_s);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].label, u"Long paragraph \u00B7 150 words; 1 sentences in this sample"_s);
    EXPECT_EQ(hits[0].start, 7);
    EXPECT_EQ(hits[0].end, 7 + many_words.size());
    EXPECT_EQ(hits[0].rule, u"long_paragraph"_s);

    // One word fewer gives nothing, so 150 is the least that counts.
    EXPECT_TRUE(run({ test::paragraph(test::sentence_of(149)) }, u"paragraphs"_s).empty());

    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << u"Go on."_s;
    // Ten two-word sentences cross the sentence threshold at only 20 words; nine do not.
    const auto sentences = run({ test::paragraph(ten.join(u' ')) }, u"paragraphs"_s);
    ASSERT_EQ(sentences.size(), 1u);
    EXPECT_EQ(sentences[0].label, u"Long paragraph \u00B7 20 words; 10 sentences in this sample"_s);
    ten.removeLast();
    EXPECT_TRUE(run({ test::paragraph(ten.join(u' ')) }, u"paragraphs"_s).empty());
}

TEST(LongParagraph, TruncatedSampleSaysAtLeast)
{
    // A truncated sample gives only a lower bound, so the label says "at least".
    const auto hits = run({ test::paragraph(test::sentence_of(150), 0, true) }, u"paragraphs"_s);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].label, u"Long paragraph \u00B7 at least 150 words; 1 sentences in this sample"_s);
}

TEST(Analyze, OrderIsParagraphWordHitsThenOpeningsRepetitionRhythm)
{
    QStringList sentences;
    for (int i = 0; i < 10; ++i)
        sentences << u"He was quickly seen."_s;
    const auto paragraphs
        = test::document({ test::paragraph(sentences.join(u' ')), test::paragraph(u"She felt the wind."_s) });
    QStringList expected;
    for (int i = 0; i < 10; ++i)
        expected << u"be_verb"_s << u"passive_voice"_s << u"manner_adverb"_s;
    // Each paragraph's word-level hits come first, then its long-paragraph hit, so the first
    // paragraph's long_paragraph hit precedes the second paragraph's filter verb.
    expected << u"long_paragraph"_s << u"narrative_filter"_s;
    // Sequence layers follow for the whole document: ten He openings, then repeated words, then 11
    // rhythm hits for eleven four-word sentences.
    expected << QStringList(10, u"repeated_opening"_s) << QStringList(20, u"repeated_word"_s)
             << QStringList(11, u"sentence_rhythm"_s);
    QStringList rules;
    for (const Hit &hit : analyze(paragraphs, all_layers()))
        rules << hit.rule;
    EXPECT_EQ(rules, expected);
}

TEST(Analyze, EveryRuleCarriesItsTexts)
{
    // The text is built so every rule in the table fires at least once, which the size check at
    // the end requires.
    const auto paragraphs = test::document(
        { test::paragraph(u"He was quickly seen. He was really running. He felt the wind. He was wind. He was wind."_s),
            test::paragraph(test::sentence_of(150)) });
    struct Expected
    {
        const char *layer, *confidence;
        bool allow_word;
        const char *explanation_start;
    };
    // Only the adverb, filter and repeated-word rules offer their word for allowing.
    const std::map<QString, Expected> table {
        { u"manner_adverb"_s, { "adverbs", "strong", true, "This -ly adverb describes how" } },
        { u"general_adverb"_s, { "adverbs", "possible", true, "This is an adverb, but" } },
        { u"narrative_filter"_s, { "filters", "likely", true, "This perception or thought verb" } },
        { u"be_verb"_s, { "beverbs", "strong", false, "This is a form of the verb \u2018to be.\u2019" } },
        { u"past_progressive"_s, { "progressive", "strong", false, "This phrase uses was/were" } },
        { u"passive_voice"_s, { "passive", "likely", false, "A form of \u2018to be\u2019 is followed" } },
        { u"long_paragraph"_s, { "paragraphs", "strong", false, "This paragraph crosses" } },
        { u"repeated_opening"_s, { "openings", "strong", false, "Several nearby sentences begin" } },
        { u"repeated_word"_s, { "repetition", "strong", true, "This content word repeats" } },
        { u"sentence_rhythm"_s, { "rhythm", "likely", false, "Several consecutive sentences share" } },
    };
    std::set<QString> seen;
    for (const Hit &hit : analyze(paragraphs, all_layers())) {
        SCOPED_TRACE(hit.rule.toStdString());
        seen.insert(hit.rule);
        const Expected &e = table.at(hit.rule);
        EXPECT_EQ(hit.layer, QString::fromUtf8(e.layer));
        EXPECT_EQ(hit.confidence, QString::fromUtf8(e.confidence));
        EXPECT_EQ(hit.allow_word, e.allow_word);
        EXPECT_TRUE(hit.explanation.startsWith(QString::fromUtf8(e.explanation_start)));
        EXPECT_FALSE(hit.guidance.isEmpty());
        // Every hit also has guidance and a non-empty span.
        EXPECT_LT(hit.start, hit.end);
    }
    EXPECT_EQ(seen.size(), table.size());
}

TEST(Analyze, HitSurvivesJsonRoundTrip)
{
    // Quoted speech and an offset of 12 carry the dialogue flag and absolute positions through the
    // JSON form.
    const auto hits = analyze({ test::paragraph(u"\u201CShe was quickly seen,\u201D he said."_s, 12) }, all_layers());
    ASSERT_FALSE(hits.empty());
    for (const Hit &hit : hits)
        EXPECT_EQ(hit_from_json(to_json(hit)), hit);
    const Json stored = to_json(hits.front());
    EXPECT_EQ(stored.at("start").get<qint64>(), hits.front().start);
    EXPECT_EQ(stored.at("label").get<std::string>(), hits.front().label.toStdString());
}

TEST(Analyze, SameResultOnConcurrentThreads)
{
    std::vector<ParagraphRecord> input;
    // Forty paragraphs of dialogue, a filter verb, a progressive and 12- to 14-word sentences give
    // many layers work.
    for (int i = 0; i < 40; ++i)
        input.push_back(test::paragraph(
            u"\u201CHe was quickly seen,\u201D she felt. The lamp was burning. "_s + test::sentence_of(12 + i % 3)));
    input = test::document(input);
    const std::vector<Hit> expected = analyze(input, all_layers());
    std::vector<std::vector<Hit>> results(4);
    std::vector<std::thread> threads;
    for (auto &result : results)
        threads.emplace_back([&input, &result] { result = analyze(input, all_layers()); });
    for (std::thread &thread : threads)
        thread.join();
    // Every concurrent run must match the single-threaded result exactly.
    for (const auto &result : results)
        EXPECT_EQ(result, expected);
}

} // namespace
