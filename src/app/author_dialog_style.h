#pragma once

class QDialog;
class QLabel;
class QPushButton;

namespace ombrine {

// The warm palette of the Author Tools dialogs (reports, goals, manual
// versions): off-white ground, white lists and cards, orange primary buttons.
void apply_author_dialog_style(QDialog &dialog);
void mark_title(QLabel &label);
void mark_subtitle(QLabel &label);
void mark_primary(QPushButton &button);

} // namespace ombrine
