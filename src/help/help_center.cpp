/*
 * Builds the help window's three panes and keeps them in step. The search box and category list
 * feed list_matches, which asks HelpContent for ranked articles and fills the results list.
 * Picking a result, following a related link or pressing Home goes through display, which records
 * history, and then show_article, which renders escaped HTML and reselects the matching row.
 * Signal blockers stop the code's own changes to the search box, category list and results from
 * re-entering list_matches or the click handlers. Back pops the history stack that display pushes,
 * and the Back button is enabled only while that stack is non-empty.
 */
#include "help/help_center.h"

#include "help/help_content.h"
#include "help/help_style.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace ombrine {
namespace {

// ID_ROLE holds an article id or a category name, and KIND_ROLE holds an ItemKind; every handler
// checks the kind before it trusts the id.
constexpr int ID_ROLE = Qt::UserRole;
constexpr int KIND_ROLE = Qt::UserRole + 1;
// Only Article rows open articles, and only Category rows narrow the search; all other kinds mean
// no category filter.
enum ItemKind { Article = 0, Category, AllTopics, Separator, Product };

// Shown in the article pane when a relisting with show_first finds nothing.
const char *const NO_MATCHES = "No matching help topics. Try another word or choose All topics.";
const char *const UNAVAILABLE = "This help topic is currently unavailable. Choose Home or search for another topic.";

// Draws separator rows as a thin rule.
class SeparatorDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Rows that are not separators get the default painting; separators get one horizontal line
    // through the row's vertical centre, inset 6 pixels on each side, in the palette's Mid colour.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.data(KIND_ROLE).toInt() != Separator) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // save and restore keep the pen change from leaking into rows painted after this one.
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        const int y = option.rect.center().y();
        painter->drawLine(option.rect.left() + 6, y, option.rect.right() - 6, y);
        painter->restore();
    }
};

// With no flags, a separator row can't be selected, focused or activated, so the click handlers
// and the first-article scan never land on it.
QListWidgetItem *separator_item()
{
    auto *item = new QListWidgetItem;
    item->setFlags(Qt::NoItemFlags);
    item->setData(KIND_ROLE, Separator);
    item->setSizeHint(QSize(10, 9));
    return item;
}

// All article text passes through here before it is placed in HTML, so markup in help files
// appears as literal text.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

HelpCenter::HelpCenter(std::shared_ptr<const HelpContent> content, std::function<void()> report, QWidget *parent)
    : QDialog(parent)
    , m_content(std::move(content))
{
    setWindowTitle(QStringLiteral("Ombrine Help"));
    setModal(false);
    resize(980, 660);
    setMinimumSize(600, 400);
    setStyleSheet(QLatin1String(STYLE));

    back_button = new QPushButton(QStringLiteral("Back"));
    home_button = new QPushButton(QStringLiteral("Home"));
    search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("Search Ombrine Help…"));
    search->setAccessibleName(QStringLiteral("Search Ombrine Help"));
    search->setClearButtonEnabled(true);
    auto *top = new QHBoxLayout;
    top->addWidget(back_button);
    top->addWidget(home_button);
    top->addWidget(search, 1);

    categories = new QListWidget;
    categories->setAccessibleName(QStringLiteral("Help categories"));
    categories->setItemDelegate(new SeparatorDelegate(categories));
    results = new QListWidget;
    results->setAccessibleName(QStringLiteral("Help articles"));
    results->setItemDelegate(new SeparatorDelegate(results));
    // Long titles are elided (the article pane shows them whole); uniform rows
    // keep thousands of entries quick to list.
    results->setUniformItemSizes(true);
    results->setTextElideMode(Qt::ElideRight);
    results->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    article = new QTextBrowser;
    article->setAccessibleName(QStringLiteral("Help article content"));
    // The browser never navigates on its own; every click goes to follow through anchorClicked.
    article->setOpenLinks(false);
    article->setOpenExternalLinks(false);
    panes = new QSplitter(Qt::Horizontal);
    // Panes can't collapse to zero, so with the minimum widths below all three always stay
    // visible.
    panes->setChildrenCollapsible(false);
    panes->addWidget(categories);
    panes->addWidget(results);
    panes->addWidget(article);
    categories->setMinimumWidth(165);
    results->setMinimumWidth(150);
    article->setMinimumWidth(180);
    // Starting widths are 160, 240 and 540; on resize, extra width goes to the article pane (index
    // 2), whose stretch factor is the only non-zero one.
    panes->setSizes({ 160, 240, 540 });
    panes->setStretchFactor(2, 1);

    status = new QLabel;
    auto *report_button = new QPushButton(QStringLiteral("Report a Problem"));
    auto *close_button = new QPushButton(QStringLiteral("Close"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(status, 1);
    bottom->addWidget(report_button);
    bottom->addWidget(close_button);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(panes, 1);
    layout->addLayout(bottom);

    // Row 0 is selected with signals blocked, so the results stay empty until open_article or the
    // user's first action.
    build_categories();

    connect(back_button, &QPushButton::clicked, this, &HelpCenter::go_back);
    connect(home_button, &QPushButton::clicked, this, [this] { open_article(QString::fromLatin1(HOME_ARTICLE)); });
    // Any edit to the search text or change of category relists the results and shows the first
    // match.
    connect(search, &QLineEdit::textChanged, this, [this] { list_matches(true); });
    connect(categories, &QListWidget::currentRowChanged, this, [this] { list_matches(true); });
    // Clicks and activation (Enter or double-click) both open only Article rows; separator rows
    // are ignored.
    connect(results, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (item && item->data(KIND_ROLE).toInt() == Article)
            display(item->data(ID_ROLE).toString());
    });
    connect(results, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        if (item && item->data(KIND_ROLE).toInt() == Article)
            display(item->data(ID_ROLE).toString());
    });
    connect(article, &QTextBrowser::anchorClicked, this, &HelpCenter::follow);
    // The callback is moved into the lambda, and an empty function leaves the button doing
    // nothing.
    connect(report_button, &QPushButton::clicked, this, [report = std::move(report)] {
        if (report)
            report();
    });
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
    // Nothing has been shown yet, so there is no history to go back to.
    back_button->setEnabled(false);
}

