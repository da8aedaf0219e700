#pragma once

class QDialog;

namespace ombrine {

// The warm light look of the small style and reader popups: controls named
// popupPrimary, popupSecondary, popupInput, popupCombo, popupHint and
// popupList pick it up; "Segoe UI" 10 pt, modal, 460 px wide at least.
void apply_popup_style(QDialog &dialog);

} // namespace ombrine
