/*
 * Tests the password rules and AccountDialog against a fake HTTPS server, a scripted prompter and
 * a fake vault protector. Each fixture test opens a fresh dialog on its own temporary vault file
 * and drives it through its buttons and fields. It then checks the status text, the requests the
 * server saw and what the vault holds afterwards. The window tests open the same dialog from
 * MainWindow with settings written into a private config directory. They change environment
 * variables in SetUp and in the test bodies and restore them in TearDown.
 */
#include "accounts/account_error.h"
#include "app/account_dialog.h"
#include "app_fixture.h"
#include "fake_account_service.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::test;
using namespace std::chrono_literals;

namespace {

// An empty problem string means password_problem accepts the password.
struct PasswordCase
{
    const char *name;
    const char *password;
    const char *problem;
};

// The value also has an uppercase letter, a lowercase letter and a digit, so length is the only
// rule it can break.
const std::string TOO_LONG = std::string("Aa1") + std::string(126, 'a'); // 129 characters

class PasswordRules : public ::testing::TestWithParam<PasswordCase>
{
};

// The expected message is the one for the first rule that fails, in the order length, uppercase,
// lowercase, digit; "abcdefgh12" is long enough, so its uppercase rule is reported.
TEST_P(PasswordRules, FirstBrokenRuleWins)
{
    EXPECT_EQ(password_problem(QString::fromUtf8(GetParam().password)), QString::fromUtf8(GetParam().problem));
}

// "Éé1234567" is 11 bytes in UTF-8 but 9 characters, so it is too short, which shows length counts
// characters, not bytes; the last two cases show that letters and digits from other scripts
// satisfy the case and number rules.
INSTANTIATE_TEST_SUITE_P(Cases, PasswordRules,
    ::testing::Values(PasswordCase { "Good", "Winter2024x", "" },
        PasswordCase { "TooShort", "Ab1", "Password must be at least 10 characters long." },
        PasswordCase { "NineWithAccents", "Éé1234567", "Password must be at least 10 characters long." },
        PasswordCase { "TooLong", TOO_LONG.c_str(), "Password cannot be longer than 128 characters." },
        PasswordCase { "LowerCaseAndDigits", "abcdefgh12", "Password must contain at least one uppercase letter." },
        PasswordCase { "NoLowerCase", "ABCDEFGH12", "Password must contain at least one lowercase letter." },
        PasswordCase { "NoDigit", "Abcdefghij", "Password must contain at least one number." },
        PasswordCase { "UnicodeLettersAndDigits", "Ωmega straße ٣", "" },
        PasswordCase { "ArabicDigitCounts", "Abcdefghi٣", "" }),
    [](const auto &info) { return std::string(info.param.name); });

// Every member is rebuilt for each test, so server scripts, prompter answers and vault contents
// never carry over between tests.
class AccountDialogTest : public ::testing::Test
{
protected:
    FakeHttpsServer server;
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    // The dialog's vault and stored() share this protector, so stored() can read back what the
    // dialog sealed.
    std::shared_ptr<FakeProtector> protector = std::make_shared<FakeProtector>();
    // The accounts subdirectory is not created here, so the file exists only once something saves
    // to it.
    QString vault_file = dir.filePath("accounts/vault.dat");

