/*
 * Turns a paragraph's text into parallel per-word vectors, and provides helpers for quote ranges
 * and counting. scan_paragraph fills spans, tokens and flags at the same index. It then maps each
 * word to the sentence containing it, leaving -1 for words that no sentence covers. QuotedRanges
 * records straight and curly quotation spans once, so contains can answer with a binary search.
 */
#include "analysis/paragraph_scan.h"

#include "analysis/word_lists.h"

#include <algorithm>

namespace ombrine::analysis {

std::pair<int, int> ParagraphScan::sentence_limits(int index) const
{
    // A word outside every sentence gets the whole paragraph as its limits, for example 0 to 4 for
    // five words.
    const int sentence = sentence_of_word[size_t(index)];
    if (sentence < 0)
        return { 0, int(words.size()) - 1 };
    const Sentence &s = sentences[size_t(sentence)];
    return { s.first_word, s.first_word + s.words - 1 };
}

ParagraphScan scan_paragraph(const QString &text)
{
    ParagraphScan scan;
    scan.words = word_spans(text);
    scan.tokens.reserve(scan.words.size());
    scan.flags.reserve(scan.words.size());
    for (const WordSpan &word : scan.words) {
        QString token = word_token(QStringView(text).mid(word.start, word.end - word.start));
        const quint32 flags = word_flags(token);
        // likely_adverb sees the base flags; the adverb bit is added on top of them.
        scan.flags.push_back(likely_adverb(token, flags) ? flags | LIKELY_ADVERB : flags);
        scan.tokens.push_back(std::move(token));
    }
    scan.sentences = sentences(text, scan.words);
    scan.sentence_of_word.assign(scan.words.size(), -1);
    for (size_t s = 0; s < scan.sentences.size(); ++s) {
        const Sentence &sentence = scan.sentences[s];
        for (int w = sentence.first_word; w < sentence.first_word + sentence.words; ++w)
            scan.sentence_of_word[size_t(w)] = int(s);
    }
    return scan;
}

QuotedRanges::QuotedRanges(const QString &text)
{
    qsizetype straight_open = -1;
    qsizetype curly_open = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'"') {
            // The same straight quote character both opens and closes, so each one toggles between
            // opening and closing.
            if (straight_open < 0) {
                straight_open = i;
            } else {
                m_straight.emplace_back(straight_open, i + 1);
                straight_open = -1;
            }
        } else if (c == u'\u201C') {
            // An opening curly quote that arrives while one is already open keeps the first
            // position; a closing quote with none open is ignored.
            if (curly_open < 0)
                curly_open = i;
        } else if (c == u'\u201D') {
            if (curly_open >= 0) {
                m_curly.emplace_back(curly_open, i + 1);
                curly_open = -1;
            }
        }
    }
    // An unclosed quote runs to the end of the paragraph, so all text after a dangling quotation
    // mark counts as quoted.
    if (straight_open >= 0)
        m_straight.emplace_back(straight_open, text.size());
    if (curly_open >= 0)
        m_curly.emplace_back(curly_open, text.size());
}

bool QuotedRanges::contains(qsizetype position) const
{
    // Each list is sorted and disjoint: only the last range starting at or
    // before the position can hold it.
    auto in = [position](const std::vector<std::pair<qsizetype, qsizetype>> &ranges) {
        auto after = std::upper_bound(
            ranges.begin(), ranges.end(), position, [](qsizetype p, const auto &range) { return p < range.first; });
        // Ranges are half-open: the closing quote is inside, and the position just after it is
        // not.
        return after != ranges.begin() && position < std::prev(after)->second;
    };
    return in(m_straight) || in(m_curly);
}

bool all_digits(QStringView token)
{
    for (QChar c : token) {
        if (!c.isDigit())
            return false;
    }
    // An empty token contains no non-digit, but it still does not count as all digits.
    return !token.isEmpty();
}

qsizetype code_points(QStringView text)
{
    qsizetype count = text.size();
    // Each surrogate pair counts once: "a" followed by one astral character is 3 units but 2 code
    // points.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate())
            --count;
    }
    return count;
}

} // namespace ombrine::analysis
