#pragma once

// Account-service pieces shared by the tests of the client, the dialog and the
// publication upload: a protector that needs no desktop store, settings that
// point at a FakeHttpsServer, and the answers of a signed-in account.

#include "accounts/account_client.h"
#include "accounts/account_config.h"
#include "accounts/account_vault.h"
#include "accounts/credential_protector.h"
#include "fake_https_server.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <memory>

namespace ombrine::test {

inline constexpr const char *TEST_API_KEY = "key/with+odd=chars";
inline constexpr const char *TEST_PROJECT_ID = "ombrine-test";

// Seals by reversing and tagging, refuses anything it did not seal; can be
// switched to behave as if no secure store were reachable.
class FakeProtector : public CredentialProtector
{
public:
    std::atomic_bool available { true };
    std::atomic_int sealed { 0 };

    QByteArray protect(const QByteArray &secret) override
    {
        if (!available)
            throw Unavailable("no store");
        ++sealed;
        QByteArray out = secret;
        std::reverse(out.begin(), out.end());
        for (char &c : out)
            c = char(c ^ 0x5a);
        return QByteArrayLiteral("FAKE") + out;
    }
    QByteArray unprotect(const QByteArray &bytes) override
    {
        if (!available)
            throw Unavailable("no store");
        if (!bytes.startsWith("FAKE"))
            throw Unreadable("not ours");
        QByteArray out = bytes.mid(4);
        for (char &c : out)
            c = char(c ^ 0x5a);
        std::reverse(out.begin(), out.end());
        return out;
    }
};

inline QByteArray account_settings(const FakeHttpsServer &server)
{
    return encoded(Json {
        { "accountsUrl", server.url().toStdString() + "/" },
        { "identityToolkitUrl", server.url().toStdString() },
        { "secureTokenUrl", server.url().toStdString() },
        { "firebaseApiKey", TEST_API_KEY },
        { "firebaseProjectId", TEST_PROJECT_ID },
        { "caCertificates", server.ca_file().toStdString() },
    });
}

inline AccountConfig account_config(const FakeHttpsServer &server)
{
    return parse_account_config(account_settings(server), QDir::tempPath());
}

// Writes accounts.json into `folder` (for OMBRINE_CONFIG_DIR).
inline void write_account_settings(const FakeHttpsServer &server, const QString &folder)
{
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(QStringLiteral("accounts.json")));
    file.open(QIODevice::WriteOnly);
    file.write(account_settings(server));
}

// Answers of a service whose sign-in hands out the refresh token "<prefix>0"
// and whose n-th exchange rotates to "<prefix><n>" with the ID token
// "ID<n>-for-<the refresh token used>".
inline void script_signed_in_account(
    FakeHttpsServer &server, const Json &account, const QString &prefix = QStringLiteral("R"))
{
    auto exchanges = std::make_shared<std::atomic_int>(0);
    server.set_handler([exchanges, prefix](const FakeRequest &request) -> std::optional<FakeResponse> {
        if (request.path == QStringLiteral("/v1/token")) {
            const int n = ++*exchanges;
            const QString used = request.form().queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded);
            return FakeResponse::json(Json { { "refresh_token", (prefix + QString::number(n)).toStdString() },
                { "id_token", QStringLiteral("ID%1-for-%2").arg(n).arg(used).toStdString() } });
        }
        return std::nullopt;
    });
    const std::string first = (prefix + QStringLiteral("0")).toStdString();
    server.answer("POST", QStringLiteral("/v1/accounts:signInWithPassword"),
        FakeResponse::json(Json { { "refreshToken", first }, { "idToken", "unused" } }));
    server.answer("POST", QStringLiteral("/v1/accounts:signUp"),
        FakeResponse::json(Json { { "refreshToken", first }, { "idToken", "unused" } }));
    server.answer("POST", QStringLiteral("/v1/accounts:sendOobCode"), FakeResponse::json(Json { { "email", "x" } }));
    server.answer("GET", QStringLiteral("/v1/account"), FakeResponse::json(account));
}

inline Json verified_account(const std::string &email = "writer@example.com")
{
    return Json { { "accountId", "acct-1" }, { "email", email }, { "emailVerified", true } };
}

} // namespace ombrine::test
