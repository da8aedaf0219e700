/*
 * Switches a window between its writing page and an author hub page, and runs the account checks
 * that gate publishing. install_author_hub creates the AuthorWorkspace, routes the hub's callbacks
 * through the free functions at the end, and enables or disables the author and publish commands.
 * For the hub, the account status is read on a background SerialWorker and collected by a polling
 * timer, with a time limit after which it reads as unavailable. start_publish instead waits in a
 * window-modal box driven by a nested event loop. The constructor sets the client, sign-in and
 * wizard hooks, and the poll interval and time limit are also read from hooks.
 */
#include "app/author_workspace.h"

#include "app/account_dialog.h"
#include "app/app_paths.h"
#include "app/command_toolbar.h"
#include "app/focus_mode.h"
#include "app/main_window.h"
#include "app/prompter.h"
#include "app/publish_wizard.h"
#include "app/toolbar_panel.h"
#include "editor/paged_editor.h"

#include <QAction>
#include <QDialog>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ombrine {
namespace {

// install_author_hub enables or disables both titles together.
const char *const PUBLISH_COMMANDS[] = { "Publish to Ombrine Read\u2026", "DEBUG: Open Publish Flow" };

// The summary the hub receives when no one is signed in or the check failed.
Json not_signed_in()
{
    return Json { { "signedIn", false }, { "email", "" }, { "emailVerified", false }, { "cloudReady", false } };
}

// Returns the trimmed string at key, or an empty string when the key is missing or not a string.
QString text_member(const Json &object, std::string_view key)
{
    const Json value = value_or(object, key, "");
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).trimmed() : QString();
}

// Compares canonical paths so that links and relative spellings of one file match. A missing file
// has an empty canonical path, so its absolute path is compared instead.
bool same_file(const QString &left, const QString &right)
{
    const auto comparable = [](const QString &path) {
        const QFileInfo info(path);
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    };
    return comparable(left) == comparable(right);
}

// A small window-modal box that keeps the event loop running while the
// account is read; Cancel (or Escape) rejects it.
QDialog *checking_box(QWidget *parent)
{
    // The 0–0 range turns the progress bar into a busy indicator. read_profile hides the box and
    // schedules its deletion.
    auto *box = new QDialog(parent);
    box->setWindowTitle(QStringLiteral("Ombrine account"));
    box->setWindowModality(Qt::WindowModal);
    box->setMinimumWidth(320);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);
    auto *text = new QLabel(QStringLiteral("Checking account\u2026"));
    text->setObjectName(QStringLiteral("checkingText"));
    column->addWidget(text);
    auto *busy = new QProgressBar;
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumHeight(8);
    column->addWidget(busy);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    QObject::connect(cancel, &QPushButton::clicked, box, &QDialog::reject);
    column->addWidget(cancel, 0, Qt::AlignRight);
    return box;
}

} // namespace

// signedIn needs account.accountId to be a non-empty string or any number, and emailVerified needs
// exactly JSON true. Example: an account with accountId 42 and no email gives signedIn true, an
// empty email, emailVerified false, and cloudReady false when no link is present.
Json account_summary_of(const Json &profile)
{
    const Json *record = member_or_null(profile, "account");
    const Json account = record && record->is_object() ? *record : Json::object();
    const Json id = value_or(account, "accountId", nullptr);
    const bool has_id = (id.is_string() && !id.get<std::string>().empty()) || id.is_number();
    // With an account record, its link wins and profile.link is the fallback; otherwise only
    // profile.link counts. cloudReady is false for a null or false link.
    const Json link = record && record->is_object() ? value_or(account, "link", value_or(profile, "link", nullptr))
                                                    : value_or(profile, "link", nullptr);
    return Json { { "signedIn", has_id }, { "email", text_member(account, "email").toStdString() },
        { "emailVerified", value_or(account, "emailVerified", false) == Json(true) },
        { "cloudReady", !link.is_null() && link != Json(false) } };
}

// A fixed account for the debug publish flow, which skips sign-in entirely.
Json debug_placeholder_account()
{
    return Json { { "account",
        Json { { "accountId", "debug-placeholder" }, { "email", "debug@ombrine.invalid" }, { "emailVerified", false },
            { "debugOverride", true } } } };
}

