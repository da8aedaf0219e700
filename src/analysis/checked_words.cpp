/*
 * Splits text into the words a spellchecker should check, walking it by Unicode code point over
 * UTF-16 units. at and before decode one code point forward or backward, joining surrogate pairs,
 * and report size 0 outside the text. checked_words extends each letter run across joiners and
 * keeps the run only if no number or underscore touches either end.
 */
#include "analysis/checked_words.h"

namespace ombrine {

namespace {

constexpr char16_t SOFT_HYPHEN = 0x00AD;

bool joiner(char16_t c)
{
    return c == SOFT_HYPHEN || c == u'\'' || c == u'\u2019';
}

struct CodePoint
{
    char32_t value = 0;
    qsizetype size = 0; // UTF-16 units; 0 past either end
};

CodePoint at(QStringView text, qsizetype i)
{
    if (i < 0 || i >= text.size())
        return {};
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return { QChar::surrogateToUcs4(c, text[i + 1]), 2 };
    return { c.unicode(), 1 };
}

// Works like at, but in reverse: it decodes the code point that ends just before i, so a low
// surrogate after its high surrogate gives one code point of size 2.
CodePoint before(QStringView text, qsizetype i)
{
    if (i <= 0 || i > text.size())
        return {};
    const QChar c = text[i - 1];
    if (c.isLowSurrogate() && i >= 2 && text[i - 2].isHighSurrogate())
        return { QChar::surrogateToUcs4(text[i - 2], c), 2 };
    return { c.unicode(), 1 };
}

bool letter(const CodePoint &point)
{
    return point.size && QChar::isLetter(point.value);
}

// Numbers of every kind and the underscore make a letter run part of a code.
bool code_character(const CodePoint &point)
{
    return point.size && (QChar::isNumber(point.value) || point.value == U'_');
}

// The end of the letter run starting at `i` (a letter).
qsizetype run_end(QStringView text, qsizetype i)
{
    while (true) {
        const CodePoint point = at(text, i);
        // Combining marks continue a run even though they are not letters, so a decomposed
        // accented letter stays inside one word.
        if (!point.size || !(QChar::isLetter(point.value) || QChar::isMark(point.value)))
            return i;
        i += point.size;
    }
}

} // namespace

std::vector<WordSpan> checked_words(QStringView text)
{
    std::vector<WordSpan> spans;
    qsizetype i = 0;
    while (i < text.size()) {
        const CodePoint point = at(text, i);
        // Inside the loop i is always within the text, so size is at least 1 and i always
        // advances.
        if (!QChar::isLetter(point.value)) {
            i += point.size;
            continue;
        }
        const qsizetype start = i;
        qsizetype end = run_end(text, i);
        // A joiner extends the word only when a letter follows it; in "dogs' bark" the word is
        // "dogs", and the trailing apostrophe is left out.
        while (end < text.size() && joiner(text[end].unicode()) && letter(at(text, end + 1)))
            end = run_end(text, end + 1);
        // Only the outer edges are tested: in "KX9T" the run "KX" is followed by 9 and the run "T"
        // is preceded by 9, so neither is kept.
        if (!code_character(before(text, start)) && !code_character(at(text, end)))
            spans.push_back({ start, end });
        i = end;
    }
    return spans;
}

bool is_checked_word(QStringView text)
{
    if (text.isEmpty())
        return false;
    const std::vector<WordSpan> spans = checked_words(text);
    // The text must be exactly one span covering everything; "don't" qualifies, but "well-known"
    // gives two spans and does not.
    return spans.size() == 1 && spans.front().start == 0 && spans.front().end == text.size();
}

QString without_soft_hyphens(QStringView word)
{
    QString plain = word.toString();
    plain.remove(QChar(SOFT_HYPHEN));
    return plain;
}

} // namespace ombrine
