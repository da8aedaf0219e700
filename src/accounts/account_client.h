#pragma once

#include "accounts/account_config.h"
#include "common/json.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrine {

class AccountVault;

// One HTTPS call of the account services.
struct AccountRequest
{
    QUrl url;
    std::optional<Json> json; // a JSON body (POST)
    // A form body (POST): names and values, percent-encoded when sent.
    std::optional<std::vector<std::pair<QString, QString>>> form;
    QString bearer; // a Firebase ID token
    std::chrono::milliseconds timeout { 0 }; // 0: the client's own
};

// The account services: identity through the sign-in service's REST API, the
// account record, invitations and publications through the account service.
// Blocking; run it on a worker, one request at a time. The client holds only the
// refresh token, loaded from the vault at the first call that needs it.
class OmbrineAccountClient
{
public:
    static constexpr qint64 MAX_ANSWER_BYTES = 262144;
    static constexpr std::chrono::milliseconds TIMEOUT { 20000 };
    static constexpr std::chrono::milliseconds UPLOAD_TIMEOUT { 90000 };

    struct Options
    {
        std::chrono::milliseconds timeout = TIMEOUT;
        // Set by an owner that stops waiting: the request in flight is aborted.
        std::shared_ptr<std::atomic_bool> cancelled;
    };

    OmbrineAccountClient(AccountConfig config, std::shared_ptr<AccountVault> vault, Options options);
    OmbrineAccountClient(AccountConfig config, std::shared_ptr<AccountVault> vault);

    // Signs up (create) or in, stores the refresh token, sends the verification
    // e-mail after a sign-up, and returns the profile.
    Json sign_in(const QString &email, const QString &password, bool create);
    // {"account": the account record}.
    Json profile();
    void send_verification();
    void reset_password(const QString &email);
    Json invite(const QString &reader_email, const std::string &document_id, const QString &document_title);
    // Forgets the token and deletes the vault; sends nothing.
    void sign_out();

    // A token is stored; nothing is decrypted or sent.
    bool signed_in() const;
    const AccountVault &vault() const { return *m_vault; }
    const AccountConfig &config() const { return m_config; }

    // Shared with the publication upload. exchange_token swaps the stored refresh
    // token for a new one (saved at once) and returns the ID token for one use.
    QString exchange_token();
    QUrl service_url(const QString &path) const;
    // Sends one request and returns the parsed answer; throws AccountError with
    // the writer's message for every failure.
    Json send(const AccountRequest &request) const;

private:
    QUrl identity_url(const QString &action) const;
    std::string stored_token();

    AccountConfig m_config;
    std::shared_ptr<AccountVault> m_vault;
    Options m_options;
    std::optional<std::string> m_token;
    bool m_loaded = false;
};

// Reads accounts.json under `root` and opens the vault of that configuration in
// `data_location`; `protector` defaults to the platform's. Throws AccountError.
std::shared_ptr<OmbrineAccountClient> make_account_client(const QString &root, const QString &data_location,
    OmbrineAccountClient::Options options = {}, std::shared_ptr<class CredentialProtector> protector = {});

// An account with an id, a verified e-mail and no debug override.
bool publishing_account_ready(const Json &profile);

// The message of a failed HTTP answer (Firebase codes first, then the status).
QString account_error_message(int status, const QByteArray &body);

} // namespace ombrine
