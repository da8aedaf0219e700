/*
 * Computes word, character and sentence figures, word frequencies and dialogue-tag frequencies for
 * a list of paragraphs in one pass. Each paragraph goes through scan_paragraph. Its words feed the
 * totals, and its sentence lengths are collected for averaging. Content tokens go into a Tally
 * whose index also addresses a parallel list of occurrences. After the pass, occurrences are
 * paired with tokens by that index, and only then are the tallies ranked.
 */
#include "analysis/manuscript_statistics.h"

#include "analysis/paragraph_scan.h"
#include "analysis/sentences.h"
#include "analysis/word_lists.h"

#include <algorithm>

namespace ombrine::analysis {

namespace {

// Counts in order of first appearance, so a stable sort keeps ties in that order.
class Tally
{
public:
    int add(const QString &token)
    {
        // try_emplace adds the token with the next index only when it is new; either way, the
        // returned index points at its count.
        const auto [it, added] = m_index.try_emplace(token, int(m_counts.size()));
        if (added)
            m_counts.push_back({ token, 0 });
        ++m_counts[size_t(it->second)].count;
        return it->second;
    }

    // In order of first appearance.
    const std::vector<TokenCount> &counts() const { return m_counts; }

    // Rvalue-qualified because it sorts and trims the stored counts in place, which destroys the
    // first-appearance order.
    std::vector<TokenCount> ranked(size_t limit) &&
    {
        std::stable_sort(m_counts.begin(), m_counts.end(),
            [](const TokenCount &a, const TokenCount &b) { return a.count > b.count; });
        if (m_counts.size() > limit)
            m_counts.resize(limit);
        return std::move(m_counts);
    }

private:
    TokenMap<int> m_index;
    std::vector<TokenCount> m_counts;
};

} // namespace

Statistics statistics(const std::vector<ParagraphRecord> &paragraphs)
{
    Statistics result;
    Tally frequency;
    Tally dialogue;
    std::vector<std::vector<Occurrence>> occurrences; // indexed like the frequency tally
    std::vector<int> sentence_words;
    qint64 paragraph_words = 0;

    for (const ParagraphRecord &paragraph : paragraphs) {
        if (paragraph.kind == u"sceneBreak")
            continue;
        // Characters count every paragraph that is not a scene break, even one without words;
        // paragraphs, words and sentences below count only paragraphs with words.
        result.characters += code_points(paragraph.text);
        const ParagraphScan scan = scan_paragraph(paragraph.text);
        if (scan.words.empty())
            continue;
        result.words += qint64(scan.words.size());
        paragraph_words += qint64(scan.words.size());
        ++result.paragraphs;
        for (const Sentence &sentence : scan.sentences)
            sentence_words.push_back(sentence.words);
        for (size_t i = 0; i < scan.words.size(); ++i) {
            const QString &token = scan.tokens[i];
            const quint32 flags = scan.flags[i];
            if (flags & DIALOGUE_TAG)
                dialogue.add(token);
            // Stop words and all-digit tokens stay out of frequency and occurrences, after being
            // counted as dialogue tags if flagged.
            if ((flags & STOP) || all_digits(token))
                continue;
            const size_t index = size_t(frequency.add(token));
            // A new token's index equals the current size, so one empty list is appended to keep
            // the two vectors aligned.
            if (index == occurrences.size())
                occurrences.emplace_back();
            const WordSpan &span = scan.words[i];
            // Adding the paragraph's start turns the in-paragraph offset into a document position.
            occurrences[index].push_back({ paragraph.start + span.start, span.end - span.start });
        }
    }

    result.sentences = int(sentence_words.size());
    if (!sentence_words.empty()) {
        qint64 total = 0;
        for (int words : sentence_words) {
            total += words;
            // Each sentence adds one to the category for its word count; a category appears as a
            // key only if some sentence falls in it.
            ++result.sentence_categories[sentence_category(words)];
        }
        result.average_sentence = double(total) / double(sentence_words.size());
        const auto [shortest, longest] = std::minmax_element(sentence_words.begin(), sentence_words.end());
        result.shortest = *shortest;
        result.longest = *longest;
    }
    if (result.paragraphs > 0)
        result.average_paragraph = double(paragraph_words) / double(result.paragraphs);

    // The tally's order of first appearance matches `occurrences`; pair them before ranking reorders it.
    result.occurrences.reserve(qsizetype(occurrences.size()));
    for (size_t i = 0; i < occurrences.size(); ++i)
        result.occurrences.insert(frequency.counts()[i].token, std::move(occurrences[i]));
    result.frequency = std::move(frequency).ranked(FREQUENCY_TOP);
    // Dialogue tags are ranked without a limit.
    result.dialogue = std::move(dialogue).ranked(SIZE_MAX);
    return result;
}

} // namespace ombrine::analysis
