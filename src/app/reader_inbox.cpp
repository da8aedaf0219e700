/*
 * Shows reader feedback in its own window, with a list on the left grouped by reader or by book
 * and a detail card on the right. set_notifications stores raw notifications; render derives
 * m_items from them, refills the scope combos, the counts and the list rows. Each row holds only
 * an id and an index into m_items, and InboxDelegate paints the row by looking that index up
 * through items(). Selecting a row drives show_detail, whose buttons mark the item read through
 * the controller or open it in the manuscript. m_rendering silences the combo and selection
 * handlers while render rebuilds the widgets.
 */
#include "app/reader_inbox.h"

#include "app/author_dialog_style.h"
#include "app/main_window.h"
#include "app/prompter.h"
#include "app/reader_controller.h"
#include "app/reader_popup.h"
#include "app/smooth_wheel_scroll.h"
#include "common/errors.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace ombrine {

namespace {

// Style sheet for the whole window. Its rules match the object names set below (readerInbox,
// inboxBadge, inboxList, inboxMark, inboxUnread) and buttons that carry the authorPrimary
// property.
const char *const STYLE = R"(
QWidget#readerInbox { background: #f8f5f1; }
QWidget#readerInbox QLabel { color: #252525; }
QLabel#authorTitle { font-size: 22px; font-weight: bold; }
QLabel#authorSubtitle { font-size: 12px; color: #6f6963; }
QLabel#inboxBadge { background: #fff1e8; color: #c2561a; border: 1px solid #fbd3bb; border-radius: 11px;
    padding: 3px 10px; font-weight: bold; }
