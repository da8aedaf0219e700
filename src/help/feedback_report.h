#pragma once

#include "common/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace ombrine {

// Ordered "key: value" facts about the running program.
using Diagnostics = std::vector<std::pair<QString, QString>>;

extern const char *const PRIVACY;
extern const QStringList REPORT_AREAS;
// The only diagnostics a report may carry, in the order they are shown.
extern const QStringList DIAGNOSTIC_KEYS;

// `theme` is "System", "Light" or "Dark" (anything else reads as "System").
// `packaged` is true for an installed build, false for a run from the source tree.
Diagnostics collect_diagnostics(const QString &theme, bool night, bool packaged = false);
QString format_report(
    const QString &area, const QString &trying, const QString &happened, const std::optional<Diagnostics> &diagnostics);

// Allow-listed facts from a stored map, in display order; other keys are dropped.
Diagnostics diagnostics_from_json(const Json &facts);
Json diagnostics_json(const Diagnostics &facts);

} // namespace ombrine
