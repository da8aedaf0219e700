#pragma once

namespace ombrine {

// Whether this build offers the author, publishing and beta-reading entries.
// The default of MainWindow::Options::author_tools; nothing else reads it.
bool author_tools_default();

} // namespace ombrine
