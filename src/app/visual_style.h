#pragma once

namespace ombrine {

// The program's colour tokens and the Qt style sheets of its chrome. Sheets
// name palette roles, so they follow the appearance when re-set.
inline constexpr const char *OMBRINE_ORANGE = "#E85D04";
inline constexpr const char *OMBRINE_ORANGE_DARK = "#C84300";
inline constexpr const char *OMBRINE_CHARCOAL = "#2A2421";

extern const char *const SIDE_PANEL_TAB_STYLE;
extern const char *const SIDE_PANEL_RAIL_STYLE;
extern const char *const WORKSPACE_SPLITTER_STYLE;
extern const char *const NAVIGATION_PANE_STYLE;

} // namespace ombrine