AuthorWorkspace::AuthorWorkspace(MainWindow &window)
    : QObject(&window)
    , m_window(window)
{
    // The window's location is captured by value when the factory is made.
    hooks.make_client = [location = window.location](const OmbrineAccountClient::Options &options) {
        return make_account_client(application_root(), location, options);
    };
    hooks.authenticate = [](QWidget *parent) { return show_account_dialog(parent, application_root(), true); };
    hooks.open_wizard = [this](const Json &account) { show_publish_start(m_window, account); };
    m_summary_poll = new QTimer(this);
    connect(m_summary_poll, &QTimer::timeout, this, &AuthorWorkspace::poll_summary);
}

AuthorWorkspace::~AuthorWorkspace()
{
    abandon_summary();
}

// True only when the hub exists and is the page currently shown.
bool AuthorWorkspace::shown() const
{
    return hub && m_window.main_workspace->currentWidget() == hub;
}

// If the hub is already shown, it is only refreshed. hub is used without a check, so
// install_author_hub must have run first. The window title is saved for show_write to restore.
void AuthorWorkspace::show_author()
{
    if (shown()) {
        hub->refresh();
        return;
    }
    if (m_window.focus_mode)
        m_window.focus_mode->leave();
    hub->refresh();
    m_title = m_window.windowTitle();
    m_window.main_workspace->setCurrentWidget(hub);
    if (m_window.command_toolbar && m_window.command_toolbar->toolbar_panel)
        m_window.command_toolbar->toolbar_panel->hide();
    m_window.statusBar()->hide();
    m_window.setWindowTitle(QString::fromUtf8(AUTHOR_TITLE));
    hub->setFocus();
}

void AuthorWorkspace::show_write()
{
    if (!shown())
        return;
    // Index 0 is the writing page. The saved title is restored before mode, status and toolbar are
    // brought up to date.
    m_window.main_workspace->setCurrentIndex(0);
    if (m_window.command_toolbar && m_window.command_toolbar->toolbar_panel)
        m_window.command_toolbar->toolbar_panel->show();
    m_window.statusBar()->show();
    m_window.setWindowTitle(m_title);
    m_window.update_mode(false);
    m_window.update_status();
    m_window.sync_toolbar();
    m_window.editor()->setFocus();
}

// Documents whose documentType is "document" list nothing; every other project, with "book" as the
// default, lists exactly one entry for the open manuscript. The title falls back from manifest
// title, to settings title, to the file's base name, to "Untitled Book".
std::vector<AuthorProject> AuthorWorkspace::projects() const
{
    const Project &project = m_window.project();
    if (value_or(project.manifest, "documentType", "book") == Json("document"))
        return {};
    const std::optional<QString> &path = m_window.session->path;
    AuthorProject book;
    book.title = text_member(project.manifest, "title");
    if (book.title.isEmpty())
        book.title = text_member(project.settings, "title");
    if (book.title.isEmpty() && path)
        book.title = QFileInfo(*path).completeBaseName();
    if (book.title.isEmpty())
        book.title = QStringLiteral("Untitled Book");
    book.project_id = text_member(project.manifest, "projectId");
    if (book.project_id.isEmpty())
        book.project_id = QStringLiteral("current-book");
    book.version_text = QStringLiteral("Current manuscript");
    book.updated_text = path ? QStringLiteral("Saved manuscript") : QStringLiteral("Unsaved manuscript");
    book.manuscript_path = path.value_or(QString());
    book.extra = Json { { "reader_count", 0 } };
    return { book };
}

// The cancel flag travels in the client options so an abandoned request can be told to stop.
std::shared_ptr<OmbrineAccountClient> AuthorWorkspace::client(std::shared_ptr<std::atomic_bool> cancelled) const
{
    OmbrineAccountClient::Options options;
    options.cancelled = std::move(cancelled);
    return hooks.make_client(options);
}

// Returns {"checking": true} at once whenever a check starts or is already running; the real
// summary reaches the hub later through poll_summary. A client that fails or is not signed in
// yields the signed-out summary directly, without starting a worker.
Json AuthorWorkspace::account_summary()
{
    if (m_summary_task.valid())
        return Json { { "checking", true } };
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    std::shared_ptr<OmbrineAccountClient> made;
    try {
        made = client(cancelled);
        if (!made || !made->signed_in())
            return not_signed_in();
    } catch (const std::exception &) {
        return not_signed_in();
    }
    m_summary_cancelled = cancelled;
    m_summary_worker = std::make_unique<SerialWorker>();
    // The worker gets its own client; nothing of the window crosses over.
    m_summary_task = m_summary_worker->submit([made] { return account_summary_of(made->profile()); });
    m_summary_clock.start();
    m_summary_poll->start(int(hooks.poll.count()));
    return Json { { "checking", true } };
}

