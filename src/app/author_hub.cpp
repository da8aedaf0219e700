/*
 * Builds the author dashboard: a dark sidebar of checkable buttons that switch a stack of six
 * pages (home, the books and betas lists, and the formatter, publish and query tool pages). The
 * pages are added in the order of the Page enum, so a page's index is its enum value. All data
 * comes from the owner's callbacks: refresh loads the projects and the account summary, then
 * rebuild_home and rebuild_list recreate the counters and project cards from m_projects. Launch,
 * create and card buttons are disabled when their callback is absent. Free functions compute the
 * counters, account line, details line, filtering and status colours apart from the widget.
 */
#include "app/author_hub.h"

#include "app/app_paths.h"
#include "app/prompter.h"
#include "common/errors.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ombrine {
namespace {

// Status colours used by status_colour; ACCENT is the same orange as the primary buttons in
// HUB_STYLE.
const char *const ACCENT = "#d66a2c";
const char *const MUTED = "#756d66";
const char *const SUCCESS = "#2f7d52";
const char *const WARNING = "#9a6724";
// The bullet with two spaces on each side that joins the parts of the account line and of a card's
// details.
const char *const SEPARATOR = "  \u2022  ";

// Scoped to the hub so that dialogs opened over it keep their own look.
const char *const HUB_STYLE = R"(
#authorHub, #authorHub QScrollArea, #hubPage { background: #f7f3ee; }
#authorHub QLabel { color: #2e2925; }
#hubSidebar { background: #26211e; }
#hubSidebar QLabel#brand { color: #ffffff; font-size: 21px; font-weight: 700; }
#hubSidebar QLabel#brandSub { color: #cfc4ba; font-size: 11px; }
#hubSidebar QPushButton { background: transparent; color: #e9dfd6; border: none; border-left: 3px solid transparent;
                          border-radius: 7px; padding: 10px 12px; font-size: 13px; text-align: left; }
#hubSidebar QPushButton:hover { background: #39312c; }
#hubSidebar QPushButton:checked { background: #4a3b31; color: #ffffff; font-weight: 600;
                                  border-left: 3px solid #d66a2c; }
#authorHub QPushButton#primary { background: #d66a2c; color: #ffffff; border: 1px solid #d66a2c; border-radius: 7px;
                                 padding: 9px 15px; font-weight: 600; }
#authorHub QPushButton#primary:hover { background: #bf5a22; border-color: #bf5a22; }
#authorHub QPushButton#secondary { background: #ffffff; color: #2e2925; border: 1px solid #ded7d0; border-radius: 7px;
                                   padding: 8px 13px; }
#authorHub QPushButton#secondary:hover { background: #f7f3ee; }
#authorHub QPushButton#primary:disabled, #authorHub QPushButton#secondary:disabled {
    color: #9d9690; background: #e9e5e1; border: 1px solid #ddd7d1; }
#authorHub QFrame#card { background: #ffffff; border: 1px solid #ded7d0; border-radius: 11px; }
#authorHub QLabel#pageTitle { font-size: 26px; font-weight: 700; }
#authorHub QLabel#section { font-size: 16px; font-weight: 700; }
#authorHub QLabel#cardTitle { font-size: 15px; font-weight: 700; }
#authorHub QLabel#muted { color: #756d66; }
#authorHub QLabel#counter { font-size: 28px; font-weight: 700; }
#authorHub QLabel#cover { background: #eee7df; color: #756d66; border: 1px solid #ded7d0; border-radius: 5px;
                          font-size: 10px; font-weight: 700; }
#authorHub QLineEdit, #authorHub QComboBox { background: #ffffff; color: #2e2925; border: 1px solid #ded7d0;
                                            border-radius: 7px; padding: 6px 10px; min-height: 20px; }
#authorHub QLineEdit:focus, #authorHub QComboBox:focus { border-color: #d66a2c; }
#authorHub QComboBox::drop-down { border: none; width: 24px; }
)";

