/*
 * Modal dialog that lets the user pick a built-in or personal template by category tab and returns
 * the chosen card's Choice. Personal templates are listed on a SerialWorker, and a 25 ms timer
 * polls for the result, then refreshes the "My Templates" tab if it is showing. Thumbnails load
 * lazily: the delegate calls thumbnail(), which returns a cached image or queues the id and arms a
 * zero-delay timer. draw_next_thumbnail then renders one queued id per event-loop pass and
 * repaints the cards. m_shown mirrors the model rows of the current tab, and current_card relies
 * on that ordering.
 */
#include "templates/template_gallery.h"

#include "common/serial_worker.h"
#include "templates/document_templates.h"
#include "templates/template_card_delegate.h"
#include "templates/thumbnails.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace ombrine {
namespace {

// Shown on the personal tab while the listing has not arrived and no cards exist.
constexpr const char *LOADING_PERSONAL = "Loading personal templates…";

struct Category
{
    const char *id;
    const char *title;
};
// Tab order for the dialog. Each tab's data holds the id that cards_of filters on.
constexpr Category TABS[] = { { "EVERYDAY", "Everyday" }, { "SCHOOL", "School" }, { "BUSINESS", "Business" },
    { "AUTHOR", "Author" }, { USER_TEMPLATE_CATEGORY, "My Templates" } };

} // namespace

TemplateGallery::TemplateGallery(const QString &location, QWidget *window)
    : QDialog(window)
    , m_location(location)
{
    setWindowTitle(QStringLiteral("New Document — Ombrine"));
    setModal(true);
    setMinimumSize(540, 440);
    // Size is capped at 960 × 720 and kept 60 below the screen's available area. With the fallback
    // 1020 × 780 that gives exactly 960 × 720, and on an 800 × 600 area it gives 740 × 540.
    const QScreen *where = window ? window->screen() : screen();
    const QRect available = where ? where->availableGeometry() : QRect(0, 0, 1020, 780);
    resize(std::min(960, available.width() - 60), std::min(720, available.height() - 60));

    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Start something new"));
    QFont large = heading->font();
    large.setPointSize(20);
    heading->setFont(large);
    layout->addWidget(heading);
    layout->addWidget(new QLabel(QStringLiteral("Choose a starting point. Everything is yours to edit.")));

    m_tabs = new QTabBar;
    m_tabs->setAccessibleName(QStringLiteral("Template categories"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    for (const Category &category : TABS) {
        const int index = m_tabs->addTab(QString::fromUtf8(category.title));
        m_tabs->setTabData(index, QString::fromUtf8(category.id));
    }
    layout->addWidget(m_tabs);

    m_model = new QStandardItemModel(this);
    m_cards = new QListView;
    m_cards->setAccessibleName(QStringLiteral("Document templates"));
    m_cards->setViewMode(QListView::IconMode);
    m_cards->setFlow(QListView::LeftToRight);
    m_cards->setWrapping(true);
    m_cards->setResizeMode(QListView::Adjust);
    m_cards->setMovement(QListView::Static);
    m_cards->setUniformItemSizes(true);
    // Grid cells equal the card size, and the delegate itself insets its panel by half of SPACING.
    m_cards->setGridSize(QSize(TemplateCardDelegate::CARD_WIDTH, TemplateCardDelegate::CARD_HEIGHT));
    m_cards->setSpacing(TemplateCardDelegate::SPACING);
    m_cards->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cards->setSelectionMode(QAbstractItemView::SingleSelection);
    m_cards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cards->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_cards->setItemDelegate(
        new TemplateCardDelegate([this](const std::string &id) { return thumbnail(id); }, m_cards));
    m_cards->setModel(m_model);
    layout->addWidget(m_cards, 1);

    m_notice = new QLabel;
    m_notice->setWordWrap(true);
    m_notice->setMinimumHeight(40);
    layout->addWidget(m_notice);

    auto *buttons = new QDialogButtonBox;
    m_create = buttons->addButton(QStringLiteral("Create Document"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_create->setDefault(true);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &TemplateGallery::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_cards, &QListView::activated, this, &TemplateGallery::accept);
    // Connected after setModel, because setModel gives the view a new selection model.
    connect(
        m_cards->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TemplateGallery::selection_changed);
    connect(m_tabs, &QTabBar::currentChanged, this, &TemplateGallery::show_category);
    // Wraps around the tabs, for example with 5 tabs at index 0, a step of -1 gives (0 − 1 + 5) %
    // 5 = 4.
    auto step = [this](int delta) {
        const int count = m_tabs->count();
        m_tabs->setCurrentIndex((m_tabs->currentIndex() + delta + count) % count);
    };
    for (const QKeySequence &keys : { QKeySequence(Qt::CTRL | Qt::Key_Tab) })
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [step] { step(1); });
    // Both sequences move backwards, because Ctrl+Shift+Tab can arrive as Backtab.
    for (const QKeySequence &keys :
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab) })
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [step] { step(-1); });

    // Single-shot with zero delay, so each thumbnail is drawn on a later event-loop pass instead
    // of inside paint.
    m_draw.setSingleShot(true);
    m_draw.setInterval(0);
    connect(&m_draw, &QTimer::timeout, this, &TemplateGallery::draw_next_thumbnail);

    // Personal templates: read off the GUI thread, shown when they arrive.
    m_stop = std::make_shared<std::atomic_bool>(false);
    m_worker = std::make_unique<SerialWorker>();
    // The worker owns a copy of location. Each found template's first page is stored by id for
    // thumbnails drawn later on the GUI thread.
    m_listing = std::make_unique<Task<Listing>>(m_worker->submit([location, stop = m_stop] {
        Listing listing;
        listing.templates = list_user_templates(
            location,
            [&listing](const UserTemplate &found, Project &&project) {
                listing.first_pages.emplace(found.id, first_page_part(user_document_from(std::move(project))));
            },
            stop.get());
        return listing;
    }));
    m_poll.setInterval(25);
    connect(&m_poll, &QTimer::timeout, this, &TemplateGallery::poll_listing);
    m_poll.start();

    // Fills the first tab right away. The currentChanged connection may not fire for the initial
    // tab.
    show_category(0);
}