// On each tick there are three outcomes. A ready task delivers its summary, with failure reading
// as signed out. Reaching profile_wait abandons the check and sends an empty object. Otherwise the
// timer keeps waiting; e.g. a 100 ms poll with a 5000 ms limit allows about 50 ticks.
void AuthorWorkspace::poll_summary()
{
    if (!m_summary_task.valid()) {
        m_summary_poll->stop();
        return;
    }
    Json summary;
    if (m_summary_task.ready()) {
        // Any account error reads as signed out.
        summary = m_summary_task.failed() ? not_signed_in() : m_summary_task.get();
        m_summary_task = {};
        m_summary_worker.reset(); // idle: joins at once
        m_summary_poll->stop();
    } else if (m_summary_clock.elapsed() >= hooks.profile_wait.count()) {
        abandon_summary();
        summary = Json::object(); // status unavailable
    } else {
        return;
    }
    if (hub)
        hub->set_account_summary(summary);
}

// The timer always stops. A running check has its cancel flag set, its task forgotten and its
// worker released without waiting, so a slow profile read never blocks the GUI. The destructor
// calls this too.
void AuthorWorkspace::abandon_summary()
{
    m_summary_poll->stop();
    if (!m_summary_worker)
        return;
    if (m_summary_cancelled)
        m_summary_cancelled->store(true);
    m_summary_task = {};
    SerialWorker::release_without_waiting(std::move(m_summary_worker));
}

// Reads the profile on a fresh worker while a nested event loop keeps the window responsive. The
// loop ends when the task is ready, when profile_wait runs out, or when the user cancels. A read
// that has not finished gets its cancel flag set and its worker released without waiting, and no
// profile is returned; a cancel also discards a profile that did arrive.
AuthorWorkspace::ProfileRead AuthorWorkspace::read_profile(
    const std::shared_ptr<OmbrineAccountClient> &client, const std::shared_ptr<std::atomic_bool> &cancelled)
{
    ProfileRead result;
    auto worker = std::make_unique<SerialWorker>();
    const Task<Json> task = worker->submit([client] { return client->profile(); });

    QDialog *box = checking_box(&m_window);
    checking_dialog = box;
    QEventLoop loop;
    QTimer timer;
    QElapsedTimer clock;
    clock.start();
    connect(&timer, &QTimer::timeout, &loop, [&] {
        if (task.ready() || clock.elapsed() >= hooks.profile_wait.count())
            loop.quit();
    });
    connect(box, &QDialog::rejected, &loop, [&] {
        result.cancelled = true;
        loop.quit();
    });
    box->open();
    timer.start(int(hooks.poll.count()));
    loop.exec();
    timer.stop();
    // The lambdas capture local variables by reference, so the box is disconnected from the loop
    // before those locals go away.
    box->disconnect(&loop);
    box->hide();
    box->deleteLater();

    if (!task.ready()) {
        cancelled->store(true);
        SerialWorker::release_without_waiting(std::move(worker));
        return result;
    }
    if (!result.cancelled && !task.failed())
        result.profile = task.get();
    return result;
}

// The nested event loop in read_profile can let this be called again; m_publishing blocks that,
// and the scope guard clears it on every return path.
void AuthorWorkspace::start_publish()
{
    if (m_publishing)
        return;
    m_publishing = true;
    const auto done = qScopeGuard([this] { m_publishing = false; });

    auto cancelled = std::make_shared<std::atomic_bool>(false);
    std::shared_ptr<OmbrineAccountClient> made;
    try {
        made = client(cancelled);
    } catch (const std::exception &) {
        // The dialog explains why accounts are unavailable.
        if (hooks.authenticate)
            hooks.authenticate(&m_window);
        return;
    }
    std::optional<Json> profile;
    bool stored = false;
    try {
        stored = made && made->signed_in();
    } catch (const std::exception &) {
        stored = false;
    }
    // Only a stored sign-in leads to a profile read. A missing profile, or one not ready for
    // publishing, falls back to the sign-in dialog, and if that also fails the flow ends without
    // opening the wizard.
    if (stored) {
        const ProfileRead read = read_profile(made, cancelled);
        if (read.cancelled)
            return;
        profile = read.profile;
    }
    if (!profile || !publishing_account_ready(*profile)) {
        profile = hooks.authenticate ? hooks.authenticate(&m_window) : std::nullopt;
        if (!profile || !publishing_account_ready(*profile))
            return;
    }
    if (hooks.open_wizard)
        hooks.open_wizard(*profile);
}