QLabel#readerSection { color: #8a827b; font-size: 11px; font-weight: bold; }
QLabel#inboxUnread { color: #ef6c23; font-size: 11px; font-weight: bold; }
QFrame#readerCard { background: #ffffff; border: 1px solid #ddd7d1; border-radius: 12px; }
QFrame#readerCard QLabel { background: transparent; border: none; }
QListWidget#inboxList { background: #ffffff; border: 1px solid #ddd7d1; border-radius: 12px; }
QPushButton { background: #ffffff; color: #252525; border: 1px solid #d3cdc7; border-radius: 6px; padding: 6px 14px; }
QPushButton:hover { background: #efebe7; }
QPushButton:checked { background: #fff1e8; color: #c2561a; border: 1px solid #ef6c23; }
QPushButton:disabled { color: #a9a39d; }
QPushButton[authorPrimary="true"] { background: #e66f28; border: 1px solid #d85f18; color: #ffffff; font-weight: bold; }
QPushButton[authorPrimary="true"]:disabled { background: #f0b48f; border-color: #f0b48f; }
QComboBox { background: #ffffff; border: 1px solid #d3cdc7; border-radius: 6px; padding: 4px 8px; min-width: 150px; }
QLabel#inboxMark { background: #fff1e8; border: 1px solid #fbd3bb; border-radius: 32px; }
)";

// Paints header rows and feedback cards. The model holds only roles, so item content is read from
// the inbox's m_items through the row's INDEX_ROLE.
class InboxDelegate : public QStyledItemDelegate
{
public:
    explicit InboxDelegate(ReaderInbox &inbox)
        : QStyledItemDelegate(&inbox)
        , m_inbox(inbox)
    {
    }

    // The heights match the size hints render sets on each row, so headers and cards keep the same
    // sizes whichever one Qt consults.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool header = index.data(ReaderInbox::HEADER_ROLE).toBool();
        (void)option;
        // As wide as the list, never wider: rows elide rather than scroll.
        return QSize(0, header ? ReaderInbox::HEADER_HEIGHT : ReaderInbox::ROW_HEIGHT);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect area = option.rect;
        QFont base = option.font;
        // Header rows draw the group title on the left, elided to half the text width, and the
        // group summary from ToolTipRole right-aligned. For a 400 px row the text rect is 372 px,
        // so the title gets at most 186 px.
        if (index.data(ReaderInbox::HEADER_ROLE).toBool()) {
            QFont bold = base;
            bold.setBold(true);
            bold.setPointSizeF(base.pointSizeF() + 1);
            painter->setFont(bold);
            painter->setPen(QColor(0x252525));
            const QRect text = area.adjusted(14, 6, -14, -4);
            const QString summary = index.data(Qt::ToolTipRole).toString();
            QFontMetrics metrics(bold);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width() / 2));
            painter->setFont(base);
            painter->setPen(QColor(0x8a827b));
            painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, summary);
            painter->restore();
            return;
        }
        // The row index points into m_inbox.items(); an index outside that vector draws nothing
        // but the restored painter state.
        const int position = index.data(ReaderInbox::INDEX_ROLE).toInt();
        const std::vector<inbox::Item> &items = m_inbox.items();
        if (position < 0 || position >= int(items.size())) {
            painter->restore();
            return;
        }
        const inbox::Item &item = items[size_t(position)];
        const bool selected = option.state & QStyle::State_Selected;
        const bool hovered = option.state & QStyle::State_MouseOver;
        // The card is inset 6 px left and right and 3 px top and bottom, leaving a gap between
        // neighbouring cards.
        const QRectF card = QRectF(area).adjusted(6, 3, -6, -3);
        QColor fill(item.unread ? 0xfff8f3 : 0xffffff);
        QColor border(0xf0ebe6);
        // Priority runs selected, then hovered, then the unread or plain fill, because each later
        // branch overwrites the colours before it.
        if (hovered) {
            fill = QColor(0xfbf6f1);
            border = QColor(0xe8dcd1);
        }
        if (selected) {
            fill = QColor(0xfff1e8);
            border = QColor(QLatin1String(inbox::ACCENT));
        }
        QPainterPath path;
        path.addRoundedRect(card, 9, 9);
        painter->fillPath(path, fill);
        painter->setPen(QPen(border, selected ? 1.5 : 1));
        painter->drawPath(path);
        // Unread cards get a 3 px accent bar on the left edge, inset 10 px from the top and
        // bottom.
        if (item.unread)
            painter->fillRect(
                QRectF(card.left() + 1, card.top() + 10, 3, card.height() - 20), QColor(QLatin1String(inbox::ACCENT)));

        int left = int(card.left()) + 16;
        // In the Books view the groups are books, so each card shows the reader's initials in a 36
        // px circle and names the reader. In the Readers view it names the book instead and shifts
        // nothing.
        const bool books = m_inbox.view() == inbox::View::Books;
        if (books) {
            const QRectF avatar(left, card.center().y() - 18, 36, 36);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0xfde7d8));
            painter->drawEllipse(avatar);
            QFont bold = base;
            bold.setBold(true);
            painter->setFont(bold);
            painter->setPen(QColor(0xc2561a));
            painter->drawText(avatar, Qt::AlignCenter, inbox::initials(item.comment));
            left += 48;
        }
        const int right = int(card.right()) - 14;
        QFont bold = base;
        bold.setBold(true);
        QFontMetrics bold_metrics(bold);
        QFontMetrics metrics(base);
        const QString time = inbox::clock_time(item.time);
        const int time_width = metrics.horizontalAdvance(time);
        const int top = int(card.top()) + 12;
        painter->setFont(bold);
        painter->setPen(QColor(0x252525));
        const QString primary = books ? item.reader_name : item.book_title;
        // The primary line gets the width between left and right, less the time and a 12 px gap:
        // with left 22, right 360 and a 40 px time it has 286 px before eliding.
        painter->drawText(QRect(left, top, right - left - time_width - 12, bold_metrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            bold_metrics.elidedText(primary, Qt::ElideRight, right - left - time_width - 12));
        painter->setFont(base);
        painter->setPen(QColor(0x8a827b));
        painter->drawText(QRect(right - time_width, top, time_width, metrics.height()), Qt::AlignRight, time);

        const int second = top + bold_metrics.height() + 8;
        QFont chip_font = base;
        chip_font.setBold(true);
        // The kind chip uses a bold font two points smaller than the base, never below 6 pt.
        chip_font.setPointSizeF(std::max(6.0, base.pointSizeF() - 2));
        QFontMetrics chip_metrics(chip_font);
        // The chip text is capitalised and elided at 150 px; its pill adds 14 px of width and 6 px
        // of height around the text, with fully rounded ends.
        const QString chip = chip_metrics.elidedText(item.kind.name.toUpper(), Qt::ElideRight, 150);
        const inbox::KindColours colours = inbox::kind_colours(item.kind.name);
        const QRectF chip_rect(left, second, chip_metrics.horizontalAdvance(chip) + 14, chip_metrics.height() + 6);
        QPainterPath chip_path;
        chip_path.addRoundedRect(chip_rect, chip_rect.height() / 2, chip_rect.height() / 2);
        painter->fillPath(chip_path, colours.background);
        painter->setPen(colours.border);
        painter->drawPath(chip_path);
        painter->setFont(chip_font);
        painter->setPen(colours.text);
        painter->drawText(chip_rect, Qt::AlignCenter, chip);
        painter->setFont(base);
        painter->setPen(QColor(0x5f5953));
        // The preview starts 10 px after the chip and is elided to whatever width remains up to
        // the card's right margin.
        const int preview_left = int(chip_rect.right()) + 10;
        painter->drawText(QRect(preview_left, int(chip_rect.top()), right - preview_left, int(chip_rect.height())),
            Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(inbox::preview(item.kind), Qt::ElideRight, right - preview_left));
        painter->restore();
    }

private:
    ReaderInbox &m_inbox;
};

// Checkable button added to the group; QButtonGroup is exclusive by default, so only one button
// per group stays checked.
QPushButton *toggle(const QString &text, QButtonGroup *group, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCheckable(true);
    group->addButton(button);
    return button;
}

} // namespace

