#pragma once

#include "accounts/account_client.h"
#include "app/author_hub.h"
#include "common/json.h"
#include "common/serial_worker.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QTimer;
class QWidget;

namespace ombrine {

class MainWindow;

// How the author workspace reaches the account and the publish wizard; tests
// replace them so that nothing needs a real service or dialog.
struct AuthorAccountHooks
{
    // A fresh client with these options; throws when accounts are not configured.
    std::function<std::shared_ptr<OmbrineAccountClient>(const OmbrineAccountClient::Options &)> make_client;
    // The account dialog in its mode that returns an account ready for publishing.
    std::function<std::optional<Json>(QWidget *parent)> authenticate;
    // Hands an account to the publish wizard's start screen.
    std::function<void(const Json &account)> open_wizard;
    // A profile read is abandoned after this long; the window never waits on it.
    std::chrono::milliseconds profile_wait { 12000 };
    std::chrono::milliseconds poll { 50 };
};

// The window's side of the author hub: the hub as the second page of the
// workspace stack, entering and leaving it, the callbacks it is given, and the
// publish command. Account reads run on a worker with a bounded wait while the
// event loop keeps running. GUI thread only.
class AuthorWorkspace : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *AUTHOR_TITLE = "Ombrine \u2014 Author";
    static constexpr const char *HUB_TOOLTIP = "Open the Ombrine Author workspace";

    explicit AuthorWorkspace(MainWindow &window);
    ~AuthorWorkspace() override;

    AuthorHub *hub = nullptr;
    AuthorAccountHooks hooks;

    bool shown() const;
    void show_author();
    void show_write();

    std::vector<AuthorProject> projects() const;
    // Answers at once: the known state, or "checking" while the profile is read
    // on the worker; the hub is told the answer when it arrives.
    Json account_summary();
    bool checking_account() const { return m_summary_task.valid(); }
    void open_in_write(const AuthorProject &project);
    void view_as_reader(const AuthorProject &project);
    void start_publish();
    void open_debug_publish();

    // The "Checking account…" box while start_publish waits, for tests.
    QPointer<QDialog> checking_dialog;

private:
    struct ProfileRead
    {
        std::optional<Json> profile;
        bool cancelled = false; // the writer closed the box
    };

    std::shared_ptr<OmbrineAccountClient> client(std::shared_ptr<std::atomic_bool> cancelled) const;
    ProfileRead read_profile(
        const std::shared_ptr<OmbrineAccountClient> &client, const std::shared_ptr<std::atomic_bool> &cancelled);
    void poll_summary();
    void abandon_summary();

    MainWindow &m_window;
    QString m_title;
    bool m_publishing = false;
    std::unique_ptr<SerialWorker> m_summary_worker;
    Task<Json> m_summary_task;
    std::shared_ptr<std::atomic_bool> m_summary_cancelled;
    QElapsedTimer m_summary_clock;
    QTimer *m_summary_poll = nullptr;
};

// The summary map of a profile record: signedIn, email, emailVerified, cloudReady.
Json account_summary_of(const Json &profile);
// The account handed to the wizard by "DEBUG: Open Publish Flow": marked as a
// debug override and never ready, so the upload always demands a real one.
Json debug_placeholder_account();

// Window wiring: creates the hub page and the "Author" command's state.
void install_author_hub(MainWindow &window);
void show_author_workspace(MainWindow &window);
void show_write_workspace(MainWindow &window);
std::vector<AuthorProject> author_hub_projects(const MainWindow &window);
Json author_hub_account_summary(MainWindow &window);
void author_hub_open_in_write(MainWindow &window, const AuthorProject &project);
void author_hub_manage_publication(MainWindow &window, const AuthorProject &project);
void author_hub_view_as_reader(MainWindow &window, const AuthorProject &project);
// "Publish to Ombrine Read…": a ready account, then the wizard.
void start_publish(MainWindow &window);
void open_debug_publish_flow(MainWindow &window);

} // namespace ombrine