// Title, description and button text of each Quick Actions card, one row per Tool value below;
// build_home places them two per row.
const char *const TOOL_TEXTS[4][3] = {
    { "Publish", "Prepare or manage an Ombrine publication using the existing publishing pipeline.", "Publish a Book" },
    { "Beta Reading", "Create and manage reader tests, invitations, versions, and feedback.", "Start a Beta" },
    { "Formatter", "Prepare print and ebook layouts without leaving the Ombrine ecosystem.", "Open Formatter" },
    { "Query", "Future home for query packages, submissions, and tracking.", "Open Query" },
};
// Tool ids as stored in m_tool_buttons and switched on in the click lambdas; their order must
// match the rows of TOOL_TEXTS.
enum Tool { PUBLISH_TOOL, BETA_TOOL, FORMATTER_TOOL, QUERY_TOOL };

// The object name is what HUB_STYLE's #name selectors match, so it picks the label's size and
// colour; an empty name leaves the default hub label look.
QLabel *label(const QString &text, const QString &name = {})
{
    auto *created = new QLabel(text);
    if (!name.isEmpty())
        created->setObjectName(name);
    return created;
}

// The object name selects the orange filled (#primary) or the white outlined (#secondary) rule of
// HUB_STYLE.
QPushButton *button(const QString &text, bool primary)
{
    auto *created = new QPushButton(text);
    created->setObjectName(primary ? QStringLiteral("primary") : QStringLiteral("secondary"));
    created->setCursor(Qt::PointingHandCursor);
    return created;
}

// A white rounded panel through the QFrame#card rule.
QFrame *card()
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("card"));
    return frame;
}

// A page scrolls as a whole; its content keeps the hub's margins.
QWidget *scrolling(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable so the content follows the viewport's width; with the horizontal bar always off, a
    // page never scrolls sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // hubPage is one of the selectors that paints the hub's off-white ground, so the scrolled
    // content shares it.
    content->setObjectName(QStringLiteral("hubPage"));
    scroll->setWidget(content);
    return scroll;
}

// Empties a rows layout; takeAt(0) returns null once nothing is left, which ends the loop. Items
// without a widget, such as stretches, are only deleted.
void clear(QVBoxLayout *rows)
{
    while (QLayoutItem *item = rows->takeAt(0)) {
        // Detached at once so that the list shows only its new rows; deleted
        // later because the click that rebuilt it may come from one of them.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // After takeAt the item belongs to the caller, so it is deleted here whether or not it
        // held a widget.
        delete item;
    }
}

// Accepts a JSON integer or a string holding one, so " 12 " gives 12 after trimming; floats,
// booleans, null and nested values return false. A string that fails to parse also sets out to 0.
bool reads_as_integer(const Json &value, int &out)
{
    if (value.is_number_integer()) {
        out = int(value.get<std::int64_t>());
        return true;
    }
    if (value.is_string()) {
        bool ok = false;
        out = QString::fromStdString(value.get<std::string>()).trimmed().toInt(&ok);
        return ok;
    }
    return false;
}

} // namespace

// These texts double as the entries of the filter combos, and filter_projects compares against
// them, so a changed text must be changed in the constructor's filter lists too. The final return
// covers a value outside the enum, such as one cast from an integer.
QString status_text(AuthorProjectStatus status)
{
    switch (status) {
    case AuthorProjectStatus::draft:
        return QStringLiteral("Draft");
    case AuthorProjectStatus::published:
        return QStringLiteral("Published");
    case AuthorProjectStatus::pulled:
        return QStringLiteral("Pulled");
    case AuthorProjectStatus::archived:
        return QStringLiteral("Archived");
    case AuthorProjectStatus::active_beta:
        return QStringLiteral("Active Beta");
    case AuthorProjectStatus::beta_draft:
        return QStringLiteral("Beta Draft");
    case AuthorProjectStatus::completed_beta:
        return QStringLiteral("Completed Beta");
    }
    return QStringLiteral("Draft");
}

