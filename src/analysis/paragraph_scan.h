#pragma once

#include "analysis/sentences.h"
#include "common/words.h"

#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

namespace ombrine::analysis {

// What both the detectors and the statistics need from one paragraph text.
struct ParagraphScan
{
    std::vector<WordSpan> words;
    std::vector<QString> tokens;
    std::vector<quint32> flags; // WordFlag bits of each token
    std::vector<Sentence> sentences;
    std::vector<int> sentence_of_word; // -1 for a word outside every reported sentence

    // First and last word index of the sentence holding word `index`; the
    // whole paragraph for a word outside every sentence.
    std::pair<int, int> sentence_limits(int index) const;
};

ParagraphScan scan_paragraph(const QString &text);

// Double-quoted stretches: straight quotes toggle, “ opens and ” closes; the
// two kinds are tracked independently and an unclosed one runs to the end.
class QuotedRanges
{
public:
    explicit QuotedRanges(const QString &text);
    bool contains(qsizetype position) const;

private:
    std::vector<std::pair<qsizetype, qsizetype>> m_straight;
    std::vector<std::pair<qsizetype, qsizetype>> m_curly;
};

// A token made only of digits ("1984"): never a content word.
bool all_digits(QStringView token);

// Length in Unicode code points, the unit the word rules count in.
qsizetype code_points(QStringView text);

} // namespace ombrine::analysis