// Builds the header with the unread badge, the view and scope controls, the filter row, and a
// splitter with the list and a two-page detail stack. It then wires the handlers and renders once.
ReaderInbox::ReaderInbox(ReaderController &controller, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("readerInbox"));
    setWindowTitle(QStringLiteral("Reader Feedback - Ombrine"));
    resize(1040, 690);
    setMinimumSize(880, 570);
    setStyleSheet(QString::fromLatin1(STYLE));
    // Needed for the readerInbox background rule to paint on a plain QWidget.
    setAttribute(Qt::WA_StyledBackground);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 18);
    layout->setSpacing(10);
    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    QLabel *title = plain_label(QStringLiteral("Reader Feedback"), this);
    mark_title(*title);
    QLabel *subtitle = plain_label(QStringLiteral("Explore feedback by reader, manuscript, or both."), this);
    mark_subtitle(*subtitle);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    head->addLayout(titles, 1);
    // Starts at zero; render replaces it with the real unread count.
    unread_badge = plain_label(inbox::unread_badge(0), this);
    unread_badge->setObjectName(QStringLiteral("inboxBadge"));
    head->addWidget(unread_badge, 0, Qt::AlignTop);
    layout->addLayout(head);

    auto *scopes = new QHBoxLayout;
    scopes->addWidget(plain_label(QStringLiteral("View by"), this));
    m_view_group = new QButtonGroup(this);
    readers_view = toggle(QStringLiteral("Readers"), m_view_group, this);
    books_view = toggle(QStringLiteral("Books"), m_view_group, this);
    // Readers starts checked; view() reports Books only while that button is checked.
    readers_view->setChecked(true);
    scopes->addWidget(readers_view);
    scopes->addWidget(books_view);
    scopes->addSpacing(16);
    scopes->addWidget(plain_label(QStringLiteral("Reader"), this));
    reader_scope = new QComboBox(this);
    reader_scope->setAccessibleName(QStringLiteral("Reader"));
    scopes->addWidget(reader_scope);
    scopes->addWidget(plain_label(QStringLiteral("Book"), this));
    book_scope = new QComboBox(this);
    book_scope->setAccessibleName(QStringLiteral("Book"));
    scopes->addWidget(book_scope);
    scopes->addStretch(1);
    scope_summary = plain_label(QString(), this);
    mark_subtitle(*scope_summary);
    scope_summary->setWordWrap(false);
    scopes->addWidget(scope_summary);
    layout->addLayout(scopes);

    auto *filter_row = new QHBoxLayout;
    m_filter_group = new QButtonGroup(this);
    // The order here must match the numbers array in render and the inbox::Filter values, because
    // each button's group id is its index and filter() converts that id straight to the enum.
    const char *const names[] = { "All", "Unread", "Comments", "Issues" };
    for (size_t i = 0; i < filters.size(); ++i) {
        filters[i] = toggle(QString::fromLatin1(names[i]), m_filter_group, this);
        m_filter_group->setId(filters[i], int(i));
        filter_row->addWidget(filters[i]);
    }
    // With All checked and the group exclusive, checkedId is 0 to 3 from the start.
    filters[0]->setChecked(true);
    filter_row->addStretch(1);
    layout->addLayout(filter_row);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    list = new QListWidget(splitter);
    list->setObjectName(QStringLiteral("inboxList"));
    list->setMinimumWidth(340);
    // Rows are given zero width in their size hints and elide their text, so horizontal scrolling
    // is switched off.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setMouseTracking(true);
    list->setUniformItemSizes(false);
    list->setItemDelegate(new InboxDelegate(*this));
    list->setAccessibleName(QStringLiteral("Reader feedback"));
    scroll = new SmoothWheelScroll(*list);

    // Page 0 is the empty-state card and page 1 the feedback card; show_detail switches between
    // them.
    detail = new QStackedWidget(splitter);
    QVBoxLayout *empty_layout = nullptr;
    QFrame *empty = reader_card(detail, &empty_layout);
    empty_layout->addStretch(1);
    auto *mark = new QLabel(empty);
    mark->setObjectName(QStringLiteral("inboxMark"));
    mark->setFixedSize(64, 64);
    empty_layout->addWidget(mark, 0, Qt::AlignHCenter);
    QLabel *empty_title = plain_label(QStringLiteral("Select reader feedback"), empty);
    QFont big = empty_title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() + 3);
    empty_title->setFont(big);
    empty_layout->addWidget(empty_title, 0, Qt::AlignHCenter);
    QLabel *empty_text = plain_label(
        QStringLiteral("Choose feedback on the left to preview it before opening it in your manuscript."), empty);
    mark_subtitle(*empty_text);
    empty_text->setAlignment(Qt::AlignHCenter);
    empty_layout->addWidget(empty_text);
    empty_layout->addStretch(1);
    detail->addWidget(empty);

    QVBoxLayout *card_layout = nullptr;
    QFrame *card = reader_card(detail, &card_layout);
    detail_book = plain_label(QString(), card);
    mark_title(*detail_book);
    detail_book->setWordWrap(true);
    detail_meta = plain_label(QString(), card);
    mark_subtitle(*detail_meta);
    auto *tags = new QHBoxLayout;
    detail_unread = plain_label(QStringLiteral("UNREAD"), card);
    detail_unread->setObjectName(QStringLiteral("inboxUnread"));
    detail_kind = plain_label(QString(), card);
    tags->addWidget(detail_unread);
    tags->addWidget(detail_kind);
    tags->addStretch(1);
    detail_context_title = section_label(QStringLiteral("MANUSCRIPT"), card);
    detail_context = plain_label(QString(), card);
    detail_context->setWordWrap(true);
    detail_context->setStyleSheet(QStringLiteral("font-style: italic; color: #4b4641;"));
    detail_body = plain_label(QString(), card);
    detail_body->setWordWrap(true);
    detail_body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    detail_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *body_scroll = new QScrollArea(card);
    body_scroll->setWidgetResizable(true);
    body_scroll->setFrameShape(QFrame::NoFrame);
    body_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    body_scroll->setWidget(detail_body);
    card_layout->addWidget(detail_book);
    card_layout->addWidget(detail_meta);
    card_layout->addLayout(tags);
    card_layout->addSpacing(6);
    card_layout->addWidget(detail_context_title);
    card_layout->addWidget(detail_context);
    card_layout->addSpacing(6);
    card_layout->addWidget(section_label(QStringLiteral("READER FEEDBACK"), card));
    card_layout->addWidget(body_scroll, 1);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    mark_read_button = new QPushButton(QStringLiteral("Mark as read"), card);
    open_button = new QPushButton(QStringLiteral("Open in manuscript"), card);
    mark_primary(*open_button);
    open_button->setDefault(true);
    open_button->setAutoDefault(true);
    actions->addWidget(mark_read_button);
    actions->addWidget(open_button);
    card_layout->addLayout(actions);
    detail->addWidget(card);
    splitter->addWidget(list);
    splitter->addWidget(detail);
    splitter->setSizes({ 400, 590 });
    layout->addWidget(splitter, 1);

    connect(m_view_group, &QButtonGroup::buttonClicked, this, [this] { render(); });
    connect(m_filter_group, &QButtonGroup::buttonClicked, this, [this] { render(); });
    // rebuild_scopes clears and refills both combos during render, which emits
    // currentIndexChanged; the m_rendering check stops those signals from starting another render.
    connect(reader_scope, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_rendering)
            render();
    });
    connect(book_scope, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_rendering)
            render();
    });
    // During render this fires as rows are cleared and recreated, but show_detail returns at once
    // while m_rendering is set.
    connect(list, &QListWidget::currentItemChanged, this, [this] { show_detail(); });
    // Activation (for example Enter) and double-click both open the selected feedback.
    connect(list, &QListWidget::itemActivated, this, [this] { open_selected(); });
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { open_selected(); });
    connect(mark_read_button, &QPushButton::clicked, this, &ReaderInbox::mark_selected_read);
    connect(open_button, &QPushButton::clicked, this, &ReaderInbox::open_selected);
    // With no notifications yet this shows zero counts and the empty detail page.
    render();
}