// Row 0 is always All topics, followed by the content's categories in ordered_categories order, a
// separator, and the product sections as disabled rows. Signals are blocked so clearing and
// reselecting row 0 don't call list_matches.
void HelpCenter::build_categories()
{
    const QSignalBlocker blocker(categories);
    categories->clear();
    auto *all = new QListWidgetItem(QStringLiteral("All topics"));
    all->setData(KIND_ROLE, AllTopics);
    categories->addItem(all);
    for (const QString &name : ordered_categories(*m_content)) {
        auto *item = new QListWidgetItem(name);
        item->setData(KIND_ROLE, Category);
        item->setData(ID_ROLE, name);
        categories->addItem(item);
    }
    categories->addItem(separator_item());
    for (const QString &name : PRODUCT_SECTIONS) {
        auto *item = new QListWidgetItem(name);
        item->setData(KIND_ROLE, Product);
        item->setFlags(Qt::NoItemFlags);
        item->setToolTip(QStringLiteral("Help for this product is not available in this beta."));
        categories->addItem(item);
    }
    categories->setCurrentRow(0);
}

// Returns empty for All topics, separators, disabled product rows or no selection, and search
// treats empty as no category filter.
QString HelpCenter::chosen_category() const
{
    const QListWidgetItem *item = categories->currentItem();
    if (!item || item->data(KIND_ROLE).toInt() != Category)
        return {};
    return item->data(ID_ROLE).toString();
}

// With show_first false, only the list and the count are refreshed and the article pane is left
// alone; open_article relies on this before it shows its own article.
void HelpCenter::list_matches(bool show_first)
{
    const QString query = search->text();
    const QString category = chosen_category();
    std::vector<const HelpArticle *> matches = m_content->search(query, category);
    const QSignalBlocker blocker(results);
    results->clear();
    auto add = [this](const HelpArticle *entry) {
        auto *item = new QListWidgetItem(entry->title);
        item->setToolTip(entry->summary);
        item->setData(ID_ROLE, entry->id);
        item->setData(KIND_ROLE, Article);
        results->addItem(item);
    };
    // With no category and a blank query, pinned articles come first in PINNED_ARTICLES order,
    // then the rest in search order. For example, 10 matches that include welcome and help_basics
    // give those two rows, a separator, and then the other 8.
    if (category.isEmpty() && query.trimmed().isEmpty()) {
        std::vector<const HelpArticle *> pinned;
        for (const QString &id : PINNED_ARTICLES) {
            for (const HelpArticle *entry : matches)
                if (entry->id == id)
                    pinned.push_back(entry);
        }
        for (const HelpArticle *entry : pinned)
            add(entry);
        // No separator is added when nothing is pinned or when every match is pinned, because it
        // would divide nothing.
        if (!pinned.empty() && pinned.size() < matches.size())
            results->addItem(separator_item());
        for (const HelpArticle *entry : matches)
            if (std::find(pinned.begin(), pinned.end(), entry) == pinned.end())
                add(entry);
    } else {
        for (const HelpArticle *entry : matches)
            add(entry);
    }
    // The count is of matched articles, so separator rows are not counted.
    status->setText(QStringLiteral("%1 topics · Available offline").arg(matches.size()));
    if (!show_first)
        return;
    if (matches.empty()) {
        article->setPlainText(QString::fromUtf8(NO_MATCHES));
        return;
    }
    // Non-Article rows are skipped, and the first article is selected and shown; display pushes
    // the previous article onto the history.
    for (int row = 0; row < results->count(); ++row) {
        if (results->item(row)->data(KIND_ROLE).toInt() == Article) {
            results->setCurrentRow(row);
            display(results->item(row)->data(ID_ROLE).toString());
            break;
        }
    }
}

