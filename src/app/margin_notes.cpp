/*
 * Shows note rows in one of two modes: margin mode, where a floating NoteCard per note sits beside
 * its passage through place_cards, and list mode, where a QListWidget holds one card per row
 * inside a frame widget. update_notes is the entry point; it records display order in m_ordered,
 * drops a selection no longer present and picks the mode. The selection is a note id in
 * `selected`, shared by both modes; clicks, double-clicks and the previous/next buttons all pass
 * through choose, list_click or double_click, which sync checks and buttons and re-emit item
 * signals. Margin cards are reused by id across updates, while the list is rebuilt only when its
 * signature changes.
 */
#include "app/margin_notes.h"

#include "app/margin_layout.h"
#include "app/note_card.h"
#include "app/note_rows.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include <algorithm>
#include <unordered_set>

namespace ombrine {

namespace {

// Paints the frame of each list row underneath its card.
class NotesDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A selected row gets a translucent highlight fill and a 2 px highlight border, any other a
    // base fill and a 1 px mid border; the caption is then drawn inside a 10 by 8 px inset.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QPalette &palette = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(option.rect).adjusted(1, 1, -1, -1);
        QPainterPath path;
        path.addRoundedRect(frame, 5, 5);
        if (selected) {
            QColor fill = palette.color(QPalette::Highlight);
            fill.setAlpha(38);
            painter->fillPath(path, fill);
            painter->setPen(QPen(palette.color(QPalette::Highlight), 2));
        } else {
            painter->fillPath(path, palette.color(QPalette::Base));
            painter->setPen(QPen(palette.color(QPalette::Mid), 1));
        }
        painter->drawPath(path);
        const QString status = index.data(MarginNotes::STATUS_ROLE).toString();
        const bool reader = index.data(MarginNotes::TYPE_ROLE).toString() == QLatin1String(notes::READER_COMMENT);
        // Reader comments take a status colour, chosen for dark or light by the window lightness
        // being under 110.
        const bool dark = palette.color(QPalette::Window).lightness() < 110;
        painter->setPen(reader ? notes::list_colour(status, dark) : palette.color(QPalette::Text));
        painter->drawText(QRectF(option.rect).adjusted(10, 8, -10, -8),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

void set_item_data(QListWidgetItem &item, const Json &note, const QString &caption)
{
    item.setText(caption);
    item.setData(MarginNotes::ID_ROLE, qstr(notes::row_id(note)));
    const QString type = notes::row_type(note);
    // An empty type is stored as an invalid QVariant rather than an empty string.
    item.setData(MarginNotes::TYPE_ROLE, type.isEmpty() ? QVariant() : QVariant(type));
    item.setData(MarginNotes::STATUS_ROLE, notes::row_status(note));
}

// Joins each note's id, caption, orphaned flag, type, status and encoded replies, fields split by
// 0x1f and notes by 0x1e, so show_list can skip a rebuild when none of them changed.
QByteArray list_signature(const std::vector<ShownNote> &notes)
{
    QByteArray key;
    for (const auto &[row, y] : notes) {
        const Json &note = *row;
        key += QByteArray::fromStdString(notes::row_id(note)) + '\x1f';
        // The caption depends on whether the note has a position, so gaining or losing its place
        // changes the key.
        key += notes::caption(note, y.has_value()).toUtf8() + '\x1f';
        key += (value_or(note, "orphaned", false) == Json(true) ? "1" : "0");
        key += notes::row_type(note).toUtf8() + '\x1f' + notes::row_status(note).toUtf8() + '\x1f';
        if (const Json *replies = member_or_null(note, "replies"))
            key += encoded(*replies);
        key += '\x1e';
    }
    return key;
}

} // namespace

MarginNotes::MarginNotes(QCheckBox *show_all, QPushButton *previous, QPushButton *next, QWidget *parent)
    : QWidget(parent)
    , m_show_all(show_all)
    , m_previous(previous)
    , m_next(next)
{
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("notesList"));
    m_list->setItemDelegate(new NotesDelegate(m_list));
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSpacing(0);
    m_list->hide();
    // List rows carry the note id in ID_ROLE; both signals are routed back through the id-based
    // handlers.
    connect(m_list, &QListWidget::itemClicked, this,
        [this](QListWidgetItem *item) { list_click(sstr(item->data(ID_ROLE).toString())); });
    connect(m_list, &QListWidget::itemDoubleClicked, this,
        [this](QListWidgetItem *item) { double_click(sstr(item->data(ID_ROLE).toString()), false); });
    if (m_previous)
        connect(m_previous, &QPushButton::clicked, this, [this] { navigate(-1); });
    if (m_next)
        connect(m_next, &QPushButton::clicked, this, [this] { navigate(1); });
    // With no notes yet, index is -1 and m_ordered is empty, so both buttons start disabled.
    update_buttons();
}

MarginNotes::~MarginNotes() = default;

NoteCard *MarginNotes::make_card(QWidget *parent)
{
    auto *card = new NoteCard(parent);
    // The card is captured by pointer; a click selects in the list when in list mode and among
    // margin cards otherwise.
    connect(card, &NoteCard::clicked, this, [this, card] {
        const std::string id = sstr(card->id());
        if (m_all_mode)
            list_click(id);
        else
            choose(id, true);
    });
    connect(card, &NoteCard::doubleClicked, this, [this, card] { double_click(sstr(card->id()), !m_all_mode); });
    connect(card, &NoteCard::editRequested, this, [this](const QString &id) { double_click(sstr(id), !m_all_mode); });
    // Action requests from a card are forwarded unchanged as this widget's signals.
    connect(card, &NoteCard::deleteRequested, this, &MarginNotes::ownNoteDeleteRequested);
    connect(card, &NoteCard::replyRequested, this, &MarginNotes::readerReplyRequested);
    connect(card, &NoteCard::resolveRequested, this, &MarginNotes::readerResolveRequested);
    connect(card, &NoteCard::dismissRequested, this, &MarginNotes::readerDismissRequested);
    connect(card, &NoteCard::reopenRequested, this, &MarginNotes::readerReopenRequested);
    return card;
}

NoteCard *MarginNotes::card(const std::string &id) const
{
    // The lookup follows the current mode, so the same id can find a different card after a mode
    // switch; unknown ids give null.
    if (m_all_mode) {
        const auto found = m_all_cards.find(id);
        return found == m_all_cards.end() ? nullptr : found->second;
    }
    const auto found = m_cards.find(id);
    return found == m_cards.end() ? nullptr : found->second.card;
}

void MarginNotes::update_notes(const std::vector<ShownNote> &notes, bool show_all)
{
    m_ordered.clear();
    m_ordered.reserve(notes.size());
    for (const auto &entry : notes)
        m_ordered.push_back(notes::row_id(*entry.first));
    // Pruning happens before update_buttons so the buttons never point at a vanished note.
    if (selected && std::find(m_ordered.begin(), m_ordered.end(), *selected) == m_ordered.end())
        selected.reset();
    m_all_mode = show_all;
    update_buttons();
    if (show_all)
        show_list(notes);
    else
        show_margin(notes);
}

void MarginNotes::show_margin(const std::vector<ShownNote> &notes)
{
    if (!m_list->isHidden())
        m_list->hide();
    const std::unordered_set<std::string> wanted(m_ordered.begin(), m_ordered.end());
    // Margin cards whose ids are no longer shown are removed; erase returns the next iterator.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        // Later: the card may be the one whose button asked for the removal.
        it->second.card->hide();
        it->second.card->deleteLater();
        it = m_cards.erase(it);
    }

