/*
 * Gives the Author Tools dialogs one shared stylesheet and lets callers tag labels and buttons so
 * that its selectors pick them out. The sheet is set on the dialog, so it cascades to every child
 * widget. The mark_ functions only set an object name or a dynamic property that a selector in
 * STYLE matches, so they change the look only inside a dialog styled by apply_author_dialog_style.
 */
#include "app/author_dialog_style.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace ombrine {

namespace {

const char *const STYLE = R"(
QDialog { background: #f8f5f1; }
QDialog QLabel { color: #252525; }
QLabel#authorTitle { font-size: 22px; font-weight: bold; color: #252525; }
QLabel#authorSubtitle { font-size: 12px; color: #6f6963; }
QFrame#authorCard { background: #ffffff; border: 1px solid #ddd7d1; border-radius: 10px; }
QListWidget { background: #ffffff; color: #252525; border: 1px solid #d7d1cb; border-radius: 8px; padding: 4px; }
QListWidget::item { padding: 6px; border-radius: 6px; }
QListWidget::item:selected { background: #f4e7dc; color: #252525; }
QLineEdit, QPlainTextEdit { background: #ffffff; color: #252525; border: 1px solid #d7d1cb; border-radius: 6px;
    padding: 5px; }
QPushButton { background: #ffffff; color: #252525; border: 1px solid #d3cdc7; border-radius: 6px;
    padding: 6px 14px; }
QPushButton:hover { background: #efebe7; }
QPushButton:disabled { color: #a9a39d; }
QPushButton[authorPrimary="true"] { background: #e66f28; border: 1px solid #d85f18; color: #ffffff;
    font-weight: bold; }
QPushButton[authorPrimary="true"]:hover { background: #d96520; }
)";

} // namespace

void apply_author_dialog_style(QDialog &dialog)
{
    // fromLatin1 is enough because the sheet text is plain ASCII.
    dialog.setStyleSheet(QString::fromLatin1(STYLE));
}

void mark_title(QLabel &label)
{
    label.setObjectName(QStringLiteral("authorTitle"));
}

void mark_subtitle(QLabel &label)
{
    label.setObjectName(QStringLiteral("authorSubtitle"));
    // Word wrap lets a long subtitle break over lines instead of widening the dialog.
    label.setWordWrap(true);
}

void mark_primary(QPushButton &button)
{
    // The [authorPrimary="true"] selector reads this dynamic property, and Qt does not restyle an
    // already polished widget when the property changes later, so mark a button before it is
    // shown.
    button.setProperty("authorPrimary", true);
}

} // namespace ombrine