inbox::View ReaderInbox::view() const
{
    return books_view->isChecked() ? inbox::View::Books : inbox::View::Readers;
}

inbox::Filter ReaderInbox::filter() const
{
    // checkedId is -1 when no button is checked; clamping maps that to 0, the All filter.
    return inbox::Filter(std::max(0, m_filter_group->checkedId()));
}

// Replaces the notifications only when their identity differs from the stored one, so repeated
// pushes of the same data do not rebuild the list or reset the selection.
void ReaderInbox::set_notifications(const std::vector<reader::Notification> &notifications)
{
    QByteArray identity = inbox::identity(notifications);
    if (identity == m_identity)
        return;
    m_identity = std::move(identity);
    m_notifications = notifications;
    render();
}

// Refills the reader and book combos from the current items. Each combo begins with an "All" entry
// whose key is empty; the previous key is restored if still present, otherwise the "All" entry is
// chosen.
void ReaderInbox::rebuild_scopes()
{
    auto refill = [](QComboBox *box, const QString &all, const std::vector<inbox::Choice> &choices) {
        const QString kept = box->currentData().toString();
        box->clear();
        box->addItem(all, QString());
        for (const inbox::Choice &choice : choices)
            box->addItem(choice.title, choice.key);
        const int index = box->findData(kept);
        box->setCurrentIndex(index < 0 ? 0 : index);
    };
    refill(reader_scope, QStringLiteral("All readers"), inbox::reader_choices(m_items));
    refill(book_scope, QStringLiteral("All books"), inbox::book_choices(m_items));
}

