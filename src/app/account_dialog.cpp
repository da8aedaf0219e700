/*
 * Builds a styled account page with a sign-in card and an invite card, and sends every account
 * request through run. run disables the controls, submits a closure to a SerialWorker and starts a
 * timer. poll checks the task on each tick, and finish applies the outcome, re-enables the
 * controls and clears both password fields. m_create switches between sign-in and create modes,
 * which changes the primary button and what Return triggers. m_profile holds the last profile
 * received and gates invitations; done copies it into m_result only on an accepted,
 * publishing-ready close. show_account_dialog gathers context from the enclosing main window,
 * builds the client and runs the dialog.
 */
#include "app/account_dialog.h"

#include "accounts/account_client.h"
#include "accounts/account_error.h"
#include "accounts/account_vault.h"
#include "app/app_paths.h"
#include "app/main_window.h"
#include "app/prompter.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace ombrine {
namespace {

// Scoped to the dialog's own page so that windows opened over it (help) keep
// their own look.
const char *const DIALOG_STYLE = R"(
ombrine--AccountDialog { background: #f7f3ee; }
#accountPage { background: #f7f3ee; color: #2f2925; }
#accountPage QLabel { color: #2f2925; }
#accountPage QFrame#card { background: #ffffff; border: 1px solid #ddd6cf; border-radius: 10px; }
#accountPage QLabel#title { font-size: 24px; font-weight: bold; }
#accountPage QLabel#cardTitle { font-size: 16px; font-weight: bold; }
#accountPage QLabel#hint { color: #6c6058; }
#accountPage QLabel#status { background: #fffaf5; border: 1px solid #e7d8cc; border-radius: 8px; padding: 10px 12px; }
#accountPage QLineEdit { min-height: 34px; border: 1px solid #d6cbc1; border-radius: 6px; padding: 0 8px;
                         background: #ffffff; color: #2f2925; }
#accountPage QLineEdit:focus { border: 1px solid #e66f28; }
#accountPage QPushButton { min-height: 34px; border: 1px solid #d6cbc1; border-radius: 6px; padding: 0 14px;
                           background: #fbf8f5; color: #2f2925; }
#accountPage QPushButton:hover { border-color: #e66f28; }
#accountPage QPushButton:focus { border: 2px solid #e66f28; outline: none; }
#accountPage QPushButton:disabled, #accountPage QLineEdit:disabled { color: #a89d94; }
#accountPage QPushButton#primary { background: #e66f28; color: #ffffff; font-weight: bold; border: 1px solid #e66f28; }
#accountPage QPushButton#primary:focus { border: 2px solid #8b4c29; }
#accountPage QPushButton#primary:disabled { background: #efb08a; border-color: #efb08a; }
#accountPage QPushButton#quiet { background: transparent; border: none; color: #8b4c29; min-height: 0; padding: 2px 0; }
#accountPage QPushButton#quiet:hover { text-decoration: underline; }
#accountPage QCheckBox { color: #2f2925; }
)";

// Shown when the dialog opens. It is replaced as soon as a mode switch or a request writes its own
// status.
const char *const START_STATUS
    = "Sign in or create an account. Once your email is verified, your Ombrine account is ready to use.";
const char *const REQUIREMENTS = "Password requirements:\n• At least 10 characters\n• At least one uppercase letter\n"
                                 "• At least one lowercase letter\n• At least one number";

// Builds a framed section with a bold heading and a wrapped hint. The frame is returned, and its
// layout is handed back through the reference so the caller can append widgets below the hint. The
// object names match the #card, #cardTitle and #hint selectors in DIALOG_STYLE.
QFrame *card(const QString &title, const QString &hint, QVBoxLayout *&layout)
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("card"));
    layout = new QVBoxLayout(frame);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(8);
    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("cardTitle"));
    auto *note = new QLabel(hint);
    note->setObjectName(QStringLiteral("hint"));
    note->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(note);
    return frame;
}