// Each comparison adds a bool, counting 1 for a match; drafts take both draft and beta_draft.
// Readers sum extra["reader_count"] wherever it reads as an integer, from any status, so counts of
// 3, "5" and "n/a" give 8.
AuthorCounters author_counters(const std::vector<AuthorProject> &projects)
{
    AuthorCounters counters;
    for (const AuthorProject &project : projects) {
        counters.published += project.status == AuthorProjectStatus::published;
        counters.active_betas += project.status == AuthorProjectStatus::active_beta;
        counters.drafts
            += project.status == AuthorProjectStatus::draft || project.status == AuthorProjectStatus::beta_draft;
        int readers = 0;
        // A project without reader_count, or with one that does not read as an integer, adds
        // nothing.
        if (const Json *count = member_or_null(project.extra, "reader_count");
            count && reads_as_integer(*count, readers))
            counters.readers += readers;
    }
    return counters;
}

// Empty or non-object summaries show as unavailable, and checking wins over every other key.
// Otherwise the email (or "Signed in") comes first, followed by the optional verified and cloud
// parts, so {email: E, emailVerified: true, cloudReady: false} gives "E  •  verified  •  cloud not
// ready".
QString account_line(const Json &summary)
{
    if (!summary.is_object() || summary.empty())
        return QStringLiteral("Account status unavailable");
    // Compared with Json(true), so a non-boolean such as the string "true" counts as not checking.
    if (value_or(summary, "checking", false) == Json(true))
        return QStringLiteral("Checking account\u2026");
    const Json email = value_or(summary, "email", "");
    const QString address = email.is_string() ? QString::fromStdString(email.get<std::string>()).trimmed() : QString();
    // An email alone is enough to show the account, even when signedIn is missing or false.
    if (value_or(summary, "signedIn", false) != Json(true) && address.isEmpty())
        return QStringLiteral("Not signed in");
    QStringList parts { address.isEmpty() ? QStringLiteral("Signed in") : address };
    if (value_or(summary, "emailVerified", false) == Json(true))
        parts << QStringLiteral("verified");
    // A missing or non-boolean cloudReady adds no cloud part at all.
    const Json cloud = value_or(summary, "cloudReady", nullptr);
    if (cloud.is_boolean())
        parts << (cloud.get<bool>() ? QStringLiteral("cloud connected") : QStringLiteral("cloud not ready"));
    return parts.join(QString::fromUtf8(SEPARATOR));
}

QString project_details(const AuthorProject &project)
{
    QStringList parts;
    // Each part is trimmed and blank ones are dropped, so no doubled or trailing separators
    // appear.
    for (const QString &part : { project.version_text, project.price_text, project.readers_text, project.updated_text })
        if (!part.trimmed().isEmpty())
            parts << part.trimmed();
    return parts.join(QString::fromUtf8(SEPARATOR));
}

std::vector<AuthorProject> filter_projects(
    const std::vector<AuthorProject> &projects, AuthorProjectKind kind, const QString &search, const QString &filter)
{
    // Case folding makes the search case-insensitive; an empty search matches every title because
    // contains of an empty string is true.
    const QString needle = search.trimmed().toCaseFolded();
    std::vector<AuthorProject> shown;
    for (const AuthorProject &project : projects) {
        if (project.kind != kind || !project.title.toCaseFolded().contains(needle))
            continue;
        // filter must equal a status_text exactly, such as "Beta Draft"; any text that matches
        // none and is not "All" hides every project.
        if (filter != QStringLiteral("All") && status_text(project.status) != filter)
            continue;
        shown.push_back(project);
    }
    return shown;
}

// draft, beta_draft and completed_beta fall to the default accent orange.
QString status_colour(AuthorProjectStatus status)
{
    switch (status) {
    case AuthorProjectStatus::published:
    case AuthorProjectStatus::active_beta:
        return QLatin1String(SUCCESS);
    case AuthorProjectStatus::pulled:
        return QLatin1String(WARNING);
    case AuthorProjectStatus::archived:
        return QLatin1String(MUTED);
    default:
        return QLatin1String(ACCENT);
    }
}