// Rebuilds everything from m_notifications: derived items, scope combos, the unread badge, the
// filter counts, the scope summary and the list rows. It then restores the selection and the
// detail card.
void ReaderInbox::render()
{
    // Read before the list is cleared, because clearing drops the current item.
    const std::string kept = selected_id();
    m_rendering = true;
    m_items = inbox::derive_all(m_notifications, QDateTime::currentDateTime());
    rebuild_scopes();
    int unread = 0;
    for (const inbox::Item &item : m_items)
        unread += item.unread ? 1 : 0;
    unread_badge->setText(inbox::unread_badge(unread));

    // The combos' keys narrow the items first; the filter counts describe this scope, so a button
    // reads like "Unread  3" for the scoped items.
    const std::vector<const inbox::Item *> scope
        = inbox::in_scope(m_items, reader_scope->currentData().toString(), book_scope->currentData().toString());
    const inbox::Counts counts = inbox::count(scope);
    const int numbers[] = { counts.all, counts.unread, counts.comments, counts.issues };
    const char *const names[] = { "All", "Unread", "Comments", "Issues" };
    for (size_t i = 0; i < filters.size(); ++i)
        filters[i]->setText(QStringLiteral("%1  %2").arg(QLatin1String(names[i])).arg(numbers[i]));
    scope_summary->setText(inbox::scope_summary(scope));

    // Painting is paused while the list is emptied and refilled, then resumed once all rows exist.
    list->setUpdatesEnabled(false);
    list->clear();
    QListWidgetItem *reselect = nullptr;
    QListWidgetItem *first = nullptr;
    // Filtering is applied inside the scope, and grouping follows the current view.
    for (const inbox::Group &group : inbox::grouped(inbox::filtered(scope, filter()), view())) {
        auto *header = new QListWidgetItem(group.title, list);
        header->setData(HEADER_ROLE, true);
        header->setData(Qt::ToolTipRole, group.summary);
        // Headers are enabled but not selectable, so clicking one does not make it the selection.
        header->setFlags(Qt::ItemIsEnabled);
        header->setSizeHint(QSize(0, HEADER_HEIGHT));
        for (const inbox::Item *item : group.items) {
            auto *row = new QListWidgetItem(list);
            row->setData(ID_ROLE, QString::fromStdString(item->id));
            // The row stores the item's offset within m_items; the delegate and selected_item use
            // it to find the item again, and it stays valid because the rows are rebuilt whenever
            // m_items is replaced.
            row->setData(INDEX_ROLE, int(item - m_items.data()));
            row->setData(Qt::AccessibleTextRole, item->reader_name + QStringLiteral(" · ") + item->book_title);
            row->setSizeHint(QSize(0, ROW_HEIGHT));
            if (!first)
                first = row;
            if (!kept.empty() && item->id == kept)
                reselect = row;
        }
    }
    // Header tooltips carry the summary for the delegate; the list shows none.
    list->setUpdatesEnabled(true);
    // Cleared before setCurrentItem, so its currentItemChanged reaches show_detail normally.
    m_rendering = false;
    // The previously selected id wins if it still appears under the current scope and filter;
    // otherwise the first feedback row is selected, and an empty list selects nothing.
    if (QListWidgetItem *chosen = reselect ? reselect : first)
        list->setCurrentItem(chosen);
    // Called explicitly for the case where no row is set current, so the detail stack still falls
    // back to the empty page.
    show_detail();
}

