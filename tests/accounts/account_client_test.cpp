#include "accounts/account_client.h"
#include "accounts/account_error.h"
#include "accounts/account_vault.h"
#include "fake_account_service.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::test;
using namespace std::chrono_literals;

namespace {

class AccountClientTest : public ::testing::Test
{
protected:
    FakeHttpsServer server;
    QTemporaryDir dir;
    std::shared_ptr<FakeProtector> protector = std::make_shared<FakeProtector>();
    QString vault_file = dir.filePath("accounts/vault.dat");

    std::unique_ptr<OmbrineAccountClient> client(OmbrineAccountClient::Options options = {})
    {
        return std::make_unique<OmbrineAccountClient>(
            account_config(server), std::make_shared<AccountVault>(vault_file, protector), options);
    }
    std::optional<std::string> stored() { return AccountVault(vault_file, protector).load(); }
    void store(const std::string &token) { AccountVault(vault_file, protector).save(token); }
    QStringList paths() const
    {
        QStringList out;
        for (const FakeRequest &request : server.requests())
            out << QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
        return out;
    }
};

QString failure_of(const std::function<void()> &call)
{
    try {
        call();
    } catch (const AccountError &error) {
        return error.message();
    }
    return QStringLiteral("(no failure)");
}

TEST_F(AccountClientTest, SignInSendsNormalisedRequestsAndKeepsEachRotatedToken)
{
    script_signed_in_account(server, verified_account());
    auto accounts = client();
    const Json profile
        = accounts->sign_in(QStringLiteral("  Writer@Example.COM "), QStringLiteral("Pass word 1"), false);
    EXPECT_EQ(profile, Json({ { "account", verified_account() } }));
    ASSERT_EQ(paths(), QStringList({ "POST /v1/accounts:signInWithPassword", "POST /v1/token", "GET /v1/account" }));

    const QList<FakeRequest> sent = server.requests();
    EXPECT_EQ(sent[0].json(),
        Json({ { "email", "writer@example.com" }, { "password", "Pass word 1" }, { "returnSecureToken", true } }));
    EXPECT_TRUE(sent[0].target.endsWith("?key=key%2Fwith%2Bodd%3Dchars")) << sent[0].target.constData();
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    EXPECT_EQ(sent[0].header("user-agent"), "Ombrine-Write/0.1");
    EXPECT_TRUE(sent[0].header("authorization").isEmpty());
    EXPECT_EQ(sent[1].header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent[1].form().queryItemValue("grant_type"), QStringLiteral("refresh_token"));
    EXPECT_EQ(sent[1].form().queryItemValue("refresh_token"), QStringLiteral("R0"));
    EXPECT_EQ(sent[2].header("authorization"), "Bearer ID1-for-R0");
    EXPECT_EQ(stored(), "R1");

    accounts->profile();
    EXPECT_EQ(server.requests()[3].form().queryItemValue("refresh_token"), QStringLiteral("R1"));
    EXPECT_EQ(stored(), "R2") << "the vault holds the rotated token, not the one used";

    // A new client (a restart) continues from the rotated token.
    client()->profile();
    EXPECT_EQ(server.requests()[5].form().queryItemValue("refresh_token"), QStringLiteral("R2"));
}

TEST_F(AccountClientTest, CreatingAnAccountMailsTheVerificationWithAFreshIdToken)
{
    script_signed_in_account(server, verified_account());
    client()->sign_in(QStringLiteral("New@Example.com"), QStringLiteral("Abcdefghij1"), true);
    EXPECT_EQ(paths(),
        QStringList({ "POST /v1/accounts:signUp", "POST /v1/token", "POST /v1/accounts:sendOobCode", "POST /v1/token",
            "GET /v1/account" }));
    EXPECT_EQ(server.requests()[0].json()["email"], "new@example.com");
    EXPECT_EQ(server.requests()[2].json(), Json({ { "requestType", "VERIFY_EMAIL" }, { "idToken", "ID1-for-R0" } }));
    EXPECT_EQ(stored(), "R2");
}

TEST_F(AccountClientTest, PasswordResetAndInvitationsSendTrimmedLowerCaseAddresses)
{
    script_signed_in_account(server, verified_account());
    auto accounts = client();
    accounts->reset_password(QStringLiteral("  Someone@Example.ORG "));
    EXPECT_EQ(
        server.requests()[0].json(), Json({ { "requestType", "PASSWORD_RESET" }, { "email", "someone@example.org" } }));
    EXPECT_FALSE(QFile::exists(vault_file)) << "a reset needs no sign-in";

    store("R0");
    server.answer("POST", QStringLiteral("/v1/invitations"), FakeResponse::json(Json { { "invitationId", "i-1" } }));
    const Json answer
        = client()->invite(QStringLiteral(" Reader@Example.ORG"), "doc-1", QStringLiteral("Winter “Book”"));
    EXPECT_EQ(answer, Json({ { "invitationId", "i-1" } }));
    const FakeRequest invitation = server.requests().last();
    EXPECT_EQ(invitation.path, QStringLiteral("/v1/invitations"));
    EXPECT_EQ(invitation.json(),
        Json({ { "email", "reader@example.org" }, { "documentId", "doc-1" }, { "documentTitle", "Winter “Book”" } }));
    EXPECT_TRUE(invitation.header("authorization").startsWith("Bearer ID"));
}

TEST_F(AccountClientTest, SigningOutDeletesTheVaultAndSendsNothing)
{
    store("R0");
    auto accounts = client();
    EXPECT_TRUE(accounts->signed_in());
    accounts->sign_out();
    EXPECT_FALSE(QFile::exists(vault_file));
    EXPECT_FALSE(accounts->signed_in());
    EXPECT_EQ(failure_of([&] { accounts->profile(); }), QString::fromUtf8(account_text::SIGN_IN_FIRST));
    EXPECT_EQ(failure_of([&] { client()->profile(); }), QString::fromUtf8(account_text::SIGN_IN_FIRST));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AccountClientTest, AFailedExchangeLeavesTheVaultAsItWas)
{
    store("R0");
    server.answer("POST", QStringLiteral("/v1/token"),
        { FakeResponse::json(Json { { "refresh_token", "R1" } }), FakeResponse::json(Json { { "id_token", "ID" } }),
            FakeResponse::json(Json { { "error", { { "message", "TOKEN_EXPIRED" } } } }, 400) });
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_NE(failure_of([&] { client()->profile(); }), QStringLiteral("(no failure)"));
        EXPECT_EQ(stored(), "R0");
    }
    EXPECT_EQ(server.count(QStringLiteral("/v1/account")), 0);
}