    // Builds the whole chain (client, vault, prompter, document) the way a caller would;
    // return_authenticated asks the dialog to close itself as soon as a ready account is known.
    std::unique_ptr<AccountDialog> open(bool return_authenticated = false)
    {
        AccountDialog::Setup setup;
        setup.cancelled = std::make_shared<std::atomic_bool>(false);
        OmbrineAccountClient::Options options;
        // The same atomic flag goes to the dialog setup and to the client options, so a cancel set
        // through one is seen by the other.
        options.cancelled = setup.cancelled;
        setup.client = std::make_shared<OmbrineAccountClient>(
            account_config(server), std::make_shared<AccountVault>(vault_file, protector), options);
        setup.prompter = &prompter;
        setup.document_id = "doc-1";
        setup.document_title = QStringLiteral("Winter Book");
        setup.return_authenticated = return_authenticated;
        auto dialog = std::make_unique<AccountDialog>(setup);
        // The dialog is shown and made active because isVisible() stays false for widgets of an
        // unshown window and key clicks need a focused window.
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        return dialog;
    }
    // Waits up to 15 s until no request is pending; it returns false on timeout so callers can
    // assert on it.
    static bool settle(const AccountDialog &dialog)
    {
        return wait_until([&] { return !dialog.pending(); }, 15000);
    }
    // The default address is mixed case on purpose; later checks expect the lowercased form back
    // from the dialog.
    static void sign_in(AccountDialog &dialog, const QString &email = QStringLiteral("Writer@Example.com"))
    {
        dialog.email->setText(email);
        dialog.password->setText(QStringLiteral("Winter2024x"));
        QTest::mouseClick(dialog.sign_in_button, Qt::LeftButton);
        // As a fatal assertion in a void helper, a failure here ends only this helper, not the
        // calling test.
        ASSERT_TRUE(settle(dialog));
    }
    // Reads through a new vault on the same file, so it sees only what was written to disk.
    std::optional<std::string> stored() { return AccountVault(vault_file, protector).load(); }
};

TEST_F(AccountDialogTest, OpensSignedOutWithTheSignInCard)
{
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Your Ombrine account"));
    EXPECT_EQ(dialog->status->text(),
        QStringLiteral(
            "Sign in or create an account. Once your email is verified, your Ombrine account is ready to use."));
    // Width is a lower bound only, so the layout may grow without breaking the test.
    EXPECT_GE(dialog->minimumWidth(), 660);
    EXPECT_FALSE(dialog->confirm->isVisible());
    EXPECT_FALSE(dialog->requirements->isVisible());
    EXPECT_EQ(dialog->sign_in_button->objectName(), QStringLiteral("primary"));
    EXPECT_FALSE(dialog->pending());
    // Opening with an empty vault must not reach the server at all.
    EXPECT_TRUE(server.requests().isEmpty());
}

// The first click on create only switches to create mode; "Back to sign in" leaves that mode and
// clears the confirm field.
TEST_F(AccountDialogTest, CreateAccountOnlySwitchesModesUntilAskedToCreate)
{
    auto dialog = open();
    QTest::mouseClick(dialog->create_button, Qt::LeftButton);
    EXPECT_TRUE(dialog->create_mode());
    EXPECT_TRUE(dialog->confirm->isVisible());
    EXPECT_TRUE(dialog->requirements->isVisible());
    EXPECT_EQ(dialog->sign_in_button->text(), QStringLiteral("Back to sign in"));
    EXPECT_EQ(dialog->create_button->text(), QStringLiteral("Create my account"));
    EXPECT_EQ(dialog->create_button->objectName(), QStringLiteral("primary"));
    EXPECT_EQ(dialog->status->text(),
        QStringLiteral("Create your Ombrine account. Use a password that meets the requirements below."));

    dialog->confirm->setText(QStringLiteral("typed"));
    QTest::mouseClick(dialog->sign_in_button, Qt::LeftButton);
    EXPECT_FALSE(dialog->create_mode());
    EXPECT_TRUE(dialog->confirm->text().isEmpty());
    EXPECT_EQ(dialog->sign_in_button->text(), QStringLiteral("Sign in"));
    EXPECT_EQ(dialog->status->text(), QStringLiteral("Sign in to your Ombrine account."));
    // The short wait lets a stray request reach the server before checking that none came.
    QTest::qWait(150);
    EXPECT_TRUE(server.requests().isEmpty());
}

// Validation runs in order: email, then password present, then strength, then match, and stops at
// the first failure without sending anything.
TEST_F(AccountDialogTest, AWeakOrMismatchedPasswordSendsNothing)
{
    auto dialog = open();
    QTest::mouseClick(dialog->create_button, Qt::LeftButton);
    // The first click enters create mode, so only this second click validates the empty form.
    QTest::mouseClick(dialog->create_button, Qt::LeftButton);
    EXPECT_EQ(dialog->status->text(), QStringLiteral("Enter your email address."));
    dialog->email->setText(QStringLiteral("new@example.com"));
    QTest::mouseClick(dialog->create_button, Qt::LeftButton);
    EXPECT_EQ(dialog->status->text(), QStringLiteral("Enter a password."));
    dialog->password->setText(QStringLiteral("abcdefgh12"));
    dialog->confirm->setText(QStringLiteral("abcdefgh12"));
    QTest::mouseClick(dialog->create_button, Qt::LeftButton);
    EXPECT_EQ(dialog->status->text(), QStringLiteral("Password must contain at least one uppercase letter."));
    // Only the password changes, so it now passes the strength rules but no longer matches the
    // confirm field.
    dialog->password->setText(QStringLiteral("Abcdefgh12"));
    QTest::mouseClick(dialog->create_button, Qt::LeftButton);
    EXPECT_EQ(dialog->status->text(), QStringLiteral("Passwords do not match. Please enter the same password twice."));
    QTest::qWait(150);
    EXPECT_FALSE(dialog->pending());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AccountDialogTest, CreatingAnAccountSignsInAndAsksForVerification)
{
    // An unverified account makes the dialog ask for verification instead of reporting a ready
    // account.
    Json unverified = verified_account("new@example.com");
    unverified["emailVerified"] = false;
    script_signed_in_account(server, unverified);
    auto dialog = open();
    QTest::mouseClick(dialog->create_button, Qt::LeftButton);
    dialog->email->setText(QStringLiteral(" New@Example.com"));
    dialog->password->setText(QStringLiteral("Winter2024x"));
    dialog->confirm->setText(QStringLiteral("Winter2024x"));
    QTest::mouseClick(dialog->create_button, Qt::LeftButton);
    ASSERT_TRUE(settle(*dialog));
    EXPECT_EQ(dialog->status->text(),
        QStringLiteral("Account created. Check your inbox to verify your email.\nSigned in as "
                       "new@example.com. Check your inbox and verify your email, then "
                       "choose Refresh account."));
    // Creating the account sends exactly one verification email request.
    EXPECT_EQ(server.count(QStringLiteral("/v1/accounts:sendOobCode")), 1);
    EXPECT_TRUE(dialog->password->text().isEmpty());
    EXPECT_TRUE(dialog->confirm->text().isEmpty());
}

// The 600 ms delay holds the sign-in answer, so the disabled controls and repeated clicks can be
// checked while the request is in flight.
TEST_F(AccountDialogTest, SigningInDisablesEverythingUntilTheAnswerAndSendsOneRequest)
{
    script_signed_in_account(server, verified_account());
    FakeResponse held = FakeResponse::json(Json { { "refreshToken", "R0" } });
    held.delay_ms = 600;
    server.answer("POST", QStringLiteral("/v1/accounts:signInWithPassword"), held);
    auto dialog = open();
    dialog->email->setText(QStringLiteral("Writer@Example.com"));
    dialog->password->setText(QStringLiteral("Winter2024x"));
    QTest::mouseClick(dialog->sign_in_button, Qt::LeftButton);
    EXPECT_EQ(dialog->status->text(), QStringLiteral("Connecting…"));
    // Every control that could start another request is disabled, including refresh and invite.
    for (QWidget *control : std::initializer_list<QWidget *> { dialog->email, dialog->password, dialog->sign_in_button,
             dialog->create_button, dialog->refresh_button, dialog->invite_button, dialog->sign_out_button })
        EXPECT_FALSE(control->isEnabled());
    // Fifteen more clicks, including programmatic ones, must not add a single request.
    for (int i = 0; i < 5; ++i) {
        QTest::mouseClick(dialog->sign_in_button, Qt::LeftButton);
        QTest::mouseClick(dialog->refresh_button, Qt::LeftButton);
        dialog->sign_in_button->click();
    }
    ASSERT_TRUE(settle(*dialog));
    EXPECT_EQ(server.count(QStringLiteral("/v1/accounts:signInWithPassword")), 1);
    EXPECT_EQ(server.count(QStringLiteral("/v1/account")), 1);
    EXPECT_EQ(dialog->status->text(),
        QStringLiteral("Signed in.\nSigned in as writer@example.com. Email verified. Your Ombrine account is ready."));
    // The email field is rewritten in the lowercase form the account uses.
    EXPECT_EQ(dialog->email->text(), QStringLiteral("writer@example.com"));
    EXPECT_TRUE(dialog->password->text().isEmpty());
    EXPECT_TRUE(dialog->sign_in_button->isEnabled());
    // The vault holds R1 rather than the R0 in the sign-in answer, so the saved token is not taken
    // from that reply.
    EXPECT_EQ(stored(), "R1");
}

// The answer is held for 5 s so the dialog can be closed and destroyed while the request is still
// open.
TEST_F(AccountDialogTest, ClosingDuringAHeldRequestChangesNothingLater)
{
    script_signed_in_account(server, verified_account());
    FakeResponse held = FakeResponse::json(Json { { "refreshToken", "R0" } });
    held.delay_ms = 5000;
    server.answer("POST", QStringLiteral("/v1/accounts:signInWithPassword"), held);
    auto dialog = open();
    dialog->email->setText(QStringLiteral("writer@example.com"));
    dialog->password->setText(QStringLiteral("Winter2024x"));
    QTest::mouseClick(dialog->sign_in_button, Qt::LeftButton);
    // Waits until the request has reached the server, so the close happens mid-request rather than
    // before sending.
    ASSERT_TRUE(server.wait_for_requests(1));
    dialog->reject();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->authenticated_profile(), std::nullopt);
    dialog.reset();
    // 5600 ms passes the 5000 ms delay, so any late handling of the answer would already have
    // written the vault or sent more requests.
    QTest::qWait(5600); // past the held answer
    EXPECT_FALSE(QFile::exists(vault_file));
    EXPECT_EQ(server.requests().size(), 1) << "no exchange or profile request followed";
}

