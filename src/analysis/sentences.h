#pragma once

#include "common/words.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace ombrine::analysis {

// Offsets are UTF-16 code units of the text, the unit of document positions.
struct Sentence
{
    qsizetype start = 0;
    qsizetype end = 0;
    int words = 0;
    int first_word = 0; // index into the word spans the sentence was split with
};

// Splits prose into sentences, keeping abbreviations ("Mr."), initials
// ("J. R. Tolkien"), ellipses followed by lower case and dialogue tags after a
// closing quote ("“Stop!” she said.") inside their sentence. Only stretches
// holding at least one word are reported, without surrounding whitespace.
std::vector<Sentence> sentences(const QString &text);
std::vector<Sentence> sentences(const QString &text, const std::vector<WordSpan> &words);

// "Short", "Medium", "Long" or "Very Long".
QString sentence_category(int words);

inline qsizetype u16(QStringView text)
{
    return text.size();
}

} // namespace ombrine::analysis