TemplateGallery::~TemplateGallery()
{
    *m_stop = true;
    // Setting the flag first lets the listing stop early instead of reading every file.
    m_worker.reset(); // waits for the file being read, if any
}

void TemplateGallery::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus goes to the cards so arrow keys and Enter work as soon as the dialog appears.
    m_cards->setFocus(Qt::ActiveWindowFocusReason);
}

std::vector<TemplateGallery::Card> TemplateGallery::cards_of(const std::string &category) const
{
    std::vector<Card> found;
    // Personal cards come from the loaded listing and are empty until poll_listing has run. Their
    // third Choice value is true, and built-ins pass false.
    if (category == USER_TEMPLATE_CATEGORY) {
        for (const UserTemplate &each : m_user_templates)
            found.push_back({ { each.id, each.name, true, each.has_content }, each.description, each.notice });
        return found;
    }
    for (const Template &each : TEMPLATES) {
        if (each.category == category)
            found.push_back({ { each.id, each.name, false, !each.content.empty() }, each.description, each.notice });
    }
    return found;
}

void TemplateGallery::show_category(int index)
{
    const std::string category = m_tabs->tabData(index).toString().toStdString();
    // Queued ids from the previous tab are dropped, while images already in m_thumbnails stay
    // cached.
    m_queue.clear();
    m_model->clear();
    m_notice->clear();
    m_create->setEnabled(false);
    m_shown = cards_of(category);
    for (const Card &card : m_shown) {
        const QString name = qstr(card.choice.name);
        const QString description = qstr(card.description);
        auto *item = new QStandardItem(name + QLatin1Char('\n') + description);
        item->setData(qstr(card.choice.id), TemplateCardDelegate::IdRole);
        item->setData(name, TemplateCardDelegate::NameRole);
        item->setData(description, TemplateCardDelegate::DescriptionRole);
        item->setToolTip(description);
        item->setData(name + QStringLiteral(". ") + description, Qt::AccessibleTextRole);
        item->setEditable(false);
        m_model->appendRow(item);
    }
    // Setting the current index emits selectionChanged. An empty tab calls selection_changed
    // directly so the button and notice still update.
    if (m_model->rowCount() > 0)
        m_cards->setCurrentIndex(m_model->index(0, 0));
    else
        selection_changed();
}

const TemplateGallery::Card *TemplateGallery::current_card() const
{
    const QModelIndexList selected = m_cards->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return nullptr;
    const int row = selected.first().row();
    // The model row indexes m_shown directly, since show_category appends rows in m_shown order.
    return row >= 0 && std::size_t(row) < m_shown.size() ? &m_shown[std::size_t(row)] : nullptr;
}

