#pragma once

#include "common/json.h"

#include <QString>

namespace ombrine {

class MainWindow;

// Opens the publish wizard's start screen for `account`, a profile that is
// ready for publishing. The wizard never changes the manuscript.
void show_publish_start(MainWindow &window, const Json &account);

// Opens the wizard at `step` (the author profile for an unknown id) and walks
// the screens until the writer leaves.
void run_publish_wizard(MainWindow &window, const Json &account, const QString &step);

// Ends the review of content findings in the manuscript and reopens the
// content declaration; nothing when no review is open.
void return_to_content_declaration(MainWindow &window);

} // namespace ombrine