TEST_F(AccountClientTest, SignInWithoutARefreshTokenStoresNothing)
{
    server.answer(
        "POST", QStringLiteral("/v1/accounts:signInWithPassword"), FakeResponse::json(Json { { "idToken", "x" } }));
    EXPECT_EQ(
        failure_of([&] { client()->sign_in("a@b.c", "pw", false); }), QString::fromUtf8(account_text::UNEXPECTED));
    EXPECT_FALSE(QFile::exists(vault_file));
}

TEST_F(AccountClientTest, AnAnswerOfExactlyTheLimitIsAccepted)
{
    store("R0");
    script_signed_in_account(server, Json());
    const std::string padding(OmbrineAccountClient::MAX_ANSWER_BYTES - 10, 'x');
    FakeResponse answer = FakeResponse::json(Json { { "pad", padding } });
    ASSERT_EQ(answer.body.size(), OmbrineAccountClient::MAX_ANSWER_BYTES);
    server.answer("GET", QStringLiteral("/v1/account"), answer);
    EXPECT_EQ(client()->profile()["account"]["pad"], padding);
}

TEST_F(AccountClientTest, ServiceCertificatesAreAlwaysVerified)
{
    store("R0");
    script_signed_in_account(server, verified_account());
    AccountConfig untrusted = account_config(server);
    untrusted.tls = trusted_tls({});
    OmbrineAccountClient accounts(untrusted, std::make_shared<AccountVault>(vault_file, protector));
    EXPECT_EQ(failure_of([&] { accounts.profile(); }), QString::fromUtf8(account_text::UNREACHABLE));
    EXPECT_EQ(stored(), "R0");
}

TEST_F(AccountClientTest, ACancelledRequestStopsWithoutWaitingForTheAnswer)
{
    store("R0");
    script_signed_in_account(server, verified_account());
    FakeResponse held = FakeResponse::json(verified_account());
    held.delay_ms = 10000;
    server.answer("GET", QStringLiteral("/v1/account"), held);
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    auto accounts = client({ OmbrineAccountClient::TIMEOUT, cancelled });
    QTimer::singleShot(200, [cancelled] { cancelled->store(true); });
    EXPECT_EQ(failure_of([&] { accounts->profile(); }), QStringLiteral("The account request was cancelled."));
}

// Hostile or broken answers of the account service end in the writer's messages.
struct HostileCase
{
    const char *name;
    std::function<FakeResponse()> answer;
    const char *message;
    std::chrono::milliseconds timeout = OmbrineAccountClient::TIMEOUT;
};

class HostileAnswer : public AccountClientTest, public ::testing::WithParamInterface<HostileCase>
{
};

TEST_P(HostileAnswer, EndsInTheWritersMessage)
{
    store("R0");
    script_signed_in_account(server, verified_account());
    server.answer("GET", QStringLiteral("/v1/account"), GetParam().answer());
    OmbrineAccountClient::Options options;
    options.timeout = GetParam().timeout;
    EXPECT_EQ(failure_of([&] { client(options)->profile(); }), QString::fromUtf8(GetParam().message));
    EXPECT_EQ(stored(), "R1") << "the exchange before the failing call was kept";
}

