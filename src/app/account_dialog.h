#pragma once

#include "common/json.h"
#include "common/serial_worker.h"

#include <QDialog>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace ombrine {

class MainWindow;
class OmbrineAccountClient;
class Prompter;

// "Your Ombrine account": sign in, create an account, verification and reset
// e-mails, refresh, sign out, and invitations to the current document. Every
// request runs on the dialog's own worker; the dialog polls it and keeps its
// controls disabled meanwhile. Closing never waits: the worker is released and a
// late answer is dropped.
class AccountDialog : public QDialog
{
    Q_OBJECT
public:
    struct Setup
    {
        std::shared_ptr<OmbrineAccountClient> client;
        // The flag the client watches; set when the dialog closes.
        std::shared_ptr<std::atomic_bool> cancelled;
        Prompter *prompter = nullptr;
        std::string document_id;
        QString document_title;
        // Accept as soon as an account ready for publishing is signed in.
        bool return_authenticated = false;
        std::chrono::milliseconds poll { 100 };
    };

    AccountDialog(Setup setup, QWidget *parent = nullptr);
    ~AccountDialog() override;

    // The profile when the dialog was accepted with an account ready for publishing.
    std::optional<Json> authenticated_profile() const;
    const std::optional<Json> &current_profile() const { return m_profile; }
    bool pending() const { return m_task.valid(); }
    bool create_mode() const { return m_create; }

    void done(int result) override;

    QLabel *status = nullptr;
    QLineEdit *email = nullptr;
    QLineEdit *password = nullptr;
    QLineEdit *confirm = nullptr;
    QLabel *requirements = nullptr;
    QCheckBox *show_password = nullptr;
    QPushButton *sign_in_button = nullptr;
    QPushButton *create_button = nullptr;
    QPushButton *verify_button = nullptr;
    QPushButton *refresh_button = nullptr;
    QPushButton *forgot_button = nullptr;
    QLineEdit *reader_email = nullptr;
    QPushButton *invite_button = nullptr;
    QPushButton *sign_out_button = nullptr;

private:
    struct Outcome
    {
        std::optional<Json> profile;
        bool memory_only = false;
    };
    using Work = std::function<std::optional<Json>(OmbrineAccountClient &)>;

    void run(Work work, const QString &success);
    void poll();
    void finish();
    void retire_worker();
    void set_controls_enabled(bool enabled);
    void set_create_mode(bool create);
    void make_primary(QPushButton *button);
    // The first thing wrong with the e-mail and password fields, or empty.
    QString credentials_problem(bool creating) const;

    void sign_in_clicked();
    void create_clicked();
    void forgot_clicked();
    void invite_clicked();
    void sign_out_clicked();
    void primary_clicked();

    Setup m_setup;
    std::unique_ptr<SerialWorker> m_worker;
    Task<Outcome> m_task;
    QString m_success;
    QTimer *m_poll = nullptr;
    std::optional<Json> m_profile;
    bool m_create = false;
    std::optional<Json> m_result;
};

// Password rules for a new account; the message of the first rule broken, or
// empty when the password is acceptable.
QString password_problem(const QString &password);

// Opens the dialog over `parent` (its main window gives the prompter, the data
// location and the active document). With `return_authenticated`, returns the
// profile once an account ready for publishing is signed in.
std::optional<Json> show_account_dialog(QWidget *parent, const QString &root, bool return_authenticated);

// The window's account command (File, and Beta Read once it has its menu).
void open_account_dialog(MainWindow &window);

} // namespace ombrine
