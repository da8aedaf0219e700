#pragma once

#include "common/json.h"
#include "help/feedback_report.h"

#include <QString>

#include <optional>

namespace ombrine {

// The durable state of a problem report ("feedback/draft.json").
struct FeedbackDraft
{
    QString trying;
    QString happened;
    QString area;
    bool include = true;
    Diagnostics facts;
    QString id; // the report reference, a version 4 UUID
    QString signature; // canonical text of the last submitted payload
    bool submitted = false;
};

Json draft_json(const FeedbackDraft &draft);
// The draft, or nothing with `why` set when any key is missing or mistyped.
std::optional<FeedbackDraft> draft_from_json(const Json &json, QString *why = nullptr);
// Reads and checks a draft file; nothing with `why` set when it cannot be used.
std::optional<FeedbackDraft> read_draft(const QString &path, QString *why = nullptr);

// Atomic write of a draft record. Throws UserError "Cannot open feedback draft"
// (no folder) or "Cannot save feedback draft".
void save_draft(const QString &path, const Json &draft);

} // namespace ombrine