// The same text serves as placeholder and accessible name, because these fields have no separate
// label widget.
QLineEdit *field(const QString &name)
{
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(name);
    edit->setAccessibleName(name);
    return edit;
}

// Returns null when there is no profile; otherwise returns whatever member_or_null gives for
// "account". Every caller checks for null before reading from it.
const Json *account_of(const std::optional<Json> &profile)
{
    return profile ? member_or_null(*profile, "account") : nullptr;
}

} // namespace

QString password_problem(const QString &password)
{
    // Counts code points rather than UTF-16 units, so a character outside the BMP counts once. For
    // example, nine letters plus one emoji make 10 points and pass the length check, while
    // QString::size would report 11.
    const QList<uint> points = password.toUcs4();
    if (points.size() < 10)
        return QStringLiteral("Password must be at least 10 characters long.");
    if (points.size() > 128)
        return QStringLiteral("Password cannot be longer than 128 characters.");
    // Tests each code point's Unicode category. Only Number_DecimalDigit satisfies the number
    // rule, so other numeric characters such as superscripts do not. Rules run in order and the
    // first failure wins, e.g. "abcdefghij1" reports the missing uppercase letter before anything
    // else.
    auto has = [&points](QChar::Category category) {
        return std::any_of(points.begin(), points.end(), [category](uint c) { return QChar::category(c) == category; });
    };
    if (!has(QChar::Letter_Uppercase))
        return QStringLiteral("Password must contain at least one uppercase letter.");
    if (!has(QChar::Letter_Lowercase))
        return QStringLiteral("Password must contain at least one lowercase letter.");
    if (!has(QChar::Number_DecimalDigit))
        return QStringLiteral("Password must contain at least one number.");
    // An empty string means the password is acceptable; callers test isEmpty rather than comparing
    // messages.
    return {};
}

