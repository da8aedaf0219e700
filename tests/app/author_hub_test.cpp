/*
 * Exercises the author hub at three levels: the pure helpers that turn an account summary into a
 * status line, count projects and filter them; the AuthorHub widget driven directly through an
 * AuthorHubCallbacks set and a ScriptedPrompter; and the hub inside MainWindow. There,
 * AuthorWorkspaceTest swaps the workspace's account hooks for a fake HTTPS server, a vault file
 * under the test directory, a counting authenticate hook and a recording wizard hook. Window tests
 * reach the hub through named commands, then read its counter labels, cards, account line, prompts
 * and the requests the server received.
 */
#include "app_fixture.h"
#include "fake_account_service.h"

#include "accounts/account_error.h"
#include "app/author_hub.h"
#include "app/author_workspace.h"
#include "app/command_toolbar.h"
#include "app/toolbar_panel.h"
#include "model/package.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace ombrine::test {
namespace {

// The separator the account line and card subtitles put between their parts, so expected strings
// can be built from pieces.
const QString BULLET = QStringLiteral("  \u2022  ");

// Builds a project whose id is the lower-cased title. The reader count is stored under extra only
// when readers is not null, so the default leaves no reader_count key at all. Callers pass ints,
// strings and fractions to test which values author_counters accepts.
AuthorProject project(const QString &title, AuthorProjectKind kind, AuthorProjectStatus status, Json readers = nullptr)
{
    AuthorProject made;
    made.project_id = title.toLower();
    made.title = title;
    made.kind = kind;
    made.status = status;
    if (!readers.is_null())
        made.extra = Json { { "reader_count", readers } };
    return made;
}

// The texts of the labels a list or card shows, in order.
QStringList texts_in(const QWidget *widget, const QString &name = {})
{
    // An empty name takes every label, including those nested deeper in the widget; otherwise only
    // labels with that object name, such as "cardTitle" or "cardStatus", are kept.
    QStringList texts;
    for (const QLabel *each : widget->findChildren<QLabel *>())
        if (name.isEmpty() || each->objectName() == name)
            texts << each->text();
    return texts;
}

// Only direct children that carry a "projectId" property count as cards. This skips the
// placeholder label an empty list shows and any widget nested inside a card.
QList<QWidget *> cards_in(const QWidget *list)
{
    QList<QWidget *> cards;
    for (QWidget *each : list->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (each->property("projectId").isValid())
            cards << each;
    return cards;
}

// Returns the first push button whose text matches exactly, or null when none does. Most callers
// dereference the result straight away.
QPushButton *button_in(const QWidget *widget, const QString &text)
{
    for (QPushButton *each : widget->findChildren<QPushButton *>())
        if (each->text() == text)
            return each;
    return nullptr;
}

// ---- Pure helpers ----------------------------------------------------------

struct LineCase
{
    // Becomes the test's name suffix through the lambda given to INSTANTIATE_TEST_SUITE_P.
    const char *name;
    Json summary;
    QString line;
};

class AccountLine : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(AccountLine, ReadsTheSummary)
{
    EXPECT_EQ(account_line(GetParam().summary), GetParam().line);
}

// Both an empty object and a non-object read as unavailable. An email alone counts as signed in
// even when signedIn is false, and it then shows without the verified or cloud parts. "checking"
// gives its own line. Parts are joined with BULLET.
INSTANTIATE_TEST_SUITE_P(Cases, AccountLine,
    ::testing::Values(LineCase { "Empty", Json::object(), QStringLiteral("Account status unavailable") },
        LineCase { "NotAnObject", Json::array(), QStringLiteral("Account status unavailable") },
        LineCase { "SignedOut",
            Json { { "signedIn", false }, { "email", "" }, { "emailVerified", false }, { "cloudReady", false } },
            QStringLiteral("Not signed in") },
        LineCase { "VerifiedAndConnected",
            Json { { "signedIn", true }, { "email", "writer@example.com" }, { "emailVerified", true },
                { "cloudReady", true } },
            QStringLiteral("writer@example.com  \u2022  verified  \u2022  cloud connected") },
        LineCase { "SignedInWithoutAddress",
            Json { { "signedIn", true }, { "emailVerified", false }, { "cloudReady", false } },
            QStringLiteral("Signed in  \u2022  cloud not ready") },
        LineCase { "AddressAloneCountsAsSignedIn", Json { { "signedIn", false }, { "email", "a@b.c" } },
            QStringLiteral("a@b.c") },
        LineCase { "Checking", Json { { "checking", true } }, QStringLiteral("Checking account\u2026") }),
    [](const auto &info) { return std::string(info.param.name); });

// Each status adds to at most one counter, while every integral reader count adds to readers
// whatever the status.
TEST(AuthorHubData, CountersAddStatusesAndIntegralReaderCounts)
{
    // E is archived, so it touches no status counter, yet its 1 reader still counts. B's reader
    // count is the string "3", which is read as 3.
    const std::vector<AuthorProject> projects {
        project("A", AuthorProjectKind::book, AuthorProjectStatus::published, 4),
        project("B", AuthorProjectKind::book, AuthorProjectStatus::draft, "3"),
        project("C", AuthorProjectKind::beta, AuthorProjectStatus::active_beta, 2.5),
        project("D", AuthorProjectKind::beta, AuthorProjectStatus::beta_draft, "many"),
        project("E", AuthorProjectKind::book, AuthorProjectStatus::archived, 1),
    };
    const AuthorCounters counters = author_counters(projects);
    EXPECT_EQ(counters.published, 1);
    EXPECT_EQ(counters.active_betas, 1);
    EXPECT_EQ(counters.drafts, 2); // Draft and Beta Draft
    EXPECT_EQ(counters.readers, 8); // 4 + "3" + 1; 2.5 and "many" are not integers
}

// filter_projects takes the projects, a kind, a search text and a status name, with "All" matching
// every status; the order of the input is kept.
TEST(AuthorHubData, FiltersByKindStatusAndCaseInsensitiveSearchInLoadingOrder)
{
    const std::vector<AuthorProject> projects {
        project("The Winter Orchard", AuthorProjectKind::book, AuthorProjectStatus::draft),
        project("Orchard Beta", AuthorProjectKind::beta, AuthorProjectStatus::active_beta),
        project("Summer ORCHARDS", AuthorProjectKind::book, AuthorProjectStatus::published),
        project("Salt", AuthorProjectKind::book, AuthorProjectStatus::published),
    };
    const auto titles = [](const std::vector<AuthorProject> &shown) {
        QStringList out;
        for (const AuthorProject &each : shown)
            out << each.title;
        return out;
    };
    // The search "  oRcHaRd " is trimmed and matched without case, so it finds "Summer ORCHARDS".
    // "Orchard Beta" is dropped because it is a beta, not a book.
    EXPECT_EQ(
        titles(filter_projects(projects, AuthorProjectKind::book, QStringLiteral("  oRcHaRd "), QStringLiteral("All"))),
        (QStringList { "The Winter Orchard", "Summer ORCHARDS" }));
    EXPECT_EQ(titles(filter_projects(projects, AuthorProjectKind::book, {}, QStringLiteral("Published"))),
        (QStringList { "Summer ORCHARDS", "Salt" }));
    EXPECT_EQ(titles(filter_projects(
                  projects, AuthorProjectKind::beta, QStringLiteral("orchard"), QStringLiteral("Active Beta"))),
        (QStringList { "Orchard Beta" }));
    // No book has the Pulled status, so the result is empty even though "winter" matches a title.
    EXPECT_TRUE(
        filter_projects(projects, AuthorProjectKind::book, QStringLiteral("winter"), QStringLiteral("Pulled")).empty());
}

// ---- The hub on its own ----------------------------------------------------

class AuthorHubWidget : public ::testing::Test
{
protected:
    // Collects the titles and texts of the messages the hub raises, so tests can count and read
    // them.
    ScriptedPrompter prompter;
};

// Only load_projects and manage_beta are set, so every control whose callback is missing,
// including each launch button on the hub, must be disabled, and the account line falls back to
// the unavailable text.
TEST_F(AuthorHubWidget, AbsentCallbacksDisableTheirControlsAndManageRoutesByKind)
{
    std::vector<QString> managed;
    AuthorHubCallbacks callbacks;
    callbacks.load_projects = [] {
        return std::vector<AuthorProject> { project("Book", AuthorProjectKind::book, AuthorProjectStatus::published),
            project("Round", AuthorProjectKind::beta, AuthorProjectStatus::active_beta) };
    };
    callbacks.manage_beta = [&](const AuthorProject &each) { managed.push_back(QStringLiteral("beta ") + each.title); };
    AuthorHub hub(callbacks, &prompter);
    hub.refresh();

    // make_project_card returns a card with no parent; the test deletes both cards itself at the
    // end.
    QWidget *book = hub.make_project_card(hub.projects()[0]);
    QWidget *beta = hub.make_project_card(hub.projects()[1]);
    EXPECT_FALSE(button_in(book, QStringLiteral("Manage Book"))->isEnabled());
    EXPECT_FALSE(button_in(book, QStringLiteral("Open in Write"))->isEnabled());
    EXPECT_FALSE(button_in(book, QStringLiteral("View as Reader"))->isEnabled());
    EXPECT_TRUE(button_in(beta, QStringLiteral("Manage Beta"))->isEnabled());
    EXPECT_FALSE(button_in(beta, QStringLiteral("Feedback"))->isEnabled());
    for (const char *launch : { "Publish a Book", "Start a Beta", "Open Formatter", "Open Query", "New Publication",
             "New Beta", "Start Publication" })
        EXPECT_FALSE(button_in(&hub, QString::fromUtf8(launch))->isEnabled()) << launch;
    EXPECT_TRUE(hub.account_label->text() == QStringLiteral("Account status unavailable"));

    // The click routes the beta card to manage_beta. The direct manage_project call on the book
    // must add nothing, so managed ends with one entry.
    QTest::mouseClick(button_in(beta, QStringLiteral("Manage Beta")), Qt::LeftButton);
    hub.manage_project(hub.projects()[0]); // a book without manage_publication: nothing
    EXPECT_EQ(managed, (std::vector<QString> { QStringLiteral("beta Round") }));

    // Status colours: success for Published and Active Beta.
    EXPECT_TRUE(book->findChild<QLabel *>(QStringLiteral("cardStatus"))->styleSheet().contains("#2f7d52"));
    delete book;
    delete beta;
}

// The first refresh succeeds with one pulled book; later refreshes throw from the loader. The
// cards loaded before the failure must stay on screen, and each failing refresh prompts exactly
// once.
TEST_F(AuthorHubWidget, FailingLoaderWarnsOncePerRefreshAndKeepsThePreviousCards)
{
    bool fail = false;
    AuthorHubCallbacks callbacks;
    callbacks.load_projects = [&] {
        if (fail)
            throw UserError("The library is offline.");
        return std::vector<AuthorProject> { project("Kept", AuthorProjectKind::book, AuthorProjectStatus::pulled) };
    };
    // A throwing account_summary must not prompt: the only prompts counted are the loader
    // warnings, and the account line reads unavailable.
    callbacks.account_summary = []() -> Json { throw std::runtime_error("no account"); };
    AuthorHub hub(callbacks, &prompter);
    hub.refresh();
    ASSERT_EQ(cards_in(hub.recent_list).size(), 1);

    fail = true;
    hub.refresh();
    // The warning's title is "Author Hub". Its text joins a fixed sentence and the UserError
    // message with a blank line.
    EXPECT_EQ(prompter.titles, (QStringList { "Author Hub" }));
    EXPECT_EQ(prompter.texts.value(0),
        QStringLiteral("Ombrine could not load your author projects.\n\nThe library is offline."));
    hub.refresh();
    EXPECT_EQ(prompter.titles.size(), 2); // once per refresh, not once per list

    hub.show_page(AuthorHub::BOOKS);
    EXPECT_EQ(texts_in(hub.books_list, QStringLiteral("cardTitle")), (QStringList { "Kept" }));
    // Counter 2 is Drafts; a pulled book is not a draft, so it stays 0.
    EXPECT_EQ(hub.counter_labels[2]->text(), QStringLiteral("0"));
    const QLabel *status = hub.books_list->findChild<QLabel *>(QStringLiteral("cardStatus"));
    EXPECT_EQ(status->text(), QStringLiteral("Pulled"));
    EXPECT_TRUE(status->styleSheet().contains("#9a6724")); // warning colour
    EXPECT_EQ(hub.account_label->text(), QStringLiteral("Account status unavailable"));
}

// ---- The hub in the window -------------------------------------------------

class AuthorWorkspaceTest : public WindowTest
{
protected:
    // Serves the account service's answers for the client built in author_window and records every
    // request, so tests can assert that nothing was sent.
    FakeHttpsServer server;
    std::shared_ptr<FakeProtector> protector = std::make_shared<FakeProtector>();
    QString vault_file() const { return dir.filePath(QStringLiteral("vault/account.dat")); }
    // Number of times the workspace asked the account dialog through the authenticate hook.
    int authenticated = 0;
    // What the authenticate hook returns; nullopt plays a closed dialog.
    std::optional<Json> authenticate_answer;
    // Each account the workspace handed to the publish wizard, in order.
    std::vector<Json> wizard;

    // Replaces the workspace's hooks before any test step. Clients talk to the fake server through
    // a vault at vault_file, authenticate counts calls and returns authenticate_answer, and
    // open_wizard records its account instead of opening anything. Passing false builds a window
    // with the author features switched off.
    std::unique_ptr<MainWindow> author_window(bool enabled = true)
    {
        auto window = make_author_window(enabled);
        AuthorAccountHooks &hooks = window->author_workspace->hooks;
        hooks.make_client = [this](const OmbrineAccountClient::Options &options) {
            return std::make_shared<OmbrineAccountClient>(
                account_config(server), std::make_shared<AccountVault>(vault_file(), protector), options);
        };
        hooks.authenticate = [this](QWidget *) {
            ++authenticated;
            return authenticate_answer;
        };
        hooks.open_wizard = [this](const Json &account) { wizard.push_back(account); };
        return window;
    }
    // Writes a token to the vault so the workspace finds a stored sign-in and reads the profile
    // instead of going straight to the dialog.
    void store_token() { AccountVault(vault_file(), protector).save(std::string("R0")); }
    // A signed-in account whose profile answer the service holds back a while.
    void hold_profile(const Json &account, int delay_ms)
    {
        // The held profile answer is set after the scripted account, so the delay of delay_ms
        // lands on GET /v1/account.
        script_signed_in_account(server, account);
        FakeResponse held = FakeResponse::json(account);
        held.delay_ms = delay_ms;
        server.answer("GET", QStringLiteral("/v1/account"), held);
        store_token();
    }

    // Creates a project of the given mode, optionally titled through its manifest, and fails the
    // test if the window refuses to install it.
    static void install(MainWindow &window, const std::string &mode, const std::string &title = {})
    {
        Project made = new_project(mode);
        if (!title.empty())
            made.manifest["title"] = title;
        ASSERT_TRUE(window.install_project(made, std::nullopt));
    }
    static AuthorHub &hub(MainWindow &window) { return *window.author_workspace->hub; }
};

// A document has no author projects, so all counters read 0 and both lists show their empty texts.
// Showing the hub also hides the file and format toolbars and the status bar.
TEST_F(AuthorWorkspaceTest, ADocumentShowsZeroCountersAndNoProjects)
{
    auto window = author_window();
    install(*window, "document");
    window->command(QStringLiteral("Author"))->trigger();

    EXPECT_EQ(window->main_workspace->currentWidget(), &hub(*window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ombrine \u2014 Author"));
    EXPECT_FALSE(window->command_toolbar->file_toolbar_scroll->isVisible());
    EXPECT_FALSE(window->command_toolbar->format_toolbar_scroll->isVisible());
    EXPECT_FALSE(window->statusBar()->isVisible());
    for (QLabel *counter : hub(*window).counter_labels)
        EXPECT_EQ(counter->text(), QStringLiteral("0"));
    EXPECT_EQ(texts_in(hub(*window).recent_list),
        (QStringList { "No author projects yet. Publish a book or start a beta when you're ready." }));
    QTest::mouseClick(hub(*window).nav_buttons[AuthorHub::BOOKS], Qt::LeftButton);
    EXPECT_EQ(texts_in(hub(*window).books_list), (QStringList { "No projects match this view." }));
    EXPECT_TRUE(hub(*window).nav_buttons[AuthorHub::BOOKS]->isChecked());
    EXPECT_FALSE(hub(*window).nav_buttons[AuthorHub::HOME]->isChecked());
    // Nothing stored: the account line answers without a request.
    EXPECT_EQ(hub(*window).account_label->text(), QStringLiteral("Not signed in"));
    EXPECT_TRUE(server.requests().isEmpty());
}

// An unsaved book in the editor appears as one Draft card whose subtitle names it as the current,
// unsaved manuscript. The status filter and the case-insensitive search both act on that card.
TEST_F(AuthorWorkspaceTest, AnUnsavedBookIsOneDraftCardThatFiltersAndSearches)
{
    auto window = author_window();
    install(*window, "book", "The Winter Orchard");
    show_author_workspace(*window);
    AuthorHub &shown = hub(*window);
    EXPECT_EQ(shown.counter_labels[2]->text(), QStringLiteral("1")); // Drafts

    shown.show_page(AuthorHub::BOOKS);
    ASSERT_EQ(cards_in(shown.books_list).size(), 1);
    EXPECT_EQ(texts_in(shown.books_list, QStringLiteral("cardTitle")), (QStringList { "The Winter Orchard" }));
    const QLabel *status = shown.books_list->findChild<QLabel *>(QStringLiteral("cardStatus"));
    EXPECT_EQ(status->text(), QStringLiteral("Draft"));
    EXPECT_TRUE(status->styleSheet().contains("#d66a2c"));
    EXPECT_TRUE(texts_in(shown.books_list)
                    .contains(QStringLiteral("Current manuscript") + BULLET + QStringLiteral("Unsaved manuscript")));

    shown.books_filter->setCurrentText(QStringLiteral("Published"));
    EXPECT_EQ(texts_in(shown.books_list), (QStringList { "No projects match this view." }));
    shown.books_filter->setCurrentText(QStringLiteral("All"));
    QTest::keyClicks(shown.books_search, QStringLiteral("wINTER"));
    EXPECT_EQ(texts_in(shown.books_list, QStringLiteral("cardTitle")), (QStringList { "The Winter Orchard" }));
    shown.books_search->setText(QStringLiteral("autumn"));
    EXPECT_EQ(texts_in(shown.books_list), (QStringList { "No projects match this view." }));
    shown.books_search->clear();

    // "Open in Write" on the current, unsaved book only returns to the writing workspace.
    QWidget *card = cards_in(shown.books_list).value(0);
    ASSERT_NE(card, nullptr);
    // Opening the current book switches back to workspace 0, shows the toolbars and status bar
    // again and focuses the editor, all without saving: the session still has no path.
    QTest::mouseClick(button_in(card, QStringLiteral("Open in Write")), Qt::LeftButton);
    EXPECT_EQ(window->main_workspace->currentIndex(), 0);
    EXPECT_TRUE(window->command_toolbar->file_toolbar_scroll->isVisible());
    EXPECT_TRUE(window->statusBar()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), window->editor());
    EXPECT_EQ(window->session->title(), QStringLiteral("The Winter Orchard"));
    EXPECT_FALSE(window->session->path.has_value());
}

// Typing marks the session dirty, which puts "● " in front of the window title; the hub replaces
// the title and the back button must bring back the marked one.
TEST_F(AuthorWorkspaceTest, LeavingRestoresTheTitleWithItsUnsavedMarker)
{
    auto window = author_window();
    type(*window, QStringLiteral("Chapter one"));
    ASSERT_TRUE(window->session->dirty);
    const QString before = window->windowTitle();
    ASSERT_TRUE(before.startsWith(QStringLiteral("\u25cf ")));

    window->command(QStringLiteral("Author Workspace"))->trigger();
    window->update_status(); // status refreshes while the hub shows leave its title alone
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ombrine \u2014 Author"));
    QTest::mouseClick(hub(*window).back_button, Qt::LeftButton);
    EXPECT_EQ(window->windowTitle(), before);
    EXPECT_TRUE(window->command_toolbar->toolbar_panel->isVisible());
    EXPECT_EQ(window->editor()->document->toPlainText().trimmed(), QStringLiteral("Chapter one"));
}

// With author features off, each of the four entries and the toolbar button is disabled and
// carries the beta tooltip. Calling the entry helpers anyway must not leave workspace 0, ask the
// dialog or open the wizard.
TEST_F(AuthorWorkspaceTest, SwitchedOffEveryEntryIsDisabledAndTheHubUnreachable)
{
    auto window = author_window(false);
    for (const char *title :
        { "Author", "Author Workspace", "Publish to Ombrine Read\u2026", "DEBUG: Open Publish Flow" }) {
        QAction *command = window->command(QString::fromUtf8(title));
        ASSERT_NE(command, nullptr) << title;
        EXPECT_FALSE(command->isEnabled()) << title;
        EXPECT_EQ(command->toolTip(), QLatin1String(AUTHOR_BETA_TOOLTIP)) << title;
    }
    QToolButton *button = window->command_toolbar->command_buttons.at(QStringLiteral("Author"));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), QLatin1String(AUTHOR_BETA_TOOLTIP));

    show_author_workspace(*window);
    start_publish(*window);
    open_debug_publish_flow(*window);
    EXPECT_EQ(window->main_workspace->currentIndex(), 0);
    EXPECT_EQ(authenticated, 0);
    EXPECT_TRUE(wizard.empty());
}

TEST_F(AuthorWorkspaceTest, SwitchedOnTheEntriesCarryTheirTooltipsAndTheButtonItsLabel)
{
    auto window = author_window();
    QToolButton *button = window->command_toolbar->command_buttons.at(QStringLiteral("Author"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Author"));
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Open the Ombrine Author workspace"));
    EXPECT_EQ(window->command(QStringLiteral("Author Workspace"))->toolTip(),
        QStringLiteral("Open the Ombrine Author workspace"));
    EXPECT_TRUE(window->command(QStringLiteral("Publish to Ombrine Read\u2026"))->isEnabled());
    EXPECT_EQ(window->command(QStringLiteral("Publish to Ombrine Read\u2026"))->toolTip(),
        QStringLiteral("Publish this work to Ombrine Read."));
    // A click on the enabled toolbar button is enough to show the workspace.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(window->author_workspace->shown());
}

// Without a stored token the publish command asks the account dialog and hands
// over only an account that is ready for publishing.
struct PublishCase
{
    // Becomes the test's name suffix.
    const char *name;
    // What the account dialog returns for this case.
    std::optional<Json> returned;
    // Whether the wizard must receive the account.
    bool handed_over;
};

class StartPublishWithoutToken : public AuthorWorkspaceTest, public ::testing::WithParamInterface<PublishCase>
{
};

TEST_P(StartPublishWithoutToken, OpensTheAccountDialogFirst)
{
    auto window = author_window();
    authenticate_answer = GetParam().returned;
    window->command(QStringLiteral("Publish to Ombrine Read\u2026"))->trigger();
    EXPECT_EQ(authenticated, 1);
    EXPECT_EQ(wizard.size(), GetParam().handed_over ? 1u : 0u);
    // With no stored token the workspace never contacts the service; only the dialog is asked.
    EXPECT_TRUE(server.requests().isEmpty());
}

// Only an account from verified_account is handed over. A closed dialog, an unverified email and a
// debugOverride flag on a verified account all stop before the wizard.
INSTANTIATE_TEST_SUITE_P(Cases, StartPublishWithoutToken,
    ::testing::Values(PublishCase { "DialogClosed", std::nullopt, false },
        PublishCase {
            "Unverified", Json { { "account", { { "accountId", "acct-1" }, { "emailVerified", false } } } }, false },
        PublishCase { "DebugOverride",
            Json { { "account", { { "accountId", "acct-1" }, { "emailVerified", true }, { "debugOverride", true } } } },
            false },
        PublishCase { "Ready", Json { { "account", verified_account() } }, true }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AuthorWorkspaceTest, AConfigurationFailureOpensTheDialogAndStops)
{
    auto window = author_window();
    // A client factory that throws AccountError plays a build without account sign-in.
    window->author_workspace->hooks.make_client
        = [](const OmbrineAccountClient::Options &) -> std::shared_ptr<OmbrineAccountClient> {
        throw AccountError("Account sign-in is not available in this build yet.");
    };
    authenticate_answer = Json { { "account", verified_account() } };
    // The dialog is still asked once, but even its verified answer is not handed to the wizard;
    // the hub then reads "Not signed in".
    start_publish(*window);
    EXPECT_EQ(authenticated, 1);
    EXPECT_TRUE(wizard.empty());
    show_author_workspace(*window);
    EXPECT_EQ(hub(*window).account_label->text(), QStringLiteral("Not signed in"));
}

TEST_F(AuthorWorkspaceTest, AStoredReadyAccountIsReadOnTheWorkerWhileTheWindowKeepsRunning)
{
    // The profile answer is held 400 ms, so start_publish has time to show its checking dialog
    // while it waits.
    hold_profile(verified_account(), 400);
    auto window = author_window();

    QString seen;
    int ticks = 0;
    QTimer ticker;
    // Every 20 ms the timer records whether it ran and, while the checking dialog is visible, what
    // its label says. Both can only change if the event loop keeps running during start_publish.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        if (QDialog *box = window->author_workspace->checking_dialog)
            if (box->isVisible())
                seen = box->findChild<QLabel *>(QStringLiteral("checkingText"))->text();
    });
    ticker.start(20);
    start_publish(*window);
    ticker.stop();

    EXPECT_EQ(seen, QStringLiteral("Checking account\u2026"));
    // At 20 ms per tick, 5 ticks need at least about 100 ms of a running event loop out of the 400
    // ms hold.
    EXPECT_GE(ticks, 5); // the event loop ran while the answer was held
    EXPECT_EQ(authenticated, 0);
    ASSERT_EQ(wizard.size(), 1u);
    // The wizard receives the profile wrapped under "account", and the dialog is never asked.
    EXPECT_EQ(wizard[0], Json({ { "account", verified_account() } }));
}

// A stored token whose profile has an unverified email is read, rejected and sent to the dialog,
// so the wizard stays empty.
TEST_F(AuthorWorkspaceTest, AStoredUnverifiedAccountGoesThroughTheAccountDialog)
{
    Json unverified = verified_account();
    unverified["emailVerified"] = false;
    script_signed_in_account(server, unverified);
    store_token();
    auto window = author_window();
    start_publish(*window);
    EXPECT_EQ(authenticated, 1);
    EXPECT_TRUE(wizard.empty());
}

TEST_F(AuthorWorkspaceTest, AnUnansweredProfileIsAbandonedAfterTheBoundedWait)
{
    // The 1500 ms answer outlasts the 300 ms bound, so start_publish gives up on the profile and
    // asks the dialog instead.
    hold_profile(verified_account(), 1500);
    auto window = author_window();
    window->author_workspace->hooks.profile_wait = std::chrono::milliseconds(300);

    start_publish(*window); // returns after the bound, then asks the dialog
    EXPECT_EQ(authenticated, 1);
    EXPECT_TRUE(wizard.empty());

    show_author_workspace(*window);
    // The abandoned read is still in flight, so the hub shows the checking text until
    // checking_account turns false, then the unavailable line.
    EXPECT_EQ(hub(*window).account_label->text(), QStringLiteral("Checking account\u2026"));
    EXPECT_TRUE(wait_until([&] { return !window->author_workspace->checking_account(); }, 3000));
    EXPECT_EQ(hub(*window).account_label->text(), QStringLiteral("Account status unavailable"));
}

TEST_F(AuthorWorkspaceTest, TheAccountCardShowsCheckingThenTheProfile)
{
    // The profile has no cloudReady key; its link with reader set is what must produce "cloud
    // connected" on the account line.
    hold_profile(Json { { "accountId", "acct-1" }, { "email", "writer@example.com" }, { "emailVerified", true },
                     { "link", { { "reader", true } } } },
        300);
    auto window = author_window();
    show_author_workspace(*window);
    EXPECT_EQ(hub(*window).account_label->text(), QStringLiteral("Checking account\u2026"));
    EXPECT_TRUE(wait_until([&] { return !window->author_workspace->checking_account(); }));
    EXPECT_EQ(hub(*window).account_label->text(),
        QStringLiteral("writer@example.com") + BULLET + QStringLiteral("verified") + BULLET
            + QStringLiteral("cloud connected"));
}

// Even with a stored token, the debug entry reads no account and sends no request. It hands over a
// placeholder marked with debugOverride, which publishing_account_ready rejects.
TEST_F(AuthorWorkspaceTest, TheDebugEntryHandsOverAPlaceholderThatIsNeverReady)
{
    store_token();
    auto window = author_window();
    window->command(QStringLiteral("DEBUG: Open Publish Flow"))->trigger();
    ASSERT_EQ(wizard.size(), 1u);
    EXPECT_FALSE(publishing_account_ready(wizard[0]));
    EXPECT_EQ(value_or(wizard[0]["account"], "debugOverride", false), Json(true));
    EXPECT_EQ(authenticated, 0);
    EXPECT_TRUE(server.requests().isEmpty()); // no account was read, nothing was sent
}

} // namespace
} // namespace ombrine::test
