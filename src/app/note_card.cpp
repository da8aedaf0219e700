/*
 * Shows one note as a checkable button whose layout stacks a meta line, the caption, a reader
 * reply thread and a row of action buttons. update_note compares a snapshot of what is shown (id,
 * type, status, dark palette, caption and a replies key) with the new note, and redoes only the
 * parts that differ. Its return value tells the caller whether anything changed. preferred_height
 * measures the visible parts at a given width and combines them through the notes layout helpers.
 * Child labels let mouse events through, so a click anywhere selects the card. The action buttons
 * emit signals that carry the id of the note shown at click time.
 */
#include "app/note_card.h"

#include "app/margin_layout.h"
#include "app/note_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace ombrine {

namespace {

// NoFocus: clicking one of these leaves keyboard focus where it was.
QPushButton *small_button(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("noteCardButton"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Text colour is set through the palette's WindowText role.
void set_colour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Joins the encoded "replies" member with any "reply" or "author_reply" text into one byte string.
// A change in any of them changes the key and triggers a thread rebuild. With none present, the
// key is empty.
QByteArray replies_key(const Json &note)
{
    const Json *replies = member_or_null(note, "replies");
    QByteArray key = replies ? encoded(*replies) : QByteArray();
    for (const char *older : { "reply", "author_reply" }) {
        if (const Json *text = member_or_null(note, older))
            key += encoded(*text);
    }
    return key;
}

} // namespace

NoteCard::NoteCard(QWidget *parent)
    : QPushButton(parent)
{
    setObjectName(QStringLiteral("noteCard"));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *layout = new QVBoxLayout(this);
    // The panel decides the height (at most 320 px); a long note is clipped, not grown.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(10, 8, 10, 7);
    layout->setSpacing(4);

    // The meta line stays hidden until update_note knows the row's kind.
    m_meta = label(QStringLiteral("noteMeta"));
    QFont meta_font = m_meta->font();
    meta_font.setWeight(QFont::DemiBold);
    m_meta->setFont(meta_font);
    m_meta->hide();
    layout->addWidget(m_meta);

    m_caption_label = label(QStringLiteral("noteCaption"));
    m_caption_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Stretch 1 gives the caption any spare height the panel grants.
    layout->addWidget(m_caption_label, 1);

    m_thread = new QWidget(this);
    // Transparent like the labels, so clicks on the thread reach the card.
    m_thread->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_thread_layout = new QVBoxLayout(m_thread);
    m_thread_layout->setContentsMargins(0, 0, 0, 0);
    m_thread_layout->setSpacing(5);
    m_thread->hide();
    layout->addWidget(m_thread);

    m_buttons = new QWidget(this);
    auto *row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    m_edit = small_button(QStringLiteral("Edit"), m_buttons);
    m_delete = small_button(QStringLiteral("Delete"), m_buttons);
    m_reply = small_button(QStringLiteral("Reply"), m_buttons);
    m_resolve = small_button(QStringLiteral("Resolve"), m_buttons);
    m_dismiss = small_button(QStringLiteral("Dismiss"), m_buttons);
    m_reopen = small_button(QStringLiteral("Reopen"), m_buttons);
    for (QPushButton *button : { m_edit, m_delete, m_reply, m_resolve, m_dismiss, m_reopen })
        row->addWidget(button);
    layout->addWidget(m_buttons);
    // Each lambda reads m_id when clicked, so a reused card reports the note it shows now.
    connect(m_edit, &QPushButton::clicked, this, [this] { emit editRequested(m_id); });
    connect(m_delete, &QPushButton::clicked, this, [this] { emit deleteRequested(m_id); });
    // The reply's text is asked for by whoever handles the request.
    connect(m_reply, &QPushButton::clicked, this, [this] { emit replyRequested(m_id, QString()); });
    connect(m_resolve, &QPushButton::clicked, this, [this] { emit resolveRequested(m_id); });
    connect(m_dismiss, &QPushButton::clicked, this, [this] { emit dismissRequested(m_id); });
    connect(m_reopen, &QPushButton::clicked, this, [this] { emit reopenRequested(m_id); });
}

QLabel *NoteCard::label(const QString &object_name)
{
    auto *made = new QLabel(this);
    made->setObjectName(object_name);
    made->setTextFormat(Qt::PlainText);
    made->setWordWrap(true);
    // Mouse events pass through to the card, so the label never swallows a click.
    made->setAttribute(Qt::WA_TransparentForMouseEvents);
    return made;
}

bool NoteCard::update_note(const Json &note, const QString &caption)
{
    const QString id = qstr(notes::row_id(note));
    const QString type = notes::row_type(note);
    const QString status = notes::row_status(note);
    QByteArray replies = notes::is_reader(note) ? replies_key(note) : QByteArray();
    // A Base colour with lightness below 110 counts as dark. It is part of the snapshot, so a
    // palette switch re-colours the card.
    const bool dark = palette().color(QPalette::Base).lightness() < 110;
    const bool same_kind = id == m_id && type == m_type && status == m_status && dark == m_dark;
    // Nothing shown would change, so the widgets are left alone.
    if (same_kind && caption == m_caption && replies == m_replies)
        return false;

    if (!same_kind || caption != m_caption) {
        m_caption_label->setText(caption);
        if (notes::is_reader(note))
            set_colour(m_caption_label, dark ? QColor(0xd36b6b) : QColor(0x9b1c1c));
    }
    if (!same_kind) {
        if (notes::is_publishing(note)) {
            m_meta->setText(QStringLiteral("Ombrine Publishing Check"));
            set_colour(m_meta, QColor(0xa66c12));
            m_meta->show();
            setToolTip(QStringLiteral("Possible indicator for author review. Click to go to the passage."));
        } else if (notes::is_reader(note)) {
            m_meta->setText(notes::reader_name(note) + QStringLiteral(" · ") + notes::status_shown(status));
            set_colour(m_meta, notes::card_accent(status));
            QFont font = m_meta->font();
            font.setPixelSize(10);
            m_meta->setFont(font);
            m_meta->show();
            setToolTip(QStringLiteral("Click to go to the passage. Use this card to reply or resolve the feedback."));
        } else {
            m_meta->hide();
            setToolTip(QStringLiteral("Click to go to this note. Double-click to edit."));
        }
        // An empty type is the author's own note, with Edit and Delete. A reader note shows Reply,
        // plus Resolve and Dismiss while open or Reopen once finished. Any other row hides the
        // whole button row.
        const bool own = type.isEmpty();
        const bool reader = notes::is_reader(note);
        const bool finished = notes::status_finished(status);
        m_edit->setVisible(own);
        m_delete->setVisible(own);
        m_reply->setVisible(reader);
        m_resolve->setVisible(reader && !finished);
        m_dismiss->setVisible(reader && !finished);
        m_reopen->setVisible(reader && finished);
        m_buttons->setVisible(own || reader);
        const QString accent = reader ? notes::card_accent(status).name() : QString();
        // Compared first, so the costly re-polish runs only when the accent actually changes.
        if (property("readerAccent").toString() != accent) {
            setProperty("readerAccent", accent);
            // Style sheets read properties when a widget is polished.
            style()->unpolish(this);
            style()->polish(this);
        }
    }
    // A non-reader note gets an empty list, which hides the thread.
    if (replies != m_replies || !same_kind)
        rebuild_thread(notes::is_reader(note) ? notes::thread_lines(note) : std::vector<QString>());

    // The snapshot is stored only after the widgets are updated, for the next call's comparison.
    m_id = id;
    m_type = type;
    m_status = status;
    m_caption = caption;
    m_replies = std::move(replies);
    m_dark = dark;
    return true;
}

void NoteCard::rebuild_thread(const std::vector<QString> &lines)
{
    // Every old line widget is deleted along with its layout item before the new lines are added.
    while (QLayoutItem *item = m_thread_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &line : lines) {
        QLabel *shown = label(QStringLiteral("noteThreadLine"));
        shown->setParent(m_thread);
        shown->setText(line);
        QFont font = shown->font();
        font.setPixelSize(10);
        shown->setFont(font);
        m_thread_layout->addWidget(shown);
    }
    m_thread->setVisible(!lines.empty());
}

int NoteCard::preferred_height(int width) const
{
    const int inner = notes::inner_width(width);
    notes::CardParts parts;
    if (!m_meta->isHidden())
        parts.meta = m_meta->heightForWidth(inner);
    parts.caption = m_caption_label->heightForWidth(inner);
    for (int i = 0; i < m_thread_layout->count(); ++i) {
        if (QWidget *line = m_thread_layout->itemAt(i)->widget())
            parts.thread.push_back(line->heightForWidth(inner - 6));
    }
    parts.buttons = m_buttons->isHidden() ? 0 : m_buttons->sizeHint().height();
    return notes::card_height(parts);
}

void NoteCard::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A left double-click is consumed and reported as doubleClicked; other buttons get the normal
    // handling.
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
        event->accept();
        return;
    }
    QPushButton::mouseDoubleClickEvent(event);
}

} // namespace ombrine