// A null prompter falls back to default_prompter(). The pages below must be added in Page enum
// order, because show_page and the nav buttons address them by index.
AuthorHub::AuthorHub(AuthorHubCallbacks callbacks, Prompter *prompter, QWidget *parent)
    : QWidget(parent)
    , m_callbacks(std::move(callbacks))
    , m_prompter(prompter ? prompter : &default_prompter())
{
    setObjectName(QStringLiteral("authorHub"));
    setAttribute(Qt::WA_StyledBackground, true);
    // The arrow image's path is only known at run time, so its rule is appended to the fixed
    // stylesheet with arg.
    const QString chevron = application_root() + QStringLiteral("/assets/icons/chevron-down.svg");
    setStyleSheet(QLatin1String(HUB_STYLE)
        + QStringLiteral("#authorHub QComboBox::down-arrow { image: url(%1); width: 12px; height: 12px; }")
              .arg(chevron));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(build_sidebar());
    m_pages = new QStackedWidget;
    m_pages->addWidget(build_home());
    m_pages->addWidget(build_list(m_books, QStringLiteral("My Books"), QStringLiteral("New Publication"),
        { QStringLiteral("All"), QStringLiteral("Published"), QStringLiteral("Draft"), QStringLiteral("Pulled"),
            QStringLiteral("Archived") }));
    m_pages->addWidget(build_list(m_betas, QStringLiteral("Beta Reading"), QStringLiteral("New Beta"),
        { QStringLiteral("All"), QStringLiteral("Active Beta"), QStringLiteral("Beta Draft"),
            QStringLiteral("Completed Beta"), QStringLiteral("Archived") }));
    m_pages->addWidget(build_tool_page(QStringLiteral("Formatter"),
        QStringLiteral("Format manuscripts for print, ebook, and Ombrine Read. This page launches the existing "
                       "formatter instead of replacing it."),
        QStringLiteral("Open Formatter"), FORMATTER_TOOL));
    m_pages->addWidget(build_tool_page(QStringLiteral("Publish"),
        QStringLiteral("Create a new publication or manage publication settings through Ombrine's existing account "
                       "and cloud publishing pipeline."),
        QStringLiteral("Start Publication"), PUBLISH_TOOL));
    m_pages->addWidget(build_tool_page(QStringLiteral("Query"),
        QStringLiteral("This will become the home for Ombrine Query. For now, the workspace is reserved without "
                       "changing processor behavior."),
        QStringLiteral("Open Query"), QUERY_TOOL));
    row->addWidget(m_pages, 1);
    // Public copies of the list controls for the owner; build_list has just filled m_books and
    // m_betas, so they are valid only from here on.
    books_search = m_books.search;
    books_filter = m_books.filter;
    betas_search = m_betas.search;
    betas_filter = m_betas.filter;
    // This first build uses the still empty m_projects; nothing is loaded until refresh is called.
    rebuild_home();
    rebuild_list(m_books);
    rebuild_list(m_betas);
    // Must run after all pages are built, since it walks the buttons they registered.
    enable_tools();
    // Selects the home page and checks its nav button.
    show_page(HOME);
}

QWidget *AuthorHub::build_sidebar()
{
    auto *sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("hubSidebar"));
    sidebar->setAttribute(Qt::WA_StyledBackground, true);
    sidebar->setFixedWidth(205);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(14, 18, 14, 14);
    column->setSpacing(6);
    column->addWidget(label(QStringLiteral("OMBRINE"), QStringLiteral("brand")));
    column->addWidget(label(QStringLiteral("AUTHOR"), QStringLiteral("brandSub")));
    column->addSpacing(15);
    // The titles must follow the Page order and be as many as nav_buttons (six), because each
    // button's index is the page it shows.
    const char *const titles[] = { "Home", "My Books", "Beta Reading", "Formatter", "Publish", "Query" };
    for (int index = 0; index < int(nav_buttons.size()); ++index) {
        auto *nav = new QPushButton(QString::fromUtf8(titles[index]));
        nav->setCheckable(true);
        nav->setCursor(Qt::PointingHandCursor);
        // index is captured by value, so each button shows its own page.
        connect(nav, &QPushButton::clicked, this, [this, index] { show_page(index); });
        nav_buttons[size_t(index)] = nav;
        column->addWidget(nav);
    }
    column->addStretch(1);
    back_button = new QPushButton(QStringLiteral("\u2190 Back to Write"));
    back_button->setCursor(Qt::PointingHandCursor);
    // Signal to signal: the hub only announces the request and the owner decides what leaving
    // means.
    connect(back_button, &QPushButton::clicked, this, &AuthorHub::exit_requested);
    column->addWidget(back_button);
    return sidebar;
}