// A token saved before opening makes the dialog restore the account without any typing; with
// return_authenticated it accepts and closes itself.
TEST_F(AccountDialogTest, AStoredTokenRestoresTheAccountAndReturnsItWhenReady)
{
    script_signed_in_account(server, verified_account());
    AccountVault(vault_file, protector).save(std::string("R0"));
    auto dialog = open(true);
    ASSERT_TRUE(wait_until([&] { return !dialog->isVisible(); }, 15000));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The returned profile wraps the server's account object under the key "account".
    EXPECT_EQ(dialog->authenticated_profile(), Json({ { "account", verified_account() } }));
    EXPECT_TRUE(
        dialog->status->text().startsWith(QStringLiteral("Account restored.\nSigned in as writer@example.com.")));
}

// A debugOverride account signs in and has a current profile, but the dialog neither closes itself
// nor returns it, even when accepted.
TEST_F(AccountDialogTest, AnAccountWithADebugOverrideIsNeverReturnedAsReady)
{
    Json debug = verified_account();
    debug["debugOverride"] = true;
    script_signed_in_account(server, debug);
    auto dialog = open(true);
    sign_in(*dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->current_profile().has_value());
    dialog->accept();
    EXPECT_EQ(dialog->authenticated_profile(), std::nullopt);
}