// Returns an empty string when there is no list yet, no current item, or the current row is a
// header.
std::string ReaderInbox::selected_id() const
{
    QListWidgetItem *item = list ? list->currentItem() : nullptr;
    return item && !item->data(HEADER_ROLE).toBool() ? item->data(ID_ROLE).toString().toStdString() : std::string();
}

// Makes the row with this id current; an empty id matches nothing.
void ReaderInbox::select(const std::string &id)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(ID_ROLE).toString().toStdString() == id && !id.empty())
            list->setCurrentRow(i);
}

// Maps the current row back to its item through INDEX_ROLE, returning null for headers, no
// selection or an index outside m_items.
const inbox::Item *ReaderInbox::selected_item() const
{
    QListWidgetItem *item = list->currentItem();
    if (!item || item->data(HEADER_ROLE).toBool())
        return nullptr;
    const int index = item->data(INDEX_ROLE).toInt();
    return index >= 0 && index < int(m_items.size()) ? &m_items[size_t(index)] : nullptr;
}

// Fills the detail card from the selected item, or shows the empty page when there is none. It
// does nothing while render is rebuilding.
void ReaderInbox::show_detail()
{
    if (m_rendering)
        return;
    const inbox::Item *item = selected_item();
    if (!item) {
        detail->setCurrentIndex(0);
        return;
    }
    detail->setCurrentIndex(1);
    detail_book->setText(item->book_title);
    detail_meta->setText(item->reader_name + QStringLiteral("  ·  ") + inbox::long_date(item->time));
    detail_unread->setVisible(item->unread);
    const inbox::KindColours colours = inbox::kind_colours(item->kind.name);
    detail_kind->setText(item->kind.name.toUpper());
    detail_kind->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 9px; "
                                              "padding: 2px 9px; font-size: 10px; font-weight: bold;")
                                   .arg(colours.text.name(), colours.background.name(), colours.border.name()));
    // An empty context hides both the section title and the quote.
    const QString context = inbox::context(item->comment);
    detail_context_title->setVisible(!context.isEmpty());
    detail_context->setVisible(!context.isEmpty());
    detail_context->setText(QStringLiteral("“") + context + QStringLiteral("”"));
    detail_body->setText(inbox::detail_text(item->kind));
    // Once the item is read the button is disabled and reads "Read", so marking cannot be
    // repeated.
    mark_read_button->setEnabled(item->unread);
    mark_read_button->setText(item->unread ? QStringLiteral("Mark as read") : QStringLiteral("Read"));
}

// Marks the selected item read through the controller. Only if that succeeds does it clear the
// unread flag on the matching local notifications and rerender.
void ReaderInbox::mark_selected_read()
{
    const inbox::Item *item = selected_item();
    if (!item || !item->unread)
        return;
    // Copied because item points into m_items, which render replaces.
    const std::string id = item->id;
    try {
        m_controller.mark_read(id);
    } catch (const std::exception &failure) {
        reader_warning(m_controller.window().prompter(), this, QStringLiteral("Unable to mark feedback as read"),
            error_text(failure));
        return;
    }
    // Notifications are matched by their annotation's comment_id against the item id; a missing
    // key compares as an empty string.
    for (reader::Notification &each : m_notifications)
        if (value_or(each.annotation, "comment_id", Json("")) == Json(id))
            each.unread = false;
    // The stored identity is recomputed from the updated local copy, so a later set_notifications
    // carrying the same read state compares equal and is skipped.
    m_identity = inbox::identity(m_notifications);
    m_controller.refresh(true);
    render();
}

void ReaderInbox::open_selected()
{
    const inbox::Item *item = selected_item();
    if (!item)
        return;
    // The comment is copied before the call; if open_comment returns true the window closes.
    const Json comment = item->comment;
    if (m_controller.open_comment(comment, this))
        close();
}

} // namespace ombrine