QWidget *AuthorHub::build_home()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(label(QStringLiteral("Author Home"), QStringLiteral("pageTitle")));
    titles->addWidget(
        label(QStringLiteral("Manage everything that happens around your manuscripts."), QStringLiteral("muted")));
    header->addLayout(titles, 1);
    refresh_button = button(QStringLiteral("Refresh"), false);
    connect(refresh_button, &QPushButton::clicked, this, &AuthorHub::refresh);
    header->addWidget(refresh_button, 0, Qt::AlignTop);
    column->addLayout(header);

    QFrame *account = card();
    auto *account_column = new QVBoxLayout(account);
    account_column->setContentsMargins(18, 14, 18, 14);
    account_column->setSpacing(4);
    account_column->addWidget(label(QStringLiteral("Ombrine account"), QStringLiteral("section")));
    // An empty summary shows "Account status unavailable" until refresh or set_account_summary
    // supplies one.
    account_label = label(account_line(Json::object()), QStringLiteral("muted"));
    account_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    account_column->addWidget(account_label);
    column->addWidget(account);

    auto *counters = new QHBoxLayout;
    counters->setSpacing(12);
    const char *const names[] = { "Published", "Active Betas", "Drafts", "Readers" };
    // Slots follow the order Published, Active Betas, Drafts, Readers, matching names here and the
    // values array in rebuild_home.
    for (size_t index = 0; index < counter_labels.size(); ++index) {
        QFrame *counter = card();
        auto *counter_column = new QVBoxLayout(counter);
        counter_column->setContentsMargins(18, 12, 18, 12);
        counter_column->setSpacing(2);
        counter_labels[index] = label(QStringLiteral("0"), QStringLiteral("counter"));
        counter_column->addWidget(counter_labels[index]);
        counter_column->addWidget(label(QString::fromUtf8(names[index]), QStringLiteral("muted")));
        counters->addWidget(counter, 1);
    }
    column->addLayout(counters);

    column->addSpacing(6);
    column->addWidget(label(QStringLiteral("Quick Actions"), QStringLiteral("section")));
    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    // tool / 2 gives the row and tool % 2 the column, so tool 3 (query) lands at row 1, column 1
    // of a two by two grid.
    for (int tool = 0; tool < 4; ++tool)
        grid->addWidget(tool_card(QString::fromUtf8(TOOL_TEXTS[tool][0]), QString::fromUtf8(TOOL_TEXTS[tool][1]),
                            QString::fromUtf8(TOOL_TEXTS[tool][2]), tool),
            tool / 2, tool % 2);
    column->addLayout(grid);

    column->addSpacing(6);
    column->addWidget(label(QStringLiteral("Recent Projects"), QStringLiteral("section")));
    // The container whose rows rebuild_home replaces through m_recent_rows.
    recent_list = new QWidget;
    m_recent_rows = new QVBoxLayout(recent_list);
    m_recent_rows->setContentsMargins(0, 0, 0, 0);
    m_recent_rows->setSpacing(10);
    column->addWidget(recent_list);
    column->addStretch(1);
    return scrolling(content);
}

QWidget *AuthorHub::tool_card(const QString &title, const QString &text, const QString &action, int tool)
{
    QFrame *frame = card();
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(6);
    column->addWidget(label(title, QStringLiteral("cardTitle")));
    QLabel *description = label(text, QStringLiteral("muted"));
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(description, 1);
    QPushButton *launch = button(action, false);
    column->addWidget(launch, 0, Qt::AlignLeft);
    // Registered so that enable_tools can disable the button when its callback is missing.
    m_tool_buttons.emplace_back(tool, launch);
    connect(launch, &QPushButton::clicked, this, [this, tool] {
        switch (tool) {
        case PUBLISH_TOOL:
            start_publication();
            break;
        case BETA_TOOL:
            start_beta();
            break;
        case FORMATTER_TOOL:
            open_formatter();
            break;
        // Any tool value past the formatter opens the query tool.
        default:
            open_query();
        }
    });
    return frame;
}

