#pragma once

#include "analysis/paragraph_record.h"
#include "analysis/thresholds.h"
#include "common/json.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace ombrine::analysis {

// One style observation. Positions are absolute document positions in UTF-16
// code units, [start, end).
struct Hit
{
    QString layer;
    QString rule;
    qint64 start = 0;
    qint64 end = 0;
    QString label;
    QString confidence; // "strong", "likely" or "possible"
    QString word; // the flagged token, empty when the hit is not about one word
    QString explanation;
    QString guidance;
    bool in_dialogue = false;
    bool allow_word = false;

    friend bool operator==(const Hit &, const Hit &) = default;
};

Json to_json(const Hit &hit);
Hit hit_from_json(const Json &record);

// Layer names, in the order a paragraph's word hits are produced.
inline const QStringList &all_layers()
{
    static const QStringList layers {
        QStringLiteral("paragraphs"),
        QStringLiteral("rhythm"),
        QStringLiteral("openings"),
        QStringLiteral("repetition"),
        QStringLiteral("adverbs"),
        QStringLiteral("filters"),
        QStringLiteral("beverbs"),
        QStringLiteral("progressive"),
        QStringLiteral("passive"),
    };
    return layers;
}

// Runs the enabled layers over the paragraphs, in document order. Pure and
// re-entrant: it reads only its arguments, so it may run on any thread.
std::vector<Hit> analyze(const std::vector<ParagraphRecord> &paragraphs, const QStringList &enabled,
    const Thresholds &thresholds = DEFAULTS);

} // namespace ombrine::analysis
