/*
 * Finds sentence boundaries in a paragraph by scanning for runs of '.', '!' and '?', stretching
 * each run over closing quotes and brackets, and letting ends_sentence veto the break from the
 * word before the run and the case of the next visible character. Each accepted break goes to a
 * reporting step that hands out the word spans in order, so each word lands in one sentence, and
 * trims whitespace from both ends. sentence_category then buckets a word count by the DEFAULTS
 * thresholds.
 */
#include "analysis/sentences.h"

#include "analysis/thresholds.h"
#include "analysis/word_lists.h"

namespace ombrine::analysis {

namespace {

// Code units looked back for the word before a period; a longer word is cut to its last 40.
constexpr qsizetype PREVIOUS_WORD_REACH = 40;
constexpr qsizetype FOLLOWING_REACH = 200;

bool is_terminal(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?';
}

bool is_closer(QChar c)
{
    switch (c.unicode()) {
    case u'"':
    case u'\u201D':
    case u'\u2019':
    case u'\'':
    case u')':
    case u']':
        return true;
    default:
        return false;
    }
}

// Brackets and the straight single quote close a run but are not quote closers, so lower case
// after them does not keep the sentence open.
bool is_quote_closer(QChar c)
{
    return c == u'"' || c == u'\u201D' || c == u'\u2019';
}

// Letters, digits, underscore (as a regular expression's \w sees them) and periods.
bool is_previous_word_char(char32_t c)
{
    return QChar::isLetterOrNumber(c) || c == u'_' || c == u'.';
}

char32_t code_point_at(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    return c.unicode();
}

// "J", "J.R": single ASCII letters joined by periods.
bool is_initials(QStringView word)
{
    if (word.isEmpty())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word.at(i).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        // Even positions must be ASCII letters and odd ones periods: "J.R" passes, "JR" fails at
        // index 1, and an even length such as "J." fails below.
        if (i % 2 == 0 ? !letter : c != u'.')
            return false;
    }
    return word.size() % 2 == 1;
}

// Walks back from the period at `candidate` over letters, digits, underscores and periods, so
// before the last '.' of "e.g." it returns "e.g", the form the abbreviation list stores.
QStringView previous_word(const QString &text, qsizetype candidate)
{
    const qsizetype limit = std::max<qsizetype>(0, candidate - PREVIOUS_WORD_REACH);
    qsizetype begin = candidate;
    while (begin > limit) {
        const QChar c = text.at(begin - 1);
        if (c.isLowSurrogate() && begin - 2 >= limit && text.at(begin - 2).isHighSurrogate()) {
            if (!is_previous_word_char(QChar::surrogateToUcs4(text.at(begin - 2), c)))
                break;
            begin -= 2;
        } else if (is_previous_word_char(c.unicode())) {
            --begin;
        } else {
            break;
        }
    }
    return QStringView(text).mid(begin, candidate - begin);
}

enum class Following { None, Upper, Lower, Other };

Following following_case(const QString &text, qsizetype from)
{
    const qsizetype limit = std::min(text.size(), from + FOLLOWING_REACH);
    for (qsizetype i = from; i < limit; ++i) {
        if (text.at(i).isSpace())
            continue;
        const char32_t c = code_point_at(text, i);
        if (QChar::isUpper(c))
            return Following::Upper;
        if (QChar::isLower(c))
            return Following::Lower;
        return Following::Other;
    }
    return Following::None;
}

bool ends_sentence(const QString &text, qsizetype begin, qsizetype end)
{
    // A terminal run followed directly by a non-space character, as in "3.14", never ends a
    // sentence.
    if (end < text.size() && !text.at(end).isSpace())
        return false;
    const Following following = following_case(text, end);
    if (text.at(begin) == u'.') {
        const QStringView word = previous_word(text, begin);
        if (abbreviations().contains(word.toString().toLower()))
            return false;
        if (is_initials(word) && following == Following::Upper)
            return false;
        if (QStringView(text).mid(begin, 3) == u"..." && following == Following::Lower)
            return false;
    }
    // Lower case after a run holding a closing quote is read as a dialogue tag: in “Stop!” she
    // said. the run "!”" does not end the sentence.
    if (following == Following::Lower) {
        for (qsizetype i = begin; i < end; ++i) {
            if (is_quote_closer(text.at(i)))
                return false;
        }
    }
    return true;
}

} // namespace

std::vector<Sentence> sentences(const QString &text)
{
    return sentences(text, word_spans(text));
}

std::vector<Sentence> sentences(const QString &text, const std::vector<WordSpan> &words)
{
    std::vector<Sentence> result;
    size_t next_word = 0;
    // Hands over every word ending by `to`, continuing where the last call stopped, so the spans
    // must be sorted by offset; a stretch that gets no word is dropped, yet the caller still moves
    // sentence_start past it.
    auto report = [&](qsizetype from, qsizetype to) {
        const size_t first = next_word;
        while (next_word < words.size() && words[next_word].end <= to)
            ++next_word;
        if (next_word == first)
            return;
        while (from < to && text.at(from).isSpace())
            ++from;
        while (to > from && text.at(to - 1).isSpace())
            --to;
        result.push_back({ from, to, int(next_word - first), int(first) });
    };

    qsizetype sentence_start = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (!is_terminal(text.at(i))) {
            ++i;
            continue;
        }
        const qsizetype begin = i;
        while (i < n && is_terminal(text.at(i)))
            ++i;
        while (i < n && is_closer(text.at(i)))
            ++i;
        if (ends_sentence(text, begin, i)) {
            report(sentence_start, i);
            sentence_start = i;
        }
    }
    // Whatever follows the last accepted break is a sentence too, if it holds any word.
    report(sentence_start, n);
    return result;
}

QString sentence_category(int words)
{
    // With the defaults 9, 24 and 39: 9 words is Short, 10 Medium, 25 Long, 40 Very Long; zero or
    // fewer is Short.
    if (words <= DEFAULTS.short_max)
        return QStringLiteral("Short");
    if (words <= DEFAULTS.medium_max)
        return QStringLiteral("Medium");
    if (words <= DEFAULTS.long_max)
        return QStringLiteral("Long");
    return QStringLiteral("Very Long");
}

} // namespace ombrine::analysis