// page is m_books or m_betas, members of this hub, and the lambdas below keep a reference to it,
// so it lives as long as the widgets do.
QWidget *AuthorHub::build_list(ListPage &page, const QString &title, const QString &action, const QStringList &filters)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(14);
    auto *header = new QHBoxLayout;
    header->addWidget(label(title, QStringLiteral("pageTitle")), 1);
    QPushButton *create = button(action, true);
    // The create action is chosen once here from the page's kind: books start publications, betas
    // start betas.
    connect(create, &QPushButton::clicked, this,
        page.kind == AuthorProjectKind::book ? &AuthorHub::start_publication : &AuthorHub::start_beta);
    m_new_buttons.emplace_back(page.kind, create);
    header->addWidget(create);
    column->addLayout(header);

    auto *tools = new QHBoxLayout;
    tools->setSpacing(10);
    page.search = new QLineEdit;
    page.search->setPlaceholderText(QStringLiteral("Search titles\u2026"));
    page.search->setClearButtonEnabled(true);
    page.filter = new QComboBox;
    page.filter->addItems(filters);
    page.filter->setMinimumWidth(170);
    tools->addWidget(page.search, 1);
    tools->addWidget(page.filter);
    column->addLayout(tools);
    // Each keystroke or filter change rebuilds every card of the page.
    connect(page.search, &QLineEdit::textChanged, this, [this, &page] { rebuild_list(page); });
    connect(page.filter, &QComboBox::currentTextChanged, this, [this, &page] { rebuild_list(page); });

    auto *list = new QWidget;
    page.rows = new QVBoxLayout(list);
    page.rows->setContentsMargins(0, 0, 0, 0);
    page.rows->setSpacing(10);
    column->addWidget(list);
    column->addStretch(1);
    (page.kind == AuthorProjectKind::book ? books_list : betas_list) = list;
    return scrolling(content);
}

QWidget *AuthorHub::build_tool_page(const QString &title, const QString &text, const QString &action, int tool)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(14);
    column->addWidget(label(title, QStringLiteral("pageTitle")));
    QFrame *frame = card();
    auto *inside = new QVBoxLayout(frame);
    inside->setContentsMargins(18, 16, 18, 16);
    inside->setSpacing(12);
    QLabel *description = label(text, QStringLiteral("muted"));
    description->setWordWrap(true);
    inside->addWidget(description);
    QPushButton *launch = button(action, true);
    inside->addWidget(launch, 0, Qt::AlignLeft);
    m_tool_buttons.emplace_back(tool, launch);
    // Tool pages exist only for the formatter, publish and query, so there is no beta branch; any
    // tool other than publish or formatter opens query.
    connect(launch, &QPushButton::clicked, this, [this, tool] {
        if (tool == PUBLISH_TOOL)
            start_publication();
        else if (tool == FORMATTER_TOOL)
            open_formatter();
        else
            open_query();
    });
    column->addWidget(frame);
    column->addStretch(1);
    return scrolling(content);
}