// A 500 on the profile refresh clears the current profile, so invite then refuses locally and no
// confirmation is shown.
TEST_F(AccountDialogTest, AFailedRefreshForgetsTheProfileSoInvitingAsksToSignInAgain)
{
    script_signed_in_account(server, verified_account());
    auto dialog = open();
    sign_in(*dialog);
    server.answer("GET", QStringLiteral("/v1/account"), FakeResponse::json(Json {}, 500));
    QTest::mouseClick(dialog->refresh_button, Qt::LeftButton);
    ASSERT_TRUE(settle(*dialog));
    EXPECT_EQ(dialog->status->text(), QString::fromUtf8(account_text::UNAVAILABLE));
    EXPECT_FALSE(dialog->current_profile().has_value());
    dialog->reader_email->setText(QStringLiteral("reader@example.com"));
    QTest::mouseClick(dialog->invite_button, Qt::LeftButton);
    EXPECT_EQ(dialog->status->text(), QStringLiteral("Sign in and verify your email before inviting a beta reader."));
    EXPECT_TRUE(prompter.titles.isEmpty());
}

// An invitation needs a reader address and a confirmation; Cancel sends nothing, and only Ok sends
// the request.
TEST_F(AccountDialogTest, InvitationsAreConfirmedFirstAndCarryTheDocument)
{
    script_signed_in_account(server, verified_account());
    server.answer("POST", QStringLiteral("/v1/invitations"), FakeResponse::json(Json { { "invitationId", "i-1" } }));
    auto dialog = open();
    sign_in(*dialog);
    QTest::mouseClick(dialog->invite_button, Qt::LeftButton);
    EXPECT_EQ(dialog->status->text(), QStringLiteral("Enter the beta reader’s email address."));

    // The confirmation text keeps the address as typed, without spaces, while the request body
    // carries it lowercased.
    dialog->reader_email->setText(QStringLiteral(" Reader@Example.com "));
    prompter.answers = { QMessageBox::Cancel };
    QTest::mouseClick(dialog->invite_button, Qt::LeftButton);
    ASSERT_EQ(prompter.titles, QStringList({ "Invite beta reader" }));
    EXPECT_EQ(prompter.texts.first(),
        QStringLiteral("Create an invitation for Reader@Example.com to read “Winter Book”?\n"
                       "The manuscript itself is still sent through Push to Reader."));
    QTest::qWait(150);
    EXPECT_EQ(server.count(QStringLiteral("/v1/invitations")), 0);

    prompter.answers = { QMessageBox::Ok };
    // Return in the reader field starts the invite just as the button does.
    QTest::keyClick(dialog->reader_email, Qt::Key_Return);
    ASSERT_TRUE(settle(*dialog));
    EXPECT_EQ(dialog->status->text(),
        QStringLiteral("Invitation saved. It appears after the reader verifies that email "
                       "and refreshes their account."));
    EXPECT_EQ(server.requests().last().json(),
        Json({ { "email", "reader@example.com" }, { "documentId", "doc-1" }, { "documentTitle", "Winter Book" } }));
}

