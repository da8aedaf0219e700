#pragma once

#include <memory>

class QMenu;

namespace ombrine {

class PagedEditor;

// The menu of the selected text box or picture; null when neither is
// selected. Changing entries are disabled in read-only mode.
std::unique_ptr<QMenu> object_context_menu(PagedEditor &editor);

} // namespace ombrine
