/*
 * Holds the single Qt style sheet that the help windows share, as one raw string constant.
 */
#include "help/help_style.h"

namespace ombrine {

// Every colour is a palette() role, not a fixed value. Focused controls get a 2px highlight border
// instead of the 1px midlight one, and disabled buttons and list items fall back to the mid role.
const char *const STYLE = R"(
QLineEdit, QTextEdit, QPlainTextEdit, QListWidget, QTextBrowser, QComboBox {
    background: palette(base);
    color: palette(text);
    border: 1px solid palette(midlight);
    border-radius: 7px;
    padding: 6px;
}
QPushButton, QToolButton {
    padding: 7px 12px;
    border: 1px solid palette(midlight);
    border-radius: 7px;
    background: palette(button);
    color: palette(button-text);
}
QPushButton:hover, QToolButton:hover {
    border-color: palette(highlight);
}
QPushButton:disabled, QToolButton:disabled {
    color: palette(mid);
}
QPushButton:focus, QToolButton:focus, QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus,
QListWidget:focus, QTextBrowser:focus, QComboBox:focus {
    border: 2px solid palette(highlight);
}
QListWidget::item {
    padding: 6px;
}
QListWidget::item:disabled {
    color: palette(mid);
}
QListWidget::item:selected {
    background: palette(highlight);
    color: palette(highlighted-text);
}
)";

} // namespace ombrine