// Creates the widgets and their connections. If the client already reports a session, it starts a
// profile fetch straight away, so the dialog opens with its controls disabled and "Connecting…"
// showing.
AccountDialog::AccountDialog(Setup setup, QWidget *parent)
    : QDialog(parent)
    , m_setup(std::move(setup))
    , m_worker(std::make_unique<SerialWorker>())
{
    // Setup may arrive without a prompter; invite_clicked dereferences it, so a fallback is
    // required.
    if (!m_setup.prompter)
        m_setup.prompter = &default_prompter();
    setWindowTitle(QStringLiteral("Your Ombrine account"));
    setModal(true);
    setProperty("help_context", QStringLiteral("account.dialog"));
    resize(700, 680);
    setStyleSheet(QLatin1String(DIALOG_STYLE));

    auto *title = new QLabel(QStringLiteral("Your Ombrine account"));
    title->setObjectName(QStringLiteral("title"));
    auto *subtitle = new QLabel(QStringLiteral("Use one Ombrine account across Ombrine Write and Ombrine Read. Sign in "
                                               "once to access your connected Ombrine features."));
    subtitle->setWordWrap(true);
    subtitle->setObjectName(QStringLiteral("hint"));
    status = new QLabel(QString::fromUtf8(START_STATUS));
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);
    // Plain text, so messages from request errors are never interpreted as rich text markup.
    status->setTextFormat(Qt::PlainText);
    status->setAccessibleName(QStringLiteral("Account status"));

    QVBoxLayout *sign_in_layout = nullptr;
    QFrame *sign_in_card = card(QStringLiteral("Ombrine account"),
        QStringLiteral("Sign in to your existing account or create a new one."), sign_in_layout);
    email = field(QStringLiteral("Email"));
    password = field(QStringLiteral("Password"));
    password->setEchoMode(QLineEdit::Password);
    confirm = field(QStringLiteral("Confirm password"));
    confirm->setEchoMode(QLineEdit::Password);
    // The confirm field and the requirements list appear only in create mode; set_create_mode
    // toggles both together.
    confirm->hide();
    requirements = new QLabel(QString::fromUtf8(REQUIREMENTS));
    requirements->setObjectName(QStringLiteral("hint"));
    requirements->hide();
    show_password = new QCheckBox(QStringLiteral("Show password"));
    sign_in_button = new QPushButton(QStringLiteral("Sign in"));
    create_button = new QPushButton(QStringLiteral("Create account"));
    verify_button = new QPushButton(QStringLiteral("Send verification email"));
    refresh_button = new QPushButton(QStringLiteral("Refresh account"));
    forgot_button = new QPushButton(QStringLiteral("Forgot password?"));
    forgot_button->setObjectName(QStringLiteral("quiet"));
    forgot_button->setCursor(Qt::PointingHandCursor);
    sign_in_layout->addWidget(email);
    sign_in_layout->addWidget(password);
    sign_in_layout->addWidget(confirm);
    sign_in_layout->addWidget(requirements);
    sign_in_layout->addWidget(show_password);
    auto *primary_row = new QHBoxLayout;
    primary_row->addWidget(sign_in_button);
    primary_row->addWidget(create_button);
    primary_row->addStretch(1);
    sign_in_layout->addLayout(primary_row);
    auto *secondary_row = new QHBoxLayout;
    secondary_row->addWidget(verify_button);
    secondary_row->addWidget(refresh_button);
    secondary_row->addStretch(1);
    sign_in_layout->addLayout(secondary_row);
    sign_in_layout->addWidget(forgot_button, 0, Qt::AlignLeft);

    QVBoxLayout *invite_layout = nullptr;
    QFrame *invite_card = card(QStringLiteral("Invite a beta reader"),
        QStringLiteral("Create an invitation for the current document. The manuscript itself is still delivered "
                       "through Push to Reader."),
        invite_layout);
    reader_email = field(QStringLiteral("Beta reader email"));
    invite_button = new QPushButton(QStringLiteral("Invite to current document"));
    auto *invite_row = new QHBoxLayout;
    invite_row->addWidget(reader_email, 1);
    invite_row->addWidget(invite_button);
    invite_layout->addLayout(invite_row);

    sign_out_button = new QPushButton(QStringLiteral("Sign out"));
    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(sign_out_button);

    // Create mode adds rows: the dialog grows rather than squeezing them.
    for (QWidget *row : std::initializer_list<QWidget *> { status, requirements, forgot_button, subtitle })
        row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("accountPage"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setMinimumWidth(660); // the layout sets the dialog's minimum from its page
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Stops the dialog from shrinking below the page's minimum. Together with the Minimum size
    // policy above, rows revealed by create mode enlarge the window instead of compressing it.
    outer->setSizeConstraint(QLayout::SetMinimumSize);
    outer->addWidget(page);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 20, 24, 18);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    layout->addWidget(status);
    layout->addWidget(sign_in_card);
    layout->addWidget(invite_card);
    layout->addStretch(1);
    layout->addLayout(footer);

    // Return belongs to the fields, never to a default button.
    for (QPushButton *button :
        { sign_in_button, create_button, verify_button, refresh_button, forgot_button, invite_button, sign_out_button })
        button->setAutoDefault(false);
    // Sign-in starts as the highlighted button; set_create_mode moves the highlight back and
    // forth.
    make_primary(sign_in_button);
    // The tab order includes confirm even while it is hidden; Qt skips hidden widgets when moving
    // focus.
    QWidget *order[] = { email, password, confirm, show_password, sign_in_button, create_button, verify_button,
        refresh_button, forgot_button, reader_email, invite_button, sign_out_button };
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Both password fields follow the checkbox, so the confirm field never shows a different echo
    // mode from the password.
    connect(show_password, &QCheckBox::toggled, this, [this](bool shown) {
        const QLineEdit::EchoMode mode = shown ? QLineEdit::Normal : QLineEdit::Password;
        password->setEchoMode(mode);
        confirm->setEchoMode(mode);
    });
    connect(sign_in_button, &QPushButton::clicked, this, &AccountDialog::sign_in_clicked);
    connect(create_button, &QPushButton::clicked, this, &AccountDialog::create_clicked);
    // Verification returns no profile, so finish leaves m_profile and the email field untouched.
    // Refresh returns a profile, which finish then stores and displays.
    connect(verify_button, &QPushButton::clicked, this, [this] {
        run(
            [](OmbrineAccountClient &client) -> std::optional<Json> {
                client.send_verification();
                return std::nullopt;
            },
            QStringLiteral("Verification email sent."));
    });
    connect(refresh_button, &QPushButton::clicked, this, [this] {
        run([](OmbrineAccountClient &client) -> std::optional<Json> { return client.profile(); },
            QStringLiteral("Account refreshed."));
    });
    connect(forgot_button, &QPushButton::clicked, this, &AccountDialog::forgot_clicked);
    connect(invite_button, &QPushButton::clicked, this, &AccountDialog::invite_clicked);
    connect(sign_out_button, &QPushButton::clicked, this, &AccountDialog::sign_out_clicked);
    // Return in the credential fields goes to primary_clicked, so it submits whichever action the
    // current mode highlights.
    for (QLineEdit *edit : { email, password, confirm })
        connect(edit, &QLineEdit::returnPressed, this, &AccountDialog::primary_clicked);
    connect(reader_email, &QLineEdit::returnPressed, this, &AccountDialog::invite_clicked);

    // Created stopped: run starts it and finish stops it, so it only ticks while a request is
    // outstanding. The interval defaults to 100 ms in Setup.
    m_poll = new QTimer(this);
    m_poll->setInterval(m_setup.poll);
    connect(m_poll, &QTimer::timeout, this, &AccountDialog::poll);

    if (m_setup.client->signed_in()) {
        run([](OmbrineAccountClient &client) -> std::optional<Json> { return client.profile(); },
            QStringLiteral("Account restored."));
    }
}

