#pragma once

#include <QString>

namespace ombrine::analysis {

// One paragraph handed to the analysis: plain values, copied to the worker.
struct ParagraphRecord
{
    qint64 start = 0; // document position of text's first character, UTF-16 code units
    QString text; // the paragraph, or the slice of it inside the sample
    bool body = true; // false for headings, list items and breaks: no hits, and every sequence breaks
    QString kind = QStringLiteral("paragraph"); // block kind; statistics skip "sceneBreak"
    bool truncated = false; // text was cut at the sample's edges
};

} // namespace ombrine::analysis