void AuthorWorkspace::open_debug_publish()
{
    if (hooks.open_wizard)
        hooks.open_wizard(debug_placeholder_account());
}

// Always switches to the writing page first, then opens the target only if it exists and is not
// already the session's file.
void AuthorWorkspace::open_in_write(const AuthorProject &project)
{
    show_write();
    const QString &target = project.manuscript_path;
    if (target.isEmpty() || !QFileInfo::exists(target))
        return;
    if (m_window.session->path && same_file(*m_window.session->path, target))
        return;
    m_window.session->open_file(target);
}

void AuthorWorkspace::view_as_reader(const AuthorProject &)
{
    m_window.prompter().information(&m_window, QStringLiteral("View as Reader"),
        QStringLiteral("Reader preview will be connected to the publication record once the author publication "
                       "library endpoint is available."));
}

// The callbacks go through the free functions below, which check window.author_workspace on every
// call.
void install_author_hub(MainWindow &window)
{
    auto *workspace = new AuthorWorkspace(window);
    window.author_workspace = workspace;
    AuthorHubCallbacks callbacks;
    callbacks.load_projects = [&window] { return author_hub_projects(window); };
    callbacks.open_in_write = [&window](const AuthorProject &project) { author_hub_open_in_write(window, project); };
    callbacks.new_publication = [&window] { start_publish(window); };
    callbacks.manage_publication
        = [&window](const AuthorProject &project) { author_hub_manage_publication(window, project); };
    callbacks.view_as_reader = [&window](const AuthorProject &project) { author_hub_view_as_reader(window, project); };
    callbacks.account_summary = [&window] { return author_hub_account_summary(window); };
    workspace->hub = new AuthorHub(std::move(callbacks), &window.prompter());
    QObject::connect(workspace->hub, &AuthorHub::exit_requested, workspace, &AuthorWorkspace::show_write);
    window.main_workspace->addWidget(workspace->hub);

    // author_tools_enabled decides both the enabled state and the tooltip of the Author commands.
    // When enabled, the publish commands keep their own tooltips.
    const bool enabled = window.author_tools_enabled();
    const QString tooltip
        = enabled ? QString::fromUtf8(AuthorWorkspace::HUB_TOOLTIP) : QLatin1String(AUTHOR_BETA_TOOLTIP);
    if (window.command_toolbar) {
        const auto found = window.command_toolbar->command_buttons.find(QStringLiteral("Author"));
        if (found != window.command_toolbar->command_buttons.end())
            found->second->setProperty("tooltipText", tooltip);
    }
    for (const char *title : { "Author", "Author Workspace" }) {
        if (QAction *command = window.command(QString::fromUtf8(title))) {
            command->setEnabled(enabled);
            command->setToolTip(tooltip);
        }
    }
    for (const char *title : PUBLISH_COMMANDS) {
        if (QAction *command = window.command(QString::fromUtf8(title))) {
            command->setEnabled(enabled);
            if (!enabled)
                command->setToolTip(QLatin1String(AUTHOR_BETA_TOOLTIP));
        }
    }
}

void show_author_workspace(MainWindow &window)
{
    if (window.author_workspace && window.author_tools_enabled())
        window.author_workspace->show_author();
}

void show_write_workspace(MainWindow &window)
{
    if (window.author_workspace)
        window.author_workspace->show_write();
}

std::vector<AuthorProject> author_hub_projects(const MainWindow &window)
{
    return window.author_workspace ? window.author_workspace->projects() : std::vector<AuthorProject> {};
}

Json author_hub_account_summary(MainWindow &window)
{
    return window.author_workspace ? window.author_workspace->account_summary() : Json::object();
}

void author_hub_open_in_write(MainWindow &window, const AuthorProject &project)
{
    if (window.author_workspace)
        window.author_workspace->open_in_write(project);
}

// The project is not used; this starts the same flow as a new publication.
void author_hub_manage_publication(MainWindow &window, const AuthorProject &)
{
    start_publish(window);
}

void author_hub_view_as_reader(MainWindow &window, const AuthorProject &project)
{
    if (window.author_workspace)
        window.author_workspace->view_as_reader(project);
}

void start_publish(MainWindow &window)
{
    if (window.author_workspace && window.author_tools_enabled())
        window.author_workspace->start_publish();
}

void open_debug_publish_flow(MainWindow &window)
{
    if (window.author_workspace && window.author_tools_enabled())
        window.author_workspace->open_debug_publish();
}

} // namespace ombrine