// A second retire_worker after done returns immediately, because done has already reset or
// released m_worker.
AccountDialog::~AccountDialog() { retire_worker(); }

// An idle worker is destroyed in place. A busy one has the shared cancel flag raised and is handed
// to release_without_waiting. Either way m_worker ends up null, which makes every later run a
// no-op.
void AccountDialog::retire_worker()
{
    if (!m_worker)
        return;
    // An idle worker is joined here, while the application is whole; only a request
    // still on the wire is cancelled and left to finish on its own.
    if (!m_task.valid() || m_task.ready()) {
        m_worker.reset();
        return;
    }
    // The flag is optional in Setup; only show_account_dialog fills it in.
    if (m_setup.cancelled)
        m_setup.cancelled->store(true);
    SerialWorker::release_without_waiting(std::move(m_worker));
}

// Changing the object name alone does not restyle a widget. Unpolish and polish make the
// stylesheet re-evaluate the #primary selector for both buttons. Exactly one of the two is named
// primary afterwards.
void AccountDialog::make_primary(QPushButton *button)
{
    for (QPushButton *each : { sign_in_button, create_button }) {
        each->setObjectName(each == button ? QStringLiteral("primary") : QString());
        each->style()->unpolish(each);
        each->style()->polish(each);
    }
}

// m_create decides what primary_clicked, sign_in_clicked and create_clicked do. Leaving create
// mode clears the confirm field so a stale confirmation cannot carry over. Both branches overwrite
// the status text.
void AccountDialog::set_create_mode(bool create)
{
    m_create = create;
    confirm->setVisible(create);
    requirements->setVisible(create);
    if (create) {
        sign_in_button->setText(QStringLiteral("Back to sign in"));
        create_button->setText(QStringLiteral("Create my account"));
        make_primary(create_button);
        status->setText(
            QStringLiteral("Create your Ombrine account. Use a password that meets the requirements below."));
    } else {
        confirm->clear();
        sign_in_button->setText(QStringLiteral("Sign in"));
        create_button->setText(QStringLiteral("Create account"));
        make_primary(sign_in_button);
        status->setText(QStringLiteral("Sign in to your Ombrine account."));
    }
}