// The filters are reset with signals blocked, so the reset doesn't show the first match, which
// would add an extra history entry. All topics are then listed without touching the pane, and only
// the requested article is displayed.
void HelpCenter::open_article(const QString &id)
{
    {
        const QSignalBlocker search_blocker(search);
        const QSignalBlocker category_blocker(categories);
        search->clear();
        categories->setCurrentRow(0);
    }
    list_matches(false);
    display(id);
}

// A context id is resolved to its article id before the comparison, so reopening the same article
// through its context id pushes nothing. When nothing has been shown yet (m_current empty),
// nothing is pushed.
void HelpCenter::display(const QString &id)
{
    const HelpArticle *entry = m_content->get(id);
    const QString resolved = entry ? entry->id : id;
    if (!m_current.isEmpty() && m_current != resolved)
        m_history.push_back(m_current);
    show_article(resolved);
}

// Calls show_article rather than display so that stepping back doesn't push the current article
// again; history only shrinks here, and there is no forward stack.
void HelpCenter::go_back()
{
    if (m_history.empty())
        return;
    const QString previous = m_history.back();
    m_history.pop_back();
    show_article(previous);
}

// An unknown id still becomes m_current and shows UNAVAILABLE, so it is pushed onto the history
// when the user moves on.
void HelpCenter::show_article(const QString &id)
{
    m_current = id;
    back_button->setEnabled(!m_history.empty());
    const HelpArticle *entry = m_content->get(id);
    if (!entry) {
        article->setPlainText(QString::fromUtf8(UNAVAILABLE));
        return;
    }
    // Highlights the row only if the article is in the current list, and does so without firing
    // the click handlers.
    select_listed(entry->id);
    QString html = QStringLiteral("<h1>%1</h1><p><b>%2</b></p>").arg(escaped(entry->title), escaped(entry->summary));
    for (const QString &paragraph : entry->body)
        html += QStringLiteral("<p>%1</p>").arg(escaped(paragraph));
    QString links;
    // Related ids that don't resolve are dropped, so the Related topics heading appears only when
    // at least one link remains.
    for (const QString &related : entry->related) {
        const HelpArticle *target = m_content->get(related);
        if (!target)
            continue;
        links += QStringLiteral("<li><a href=\"%1%2\">%3</a></li>")
                     .arg(QLatin1String(LINK_PREFIX), escaped(target->id), escaped(target->title));
    }
    if (!links.isEmpty())
        html += QStringLiteral("<h2>Related topics</h2><ul>%1</ul>").arg(links);
    article->setHtml(html);
}

// If the article is not listed, for example because the search filtered it out, the current
// selection is left as it is.
void HelpCenter::select_listed(const QString &id)
{
    const QSignalBlocker blocker(results);
    for (int row = 0; row < results->count(); ++row) {
        QListWidgetItem *item = results->item(row);
        if (item->data(KIND_ROLE).toInt() == Article && item->data(ID_ROLE).toString() == id) {
            results->setCurrentItem(item);
            return;
        }
    }
}

void HelpCenter::follow(const QUrl &link)
{
    const QString target = link.toString();
    if (!target.startsWith(QLatin1String(LINK_PREFIX)))
        return;
    display(target.mid(int(qstrlen(LINK_PREFIX))));
}

} // namespace ombrine