QWidget *AuthorHub::make_project_card(const AuthorProject &project)
{
    QFrame *frame = card();
    // The project's id rides on the frame as a dynamic property, readable by code that inspects
    // the card widgets.
    frame->setProperty("projectId", project.project_id);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 14, 18, 14);
    row->setSpacing(16);
    QLabel *cover = label(QStringLiteral("COVER"), QStringLiteral("cover"));
    cover->setFixedSize(58, 84);
    cover->setAlignment(Qt::AlignCenter);
    row->addWidget(cover, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(5);
    const QString title = project.title.trimmed().isEmpty() ? QStringLiteral("Untitled") : project.title;
    QLabel *title_label = label(title, QStringLiteral("cardTitle"));
    // Plain text keeps a title containing markup-like characters from being shown as rich text.
    title_label->setTextFormat(Qt::PlainText);
    column->addWidget(title_label);
    QLabel *status = label(status_text(project.status), QStringLiteral("cardStatus"));
    // The colour depends on the status, so it is set on this label alone rather than in HUB_STYLE.
    status->setStyleSheet(
        QStringLiteral("color: %1; font-size: 10px; font-weight: 700;").arg(status_colour(project.status)));
    status->setProperty("statusText", status_text(project.status));
    column->addWidget(status);
    const QString details = project_details(project);
    QLabel *details_label
        = label(details.isEmpty() ? QStringLiteral("No additional details yet") : details, QStringLiteral("muted"));
    details_label->setTextFormat(Qt::PlainText);
    details_label->setProperty("details", true);
    column->addWidget(details_label);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const bool beta = project.kind == AuthorProjectKind::beta;
    QPushButton *manage = button(beta ? QStringLiteral("Manage Beta") : QStringLiteral("Manage Book"), true);
    // Card buttons are enabled here when the card is made, not by enable_tools, so a button with
    // no callback cannot be pressed.
    manage->setEnabled(beta ? bool(m_callbacks.manage_beta) : bool(m_callbacks.manage_publication));
    // The project is captured by value, so the slot keeps its own copy however m_projects changes
    // later.
    connect(manage, &QPushButton::clicked, this, [this, project] { manage_project(project); });
    QPushButton *write = button(QStringLiteral("Open in Write"), false);
    write->setEnabled(bool(m_callbacks.open_in_write));
    connect(write, &QPushButton::clicked, this, [this, project] { open_in_write(project); });
    QPushButton *third = button(beta ? QStringLiteral("Feedback") : QStringLiteral("View as Reader"), false);
    third->setEnabled(beta ? bool(m_callbacks.open_feedback) : bool(m_callbacks.view_as_reader));
    connect(third, &QPushButton::clicked, this, [this, project, beta] {
        if (beta)
            open_feedback(project);
        else
            view_as_reader(project);
    });
    for (QPushButton *each : { manage, write, third })
        buttons->addWidget(each);
    buttons->addStretch(1);
    column->addSpacing(4);
    column->addLayout(buttons);
    row->addLayout(column, 1);
    return frame;
}

// On a load failure the previous m_projects is kept and a warning names the error. A failing
// account_summary is quietly replaced by an empty map, which shows as unavailable. Then every view
// is rebuilt from the current data.
void AuthorHub::refresh()
{
    if (m_callbacks.load_projects) {
        try {
            m_projects = m_callbacks.load_projects();
        } catch (const std::exception &error) {
            m_prompter->warning(this, QStringLiteral("Author Hub"),
                QStringLiteral("Ombrine could not load your author projects.\n\n") + error_text(error));
        }
    }
    Json summary = Json::object();
    if (m_callbacks.account_summary) {
        try {
            summary = m_callbacks.account_summary();
        } catch (const std::exception &) {
            summary = Json::object();
        }
    }
    set_account_summary(summary);
    rebuild_home();
    rebuild_list(m_books);
    rebuild_list(m_betas);
    enable_tools();
}

void AuthorHub::set_account_summary(const Json &summary)
{
    account_label->setText(account_line(summary));
}

// Out-of-range indexes are ignored. Entering a list page rebuilds it, so it shows the current
// m_projects under its search and filter.
void AuthorHub::show_page(int index)
{
    if (index < 0 || index >= m_pages->count())
        return;
    m_pages->setCurrentIndex(index);
    // The nav buttons are not in an exclusive group, so each is set by hand; clicking the current
    // page's button toggles it off before this checks it again.
    for (int each = 0; each < int(nav_buttons.size()); ++each)
        nav_buttons[size_t(each)]->setChecked(each == index);
    if (index == BOOKS)
        rebuild_list(m_books);
    else if (index == BETAS)
        rebuild_list(m_betas);
}

int AuthorHub::current_page() const
{
    return m_pages->currentIndex();
}