    // Offset of the reference widget's top within this panel, taken through global coordinates;
    // zero when there is no reference.
    const double origin
        = m_reference ? m_reference->mapToGlobal(QPoint(0, 0)).y() - mapToGlobal(QPoint(0, 0)).y() : 0.0;
    const int width = notes::card_width(this->width());
    std::vector<Margin *> cards;
    std::vector<std::optional<double>> ys;
    std::vector<int> heights;
    cards.reserve(notes.size());
    ys.reserve(notes.size());
    heights.reserve(notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        const Json &note = *notes[i].first;
        const std::optional<double> &y = notes[i].second;
        // operator[] creates the entry for a new id; its card and a detached QListWidgetItem are
        // made once, the item serving as the payload of itemClicked in margin mode.
        Margin &shown = m_cards[m_ordered[i]];
        if (!shown.card) {
            shown.card = make_card(this);
            shown.item = std::make_unique<QListWidgetItem>();
        }
        const QString caption = notes::caption(note, y.has_value());
        const bool changed = shown.card->update_note(note, caption);
        if (changed)
            set_item_data(*shown.item, note, caption);
        // Height is measured again only when the content or the width changed; otherwise the
        // cached value is used.
        if (changed || shown.width != width) {
            shown.width = width;
            shown.height = shown.card->preferred_height(width);
        }
        cards.push_back(&shown);
        ys.push_back(y);
        heights.push_back(shown.height);
    }
    const std::vector<notes::Placement> placed = notes::place_cards(origin, height(), ys, heights);
    for (size_t i = 0; i < placed.size(); ++i) {
        NoteCard *card = cards[i]->card;
        // Cards placed outside the panel are hidden rather than moved.
        if (!placed[i].visible) {
            if (!card->isHidden())
                card->hide();
            continue;
        }
        card->setGeometry(notes::CARD_X, placed[i].top, width, heights[i]);
        card->setChecked(selected && *selected == m_ordered[i]);
        card->show();
    }
}