// Bytes the protector cannot open make the dialog delete the vault file and open signed out
// without contacting the server.
TEST_F(AccountDialogTest, AnUnreadableSavedAccountOpensSignedOutAndCanSignInAgain)
{
    script_signed_in_account(server, verified_account());
    QDir().mkpath(dir.filePath("accounts"));
    QFile damaged(vault_file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("sealed on another computer");
    damaged.close();
    auto dialog = open(true);
    ASSERT_TRUE(settle(*dialog));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->status->text(), QString::fromUtf8(account_text::VAULT_UNREADABLE));
    EXPECT_FALSE(QFile::exists(vault_file));
    EXPECT_TRUE(server.requests().isEmpty());
    sign_in(*dialog);
    // return_authenticated is still set, so a verified sign-in closes the dialog at once.
    EXPECT_FALSE(dialog->isVisible()) << "a ready account returns at once";
    EXPECT_EQ(stored(), "R1");
}

// Signing out deletes the vault and forgets the profile without any server request; the password
// reset needs an email and sends it lowercased.
TEST_F(AccountDialogTest, SigningOutAndPasswordResets)
{
    script_signed_in_account(server, verified_account());
    auto dialog = open();
    sign_in(*dialog);
    const int before = int(server.requests().size());
    QTest::mouseClick(dialog->sign_out_button, Qt::LeftButton);
    ASSERT_TRUE(settle(*dialog));
    EXPECT_EQ(
        dialog->status->text(), QStringLiteral("Signed out. Your documents and Reader connections are unchanged."));
    EXPECT_FALSE(QFile::exists(vault_file));
    EXPECT_FALSE(dialog->current_profile().has_value());
    EXPECT_EQ(server.requests().size(), before);

    dialog->email->clear();
    QTest::mouseClick(dialog->forgot_button, Qt::LeftButton);
    EXPECT_EQ(dialog->status->text(), QStringLiteral("Enter your email address first."));
    dialog->email->setText(QStringLiteral("Writer@Example.com"));
    QTest::mouseClick(dialog->forgot_button, Qt::LeftButton);
    ASSERT_TRUE(settle(*dialog));
    EXPECT_EQ(
        dialog->status->text(), QStringLiteral("If that address has an account, check its inbox for a reset link."));
    EXPECT_EQ(server.requests().last().json()["email"], "writer@example.com");
}

