/*
 * Shared helpers for the analysis tests: a googletest printer so that a failing Hit shows its
 * rule, half-open span and label, and builders for ParagraphRecord values, for whole documents
 * with laid-out offsets, and for sentences of a set word count.
 */
#pragma once

#include "analysis/writing_analysis.h"

#include <QString>

#include <ostream>
#include <string>
#include <vector>

namespace ombrine::analysis {

// Declared in the namespace of Hit so googletest finds it by argument-dependent lookup.
inline void PrintTo(const Hit &hit, std::ostream *out)
{
    *out << hit.rule.toStdString() << " [" << hit.start << ", " << hit.end << ") \"" << hit.label.toStdString() << "\"";
}

} // namespace ombrine::analysis

namespace ombrine::test {

inline analysis::ParagraphRecord paragraph(const QString &text, qint64 start = 0, bool truncated = false)
{
    analysis::ParagraphRecord record;
    record.start = start;
    record.text = text;
    record.truncated = truncated;
    return record;
}

inline analysis::ParagraphRecord heading(const QString &text, qint64 start = 0)
{
    analysis::ParagraphRecord record = paragraph(text, start);
    record.body = false;
    return record;
}

// Consecutive paragraphs laid out as a document would: one separator between each.
inline std::vector<analysis::ParagraphRecord> document(
    std::vector<analysis::ParagraphRecord> paragraphs, qint64 start = 0)
{
    for (analysis::ParagraphRecord &record : paragraphs) {
        record.start = start;
        // Each paragraph starts one past the previous text's end: "He ran." (7 units) at 0 puts
        // the next paragraph at 8.
        start += record.text.size() + 1;
    }
    return paragraphs;
}

// A sentence of exactly `words` words, the first one `first`.
inline QString sentence_of(int words, const QString &first = QStringLiteral("Stone"))
{
    QStringList list { first };
    for (int i = 1; i < words; ++i)
        list << QStringLiteral("w%1").arg(QChar(u'a' + i % 26));
    return list.join(u' ') + u'.';
}

} // namespace ombrine::test