FakeResponse raw(int status, QByteArray body)
{
    FakeResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileAnswer,
    ::testing::Values(HostileCase { "Redirect", [] { return FakeResponse::redirect("https://elsewhere.example/"); },
                          account_text::REDIRECT },
        HostileCase {
            "PermanentRedirect", [] { return FakeResponse::redirect("/v2/account", 301); }, account_text::REDIRECT },
        HostileCase { "TenMegabytes", [] { return raw(200, QByteArray(10 * 1024 * 1024, ' ') + "{}"); },
            account_text::UNEXPECTED },
        HostileCase { "OneByteOverTheLimit",
            [] {
                return FakeResponse::json(
                    Json { { "pad", std::string(OmbrineAccountClient::MAX_ANSWER_BYTES - 9, 'x') } });
            },
            account_text::UNEXPECTED },
        HostileCase { "NotJson", [] { return raw(200, "<html>hello</html>"); }, account_text::UNREACHABLE },
        HostileCase { "NotAnObject",
            [] {
                return FakeResponse::json(Json::array({ 1, 2 }));
            },
            account_text::UNEXPECTED },
        HostileCase {
            "ServerErrorPage", [] { return raw(500, "<html>Internal error</html>"); }, account_text::UNAVAILABLE },
        HostileCase { "Dropped",
            [] {
                FakeResponse r;
                r.drop = true;
                return r;
            },
            account_text::UNREACHABLE },
        HostileCase { "Trickle",
            [] {
                FakeResponse r = FakeResponse::json(verified_account());
                r.trickle_ms = 100;
                return r;
            },
            account_text::UNREACHABLE, 1500ms }),
    [](const auto &info) { return std::string(info.param.name); });

struct ErrorCase
{
    const char *name;
    int status;
    const char *body;
    const char *message;
};

class ErrorAnswer : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(ErrorAnswer, MapsToTheWritersMessage)
{
    EXPECT_EQ(account_error_message(GetParam().status, GetParam().body), QString::fromUtf8(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorAnswer,
    ::testing::Values(
        ErrorCase { "KnownCode", 400, R"({"error":{"message":"EMAIL_EXISTS"}})",
            "An Ombrine account already exists with this email. Sign in instead or reset your password." },
        ErrorCase { "CodeWithExplanation", 400, R"({"error":{"message":"WEAK_PASSWORD : Password should be longer"}})",
            "That password is too weak. Choose a stronger password." },
        ErrorCase { "CodeAsText", 400, R"({"error":" TOO_MANY_ATTEMPTS_TRY_LATER : wait "})",
            "Too many attempts. Please try again later." },
        ErrorCase { "CredentialsOnUnauthorised", 401, R"({"error":{"message":"INVALID_LOGIN_CREDENTIALS"}})",
            "The email or password is incorrect." },
        ErrorCase { "OldPasswordCode", 400, R"({"error":{"message":"INVALID_PASSWORD"}})",
            "The email or password is incorrect." },
        ErrorCase { "NotFound", 400, R"({"error":{"message":"EMAIL_NOT_FOUND"}})",
            "No Ombrine account was found with this email." },
        ErrorCase { "BadEmail", 400, R"({"error":{"message":"INVALID_EMAIL"}})", "Enter a valid email address." },
        ErrorCase {
            "Disabled", 400, R"({"error":{"message":"USER_DISABLED"}})", "This Ombrine account has been disabled." },
        ErrorCase { "UnknownCodeFallsBackToStatus", 400, R"({"error":{"message":"SOMETHING_NEW : details"}})",
            "Check the information you entered and try again." },
        ErrorCase { "Unauthorised", 401, "{}", "Please sign out and sign in again." },
        ErrorCase { "Forbidden", 403, R"({"error":"unverified"})", "Verify your email before continuing." },
        ErrorCase { "Conflict", 409, "", "Account data changed. Please retry." },
        ErrorCase { "RateLimited", 429, "nope", "Too many attempts. Please try again later." },
        ErrorCase {
            "NonJsonServerError", 500, "<html>oops</html>", "Account service is unavailable. Please try again." },
        ErrorCase {
            "OtherStatus", 418, R"({"error":{"message":42}})", "Account service is unavailable. Please try again." }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AccountReadiness, NeedsAnIdAVerifiedEmailAndNoDebugOverride)
{
    EXPECT_TRUE(publishing_account_ready(Json { { "account", verified_account() } }));
    Json unverified = verified_account();
    unverified["emailVerified"] = false;
    Json debug = verified_account();
    debug["debugOverride"] = true;
    Json anonymous = verified_account();
    anonymous.erase("accountId");
    for (const Json &account : { unverified, debug, anonymous })
        EXPECT_FALSE(publishing_account_ready(Json { { "account", account } })) << account.dump();
    EXPECT_FALSE(publishing_account_ready(Json()));
}

} // namespace
