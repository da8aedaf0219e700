/*
 * Gives the small style and reader dialogs one shared look. apply_popup_style makes a dialog
 * modal, sets a minimum width and font, and installs one style sheet whose rules match widget
 * object names. Widgets take the look only when their objectName is set, as the style dialogs do.
 */
#include "templates/popup_style.h"

#include <QDialog>
#include <QFont>
#include <QLayout>

namespace ombrine {

namespace {

// Set on the dialog, this sheet cascades to its child widgets; most rules select by object name.
const char *const STYLE_SHEET = R"(
QDialog { background: #f8f5f1; }
QLabel#popupHint { color: #6b625a; }
QLineEdit#popupInput, QListWidget#popupList {
    background: #ffffff; border: 1px solid #ddd7d1; border-radius: 6px; padding: 4px 6px; min-height: 22px;
}
QListWidget#popupList { border-radius: 12px; padding: 6px; }
QListWidget#popupList::item:selected { background: #fbe3d4; color: #20251f; }
QLineEdit#popupInput:focus, QListWidget#popupList:focus { border-color: #e66f28; }
QPushButton#popupPrimary {
    background: #e66f28; color: #ffffff; border: 1px solid #d8621d; border-radius: 6px; padding: 6px 18px;
}
QPushButton#popupPrimary:disabled { background: #f1b592; border-color: #f1b592; }
QPushButton#popupSecondary {
    background: #ffffff; color: #20251f; border: 1px solid #ddd7d1; border-radius: 6px; padding: 6px 14px;
}
QPushButton#popupSecondary:disabled { color: #b3aba4; }
QPushButton#popupPrimary:focus, QPushButton#popupSecondary:focus { border: 2px solid #20251f; }
QTabWidget::pane { border: 1px solid #ddd7d1; border-radius: 12px; background: #ffffff; }
)";

} // namespace

void apply_popup_style(QDialog &dialog)
{
    dialog.setModal(true);
    dialog.setMinimumWidth(460);
    dialog.setFont(QFont(QStringLiteral("Segoe UI"), 10));
    dialog.setStyleSheet(QString::fromLatin1(STYLE_SHEET));
    // Margins change only when a layout already exists, so callers apply the style after building
    // the dialog's layout.
    if (dialog.layout())
        dialog.layout()->setContentsMargins(22, 18, 22, 18);
}

} // namespace ombrine
