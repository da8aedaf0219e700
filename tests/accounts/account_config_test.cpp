#include "accounts/account_config.h"
#include "accounts/account_error.h"
#include "common/json.h"

#include <QDir>
#include <QFile>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombrine;

namespace {

QByteArray settings(const std::string &url, const std::string &key = "k", const std::string &project = "p")
{
    return encoded(Json { { "accountsUrl", url }, { "firebaseApiKey", key }, { "firebaseProjectId", project } });
}

struct UrlCase
{
    const char *name;
    const char *url;
    const char *endpoint; // nullptr: refused
};

class AccountsUrl : public ::testing::TestWithParam<UrlCase>
{
};

TEST_P(AccountsUrl, IsAcceptedOnlyWithTheHttpsRules)
{
    const UrlCase &c = GetParam();
    if (c.endpoint) {
        EXPECT_EQ(parse_account_config(settings(c.url), {}).endpoint, QString::fromUtf8(c.endpoint));
    } else {
        try {
            parse_account_config(settings(c.url), {});
            FAIL() << "accepted " << c.url;
        } catch (const AccountError &error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(account_text::NOT_AVAILABLE));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AccountsUrl,
    ::testing::Values(UrlCase { "Bare", "https://accounts.example", "https://accounts.example" },
        UrlCase { "TrailingSlash", "https://accounts.example/", "https://accounts.example" },
        UrlCase { "Port", "https://accounts.example:8443", "https://accounts.example:8443" },
        UrlCase { "Path", "https://accounts.example/api", nullptr },
        UrlCase { "Query", "https://accounts.example/?key=1", nullptr },
        UrlCase { "Fragment", "https://accounts.example/#x", nullptr },
        UrlCase { "PlainHttp", "http://accounts.example", nullptr },
        UrlCase { "UserInfo", "https://me:secret@accounts.example", nullptr },
        UrlCase { "NoHost", "https://", nullptr }, UrlCase { "Empty", "", nullptr },
        UrlCase { "NotAUrl", "accounts", nullptr }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AccountConfig, RefusesMissingSettingsAndUnsafeServiceAddresses)
{
    const QByteArray refused[] = {
        settings("https://a.example", "", "p"),
        settings("https://a.example", "k", ""),
        "[]",
        "not json",
        encoded(Json { { "accountsUrl", 7 }, { "firebaseApiKey", "k" }, { "firebaseProjectId", "p" } }),
        encoded(Json { { "accountsUrl", "https://a.example" }, { "firebaseApiKey", "k" }, { "firebaseProjectId", "p" },
            { "secureTokenUrl", "http://tokens.example" } }),
        encoded(Json { { "accountsUrl", "https://a.example" }, { "firebaseApiKey", "k" }, { "firebaseProjectId", "p" },
            { "identityToolkitUrl", "https://id.example/v1" } }),
        encoded(Json { { "accountsUrl", "https://a.example" }, { "firebaseApiKey", "k" }, { "firebaseProjectId", "p" },
            { "caCertificates", "/nonexistent/ca.pem" } }),
    };
    for (const QByteArray &bytes : refused)
        EXPECT_THROW(parse_account_config(bytes, {}), AccountError) << bytes.constData();
}

TEST(AccountConfig, SignInServicesDefaultToThePublicEndpoints)
{
    const AccountConfig config = parse_account_config(settings("https://a.example"), {});
    EXPECT_EQ(config.identity_toolkit_url, QString::fromLatin1(DEFAULT_IDENTITY_TOOLKIT_URL));
    EXPECT_EQ(config.secure_token_url, QString::fromLatin1(DEFAULT_SECURE_TOKEN_URL));
}

TEST(AccountConfig, ConfigFolderReplacesTheShippedSettings)
{
    QTemporaryDir root;
    QTemporaryDir replacement;
    QDir().mkpath(root.filePath("assets"));
    QFile shipped(root.filePath("assets/accounts.json"));
    ASSERT_TRUE(shipped.open(QIODevice::WriteOnly));
    shipped.write(settings("https://shipped.example"));
    shipped.close();
    EXPECT_EQ(read_account_config(root.path()).endpoint, QStringLiteral("https://shipped.example"));

    QFile local(replacement.filePath("accounts.json"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write(settings("https://deployment.example"));
    local.close();
    qputenv("OMBRINE_CONFIG_DIR", replacement.path().toUtf8());
    EXPECT_EQ(read_account_config(root.path()).endpoint, QStringLiteral("https://deployment.example"));
    qunsetenv("OMBRINE_CONFIG_DIR");

    EXPECT_THROW(read_account_config(QStringLiteral("/nonexistent")), AccountError);
}

TEST(AccountConfig, VaultFileIsNamedAfterTheProjectHash)
{
    EXPECT_EQ(vault_key("ombrine-test"), QStringLiteral("df1b2273cdea966e7a88249c"));
    EXPECT_EQ(vault_path(QStringLiteral("/data"), "ombrine-test"),
        QStringLiteral("/data/accounts/df1b2273cdea966e7a88249c.dat"));
}

} // namespace