void MarginNotes::show_list(const std::vector<ShownNote> &notes)
{
    // Margin cards are hidden but kept, so returning to margin mode reuses them.
    for (auto &[id, shown] : m_cards)
        shown.card->hide();
    m_list->setGeometry(rect());
    m_list->show();
    QByteArray key = list_signature(notes);
    // Same content: only the card sizes need refreshing, and only if the viewport width moved.
    if (m_list_key && *m_list_key == key) {
        if (m_list->viewport()->width() != m_list_width)
            size_list_cards();
        return;
    }
    m_list_key = std::move(key);
    // The selection is saved before clearing and restored after, which re-checks the new card and
    // makes its item current.
    const std::optional<std::string> remembered = selected;
    m_list->clear();
    m_all_items.clear();
    m_all_cards.clear();
    for (const auto &[row, y] : notes) {
        const Json &note = *row;
        const std::string id = notes::row_id(note);
        const QString caption = notes::caption(note, y.has_value());
        // The list owns the item; the frame's 2 and 3 px margins are why size_list_cards adds 4
        // and 6 to each size hint.
        auto *item = new QListWidgetItem(m_list);
        set_item_data(*item, note, caption);
        auto *frame = new QWidget;
        auto *layout = new QHBoxLayout(frame);
        layout->setContentsMargins(2, 3, 2, 3);
        NoteCard *card = make_card(frame);
        card->update_note(note, caption);
        layout->addWidget(card);
        m_list->setItemWidget(item, frame);
        // Keyed by id, so a repeated id keeps only its later row in these maps.
        m_all_items[id] = item;
        m_all_cards[id] = card;
    }
    size_list_cards();
    selected = remembered;
    if (selected) {
        if (auto found = m_all_items.find(*selected); found != m_all_items.end())
            m_list->setCurrentItem(found->second);
        check_only(*selected);
    }
}

void MarginNotes::size_list_cards()
{
    // Recorded so show_list can tell when the viewport width has changed.
    m_list_width = m_list->viewport()->width();
    const int width = notes::list_card_width(m_list_width);
    for (const auto &[id, item] : m_all_items) {
        NoteCard *card = m_all_cards[id];
        item->setSizeHint(QSize(width + 4, card->preferred_height(width) + 6));
    }
}