void AccountDialog::primary_clicked()
{
    if (m_create)
        create_clicked();
    else
        sign_in_clicked();
}

// Checks run in order: email presence after trimming, password presence, then only when creating
// the strength rules and the match with confirm. For example, "short" passes for sign-in but
// returns the length message when creating. The email format is not checked.
QString AccountDialog::credentials_problem(bool creating) const
{
    if (email->text().trimmed().isEmpty())
        return QStringLiteral("Enter your email address.");
    if (password->text().isEmpty())
        return creating ? QStringLiteral("Enter a password.") : QStringLiteral("Enter your password.");
    if (!creating)
        return {};
    if (const QString problem = password_problem(password->text()); !problem.isEmpty())
        return problem;
    if (confirm->text() != password->text())
        return QStringLiteral("Passwords do not match. Please enter the same password twice.");
    return {};
}

// In create mode this button reads "Back to sign in", so a click only leaves the mode. The lambda
// captures copies of the field texts, so the worker never reads widgets and finish can clear them
// safely.
void AccountDialog::sign_in_clicked()
{
    if (pending())
        return;
    if (m_create) {
        set_create_mode(false);
        return;
    }
    if (const QString problem = credentials_problem(false); !problem.isEmpty()) {
        status->setText(problem);
        return;
    }
    run([address = email->text(), secret = password->text()](
            OmbrineAccountClient &client) -> std::optional<Json> { return client.sign_in(address, secret, false); },
        QStringLiteral("Signed in."));
}

// The first click only enters create mode. The second validates all fields and calls sign_in with
// true where sign_in_clicked passes false.
void AccountDialog::create_clicked()
{
    if (pending())
        return;
    if (!m_create) {
        set_create_mode(true);
        return;
    }
    if (const QString problem = credentials_problem(true); !problem.isEmpty()) {
        status->setText(problem);
        return;
    }
    run([address = email->text(), secret = password->text()](
            OmbrineAccountClient &client) -> std::optional<Json> { return client.sign_in(address, secret, true); },
        QStringLiteral("Account created. Check your inbox to verify your email."));
}

// Needs only the email field; the password is ignored. The success text is identical whether or
// not the address has an account.
void AccountDialog::forgot_clicked()
{
    if (pending())
        return;
    if (email->text().trimmed().isEmpty()) {
        status->setText(QStringLiteral("Enter your email address first."));
        return;
    }
    run(
        [address = email->text()](OmbrineAccountClient &client) -> std::optional<Json> {
            client.reset_password(address);
            return std::nullopt;
        },
        QStringLiteral("If that address has an account, check its inbox for a reset link."));
}

