#pragma once

#include "common/json.h"

namespace ombrine {

class MainWindow;
class PagedEditor;
struct Project;

bool is_book(const Project &project);

// Makes `settings` the editor's and lays the live document out with them.
void install_settings(PagedEditor &editor, const Json &settings);

// The dialogs' one road for a settings change: validates a copy of the project
// with `settings` (throws UserError with the validator's sentence and changes
// nothing), then installs them, reports the change and refreshes the status bar.
void commit_settings(MainWindow &window, const Json &settings);

} // namespace ombrine
