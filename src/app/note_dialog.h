#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace ombrine {

// Asks for a note's text: a wrapping plain-text editor under a prompt.
// Ctrl+Return accepts, Escape cancels, Tab moves on instead of typing a tab.
class NoteDialog : public QDialog
{
    Q_OBJECT
public:
    NoteDialog(const QString &title, const QString &prompt, const QString &text, QWidget *parent = nullptr);

    QString text() const;
    QPlainTextEdit *editor() const { return m_editor; }

private:
    QPlainTextEdit *m_editor;
};

} // namespace ombrine
