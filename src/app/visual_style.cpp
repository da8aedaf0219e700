#include "app/visual_style.h"

namespace ombrine {

#define OMBRINE_TOOL_BUTTONS                                                                                           \
    "QToolButton { min-width: 30px; min-height: 32px; padding: 4px 10px; border: 1px solid palette(midlight);"         \
    " border-radius: 7px; background: palette(button); }"                                                              \
    "QToolButton:hover { border-color: #C84300; background: rgba(232, 93, 4, 18); }"                                   \
    "QToolButton:pressed { border-color: #C84300; background: rgba(232, 93, 4, 32); }"                                 \
    "QToolButton:checked { border-color: #C84300; background: rgba(244, 185, 66, 46); }"                               \
    "QToolButton:checked:hover { border-color: #E85D04; background: rgba(244, 185, 66, 62); }"                         \
    "QToolButton[mixed=\"true\"] { border: 1px dashed #E85D04; background: rgba(244, 185, 66, 28); }"                  \
    "QToolButton:focus { border-color: #C84300; }"                                                                     \
    "QToolButton:disabled { color: palette(mid); }"                                                                    \
    "QComboBox, QSpinBox, QDoubleSpinBox { min-height: 32px; border-radius: 7px; background: palette(base);"           \
    " selection-background-color: #C84300; selection-color: white; }"                                                  \
    "QComboBox:hover, QSpinBox:hover, QDoubleSpinBox:hover { border-color: #E85D04; }"

const char *const TOOLBAR_STYLE = "QToolBar { spacing: 5px; }" OMBRINE_TOOL_BUTTONS;

const char *const COMPACT_TOOLBAR_STYLE
    = "QToolBar { spacing: 2px; padding: 2px 3px; }" OMBRINE_TOOL_BUTTONS
      "QToolBar::separator { width: 1px; margin: 5px 6px; background: rgba(132, 96, 72, 55); }"
      "QToolButton { min-height: 30px; max-height: 30px; max-width: 160px; padding: 2px 5px;"
      " border: 1px solid transparent; border-radius: 5px; background: transparent; }"
      "QToolButton:hover { border-color: rgba(200, 67, 0, 112); background: rgba(255, 245, 231, 170); }"
      "QToolButton:pressed, QToolButton:checked { border-color: rgba(200, 67, 0, 176);"
      " background: rgba(244, 185, 66, 54); }"
      "QToolButton[role=\"primary\"] { color: #2A2421; border: 1px solid #C84300; font-weight: 600;"
      " background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #fffaf3, stop: 1 #f7e6d2); }"
      "QComboBox, QSpinBox, QDoubleSpinBox { min-height: 30px; max-height: 30px; max-width: 160px;"
      " border: 1px solid rgba(120, 95, 78, 92); border-radius: 5px; background: rgba(255, 252, 248, 170); }"
      "QComboBox::drop-down { width: 0px; border: none; } QComboBox::down-arrow { image: none; width: 0px; }"
      "QSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::up-button, QDoubleSpinBox::down-button"
      " { width: 0px; border: none; }";

#undef OMBRINE_TOOL_BUTTONS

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

const char *const WORKSPACE_SPLITTER_STYLE
    = "QSplitter::handle { background: transparent; } QSplitter::handle:hover { background: rgba(232, 93, 4, 26); }";

const char *const NAVIGATION_PANE_STYLE
    = "QWidget#navigationPane { background: palette(alternate-base); }"
      "QWidget#navigationHeader { background: palette(window); border-bottom: 1px solid palette(midlight); }"
      "QLabel#navigationTitle { font-weight: bold; }"
      "QTreeView { background: transparent; border: none; padding: 8px 6px 12px 6px; }"
      "QTreeView::item { min-height: 28px; border-radius: 5px; }"
      "QTreeView::item:hover { background: rgba(244, 185, 66, 34); }"
      "QTreeView::item:selected { background: rgba(232, 93, 4, 46); color: palette(text); }";

#define OMBRINE_NOTES_CHROME                                                                                           \
    "QDockWidget::title { background: palette(window); padding: 9px 12px 8px 12px; font-weight: bold; }"               \
    "QLabel[hint=\"true\"] { color: palette(mid); font-size: 11px; }"                                                  \
    "QPushButton { min-height: 30px; border-radius: 6px; }"                                                            \
    "QPushButton:hover { border: 1px solid #E85D04; background: rgba(244, 185, 66, 28); }"                             \
    "QPushButton:pressed { border: 1px solid #C84300; background: rgba(232, 93, 4, 30); }"

const char *const NOTES_DOCK_STYLE = "QDockWidget { background: palette(alternate-base); border-left: 1px solid "
                                     "palette(midlight); }" OMBRINE_NOTES_CHROME;
const char *const NOTES_PANEL_STYLE = "QWidget#notesPanel { background: palette(alternate-base); border-left: 1px "
                                      "solid palette(midlight); }" OMBRINE_NOTES_CHROME;

#undef OMBRINE_NOTES_CHROME

const char *const NOTES_STYLE = "QListWidget, QListView { background: palette(alternate-base); border: none; }"
                                "QListView::item { padding: 8px; border-radius: 4px; }"
                                "QListView::item:hover { background: rgba(244, 185, 66, 24); }"
                                "QListView::item:selected { background: rgba(232, 93, 4, 42); color: palette(text); }";

const char *const NOTE_CARD_STYLE
    = "QAbstractButton, QFrame#noteCard { background: palette(base); border: 1px solid palette(midlight);"
      " border-radius: 6px; text-align: left; }"
      "QAbstractButton:hover, QFrame#noteCard:hover { border-color: #E85D04; }"
      "QAbstractButton:checked, QAbstractButton:focus { border: 2px solid #C84300; }"
      "QLabel { background: transparent; }";

} // namespace ombrine
