#pragma once

#include "common/json.h"

#include <QPoint>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QTextCursor;

namespace ombrine {

class PagedEditor;

// What other parts of the program add to the editor's text menu. Every member
// is optional; an empty one leaves its entries out.
struct ContextMenuHooks
{
    // Spelling suggestions and the author tools' actions for the word at the
    // caret, added at the top of the menu.
    std::function<void(QMenu &, const QTextCursor &)> spelling;
    std::function<void(QMenu &, const QTextCursor &)> author_tools;
    // Starts a selection move from the click point (viewport pixels).
    std::function<void(QPoint)> move_selection;
    // The personal style library; nullopt when it cannot be read.
    std::function<std::optional<std::vector<Json>>()> personal_styles;
    // The "Table" submenu's entries, offered inside a table.
    std::function<void(QMenu &)> table;
    std::function<void()> add_note;
    std::function<void()> paragraph_settings;
    // The window's properties dialogs for the selected picture or text box.
    std::function<void()> image_properties;
    std::function<void()> text_box_properties;
    // Called after a style was applied from the menu (toolbar refresh).
    std::function<void()> style_applied;
};

// The editor's text menu for the caret and selection as they stand, with the
// pointer at `click` (viewport pixels): undo and clipboard, styles, character
// and paragraph formatting, select all. Editing entries are disabled in
// read-only mode.
std::unique_ptr<QMenu> text_context_menu(PagedEditor &editor, QPoint click = {});

} // namespace ombrine