// Invitations need a stored profile whose account has emailVerified equal to JSON true. A missing
// member, or a value such as the string "true", counts as unverified. The user must then confirm
// through the prompter, and any answer other than Ok stops here.
void AccountDialog::invite_clicked()
{
    if (pending())
        return;
    const Json *account = account_of(m_profile);
    if (!account || value_or(*account, "emailVerified", Json(false)) != Json(true)) {
        status->setText(QStringLiteral("Sign in and verify your email before inviting a beta reader."));
        return;
    }
    const QString address = reader_email->text().trimmed();
    if (address.isEmpty()) {
        status->setText(QStringLiteral("Enter the beta reader’s email address."));
        return;
    }
    const QString question = QStringLiteral("Create an invitation for %1 to read “%2”?\nThe manuscript itself is still "
                                            "sent through Push to Reader.")
                                 .arg(address, m_setup.document_title);
    const QMessageBox::StandardButton answer = m_setup.prompter->ask(this, QMessageBox::Question,
        QStringLiteral("Invite beta reader"), question, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    if (answer != QMessageBox::Ok)
        return;
    // The document id and title are captured by value from Setup, so the request does not depend
    // on the dialog outliving it.
    run(
        [address, id = m_setup.document_id, title = m_setup.document_title](
            OmbrineAccountClient &client) -> std::optional<Json> {
            client.invite(address, id, title);
            return std::nullopt;
        },
        QStringLiteral(
            "Invitation saved. It appears after the reader verifies that email and refreshes their account."));
}

// The profile is dropped before the request starts, so invitations stay blocked even if sign-out
// later fails. Because sign_out returns no profile, finish does not restore it.
void AccountDialog::sign_out_clicked()
{
    if (pending())
        return;
    m_profile.reset();
    run(
        [](OmbrineAccountClient &client) -> std::optional<Json> {
            client.sign_out();
            return std::nullopt;
        },
        QStringLiteral("Signed out. Your documents and Reader connections are unchanged."));
}

// Ignored while another request is pending or after the worker is retired, so at most one task
// exists at a time. m_success is kept for finish, which prepends it to any profile details.
void AccountDialog::run(Work work, const QString &success)
{
    if (pending() || !m_worker)
        return;
    m_success = success;
    set_controls_enabled(false);
    status->setText(QStringLiteral("Connecting…"));
    // The task shares the client: after the dialog has gone it still has one.
    m_task = m_worker->submit([client = m_setup.client, work = std::move(work)]() -> Outcome {
        // AccountError passes through unchanged. Any other std::exception becomes a generic
        // AccountError, so the failed task always carries a message finish can show.
        Outcome outcome;
        try {
            outcome.profile = work(*client);
        } catch (const AccountError &) {
            throw;
        } catch (const std::exception &) {
            throw AccountError("Could not complete the account request. Please retry.");
        }
        // Read on the worker after the request, so the status line can warn when the vault keeps
        // credentials only in memory.
        outcome.memory_only = client->vault().memory_only();
        return outcome;
    });
    m_poll->start();
}

// The valid() test matters because done clears m_task while the timer may still deliver a queued
// tick.
void AccountDialog::poll()
{
    if (m_task.valid() && m_task.ready())
        finish();
}

// The task is copied and m_task cleared first, so pending() is false while the outcome is applied
// and the next click can start a request. Passwords are cleared on both success and failure. Any
// failure, even of a verification or invite request, forgets the stored profile, so invitations
// stay disabled until a profile request succeeds.
void AccountDialog::finish()
{
    m_poll->stop();
    const Task<Outcome> task = m_task;
    m_task = {};
    set_controls_enabled(true);
    password->clear();
    confirm->clear();
    if (task.failed()) {
        m_profile.reset();
        status->setText(task.error());
        return;
    }
    const Outcome outcome = task.get();
    QString text = m_success;
    // Only sign-in, creation, refresh and restore return a profile; the other requests show
    // m_success alone.
    if (outcome.profile) {
        if (m_create)
            set_create_mode(false); // the account exists now: signing in is what remains
        m_profile = outcome.profile;
        const Json *account = account_of(m_profile);
        // When the account's email is a string, it replaces the field text and is used in the
        // "Signed in as" line.
        const Json address = account ? value_or(*account, "email", Json("")) : Json("");
        if (address.is_string())
            email->setText(QString::fromStdString(address.get<std::string>()));
        // The same exact-true test as invite_clicked. For example, a successful refresh of a
        // verified account reads "Account refreshed." then "Signed in as …. Email verified. Your
        // Ombrine account is ready."
        const bool verified = account && value_or(*account, "emailVerified", Json(false)) == Json(true);
        text += QStringLiteral("\nSigned in as %1. ").arg(email->text())
            + (verified ? QStringLiteral("Email verified. Your Ombrine account is ready.")
                        : QStringLiteral("Check your inbox and verify your email, then choose Refresh account."));
    }
    if (outcome.memory_only)
        text += QStringLiteral("\n") + QString::fromUtf8(account_text::NOT_SAVED_SECURELY);
    status->setText(text);
    // accept goes through done, which copies the profile into m_result under the same readiness
    // test.
    if (outcome.profile && m_setup.return_authenticated && publishing_account_ready(*m_profile))
        accept();
}

// The same twelve widgets as the tab order, so nothing interactive stays enabled during a request.
void AccountDialog::set_controls_enabled(bool enabled)
{
    for (QWidget *control :
        std::initializer_list<QWidget *> { email, password, confirm, show_password, sign_in_button, create_button,
            verify_button, refresh_button, forgot_button, reader_email, invite_button, sign_out_button })
        control->setEnabled(enabled);
}

// Empty unless done ran with Accepted and a publishing-ready profile.
std::optional<Json> AccountDialog::authenticated_profile() const
{
    return m_result;
}

// m_result is recomputed on every close, so a rejected close leaves it empty. Stopping the timer,
// retiring the worker and dropping the task mean a late result is never read. The base done runs
// last, after this state is settled.
void AccountDialog::done(int result)
{
    m_result.reset();
    if (result == QDialog::Accepted && m_profile && publishing_account_ready(*m_profile))
        m_result = m_profile;
    m_poll->stop();
    retire_worker();
    m_task = {};
    QDialog::done(result);
}

// Walks up the parent chain to the first MainWindow. Without one it uses the default prompter and
// the application's local data location, and leaves the document id and title empty. The title
// falls back to the session's title when the manifest has none or an empty one.
std::optional<Json> show_account_dialog(QWidget *parent, const QString &root, bool return_authenticated)
{
    MainWindow *window = nullptr;
    for (QWidget *each = parent; each && !window; each = each->parentWidget())
        window = qobject_cast<MainWindow *>(each);
    Prompter &prompter = window ? window->prompter() : default_prompter();
    const QString location
        = window ? window->location : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    AccountDialog::Setup setup;
    // The same flag goes to the dialog through Setup and to the client through its options, so
    // retire_worker's store is seen by the client.
    setup.cancelled = std::make_shared<std::atomic_bool>(false);
    setup.prompter = &prompter;
    setup.return_authenticated = return_authenticated;
    if (window) {
        const Json id = value_or(window->project().manifest, "projectId", Json(""));
        setup.document_id = id.is_string() ? id.get<std::string>() : std::string();
        const Json title = value_or(window->project().manifest, "title", Json(""));
        setup.document_title = title.is_string() && !title.get<std::string>().empty()
            ? QString::fromStdString(title.get<std::string>())
            : window->session->title();
    }
    // If the client cannot be built, the user is told through the prompter and no dialog is shown.
    try {
        OmbrineAccountClient::Options options;
        options.cancelled = setup.cancelled;
        setup.client = make_account_client(root, location, options);
    } catch (const AccountError &error) {
        prompter.information(parent, QStringLiteral("Ombrine account"), error.message());
        return std::nullopt;
    } catch (const std::exception &) {
        prompter.information(parent, QStringLiteral("Ombrine account"), QString::fromUtf8(account_text::NOT_AVAILABLE));
        return std::nullopt;
    }
    AccountDialog dialog(std::move(setup), parent);
    prompter.run(dialog);
    // Without return_authenticated, nothing is returned even when the dialog was accepted.
    if (!return_authenticated)
        return std::nullopt;
    return dialog.authenticated_profile();
}

// The account command from the window: uses the application root and discards the result.
void open_account_dialog(MainWindow &window)
{
    show_account_dialog(&window, application_root(), false);
}

} // namespace ombrine