void TemplateGallery::selection_changed()
{
    if (const Card *card = current_card()) {
        m_create->setEnabled(true);
        m_notice->setText(qstr(card->notice));
        return;
    }
    m_create->setEnabled(false);
    const bool personal = m_tabs->tabData(m_tabs->currentIndex()).toString() == QLatin1String(USER_TEMPLATE_CATEGORY);
    // An empty personal tab shows the loading text until the listing arrives, then
    // EMPTY_PERSONAL_HINT.
    if (personal && m_shown.empty())
        m_notice->setText(QString::fromUtf8(m_user_loaded ? EMPTY_PERSONAL_HINT : LOADING_PERSONAL));
    else
        m_notice->clear();
}

void TemplateGallery::poll_listing()
{
    // get() is called only once the task reports ready.
    if (!m_listing || !m_listing->ready())
        return;
    m_poll.stop();
    try {
        Listing listing = m_listing->get();
        m_user_templates = std::move(listing.templates);
        m_user_pages = std::move(listing.first_pages);
    } catch (const std::exception &) {
        m_user_templates.clear(); // an unreadable folder lists nothing
    }
    m_listing.reset();
    m_user_loaded = true;
    // Rebuilds only the personal tab when it is showing; otherwise it refills when the user next
    // opens that tab.
    if (m_tabs->tabData(m_tabs->currentIndex()).toString() == QLatin1String(USER_TEMPLATE_CATEGORY))
        show_category(m_tabs->currentIndex());
}

bool TemplateGallery::select(const std::string &id)
{
    // True when the id starts with the personal prefix. Such an id can be selected only after the
    // listing has been loaded into m_shown.
    const bool personal = id.rfind(USER_TEMPLATE_PREFIX, 0) == 0;
    std::string category = USER_TEMPLATE_CATEGORY;
    if (!personal) {
        const Template *found = find_template(id);
        if (!found)
            return false;
        category = found->category;
    }
    for (int tab = 0; tab < m_tabs->count(); ++tab) {
        if (m_tabs->tabData(tab).toString().toStdString() != category)
            continue;
        // Changing the tab emits currentChanged, which rebuilds m_shown before the loop below
        // searches it. If the tab was already current, m_shown already holds its cards.
        m_tabs->setCurrentIndex(tab);
        for (std::size_t row = 0; row < m_shown.size(); ++row) {
            if (m_shown[row].choice.id == id) {
                m_cards->setCurrentIndex(m_model->index(int(row), 0));
                return true;
            }
        }
    }
    return false;
}

void TemplateGallery::accept()
{
    const Card *card = current_card();
    // Enter or double-click with nothing selected leaves the dialog open.
    if (!card)
        return;
    m_accepted = card->choice;
    QDialog::accept();
}

std::optional<TemplateGallery::Choice> TemplateGallery::selected_template() const
{
    // A rejected or closed dialog yields no choice, even if an earlier accept stored one.
    return result() == QDialog::Accepted ? m_accepted : std::nullopt;
}

QImage TemplateGallery::thumbnail(const std::string &id)
{
    if (const auto found = m_thumbnails.find(id); found != m_thumbnails.end())
        return found->second;
    // Each id is queued at most once, however often paint asks for it. The null return makes the
    // card show a blank page.
    if (std::find(m_queue.begin(), m_queue.end(), id) == m_queue.end())
        m_queue.push_back(id);
    m_draw.start();
    return {};
}

void TemplateGallery::draw_next_thumbnail()
{
    if (m_queue.empty())
        return;
    const std::string id = m_queue.front();
    m_queue.erase(m_queue.begin());
    const qreal ratio = m_cards->devicePixelRatioF();
    QImage image;
    try {
        const auto page = m_user_pages.find(id);
        // Personal templates render from the stored first page. Built-ins are rendered through
        // preview using the location.
        image = page != m_user_pages.end() ? first_page_thumbnail(page->second, ratio) : preview(id, m_location, ratio);
    } catch (const std::exception &) {
        // The card keeps its blank page; creating from it reports the problem.
    }
    // When drawing fails or returns nothing, a white image at the device pixel ratio is cached
    // instead, so the id is not queued again on every paint.
    if (image.isNull()) {
        image = QImage(QSize(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
    }
    m_thumbnails[id] = image;
    m_cards->viewport()->update();
    // Re-armed only while ids remain, drawing one per pass until the queue is empty.
    if (!m_queue.empty())
        m_draw.start();
}

} // namespace ombrine
