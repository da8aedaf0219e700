/*
 * Builds the shared look and the message box used by the reader dialogs. apply_reader_style layers
 * the reader rules on top of the author dialog sheet. reader_card and section_label create widgets
 * with the object names that those rules target. ReaderMessage assembles a mark, a title block, a
 * scrolling text card and a Close button from these pieces. reader_message builds the box on the
 * stack and hands it to the Prompter, so the box lives only for that call.
 */
#include "app/reader_popup.h"

#include "app/author_dialog_style.h"
#include "app/prompter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ombrine {

namespace {

// Each rule matches by object name (readerCard, readerMark, readerSection, readerState) or by a
// dynamic property (warning, authorPrimary). A widget gets one of these looks only when its name
// or property is set to match.
const char *const EXTRA = R"(
QFrame#readerCard { background: #ffffff; border: 1px solid #ddd7d1; border-radius: 12px; }
QFrame#readerCard QLabel { background: transparent; border: none; }
QLabel#readerMark { background: #e66f28; color: #ffffff; border-radius: 17px; font-size: 18px; font-weight: bold; }
QLabel#readerMark[warning="true"] { background: #b42318; }
QLabel#readerSection { color: #8a827b; font-size: 11px; font-weight: bold; letter-spacing: 1px; }
QLabel#readerState { color: #2f7d43; font-weight: bold; }
QPushButton[authorPrimary="true"]:disabled { background: #f0b48f; border-color: #f0b48f; }
)";

} // namespace

void apply_reader_style(QDialog &dialog)
{
    // The author style goes first and EXTRA is appended to whatever sheet it left, so both apply.
    // Calling setStyleSheet with EXTRA alone would replace the author rules entirely.
    apply_author_dialog_style(dialog);
    dialog.setStyleSheet(dialog.styleSheet() + QString::fromLatin1(EXTRA));
}

QFrame *reader_card(QWidget *parent, QVBoxLayout **layout)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("readerCard"));
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(16, 14, 16, 14);
    inner->setSpacing(8);
    // The out-parameter may be null; in that case the caller can reach the layout only through the
    // card itself.
    if (layout)
        *layout = inner;
    return card;
}

QLabel *section_label(const QString &text, QWidget *parent)
{
    QLabel *label = plain_label(text, parent);
    label->setObjectName(QStringLiteral("readerSection"));
    return label;
}

ReaderMessage::ReaderMessage(const QString &title, const QString &text, Mark mark, bool selectable, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    resize(560, 330);
    apply_reader_style(*this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 18);
    layout->setSpacing(12);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel(mark == Mark::Warning ? QStringLiteral("!") : QStringLiteral("i"), this);
    icon->setObjectName(QStringLiteral("readerMark"));
    // This property drives the readerMark[warning="true"] rule. It is set during construction,
    // before the widget is polished on show, so the sheet picks it up.
    icon->setProperty("warning", mark == Mark::Warning);
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(34, 34);
    head->addWidget(icon, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel *heading = plain_label(title, this);
    mark_title(*heading);
    heading->setWordWrap(true);
    QLabel *subtitle = plain_label(QStringLiteral("Ombrine Reader"), this);
    mark_subtitle(*subtitle);
    titles->addWidget(heading);
    titles->addWidget(subtitle);
    head->addLayout(titles, 1);
    layout->addLayout(head);

    QVBoxLayout *inner = nullptr;
    QFrame *card = reader_card(this, &inner);
    // The label is created in the card, but setWidget below reparents it into the scroll area,
    // which takes ownership. text() reads it back after the dialog has run.
    m_text = plain_label(text, card);
    m_text->setObjectName(QStringLiteral("readerMessageText"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (selectable)
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto *scroll = new QScrollArea(card);
    // Resizable, so the word-wrapped label follows the card's width and only tall text scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The viewport and its contents are made transparent so the white card shows through instead
    // of the default palette.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(m_text);
    inner->addWidget(scroll);
    layout->addWidget(card, 1);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    mark_primary(*close);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    layout->addLayout(row);
}

QString ReaderMessage::text() const
{
    return m_text->text();
}

void reader_message(Prompter &prompter, QWidget *parent, const QString &title, const QString &text,
    ReaderMessage::Mark mark, bool selectable)
{
    // The dialog lives on the stack and is destroyed when this function returns, so prompter.run
    // must be finished with it by then.
    ReaderMessage message(title, text, mark, selectable, parent);
    prompter.run(message);
}

} // namespace ombrine
