/*
 * Defines the Qt style-sheet strings declared in the header for the side-panel tabs and rails, the
 * workspace splitter and the navigation pane. Colours are given as palette roles wherever
 * possible, with the orange accent written as fixed RGBA or hex values. Rules that select by
 * objectName, such as #leftSidePanelTab, apply only to widgets given exactly that name. In the tab
 * sheet, the later :hover, :pressed and :checked rules override the base background, and hover
 * also recolours every set border.
 */
#include "app/visual_style.h"

namespace ombrine {

// The left tab draws its accent on the right edge and the right tab on the left, each rounding
// only those two corners.
const char *const SIDE_PANEL_TAB_STYLE
    = "QToolButton { background: palette(alternate-base); font-size: 22px; color: palette(window-text); }"
      "QToolButton#leftSidePanelTab { border-top: 1px solid palette(midlight); border-bottom: 1px solid "
      "palette(midlight); border-right: 2px solid rgba(232, 93, 4, 150); border-top-right-radius: 8px;"
      " border-bottom-right-radius: 8px; }"
      "QToolButton#rightSidePanelTab { border-top: 1px solid palette(midlight); border-bottom: 1px solid "
      "palette(midlight); border-left: 2px solid rgba(232, 93, 4, 150); border-top-left-radius: 8px;"
      " border-bottom-left-radius: 8px; }"
      "QToolButton:hover { color: palette(text); background: rgba(244, 185, 66, 38); border-color: #E85D04; }"
      "QToolButton:pressed { background: rgba(232, 93, 4, 30); }"
      "QToolButton:checked { background: rgba(244, 185, 66, 20); border-color: #C84300; }";

const char *const SIDE_PANEL_RAIL_STYLE
    = "QWidget#leftSidePanelRail { background: palette(alternate-base); border-right: 1px solid palette(midlight); }"
      "QWidget#rightSidePanelRail { background: palette(alternate-base); border-left: 1px solid palette(midlight); }";

// Handles are invisible until hovered, when they show a faint orange tint.
const char *const WORKSPACE_SPLITTER_STYLE
    = "QSplitter::handle { background: transparent; } QSplitter::handle:hover { background: rgba(232, 93, 4, 26); }";

// Tree rows are at least 28 px tall with 5 px rounded corners. Selection keeps the palette's text
// colour over an orange tint.
const char *const NAVIGATION_PANE_STYLE
    = "QWidget#navigationPane { background: palette(alternate-base); }"
      "QWidget#navigationHeader { background: palette(window); border-bottom: 1px solid palette(midlight); }"
      "QLabel#navigationTitle { font-weight: bold; }"
      "QTreeView { background: transparent; border: none; padding: 8px 6px 12px 6px; }"
      "QTreeView::item { min-height: 28px; border-radius: 5px; }"
      "QTreeView::item:hover { background: rgba(244, 185, 66, 34); }"
      "QTreeView::item:selected { background: rgba(232, 93, 4, 46); color: palette(text); }";

} // namespace ombrine
