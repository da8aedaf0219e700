/*
 * Finds words with a single Unicode-aware pattern. matchable first swaps each unpaired surrogate
 * for U+FFFD, so match offsets still index the caller's own text. word_spans and count_words walk
 * the same global match, word_token normalizes a word for comparison, and the thousands helpers
 * format counts for display.
 */
#include "common/words.h"

#include <QRegularExpression>

#include <cstdlib>

namespace ombrine {

namespace {

constexpr char16_t SOFT_HYPHEN = 0x00AD;

// The matcher rejects a whole text holding half a surrogate pair (as a sample
// cut mid-character does); a same-length stand-in keeps every offset valid.
QString matchable(const QString &text)
{
    QString fixed;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        // The copy is made only at the first lone surrogate, so text without one comes back as it
        // was given.
        if (fixed.isNull())
            fixed = text;
        fixed[i] = QChar::ReplacementCharacter;
    }
    return fixed.isNull() ? text : fixed;
}

} // namespace

const QRegularExpression &word_pattern()
{
    // Unicode properties make \w, \W and \b follow letters and digits of every script.
    static const QRegularExpression pattern = [] {
        // The outer \b keeps a word from starting or ending on a joiner: in "well-" the group
        // cannot follow "-" with a letter, so only "well" matches, while "it's" matches whole.
        QRegularExpression re(QStringLiteral("\\b[^\\W_]+(?:\\x{00AD}[^\\W_]+|['\\x{2019}\\-][^\\W_]+)*\\b"),
            QRegularExpression::UseUnicodePropertiesOption);
        re.optimize();
        return re;
    }();
    return pattern;
}

std::vector<WordSpan> word_spans(const QString &text)
{
    std::vector<WordSpan> spans;
    auto it = word_pattern().globalMatch(matchable(text));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        spans.push_back({ match.capturedStart(), match.capturedEnd() });
    }
    return spans;
}

int count_words(const QString &text)
{
    int count = 0;
    auto it = word_pattern().globalMatch(matchable(text));
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

QString word_token(QStringView word)
{
    // Without a soft hyphen the word needs only case folding, so the copy loop is skipped.
    if (!word.contains(QChar(SOFT_HYPHEN)))
        return word.toString().toCaseFolded();
    QString joined;
    joined.reserve(word.size());
    for (QChar c : word) {
        if (c.unicode() != SOFT_HYPHEN)
            joined.append(c);
    }
    return joined.toCaseFolded();
}

QString with_thousands(long long number)
{
    QString digits = QString::number(std::llabs(number));
    // Commas go in from the right every three digits: "1234567" gets one at 4, then one at 1,
    // giving "1,234,567".
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return number < 0 ? QStringLiteral("-") + digits : digits;
}

QString signed_thousands(long long number)
{
    // Zero counts as non-negative, so 0 becomes "+0".
    return number < 0 ? with_thousands(number) : QStringLiteral("+") + with_thousands(number);
}

} // namespace ombrine
