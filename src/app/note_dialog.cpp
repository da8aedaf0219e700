/*
 * Builds a modal dialog with a word-wrapped plain-text prompt over a note editor, for the caller
 * to run and then read back with text(). The OK button, Ctrl+Return and Ctrl+Enter all end in
 * QDialog::accept, and Cancel ends in reject.
 */
#include "app/note_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace ombrine {

NoteDialog::NoteDialog(const QString &title, const QString &prompt, const QString &text, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(460);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    auto *label = new QLabel(prompt);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    m_editor = new QPlainTextEdit;
    m_editor->setObjectName(QStringLiteral("noteText"));
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setTabChangesFocus(true);
    m_editor->setPlainText(text);
    // With the caret at the end, an edited note is continued rather than typed over from its
    // start.
    m_editor->moveCursor(QTextCursor::End);
    label->setBuddy(m_editor);
    layout->addWidget(m_editor, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    for (QAbstractButton *button : buttons->buttons())
        button->setMinimumSize(110, 32);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Return on the main keyboard and Enter on the keypad are separate Qt keys, so both are bound.
    // A plain Return still inserts a newline in the editor.
    for (const QKeySequence &keys :
        { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) }) {
        auto *accept = new QShortcut(keys, this);
        connect(accept, &QShortcut::activated, this, &QDialog::accept);
    }
    resize(480, 280);
    // Focus is set last, after layout and resize, so typing starts in the note rather than on a
    // button.
    m_editor->setFocus();
}

QString NoteDialog::text() const
{
    return m_editor->toPlainText();
}

} // namespace ombrine