// Counters and cards are rebuilt from m_projects; Recent Projects shows at most the first four in
// loaded order, so seven projects give four cards.
void AuthorHub::rebuild_home()
{
    const AuthorCounters counters = author_counters(m_projects);
    const int values[] = { counters.published, counters.active_betas, counters.drafts, counters.readers };
    for (size_t index = 0; index < counter_labels.size(); ++index)
        counter_labels[index]->setText(QString::number(values[index]));
    clear(m_recent_rows);
    // With no projects a hint replaces the cards, and the counters read 0.
    if (m_projects.empty()) {
        QLabel *empty
            = label(QStringLiteral("No author projects yet. Publish a book or start a beta when you're ready."),
                QStringLiteral("muted"));
        empty->setWordWrap(true);
        m_recent_rows->addWidget(empty);
        return;
    }
    for (size_t index = 0; index < m_projects.size() && index < 4; ++index)
        m_recent_rows->addWidget(make_project_card(m_projects[index]));
}

void AuthorHub::rebuild_list(ListPage &page)
{
    clear(page.rows);
    const std::vector<AuthorProject> shown
        = filter_projects(m_projects, page.kind, page.search->text(), page.filter->currentText());
    // A placeholder line tells the author the view is empty rather than leaving a blank page.
    if (shown.empty()) {
        page.rows->addWidget(label(QStringLiteral("No projects match this view."), QStringLiteral("muted")));
        return;
    }
    for (const AuthorProject &project : shown)
        page.rows->addWidget(make_project_card(project));
}

void AuthorHub::enable_tools()
{
    // Each registered launch button is enabled only when the callback its click calls is set.
    for (const auto &[tool, launch] : m_tool_buttons) {
        switch (tool) {
        case PUBLISH_TOOL:
            launch->setEnabled(bool(m_callbacks.new_publication));
            break;
        case BETA_TOOL:
            launch->setEnabled(bool(m_callbacks.new_beta));
            break;
        case FORMATTER_TOOL:
            launch->setEnabled(bool(m_callbacks.open_formatter));
            break;
        default:
            launch->setEnabled(bool(m_callbacks.open_query));
        }
    }
    // The New buttons follow the same rule by kind: books need new_publication, betas need
    // new_beta.
    for (const auto &[kind, create] : m_new_buttons)
        create->setEnabled(
            kind == AuthorProjectKind::book ? bool(m_callbacks.new_publication) : bool(m_callbacks.new_beta));
}

// This and the methods below forward to their callback only when it is set, so calling them with
// no callback does nothing.
void AuthorHub::start_publication()
{
    if (m_callbacks.new_publication)
        m_callbacks.new_publication();
}

void AuthorHub::start_beta()
{
    if (m_callbacks.new_beta)
        m_callbacks.new_beta();
}

void AuthorHub::open_formatter(const AuthorProject *project)
{
    // project is passed through unchanged; the hub's own tool buttons pass null.
    if (m_callbacks.open_formatter)
        m_callbacks.open_formatter(project);
}

void AuthorHub::open_query(const AuthorProject *project)
{
    if (m_callbacks.open_query)
        m_callbacks.open_query(project);
}

void AuthorHub::open_in_write(const AuthorProject &project)
{
    if (m_callbacks.open_in_write)
        m_callbacks.open_in_write(project);
}

void AuthorHub::open_feedback(const AuthorProject &project)
{
    if (m_callbacks.open_feedback)
        m_callbacks.open_feedback(project);
}

void AuthorHub::view_as_reader(const AuthorProject &project)
{
    if (m_callbacks.view_as_reader)
        m_callbacks.view_as_reader(project);
}

// Routes by kind: beta projects go to manage_beta, books to manage_publication; a missing callback
// makes this a no-op.
void AuthorHub::manage_project(const AuthorProject &project)
{
    if (project.kind == AuthorProjectKind::beta) {
        if (m_callbacks.manage_beta)
            m_callbacks.manage_beta(project);
    } else if (m_callbacks.manage_publication) {
        m_callbacks.manage_publication(project);
    }
}

} // namespace ombrine
