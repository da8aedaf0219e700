#pragma once

#include "common/json.h"

#include <QString>
#include <QStringList>

namespace ombrine::publishing {

// The technical pre-publication check over a manuscript's plain text: what
// would embarrass a reader (an empty book, doubled words, stray quotes,
// chapters out of order), sorted into blocking errors, warnings and
// suggestions.
struct QualityReport
{
    QStringList errors;
    QStringList warnings;
    QStringList suggestions;
    int words = 0;
    int paragraphs = 0;
    int lines = 0;

    // The wizard's qualityCheck record, without the review and fingerprint.
    Json to_json() const;
};

QualityReport quality_check(const QString &text);

} // namespace ombrine::publishing
