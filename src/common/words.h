#pragma once

#include <QString>
#include <QStringView>

#include <vector>

class QRegularExpression;

namespace ombrine {

// The one definition of a word, shared by word counts, revision history and
// writing analysis so that every count in the program agrees: letters or
// digits (no underscore), joined by soft hyphens, apostrophes (' and ’) or
// hyphens. Compiled once; QRegularExpression is safe to use from any thread.
const QRegularExpression &word_pattern();

// A word's place in a text, in UTF-16 code units: [start, end).
struct WordSpan
{
    qsizetype start = 0;
    qsizetype end = 0;
};

std::vector<WordSpan> word_spans(const QString &text);
int count_words(const QString &text);

// Counts as the writer reads them: 12345 -> "12,345"; signed, +0 -> "+0".
QString with_thousands(long long number);
QString signed_thousands(long long number);

// What word lists compare against: soft hyphens removed, case folded.
QString word_token(QStringView word);

} // namespace ombrine