// Ten Tab presses must visit these eleven widgets in order; the confirm field is hidden in sign-in
// mode, so it is not in the chain.
TEST_F(AccountDialogTest, TabFollowsReadingOrderAndReturnPressesThePrimaryButton)
{
    script_signed_in_account(server, verified_account());
    auto dialog = open();
    dialog->email->setFocus();
    QList<QWidget *> visited { QApplication::focusWidget() };
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    const QList<QWidget *> expected { dialog->email, dialog->password, dialog->show_password, dialog->sign_in_button,
        dialog->create_button, dialog->verify_button, dialog->refresh_button, dialog->forgot_button,
        dialog->reader_email, dialog->invite_button, dialog->sign_out_button };
    EXPECT_EQ(visited, expected);

    dialog->email->setText(QStringLiteral("writer@example.com"));
    dialog->password->setText(QStringLiteral("Winter2024x"));
    // Return in the password field acts like the sign-in button.
    QTest::keyClick(dialog->password, Qt::Key_Return);
    ASSERT_TRUE(settle(*dialog));
    EXPECT_EQ(server.count(QStringLiteral("/v1/accounts:signInWithPassword")), 1);

    QTest::mouseClick(dialog->create_button, Qt::LeftButton);
    dialog->password->setText(QStringLiteral("short"));
    // In create mode Return in the confirm field runs validation; the short password is reported
    // before the empty confirm field mismatch.
    QTest::keyClick(dialog->confirm, Qt::Key_Return);
    EXPECT_EQ(dialog->status->text(), QStringLiteral("Password must be at least 10 characters long."));
    EXPECT_TRUE(dialog->isVisible()) << "Return never closes the dialog";
}

// The dialog as the window opens it, with this system's secure store.
class AccountWindowTest : public WindowTest
{
protected:
    FakeHttpsServer server;
    // The bus address is read when the fixture is built, so TearDown can put it back after a test
    // clears it.
    QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");

    // Points the app at a config directory holding settings for the fake server before any window
    // is made.
    void SetUp() override
    {
        write_account_settings(server, file("config"));
        qputenv("OMBRINE_CONFIG_DIR", file("config").toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("OMBRINE_CONFIG_DIR");
        // The address is restored only if it was set before; an unset address stays unset.
        if (!bus.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    }
};

TEST_F(AccountWindowTest, WithoutASecureStoreNothingIsStoredAndTheWriterIsTold)
{
    // Clearing the session bus address is how this test takes the secure store away.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    script_signed_in_account(server, verified_account());
    auto window = make_window();
    QString status;
    // Each queued function runs in place of the dialog's own loop; its return value becomes the
    // dialog's result.
    prompter.dialogs.push_back([&](QDialog &shown) {
        auto &dialog = dynamic_cast<AccountDialog &>(shown);
        dialog.email->setText(QStringLiteral("writer@example.com"));
        dialog.password->setText(QStringLiteral("Winter2024x"));
        QTest::mouseClick(dialog.sign_in_button, Qt::LeftButton);
        wait_until([&] { return !dialog.pending(); }, 15000);
        status = dialog.status->text();
        return int(QDialog::Rejected);
    });
    window->command(QStringLiteral("Ombrine account…"))->trigger();
    EXPECT_TRUE(status.startsWith(QStringLiteral("Signed in.\nSigned in as writer@example.com.")));
    EXPECT_TRUE(status.endsWith(QString::fromUtf8(account_text::NOT_SAVED_SECURELY))) << status.toStdString();
    // Neither visible nor hidden files may appear in the accounts directory.
    EXPECT_TRUE(QDir(location() + "/accounts").entryList(QDir::Files | QDir::Hidden).isEmpty());

    // The sign-in lasts for this run: the next dialog restores it from memory.
    prompter.dialogs.push_back([&](QDialog &shown) {
        auto &dialog = dynamic_cast<AccountDialog &>(shown);
        wait_until([&] { return !dialog.pending(); }, 15000);
        status = dialog.status->text();
        return int(QDialog::Rejected);
    });
    window->command(QStringLiteral("Ombrine account…"))->trigger();
    // The second dialog restores the account without typing, so the sign-in is kept in memory for
    // this run.
    EXPECT_TRUE(status.startsWith(QStringLiteral("Account restored."))) << status.toStdString();
}

// With an accounts URL on plain http, the command stays enabled but shows a message instead of
// opening the dialog.
TEST_F(AccountWindowTest, UnusableSettingsAreExplainedInsteadOfOpeningTheDialog)
{
    QFile settings(file("config/accounts.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(R"({"accountsUrl": "http://accounts.example", "firebaseApiKey": "k", "firebaseProjectId": "p"})");
    settings.close();
    auto window = make_window();
    EXPECT_TRUE(window->command(QStringLiteral("Ombrine account…"))->isEnabled());
    window->command(QStringLiteral("Ombrine account…"))->trigger();
    EXPECT_EQ(prompter.titles, QStringList({ "Ombrine account" }));
    EXPECT_EQ(prompter.texts, QStringList({ QString::fromUtf8(account_text::NOT_AVAILABLE) }));
}

} // namespace
