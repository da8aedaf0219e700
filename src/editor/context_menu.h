#pragma once

#include <memory>

class QMenu;

namespace ombrine {

class PagedEditor;

// The editor's text menu for the caret and selection as they stand: undo and
// clipboard, styles, character and paragraph formatting, select all. Editing
// entries are disabled in read-only mode.
std::unique_ptr<QMenu> text_context_menu(PagedEditor &editor);

} // namespace ombrine
