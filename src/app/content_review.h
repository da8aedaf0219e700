#pragma once

#include "common/json.h"

#include <optional>

namespace ombrine {

class DocumentSession;
class MainWindow;

// Content-check findings shown in the manuscript for review: session-only note
// rows with live anchors and a highlight layer, never saved with the document.
namespace content_review {

inline constexpr const char *LAYER = "publishing_check";

void clear_findings(DocumentSession &session);
// Shows the findings that still match the active document at their offsets;
// returns how many were shown.
int replace_findings(MainWindow &window, const Json &findings);
// Remembers `account` and the wizard's `sections`, shows the findings and
// opens the notes panel on the first of them.
void enter_review(MainWindow &window, const Json &account, const Json &sections, const Json &findings);
// Ends the review; returns what enter_review remembered ({"account", "sections"})
// so the wizard can reopen its screen, or nothing when no review was open.
std::optional<Json> return_to_content(MainWindow &window);

} // namespace content_review
} // namespace ombrine
