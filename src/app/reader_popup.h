#pragma once

#include "app/plain_label.h"

#include <QDialog>

class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace ombrine {

class Prompter;

// The warm light look the reader dialogs share: the author dialogs' ground
// with 12-pixel cards and the orange accent.
void apply_reader_style(QDialog &dialog);
// A white card with a vertical layout, added to `parent`'s layout by the caller.
QFrame *reader_card(QWidget *parent, QVBoxLayout **layout);
// A small grey capitalised heading over a part of a card.
QLabel *section_label(const QString &text, QWidget *parent);

// The reader dialogs' message box: an "i" or "!" mark, the title (also the
// window title), "Ombrine Reader", the text in a card and "Close".
class ReaderMessage : public QDialog
{
    Q_OBJECT
public:
    enum class Mark { Information, Warning };
    ReaderMessage(const QString &title, const QString &text, Mark mark, bool selectable, QWidget *parent = nullptr);
    QString text() const;

private:
    QLabel *m_text;
};

void reader_message(Prompter &prompter, QWidget *parent, const QString &title, const QString &text,
    ReaderMessage::Mark mark = ReaderMessage::Mark::Information, bool selectable = false);
inline void reader_warning(Prompter &prompter, QWidget *parent, const QString &title, const QString &text)
{
    reader_message(prompter, parent, title, text, ReaderMessage::Mark::Warning);
}

} // namespace ombrine
