// A stand-in for the account, sign-in and problem-report services, for trying
// the program by hand:
//   fake_ombrine_services <config-folder>
// writes accounts.json and feedback.json into the folder (point
// OMBRINE_CONFIG_DIR at it) and answers until interrupted. Any e-mail signs up;
// an account's e-mail counts as verified ten seconds after its verification
// mail. Every request is printed, without bodies.

#include "fake_https_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <map>
#include <mutex>

using namespace ombrine;
using namespace ombrine::test;

namespace {

// One registered account. verified_at is the time from which the e-mail counts as verified, set to
// ten seconds after a verification mail is requested.
struct Account
{
    std::string password;
    std::string id;
    qint64 verified_at = 0; // ms since epoch; 0 = not yet
};

// In-memory state of the hand-run service. answer() runs on the server thread, and the mutex
// covers all maps and the counter.
struct Service
{
    std::mutex mutex;
    std::map<std::string, Account> accounts; // by e-mail
    std::map<std::string, std::string> refresh; // refresh token -> e-mail
    std::map<std::string, std::string> id_tokens; // ID token -> e-mail
    // Shared by token issuing and invitation ids, so the numbers rise across both.
    int counter = 0;

    FakeResponse error(const char *code, int status = 400)
    {
        return FakeResponse::json(Json { { "error", { { "message", code } } } }, status);
    }
    // Tokens look like "refresh-3-" followed by the current time in milliseconds in base 36. The
    // counter keeps tokens issued in the same millisecond distinct.
    std::string issue(std::map<std::string, std::string> &tokens, const std::string &email, const char *kind)
    {
        const std::string token = std::string(kind) + "-" + std::to_string(++counter) + "-" + uid_part();
        tokens[token] = email;
        return token;
    }
    static std::string uid_part() { return QString::number(QDateTime::currentMSecsSinceEpoch(), 36).toStdString(); }
    // Returns the e-mail behind a "Bearer <ID token>" header, or an empty string if the header has
    // another form or the token was never issued. ID tokens are never removed, so they never
    // expire here.
    std::string bearer(const FakeRequest &request)
    {
        const QByteArray header = request.header("authorization");
        const auto found = id_tokens.find(header.mid(7).toStdString());
        return header.startsWith("Bearer ") && found != id_tokens.end() ? found->second : std::string();
    }

    FakeResponse answer(const FakeRequest &request)
    {
        std::lock_guard lock(mutex);
        // A missing or non-object body is replaced by an empty object, so the value() lookups
        // below fall back to their defaults.
        Json body = request.json();
        if (!body.is_object())
            body = Json::object();
        const std::string email = body.value("email", "");
        // Routes by path only; the method is never checked.
        if (request.path == "/v1/accounts:signUp") {
            if (accounts.count(email))
                return error("EMAIL_EXISTS");
            // The right side is evaluated before the map entry is created, so the first account
            // gets acct-1 and the second acct-2.
            accounts[email] = Account { body.value("password", ""), "acct-" + std::to_string(accounts.size() + 1) };
            return FakeResponse::json(Json { { "refreshToken", issue(refresh, email, "refresh") } });
        }
        if (request.path == "/v1/accounts:signInWithPassword") {
            const auto found = accounts.find(email);
            if (found == accounts.end() || found->second.password != body.value("password", ""))
                return error("INVALID_LOGIN_CREDENTIALS");
            return FakeResponse::json(Json { { "refreshToken", issue(refresh, email, "refresh") } });
        }
        // Only VERIFY_EMAIL requests need a known ID token; any other request type just echoes the
        // e-mail.
        if (request.path == "/v1/accounts:sendOobCode") {
            if (body.value("requestType", "") == "VERIFY_EMAIL") {
                const auto owner = id_tokens.find(body.value("idToken", ""));
                if (owner == id_tokens.end())
                    return error("INVALID_ID_TOKEN");
                accounts[owner->second].verified_at = QDateTime::currentMSecsSinceEpoch() + 10000;
            }
            return FakeResponse::json(Json { { "email", email } });
        }
        // Refresh tokens are single use. The one presented is erased and a new pair is issued, so
        // presenting the old token again returns INVALID_REFRESH_TOKEN.
        if (request.path == "/v1/token") {
            const std::string used = request.form().queryItemValue("refresh_token", QUrl::FullyDecoded).toStdString();
            const auto found = refresh.find(used);
            if (found == refresh.end())
                return error("INVALID_REFRESH_TOKEN");
            const std::string owner = found->second;
            refresh.erase(found);
            return FakeResponse::json(Json {
                { "refresh_token", issue(refresh, owner, "refresh") }, { "id_token", issue(id_tokens, owner, "id") } });
        }
        if (request.path == "/v1/account") {
            const std::string owner = bearer(request);
            if (owner.empty())
                return error("UNAUTHENTICATED", 401);
            const Account &account = accounts[owner];
            // emailVerified stays false until ten seconds after the verification mail, and is also
            // false if no mail was ever requested.
            const bool verified = account.verified_at > 0 && account.verified_at <= QDateTime::currentMSecsSinceEpoch();
            return FakeResponse::json(
                Json { { "accountId", account.id }, { "email", owner }, { "emailVerified", verified } });
        }
        if (request.path == "/v1/invitations") {
            if (bearer(request).empty())
                return error("UNAUTHENTICATED", 401);
            return FakeResponse::json(Json { { "invitationId", "inv-" + std::to_string(++counter) } }, 201);
        }
        // Accepts any report, answering 201 and echoing its id.
        if (request.path == "/feedback")
            return FakeResponse::json(Json { { "ok", true }, { "id", body.value("id", "") } }, 201);
        return error("NOT_FOUND", 404);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Exits with status 2 unless exactly one folder argument is given.
    if (argc != 2) {
        std::fputs("usage: fake_ombrine_services <config-folder>\n", stderr);
        return 2;
    }
    FakeHttpsServer server;
    Service service;
    // The handler returns an answer for every request, so the server's scripted answers are never
    // reached. Each line is flushed so it shows at once even when the output is piped.
    server.set_handler([&service](const FakeRequest &request) -> std::optional<FakeResponse> {
        std::printf("%s %s\n", request.method.constData(), qPrintable(request.path));
        std::fflush(stdout);
        return service.answer(request);
    });
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder);
    // QFile::copy does not overwrite an existing file, so a certificate left by an earlier run is
    // removed first; each run makes a new certificate.
    QFile::remove(folder + "/service-ca.pem");
    QFile::copy(server.ca_file(), folder + "/service-ca.pem");
    // Truncate replaces any settings left by an earlier run.
    auto write = [&folder](const char *name, const Json &settings) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(encoded(settings));
    };
    const std::string url = server.url().toStdString();
    // caCertificates names the copied certificate by file name alone, which places it beside the
    // settings files.
    write("accounts.json",
        Json { { "accountsUrl", url }, { "identityToolkitUrl", url }, { "secureTokenUrl", url },
            { "firebaseApiKey", "local-key" }, { "firebaseProjectId", "local-project" },
            { "caCertificates", "service-ca.pem" } });
    write("feedback.json",
        Json { { "endpoint", url + "/feedback" }, { "supportEmail", "support@ombrine.example" },
            { "caCertificates", "service-ca.pem" } });
    std::printf("Serving on %s; settings in %s\n", url.c_str(), qPrintable(folder));
    std::fflush(stdout);
    // Runs until interrupted, while the server answers on its own thread.
    return app.exec();
}