void MarginNotes::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The list is refit to the panel before resized is emitted.
    m_list->setGeometry(rect());
    emit resized();
}

void MarginNotes::check_only(const std::string &id)
{
    // Both card sets are updated so either mode shows the same check.
    for (auto &[key, shown] : m_cards)
        shown.card->setChecked(key == id);
    for (auto &[key, card] : m_all_cards)
        card->setChecked(key == id);
}

int MarginNotes::index_of_selected() const
{
    // -1 when nothing is selected or the selected id is not shown.
    if (!selected)
        return -1;
    const auto found = std::find(m_ordered.begin(), m_ordered.end(), *selected);
    return found == m_ordered.end() ? -1 : int(found - m_ordered.begin());
}

void MarginNotes::update_buttons()
{
    const int index = index_of_selected();
    if (m_previous)
        m_previous->setEnabled(index > 0);
    // With 3 notes and none selected, index is -1, so next is enabled and previous disabled.
    if (m_next)
        m_next->setEnabled(!m_ordered.empty() && index < int(m_ordered.size()) - 1);
}

QListWidgetItem *MarginNotes::currentItem() const
{
    // In margin mode the item is the detached one kept with the selected card.
    if (m_all_mode)
        return m_list->currentItem();
    if (!selected)
        return nullptr;
    const auto found = m_cards.find(*selected);
    return found == m_cards.end() ? nullptr : found->second.item.get();
}

void MarginNotes::choose(const std::string &id, bool margin_mode)
{
    if (!margin_mode) {
        list_click(id);
        return;
    }
    const auto found = m_cards.find(id);
    if (found == m_cards.end())
        return;
    selected = id;
    check_only(id);
    QListWidgetItem *item = found->second.item.get();
    // Emitted with the margin card's detached item, after the check is set.
    emit itemClicked(item);
    update_buttons();
}

void MarginNotes::list_click(const std::string &id)
{
    auto found = m_all_items.find(id);
    if (found == m_all_items.end())
        return;
    selected = id;
    m_list->setCurrentItem(found->second);
    check_only(id);
    emit itemClicked(found->second);
    // The handler may have rebuilt the list.
    found = m_all_items.find(id);
    if (found != m_all_items.end())
        m_list->scrollToItem(found->second);
    update_buttons();
}

void MarginNotes::double_click(const std::string &id, bool margin_mode)
{
    QListWidgetItem *item = nullptr;
    // Margin mode looks up the detached item; list mode also makes the row current.
    if (margin_mode) {
        const auto found = m_cards.find(id);
        item = found == m_cards.end() ? nullptr : found->second.item.get();
    } else {
        const auto found = m_all_items.find(id);
        item = found == m_all_items.end() ? nullptr : found->second;
        if (item)
            m_list->setCurrentItem(item);
    }
    if (!item)
        return;
    selected = id;
    check_only(id);
    update_buttons();
    // Emitted last, after selection, checks and buttons are already current.
    emit itemDoubleClicked(item);
}

void MarginNotes::navigate(int direction)
{
    if (m_ordered.empty() || direction == 0)
        return;
    const int index = index_of_selected();
    int target = 0;
    // With no selection, moving forward goes to the first note and moving back does nothing.
    if (index < 0) {
        if (direction < 0)
            return;
    } else {
        target = index + (direction > 0 ? 1 : -1);
    }
    if (target < 0 || target >= int(m_ordered.size()))
        return;
    const std::string id = m_ordered[size_t(target)];
    // If checking the box rebuilds the panel at once, m_all_mode is true by the next test and the
    // target is picked in the list; otherwise it is chosen among margin cards.
    if (!m_all_mode && m_show_all)
        m_show_all->setChecked(true); // its owner rebuilds the panel as a list
    if (m_all_mode)
        list_click(id);
    else
        choose(id, true);
}

} // namespace ombrine
